#include "SynEditExport.h"

#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace inkora {

namespace {

std::string htmlColor(kw::TColor color) {
    kw::TColor rgb = kw::ColorToRGB(color);
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", kw::GetRValue(rgb), kw::GetGValue(rgb), kw::GetBValue(rgb));
    return text;
}

std::string htmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                if (byte >= 128 || (byte < 32 && c != '\t')) {
                    out += "&#" + std::to_string(uint32_t(kw::cp1252ToCodePoint(byte))) + ";";
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string rtfText(const std::string& text) {
    std::string out;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += c;
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (byte >= 128 || byte < 32) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\'%02x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

void TSynCustomExporter::SaveToFile(const std::string& fileName, const std::vector<TExportLine>& lines) const {
    if (int error = kw::writeFileReplacing(fileName, ExportAll(lines)))
        throw kw::EFileError("Cannot create file \"" + fileName + "\". " + std::strerror(error), error);
}

std::string TSynExporterHTML::ExportAll(const std::vector<TExportLine>& lines) const {
    std::string body;
    for (size_t i = 0; i < lines.size(); ++i) {
        for (const TExportToken& token : lines[i]) {
            std::string style;
            if (token.Foreground != kw::clNone) style += "color: " + htmlColor(token.Foreground) + "; ";
            if (UseBackground && token.Background != kw::clNone)
                style += "background-color: " + htmlColor(token.Background) + "; ";
            if (token.Style & 1) style += "font-weight: bold; ";
            if (token.Style & 2) style += "font-style: italic; ";
            if (token.Style & 4) style += "text-decoration: underline; ";
            if (token.Style & 8) style += "text-decoration: line-through; ";
            if (style.empty()) {
                body += htmlText(token.Text);
            } else {
                style.pop_back();
                body += "<span style=\"" + style + "\">" + htmlText(token.Text) + "</span>";
            }
        }
        body += "\n";
    }
    std::string code = "<pre><code>" + body + "</code></pre>";
    if (!ExportAsText) return code;
    return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
           "<html>\n<head>\n<title>" + htmlText(Title) + "</title>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n"
           "<style type=\"text/css\">\nbody { color: " + htmlColor(TextColor) + "; background-color: " +
           htmlColor(Color) + "; }\npre { font-family: '" + htmlText(FontName) + "', monospace; font-size: " +
           std::to_string(FontSize) + "pt; }\n</style>\n</head>\n<body>\n" + code + "\n</body>\n</html>\n";
}

std::string TSynExporterRTF::ExportAll(const std::vector<TExportLine>& lines) const {
    // The colour table: the defaults first, then every colour a token uses.
    std::vector<kw::TColor> colors = {kw::ColorToRGB(TextColor), kw::ColorToRGB(Color)};
    std::map<kw::TColor, size_t> index = {{colors[0], 1}, {colors[1], 2}};
    auto colorIndex = [&](kw::TColor color) {
        kw::TColor rgb = kw::ColorToRGB(color);
        auto found = index.find(rgb);
        if (found != index.end()) return found->second;
        colors.push_back(rgb);
        return index[rgb] = colors.size();
    };
    std::string body;
    for (const TExportLine& line : lines) {
        for (const TExportToken& token : line) {
            std::string start, end;
            if (token.Foreground != kw::clNone) {
                start += "\\cf" + std::to_string(colorIndex(token.Foreground));
                end += "\\cf1";
            }
            if (UseBackground && token.Background != kw::clNone) {
                start += "\\highlight" + std::to_string(colorIndex(token.Background));
                end += "\\highlight0";
            }
            if (token.Style & 1) start += "\\b", end += "\\b0";
            if (token.Style & 2) start += "\\i", end += "\\i0";
            if (token.Style & 4) start += "\\ul", end += "\\ul0";
            if (token.Style & 8) start += "\\strike", end += "\\strike0";
            if (start.empty()) {
                body += rtfText(token.Text);
            } else {
                body += start + " " + rtfText(token.Text) + end + " ";
            }
        }
        body += "\\par\n";
    }
    std::string table = "{\\colortbl;";
    for (kw::TColor rgb : colors)
        table += "\\red" + std::to_string(kw::GetRValue(rgb)) + "\\green" + std::to_string(kw::GetGValue(rgb)) +
                 "\\blue" + std::to_string(kw::GetBValue(rgb)) + ";";
    table += "}\n";
    std::string header = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720{\\fonttbl{\\f0\\fmodern " + rtfText(FontName) +
                         ";}}\n" + table;
    if (ExportAsText) header += "{\\info{\\title " + rtfText(Title) + "}}\n";
    return header + "\\f0\\fs" + std::to_string(FontSize * 2) + "\\cf1 " + body + "}\n";
}

}  // namespace inkora
