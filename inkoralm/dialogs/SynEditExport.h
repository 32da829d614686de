// The exporters: a document's lines, each a list of tokens with their
// colours and font style, written as an HTML page or an RTF document.
//
// A token colour of clNone is the exporter's default (text colour, or the
// background colour). Text is single-byte (CP1252): HTML writes every byte
// above 127 as a numeric character reference of its character, RTF as an
// \'hh escape of the byte under \ansicpg1252, so both files show exactly the
// document's characters.
#pragma once

#include "kw/kwColors.h"

#include <cstdint>
#include <string>
#include <vector>

namespace inkora {

struct TExportToken {
    std::string Text;
    kw::TColor Foreground = kw::clNone;
    kw::TColor Background = kw::clNone;
    uint8_t Style = 0;  // bold 1, italic 2, underline 4, strike-out 8
};
using TExportLine = std::vector<TExportToken>;

class TSynCustomExporter {
public:
    virtual ~TSynCustomExporter() = default;
    std::string Title = "Untitled";
    // The whole file form (a page or a document), not a clipboard fragment.
    bool ExportAsText = true;
    // Token backgrounds are written (else only the default background).
    bool UseBackground = false;
    kw::TColor Color = kw::clWhite;      // default background
    kw::TColor TextColor = kw::clBlack;  // default text colour
    std::string FontName = "Courier New";
    int FontSize = 10;

    virtual std::string ExportAll(const std::vector<TExportLine>& lines) const = 0;
    // Exports and writes the file (replacing it); raises kw::EFileError.
    void SaveToFile(const std::string& fileName, const std::vector<TExportLine>& lines) const;
};

class TSynExporterHTML : public TSynCustomExporter {
public:
    std::string ExportAll(const std::vector<TExportLine>& lines) const override;
};

class TSynExporterRTF : public TSynCustomExporter {
public:
    std::string ExportAll(const std::vector<TExportLine>& lines) const override;
};

}  // namespace inkora
