// "Export Language Support Settings" (which per-language files go into a
// settings package) and "Add Customer Highlighter" (a custom highlighter's
// name and definition file).
#pragma once

#include "dialogs/ExportLanguageOptions.h"
#include "dialogs/SmallDialogs_wx.h"

#include <functional>
#include <string>
#include <vector>
#include <wx/dialog.h>

class wxButton;
class wxChoice;
class wxGrid;
class wxTextCtrl;

namespace inkora {

class TdmIKG;

class TfrmExportLanguageOptions : public wxDialog {
public:
    TfrmExportLanguageOptions(wxWindow* parent, TdmIKG& dataModule);

    wxGrid* StringGrid1;
    wxButton* btnCreate;
    wxButton* btnClose;

    // The package file chosen in the save dialog; empty: cancelled. Tests replace it.
    std::function<std::string()> PickPackageFile;

    // Toggles the current cell (double click, space bar).
    void ToggleCurrentCell();
    // The marks of the data rows.
    std::vector<TLanguageMarks> Marks() const;
    // "Create Export Package": asks for the file and writes the package.
    void CreateExportPackage();

private:
    TdmIKG& m_dataModule;
};

class TfrmCustomHighlighter : public TSmallDialog {
public:
    explicit TfrmCustomHighlighter(wxWindow* parent);
    void FillHighlighterFiles(const std::vector<std::string>& used);
    std::string GetHighlighterName() const;
    std::string GetHighlighterFile() const;

    wxTextCtrl* Edit1;
    wxChoice* cbHighlighter;
    wxButton* btnSave;
    // "Save": refuses a blank name or no file with the message.
    bool TrySave();
};

}  // namespace inkora
