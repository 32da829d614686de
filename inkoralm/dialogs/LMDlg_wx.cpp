#include "dialogs/LMDlg_wx.h"

#include "kw/kwFiles.h"
#include "shell/InkoraText_wx.h"

#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>

namespace inkora {

namespace {

// The version row inside the system's dialog.
class TVersionRow : public wxFileDialogCustomizeHook {
public:
    TVersionRow(const std::vector<std::string>& versions, int& index) : m_versions(versions), m_index(index) {}

    void AddCustomControls(wxFileDialogCustomize& customizer) override {
        customizer.AddStaticText("LM Version:");
        wxArrayString strings;
        for (const std::string& version : m_versions) strings.Add(ToWx(version));
        m_choice = customizer.AddChoice(strings.size(), strings.empty() ? nullptr : &strings[0]);
        if (m_index >= 0 && m_index < int(m_versions.size())) m_choice->SetSelection(m_index);
    }
    void TransferDataFromCustomControls() override { m_index = m_choice->GetSelection(); }

private:
    const std::vector<std::string>& m_versions;
    int& m_index;
    wxFileDialogChoice* m_choice = nullptr;
};

}  // namespace

TSaveLMFileDialog::TSaveLMFileDialog(wxWindow* parent, const std::string& title, const std::string& fileName,
                                     const std::string& filter)
    : FileName(fileName), m_parent(parent), m_title(title), m_filter(filter) {}

bool TSaveLMFileDialog::Execute() {
    wxFileDialog dialog(m_parent, ToWx(m_title), ToWx(kw::extractFilePath(FileName)),
                        ToWx(kw::extractFileName(FileName)), ToWx(m_filter), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    TVersionRow row(Versions, VersionIndex);
    dialog.SetCustomizeHook(row);
    if (dialog.ShowModal() != wxID_OK) return false;
    FileName = FromWx(dialog.GetPath());
    return true;
}

}  // namespace inkora
