// The search dialogs: search and replace text, confirm replace, goto line
// reference, compound search, find in files, and the regular-expression
// edit box with its helper window. The dialogs gather and check input and
// keep their combo-box histories; the main window's search commands do the
// searching (InkoraSearch_wx.cpp).
#pragma once

#include "dialogs/SmallDialogs_wx.h"
#include "dialogs/SynPCREEdit.h"
#include "shell/InkoraSearch.h"

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxHtmlWindow;
class wxRadioButton;
class wxStaticBoxSizer;
class wxStaticText;
class wxTextCtrl;

namespace inkora {

class TTextSearchDialog : public wxDialog {
public:
    explicit TTextSearchDialog(wxWindow* parent) : TTextSearchDialog(parent, false) {}

    std::string SearchText() const;
    void SetSearchText(const std::string& text);
    // One entry a line; read back as the first 20 entries joined by CR LF.
    std::string SearchTextHistory() const;
    void SetSearchTextHistory(const std::string& text);
    bool SearchCaseSensitive() const;
    void SetSearchCaseSensitive(bool value);
    bool SearchWholeWords() const;
    void SetSearchWholeWords(bool value);
    bool SearchRegularExpression() const;
    void SetSearchRegularExpression(bool value);
    bool SearchFindAll() const;
    void SetSearchFindAll(bool value);
    bool SearchBackwards() const;
    void SetSearchBackwards(bool value);
    bool SearchFromCursor() const;
    void SetSearchFromCursor(bool value);
    int SearchScope() const;
    void SetSearchScope(int value);
    bool NewResultTab() const;
    void SetNewResultTab(bool value);

    wxComboBox* cbSearchText;
    wxCheckBox* cbSearchCaseSensitive;
    wxCheckBox* cbSearchWholeWords;
    wxCheckBox* cbSearchRegEx;
    wxCheckBox* cbxFindAll;
    wxRadioButton* rbScopeGlobal;
    wxRadioButton* rbScopeSelection;
    wxRadioButton* rbOpenDocuments;
    wxRadioButton* rbOriginFromCursor;
    wxRadioButton* rbOriginEntireScope;
    wxRadioButton* rbDirectionForward;
    wxRadioButton* rbDirectionBackward;
    wxCheckBox* cbxNewResultTab;
    wxButton* btnOK;
    wxButton* btnCancel;

protected:
    TTextSearchDialog(wxWindow* parent, bool replace);
    // The find-all box's rule over the other controls.
    void cbxFindAllClick();
    virtual void FormCloseQuery();
    wxBoxSizer* m_top = nullptr;
    wxBoxSizer* m_checks = nullptr;
};

class TTextReplaceDialog : public TTextSearchDialog {
public:
    explicit TTextReplaceDialog(wxWindow* parent);
    std::string ReplaceText() const;
    void SetReplaceText(const std::string& text);
    std::string ReplaceTextHistory() const;
    void SetReplaceTextHistory(const std::string& text);
    bool PromptOnReplace() const;
    void SetPromptOnReplace(bool value);
    bool ReplaceRegEx() const;
    void SetReplaceRegEx(bool value);

    wxComboBox* cbReplaceText;
    wxCheckBox* cbReplacePrompt;
    wxCheckBox* cbxReplacementRegEx;

protected:
    void FormCloseQuery() override;
};

class TConfirmReplaceDialog : public wxDialog {
public:
    explicit TConfirmReplaceDialog(wxWindow* parent);
    ~TConfirmReplaceDialog() override;
    // Editor rectangle in screen coordinates, the match's x, the found text,
    // the y below the match line and the y of its top.
    void PrepareShow(int left, int top, int right, int bottom, int x, const std::string& found, int yBelow,
                     int yTop);
    wxStaticText* lblConfirmation;
};
// The one shared instance (made on first use).
TConfirmReplaceDialog* ConfirmReplaceDialog(wxWindow* parent);
// Frees the shared instance (after a replace run that asked).
void FreeConfirmReplaceDialog();

class TfrmGotoLineReference : public TSmallDialog {
public:
    explicit TfrmGotoLineReference(wxWindow* parent);
    wxTextCtrl* Edit1;
};

class TfrmFuzzyFind : public TSmallDialog {
public:
    explicit TfrmFuzzyFind(wxWindow* parent);
    wxTextCtrl* edtItem[3];
    wxCheckBox* cbxNotItem[3];
    wxStaticText* lblItem[3];
    wxCheckBox* cbxNewResultTab;
    // The terms, trimmed and lower-cased, with their "Not" flags.
    TCompoundSearch Search() const;

private:
    void ItemChanged(int index);
};

class TfrmFindInFiles : public wxDialog {
public:
    explicit TfrmFindInFiles(wxWindow* parent);
    std::string TextToFind() const { return m_textToFind; }
    void SetTextToFind(const std::string& text);
    std::string SearchPath() const { return m_searchPath; }
    void SetSearchPath(const std::string& text);
    std::string FileTypes() const { return m_fileTypes; }
    void SetFileTypes(const std::string& text);
    std::string TextHistory() const;
    void SetTextHistory(const std::string& text);
    std::string PathHistory() const;
    void SetPathHistory(const std::string& text);
    std::string FileTypesHistory() const;
    void SetFileTypesHistory(const std::string& text);
    uint8_t SearchOptions() const;
    void SetSearchOptions(uint8_t options);

    wxComboBox* cbTextToFind;
    wxComboBox* cbFileTypes;
    wxComboBox* cbPathList;
    wxButton* btnBrowse;
    wxCheckBox* cbxRecursive;
    wxCheckBox* cbxCase;
    wxCheckBox* cbxWhole;
    wxCheckBox* cbxRegular;
    wxCheckBox* cbxNewResultTab;
    wxButton* btnOK;
    wxButton* btnCancel;
    // Shows an error box (tests answer it themselves).
    std::function<void(const std::string& message)> OnError;

private:
    void btnOKClick();
    void btnBrowseClick();
    std::string m_textToFind, m_searchPath, m_fileTypes;
};

// The single-line edit that checks its text against regular expressions.
class TSynPCREEdit : public wxTextCtrl {
public:
    TSynPCREEdit(wxWindow* parent, wxWindowID id = wxID_ANY);
    TSynPCREEditRules Rules;
    bool Valid() { return Rules.Valid(GetValue().ToStdString()); }
    bool Empty() const { return GetValue().empty(); }
};

class TfrmRegExHelper : public wxFrame {
public:
    explicit TfrmRegExHelper(wxWindow* parent);
    ~TfrmRegExHelper() override;
    wxTextCtrl* edtRegEx;
    TSynPCREEdit* REEdit1;
    wxTextCtrl* mErrorMessages;
    wxChoice* ComboBox1;
    wxHtmlWindow* HtmlViewer;
    // Runs the evaluation (on creation and on every change).
    void Evaluate();
    void ShowTopic(int index);
    // Cleared when the window goes (the main window's reference).
    TfrmRegExHelper** Reference = nullptr;
};

// The ten help pages of the helper, in the order of its topic list.
const std::vector<std::pair<const char*, const char*>>& RegExHelpPages();

}  // namespace inkora
