// The small tool windows' contents: global bookmarks, hints/warnings/errors,
// to-do items, quick jumps, program messages and library imports. Each is
// the content of a TfrmBaseDoc made through the docking handler's registry;
// the lists behind them are InkoraToolLists.h. Jumps go through
// OnGotoReference (reference, label, text), which the main window sets.
#pragma once

#include "kw/kwCollectionListBox_wx.h"
#include "kw/kwTLV_wx.h"
#include "shell/InkoraToolLists.h"

#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/vlbox.h>

#include <functional>
#include <string>

class wxCheckBox;
class wxListBox;
class wxNotebook;
class wxSimpleHtmlListBox;

namespace inkora {

using TGotoReference = std::function<void(const std::string& reference, const std::string& label, const std::string& text)>;

class TfrmGlobalBookmarks : public wxPanel {
public:
    explicit TfrmGlobalBookmarks(wxWindow* parent);
    void AddBookmark(const std::string& fileName, int number, const std::string& lineText);
    void RemoveBookmark(const std::string& fileName, int number);
    kw::TkwTreeListViewCtrl* tlvGlobalBookmarks = nullptr;
    // Opens the file (when open) at the bookmark.
    std::function<void(const std::string& fileName, int number)> OnGotoBookmark;
};

// The hints/warnings/errors rows (kind letter and text): an icon by kind,
// then the text; a row wider than the list shows its text as a hint.
class THWEListBox : public wxVListBox {
public:
    explicit THWEListBox(wxWindow* parent);
    void SetRows(std::vector<std::pair<std::string, std::string>> rows);
    std::vector<std::pair<std::string, std::string>> Rows;

protected:
    wxCoord OnMeasureItem(size_t) const override { return 22; }
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;

private:
    wxBitmap m_icons[3];
};

class TfrmHWE : public wxPanel {
public:
    TfrmHWE(wxWindow* parent, std::string visParmFile);
    void RefreshList();
    void SetItems(const TLMStringList& list);
    void ClearItems();
    // The list rows as shown, top to bottom.
    std::vector<std::string> DisplayRows() const;
    TLMStringList Warnings, Errors, Hints, SyntaxErrors;
    TGotoReference OnGotoReference;
    wxCheckBox *cbxHints = nullptr, *cbxErrors = nullptr, *cbxWarnings = nullptr, *cbxReverse = nullptr;
    THWEListBox* lbHWE = nullptr;
    // The rows shown (kind letter and text), top to bottom.
    int RowCount() const;

private:
    void FiltersChanged();
    std::string m_visParmFile;
    std::vector<std::string> m_rows;
};

class TfrmToDoItems : public wxPanel {
public:
    explicit TfrmToDoItems(wxWindow* parent);
    void SetItems(const TLMStringList& list);
    void ClearItems();
    TGotoReference OnGotoReference;
    wxListBox* lbToDo = nullptr;

private:
    TLMStringList m_items;
};

class TfrmQuickJumps : public wxPanel {
public:
    explicit TfrmQuickJumps(wxWindow* parent);
    void AddTargets(const TLMStringList& list, const std::string& kind);
    void ClearTargets();
    void RefreshList();
    void JumpTo(const std::string& name);
    TGotoReference OnGotoReference;
    wxNotebook* tcJumpCodes = nullptr;
    wxListBox* lbQuickJumps = nullptr;

private:
    TQuickJumpTargets m_targets;
};

class TfrmInkoraMessages : public wxPanel {
public:
    explicit TfrmInkoraMessages(wxWindow* parent);
    int AddMessage(const std::string& caption, const std::string& text, int kind);
    void Rebuild();
    TInkoraMessages& Messages() { return m_messages; }
    wxNotebook* tabs = nullptr;
    kw::TkwCollectionListBox* lbMessages = nullptr;

private:
    void ShowMenu();
    TInkoraMessages m_messages;
};

class TfrmLibraryImports : public wxPanel {
public:
    explicit TfrmLibraryImports(wxWindow* parent);
    void AddImport(const std::string& library, const std::string& function) { m_imports.AddImport(library, function); }
    void ShowImports() { m_imports.ShowImports(tvImports->Model()); }
    void ClearImports() { TLibraryImports::ClearImports(tvImports->Model()); }
    kw::TkwTreeListViewCtrl* tvImports = nullptr;

private:
    TLibraryImports m_imports;
};

}  // namespace inkora
