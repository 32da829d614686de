// The small tool windows' contents: global bookmarks and program messages.
// Each is the content of a TfrmBaseDoc made through the docking handler's
// registry; the lists behind them are InkoraToolLists.h.
#pragma once

#include "kw/kwCollectionListBox_wx.h"
#include "kw/kwTLV_wx.h"
#include "shell/InkoraToolLists.h"

#include <wx/panel.h>

#include <functional>
#include <string>

class wxNotebook;

namespace inkora {

class TfrmGlobalBookmarks : public wxPanel {
public:
    explicit TfrmGlobalBookmarks(wxWindow* parent);
    void AddBookmark(const std::string& fileName, int number, const std::string& lineText);
    void RemoveBookmark(const std::string& fileName, int number);
    kw::TkwTreeListViewCtrl* tlvGlobalBookmarks = nullptr;
    // Opens the file (when open) at the bookmark.
    std::function<void(const std::string& fileName, int number)> OnGotoBookmark;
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

}  // namespace inkora
