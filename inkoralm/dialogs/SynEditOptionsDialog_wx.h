// "Inkora (LM Edition) Program Options": the option areas as a tree on the
// left, their pages on the right, OK and Cancel. The pages show and edit a
// TOptionsPages (dialogs/SynEditOptionsPages.h); OK writes the controls back
// into it, Cancel leaves it as it was.
#pragma once

#include "dialogs/SynEditLanguagePages.h"
#include "dialogs/SynEditOptionsPages.h"
#include "kw/kwSpin_wx.h"

#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/treebase.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class wxButton;
class wxCheckBox;
class wxListBox;
class wxStyledTextCtrl;
class wxSizer;
class wxChoice;
class wxPanel;
class wxComboBox;
class wxListCtrl;
class wxSimplebook;
class wxStaticText;
class wxTreeCtrl;
class wxTreeEvent;

namespace inkora {

// A field that shows the key combination typed into it (Tab still moves on).
class THotKeyField : public wxTextCtrl {
public:
    explicit THotKeyField(wxWindow* parent);
    kw::TShortCut Value() const { return m_value; }
    void SetShortCut(kw::TShortCut value);

private:
    void OnKey(wxKeyEvent& event);
    kw::TShortCut m_value = 0;
};

class TSynEditStyler;
class TSynHighlighterAttributes;

class TfmEditorOptionsDialog : public wxDialog {
public:
    TfmEditorOptionsDialog(wxWindow* parent, TOptionsPages& pages);
    ~TfmEditorOptionsDialog() override;

    // Shows the page of a title ("Editor - Keystrokes"); false when unknown.
    bool SelectPage(const std::string& title);
    std::string CurrentTitle() const;
    // The keystroke page's commands ("&Add", "&Remove", "&Update").
    void KeystrokeAdd();
    void KeystrokeRemove();
    void KeystrokeUpdate(bool fromAdd = false);
    // Writes every control into the pages (OK runs it).
    void PutData();

    // A test's access to a control by its name ("edtUndo", "ckGroupUndo").
    wxWindow* Control(const std::string& name) const;

    wxTreeCtrl* TreeView1;
    wxStaticText* kwLabel3;
    wxSimplebook* Notebook1;
    // The language pages.
    wxListBox* lbElements;
    wxCheckBox* cbStyles[4];  // Bold, Underline, Italic, Strike Out
    wxButton* btnForeground;
    wxButton* btnBackground;
    wxButton* sbActiveLineColor;
    wxStyledTextCtrl* Sample;
    // The element's attribute of the selected language's copy (null when none).
    TSynHighlighterAttributes* CurrentElement() const;
    void SelectElement(const std::string& name);
    wxPanel* pnlLanguageHighlighter;
    wxChoice* cbHighlighters;
    wxListCtrl* lstTemplates;
    wxTextCtrl* mCode;
    wxChoice* cbCCTypes;
    wxListCtrl* lstCCItems;
    wxListCtrl* lbLanguageFileExt;
    wxStaticText* lblStandardExtensions;
    wxListCtrl* lvCustomHighlighters;
    kw::TkwBtnEdit* edtHelpApp;
    wxTextCtrl* edtHelpAppParam;
    // The selected language, null when none.
    const TLanguageFiles* CurrentLanguage() const;
    void SelectLanguage(const std::string& name);
    void LoadLanguagePages();
    // The language pages' commands (tests call them as the buttons do).
    void AddCodeTemplate(const TCodeTemplate& entry);
    void RemoveCodeTemplate(long row);
    void AddCompletionItem(const std::string& name, const std::string& value);
    bool AddFileExtension(const std::string& typed);
    void SaveHelpContext();
    // Adds a custom highlighter row under a name no row has yet (Mine, Mine_1, ...).
    void AddCustomHighlighter(const std::string& name, const std::string& file);

    wxListCtrl* KeyList;
    wxComboBox* cKeyCommand;
    THotKeyField* HotKey1;
    THotKeyField* HotKey2;

private:
    class PageBuilder;
    void BuildPages();
    void FillKeyList();
    void ShowKeystroke(long row);
    void KeyListSelected(long row);
    void OnOk();
    void BuildLanguagePages(std::function<wxWindow*(const std::string&)> addPage,
                            std::function<void(const char*)> node);
    void LoadCodeTemplates();
    void SaveCodeTemplates();
    void LoadCompletionFile();
    void FillCompletionItems();
    void SaveCompletionFile();
    void FillExtensions();
    void LoadHelpContext();
    void LoadColors();
    void ShowElement();
    std::unique_ptr<TSynEditStyler> m_sampleStyler;
    bool m_updatingElement = false;
    std::vector<TCodeTemplate> m_templates;
    kw::TkwIniStream m_completion;
    int m_language = -1;
    wxSizer* m_rightColumn = nullptr;

    TOptionsPages& m_pages;
    TSynEditKeyStrokes m_keystrokes;  // the keystroke page's working copy
    std::map<std::string, int> m_pageIndex;
    std::map<std::string, wxTreeItemId> m_treeItems;
    std::map<std::string, wxWindow*> m_controls;
    std::vector<std::function<void()>> m_writers;
    long m_oldSelected = -1;
    bool m_inChanging = false;
};

TfmEditorOptionsDialog* OpenOptionsDialog();

// The custom-highlighter dialog, installed by the module that owns it: asked
// with the definition files already used, it gives the entered name and the
// chosen file (false when cancelled). Without it "&Add" of the Custom
// Highlighters page stays disabled.
using TCustomHighlighterPicker =
    std::function<bool(wxWindow* parent, const std::vector<std::string>& usedFiles, std::string& name, std::string& file)>;
void SetCustomHighlighterPicker(TCustomHighlighterPicker picker);

}  // namespace inkora
