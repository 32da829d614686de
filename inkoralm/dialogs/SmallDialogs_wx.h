// The small modal dialogs of the editor. Each has fixed fields, an OK button
// that is enabled only while the fields are complete (or whose click checks
// them and shows a message, the dialog staying open), and Cancel; the
// caller reads the results after OK. Texts a dialog checks for blanks are
// trimmed first.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

class wxBoxSizer;
class wxSizer;
class wxButton;
class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxComboBox;
class wxListBox;
class wxListCtrl;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace inkora {

// The frame every small dialog shares: a column of labelled fields above the
// OK and Cancel buttons.
class TSmallDialog : public wxDialog {
public:
    TSmallDialog(wxWindow* parent, const wxString& caption, const wxString& okCaption, const wxString& cancelCaption);
    wxButton* OkButton = nullptr;
    wxButton* CancelButton = nullptr;

protected:
    // Adds a label and its control to the column.
    void AddField(const wxString& label, wxWindow* control);
    void AddNote(const wxString& text);
    void AddSizer(wxSizer* sizer);
    // Ends the layout; the OK button is enabled while okEnabled holds (null: always).
    void Finish(std::function<bool()> okEnabled, std::function<bool()> okCheck = nullptr);
    static std::string Trimmed(const wxString& text);

private:
    wxBoxSizer* m_column;
};

class TfrmCodeTemplate : public TSmallDialog {
public:
    explicit TfrmCodeTemplate(wxWindow* parent);
    wxTextCtrl* edtKeyword;
    wxTextCtrl* edtDescription;
    wxTextCtrl* mCode;
};

class TfrmCodeComp : public TSmallDialog {
public:
    explicit TfrmCodeComp(wxWindow* parent);
    wxTextCtrl* edtMethodName;
    wxTextCtrl* edtMethodParams;
};

class TfrmTokenMatch : public TSmallDialog {
public:
    explicit TfrmTokenMatch(wxWindow* parent);
    wxTextCtrl* edtTokenName;
    wxTextCtrl* edtOpen;
    wxTextCtrl* edtClose;
    wxChoice* cbType;
};

class TfrmLMExclusion : public TSmallDialog {
public:
    explicit TfrmLMExclusion(wxWindow* parent);
    wxChoice* cbExclusionType;
    wxTextCtrl* edtExcludedItems;
};

class TfrmPluginFileSelection : public TSmallDialog {
public:
    explicit TfrmPluginFileSelection(wxWindow* parent);
    void SetFiles(bool twoFiles, const std::vector<std::string>& files, int index);
    int GetFirstFileIndex() const;
    int GetSecondFileIndex() const;
    wxChoice* cbFirstFile;
    wxChoice* cbSecondFile;
    wxStaticText* lblSecondFile;

private:
    bool m_setUp = false;
    bool m_twoFiles = false;
};

struct TPluginInfoRow {
    std::string Author, Plugin, Version, Description;
};

class TfrmPluginInfo : public TSmallDialog {
public:
    TfrmPluginInfo(wxWindow* parent, const std::vector<TPluginInfoRow>& plugins);
    ~TfrmPluginInfo() override;
    wxListCtrl* sgPlugins;
};

class TfrmLMRefactoring : public TSmallDialog {
public:
    explicit TfrmLMRefactoring(wxWindow* parent);
    // 0 selected block, 1 current document, 2 all open documents, -1 none.
    int GetScope() const;
    wxComboBox* cbOldName;
    wxTextCtrl* edtNewName;
    wxRadioButton* rbSelectedBlock;
    wxRadioButton* rbCurrentDocument;
    wxRadioButton* rbAllDocuments;
};

class TfrmFindElements : public TSmallDialog {
public:
    explicit TfrmFindElements(wxWindow* parent);
    wxChoice* ComboBox1;
    wxTextCtrl* Edit1;
    wxCheckBox* CheckBox2;
};

class TfrmSectionLog : public TSmallDialog {
public:
    explicit TfrmSectionLog(wxWindow* parent);
    // Adds a section name unless it is listed already.
    void AddSection(const std::string& name);
    void SetLogFileName(const std::string& fileName);
    std::string GetLogFileName() const;
    // The checked names in list order joined by ",".
    std::string GetCheckedSections() const;
    wxCheckListBox* CheckListBox1;
    wxStaticText* StaticText1;
    wxButton* btnBrowse;
};

// The toolbar customizer: a toolbar chosen, its buttons in toolbar order,
// checked while shown; Move Up and Move Down move the selected button.
class TfrmToolbarCustomizer : public TSmallDialog {
public:
    explicit TfrmToolbarCustomizer(wxWindow* parent);
    // A toolbar; the buttons added next are its buttons.
    void AddToolbar(const std::string& caption);
    void AddButton(const std::string& caption, bool shown);
    // Shows a toolbar's buttons in the list (the first one at first).
    void SelectToolbar(unsigned toolbar);
    // By toolbar and row of its list: whether it is checked, and which button
    // (its number in the order the toolbar's buttons were added) it shows.
    bool IsButtonShown(unsigned toolbar, unsigned row) const;
    unsigned ButtonAt(unsigned toolbar, unsigned row) const;
    // Moves the selected row one place up (-1) or down (+1); false when it cannot.
    bool MoveSelected(int step);
    wxChoice* cbToolbars;
    wxCheckListBox* lbButtons;
    wxButton* btnMoveUp;
    wxButton* btnMoveDown;

private:
    struct TRow {
        wxString Caption;
        bool Shown;
        unsigned Button;
    };
    bool CanMove(int step) const;
    // The list's rows into the toolbar shown, and a toolbar's rows into the list.
    void StoreList();
    void FillList(unsigned toolbar);
    std::vector<std::vector<TRow>> m_toolbars;
    unsigned m_shown = 0;  // the toolbar in the list
    std::vector<unsigned> m_buttons;  // per row of the list
};

class TfrmStoredClip : public TSmallDialog {
public:
    explicit TfrmStoredClip(wxWindow* parent);
    wxComboBox* cbCategory;
    wxTextCtrl* edtDescription;
};

class TfrmNewFileTypeDlg : public TSmallDialog {
public:
    explicit TfrmNewFileTypeDlg(wxWindow* parent);
    // The choices, one per line.
    void SetFileTypes(const std::string& lines);
    std::string GetSelectedFileType() const;
    wxListBox* ListBox1;
};

}  // namespace inkora
