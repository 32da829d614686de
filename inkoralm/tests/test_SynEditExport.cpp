// The HTML and RTF exporters.
#include "TestFolders.h"

#include "dialogs/SynEditExport.h"

#include <gtest/gtest.h>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::TempFolder;

namespace {

std::vector<TExportLine> sample() {
    TExportToken keyword{"PRINT", kw::clNavy, kw::clNone, 1};
    TExportToken text{" \"a<b> & \xE9\xA0\"", kw::clNone, kw::clYellow, 0};
    return {{{"10 ", kw::clNone, kw::clNone, 0}, keyword, text}, {{"\t{x}\\", kw::clNone, kw::clNone, 2}}};
}

TEST(ExportHTML, EscapesMarkupAndHighCharacters) {
    TSynExporterHTML exporter;
    exporter.Title = "Source file exported to file";
    exporter.UseBackground = true;
    std::string html = exporter.ExportAll(sample());
    EXPECT_NE(html.find("<title>Source file exported to file</title>"), std::string::npos);
    EXPECT_NE(html.find("<span style=\"color: #000080; font-weight: bold;\">PRINT</span>"), std::string::npos) << html;
    EXPECT_NE(html.find("<span style=\"background-color: #FFFF00;\"> &quot;a&lt;b&gt; &amp; &#233;&#160;&quot;</span>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<span style=\"font-style: italic;\">\t{x}\\</span>\n"), std::string::npos);
    exporter.UseBackground = false;
    EXPECT_EQ(exporter.ExportAll(sample()).find("background-color: #FFFF00"), std::string::npos);
    exporter.ExportAsText = false;
    EXPECT_EQ(exporter.ExportAll(sample()).rfind("<pre><code>", 0), 0u);
}

TEST(ExportRTF, ColourTableEscapesAndParagraphs) {
    TSynExporterRTF exporter;
    exporter.UseBackground = true;
    TempFolder folder;
    exporter.SaveToFile(folder / "x.rtf", sample());
    std::string rtf = ReadFile(folder / "x.rtf");
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
    EXPECT_NE(rtf.find("{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red0\\green0\\blue128;"
                       "\\red255\\green255\\blue0;}"),
              std::string::npos)
        << rtf;
    EXPECT_NE(rtf.find("\\cf3\\b PRINT\\cf1\\b0 "), std::string::npos);
    EXPECT_NE(rtf.find("\\'e9\\'a0"), std::string::npos);
    EXPECT_NE(rtf.find("\\tab \\{x\\}\\\\"), std::string::npos);
    EXPECT_EQ(std::count(rtf.begin(), rtf.end(), '\n') >= 2, true);
    EXPECT_EQ(rtf.substr(rtf.size() - 2), "}\n");
    EXPECT_THROW(exporter.SaveToFile(folder / "no/such/folder.rtf", sample()), kw::EFileError);
}

}  // namespace
