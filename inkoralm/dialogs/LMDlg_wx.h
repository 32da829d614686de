// TSaveLMFileDialog, the save dialog of Save As LM Program: the system's
// save dialog with the row "LM Version:" and a list of program versions
// below its file-type row.
#pragma once

#include <string>
#include <vector>

class wxWindow;

namespace inkora {

class TSaveLMFileDialog {
public:
    TSaveLMFileDialog(wxWindow* parent, const std::string& title, const std::string& fileName,
                      const std::string& filter);
    // Shows the dialog; true with FileName and VersionIndex when confirmed.
    bool Execute();

    std::vector<std::string> Versions = {"LM Version 4.1", "LM Version 4.2"};
    int VersionIndex = 0;  // -1 when none was chosen
    std::string FileName;

private:
    wxWindow* m_parent;
    std::string m_title;
    std::string m_filter;
};

}  // namespace inkora
