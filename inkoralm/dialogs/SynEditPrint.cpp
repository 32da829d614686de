#include "dialogs/SynEditPrint.h"

#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace inkora {

namespace {

constexpr double MM_PER_POINT = 25.4 / 72.0;
constexpr double LINE_PITCH = 1.2;       // line height / font size
constexpr double CHAR_ADVANCE = 0.6;     // character width / font size
constexpr double MAX_LENGTH_MM = 1000;
constexpr int MAX_HF_LINES = 100;
constexpr size_t MAX_HF_ITEMS = 1000;

constexpr const char* UNIT_IDENTS[] = {"usMM", "usCM", "usInch", "usMuInch"};

}  // namespace

const char* const TSynEditPrintMargins::NAMES[COUNT] = {
    "Left", "Right", "Top", "Bottom", "Gutter", "Header", "Footer", "LeftHFTextIndent", "RightHFTextIndent",
    "HFInternalMargin"};

double MMPerUnit(TUnitSystem units) {
    switch (units) {
    case usCM: return 10;
    case usInch: return 25.4;
    case usMuInch: return 0.0254;
    default: return 1;
    }
}

double TSynEditPrintMargins::Get(int index) const { return ValuesMM[index] / MMPerUnit(UnitSystem); }
void TSynEditPrintMargins::Set(int index, double value) { ValuesMM[index] = value * MMPerUnit(UnitSystem); }

bool TSynEditPrintMargins::operator==(const TSynEditPrintMargins& other) const {
    for (int i = 0; i < COUNT; ++i)
        if (std::fabs(ValuesMM[i] - other.ValuesMM[i]) > 1e-9) return false;
    return MirrorMargins == other.MirrorMargins && UnitSystem == other.UnitSystem;
}

std::string FormatMargin(double value) {
    // Shortest form that survives a round trip through the edit, at most
    // five decimals (conversions between unit systems are not exact).
    double rounded = std::round(value * 100000) / 100000;
    if (rounded == 0) rounded = 0;  // no "-0"
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded);
    return std::string(buffer, result.ptr);
}

bool ParseMargin(const std::string& text, double& value) {
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    std::string trimmed = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    std::replace(trimmed.begin(), trimmed.end(), ',', '.');
    if (trimmed.empty()) return false;
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    if (*begin == '+') ++begin;
    auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// --- header and footer ----------------------------------------------------------------------

void THeaderFooter::Add(const std::string& text, const TPrintFont& font, int lineNumber, int alignment) {
    Items.push_back(THeaderFooterItem{text, font, lineNumber, alignment});
}

void THeaderFooter::FixLines() {
    std::set<int32_t> numbers;
    for (const auto& item : Items) numbers.insert(item.LineNumber);
    std::map<int32_t, int32_t> renumbered;
    int32_t next = 1;
    for (int32_t number : numbers) renumbered[number] = next++;
    for (auto& item : Items) item.LineNumber = renumbered[item.LineNumber];
}

int THeaderFooter::LineCount() const {
    int count = 0;
    for (const auto& item : Items) count = std::max(count, int(item.LineNumber));
    return std::min(count, MAX_HF_LINES);
}

double THeaderFooter::LineHeightMM(int lineNumber) const {
    int size = 0;
    for (const auto& item : Items)
        if (item.LineNumber == lineNumber) size = std::max(size, int(item.Font.Size));
    if (size == 0) size = DefaultFont.Size;
    return size * LINE_PITCH * MM_PER_POINT;
}

double THeaderFooter::HeightMM() const {
    double height = 0;
    for (int line = 1; line <= LineCount(); ++line) height += LineHeightMM(line);
    return height;
}

std::string ExpandHeaderFooterMacros(const std::string& text, int page, int pageCount, const std::string& title,
                                     const std::string& date, const std::string& time) {
    static const char* const MACROS[] = {"$PAGENUM$", "$PAGECOUNT$", "$TIME$", "$DATE$", "$TITLE$"};
    std::string values[] = {std::to_string(page), std::to_string(pageCount), time, date, title};
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (text[i] == '$') {
            for (size_t m = 0; m < std::size(MACROS); ++m) {
                size_t length = std::strlen(MACROS[m]);
                if (kw::sameTextIgnoreCase(std::string_view(text).substr(i, length), MACROS[m])) {
                    out += values[m];
                    i += length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

// --- layout -----------------------------------------------------------------------------------

double TSynEditPrint::LineHeightMM() const { return Font.Size * LINE_PITCH * MM_PER_POINT; }
double TSynEditPrint::CharWidthMM() const { return Font.Size * CHAR_ADVANCE * MM_PER_POINT; }

double TSynEditPrint::LineNumberWidthMM() const {
    if (!LineNumbers) return 0;
    int last = std::max(1, int(m_lines.size()));
    int digits = int(std::to_string(last).size());
    return (digits + 1) * CharWidthMM();
}

TPageRect TSynEditPrint::HeaderRect(int pageNumber) const {
    TSynEditPrintMargins m = Margins;
    bool even = pageNumber % 2 == 0;
    double left = m.Left() + m.LeftHFTextIndent();
    double right = PageWidthMM - m.Right() - m.RightHFTextIndent();
    if (m.MirrorMargins && even) {
        left = m.Right() + m.RightHFTextIndent();
        right = PageWidthMM - m.Left() - m.LeftHFTextIndent();
    }
    return TPageRect{left, m.Header(), right, m.Header() + Header.HeightMM()};
}

TPageRect TSynEditPrint::FooterRect(int pageNumber) const {
    TPageRect rect = HeaderRect(pageNumber);
    TSynEditPrintMargins m = Margins;
    rect.Bottom = PageHeightMM - m.Footer();
    rect.Top = rect.Bottom - Footer.HeightMM();
    return rect;
}

TPageRect TSynEditPrint::TextRect(int pageNumber) const {
    TSynEditPrintMargins m = Margins;
    bool mirrored = m.MirrorMargins && pageNumber % 2 == 0;
    double left = (mirrored ? m.Right() : m.Left() + m.Gutter());
    double right = PageWidthMM - (mirrored ? m.Left() + m.Gutter() : m.Right());
    double top = m.Top();
    if (Header.LineCount() > 0) top = std::max(top, HeaderRect(pageNumber).Bottom + m.HFInternalMargin());
    double bottom = PageHeightMM - m.Bottom();
    if (Footer.LineCount() > 0) bottom = std::min(bottom, FooterRect(pageNumber).Top - m.HFInternalMargin());
    return TPageRect{left, top, right, bottom};
}

void TSynEditPrint::SetLines(std::vector<std::string> lines) {
    m_lines = std::move(lines);
    m_pages.clear();
}

std::vector<TPrintToken> TSynEditPrint::LineTokens(int line) const {
    std::vector<TPrintToken> tokens;
    if (!Highlight || Highlighter == nullptr || line < 0 || size_t(line) >= m_ranges.size()) return tokens;
    Highlighter->SetRange(m_ranges[size_t(line)]);
    Highlighter->SetLine(m_lines[size_t(line)], line + 1);
    while (!Highlighter->GetEol()) {
        int position = Highlighter->GetTokenPos();
        int length = Highlighter->GetTokenLength();
        if (position >= 0 && length > 0 && size_t(position) < m_lines[size_t(line)].size())
            tokens.push_back(TPrintToken{size_t(position), size_t(length), Highlighter->GetTokenAttribute()});
        Highlighter->Next();
    }
    return tokens;
}

void TSynEditPrint::UpdatePages() {
    m_pages.clear();
    m_ranges.clear();
    if (Highlight && Highlighter != nullptr) {
        // The range each line starts in, scanned once from the top.
        Highlighter->ResetRange();
        m_ranges.reserve(m_lines.size());
        for (size_t i = 0; i < m_lines.size(); ++i) {
            m_ranges.push_back(Highlighter->GetRange());
            Highlighter->SetLine(m_lines[i], int(i) + 1);
            while (!Highlighter->GetEol()) Highlighter->Next();
        }
    }
    int first = 0, last = int(m_lines.size()) - 1;
    if (SelectedOnly) {
        first = std::clamp(FirstSelectedLine, 0, std::max(0, last));
        last = std::clamp(LastSelectedLine, -1, last);
    }
    double lineHeight = LineHeightMM();
    TPrintPage page;
    int pageNumber = 1;
    auto rowsPerPage = [&](int number) {
        TPageRect rect = TextRect(number);
        // A page always takes at least one row, so layout ends however small the page.
        return std::max(1, int(std::floor((rect.Bottom - rect.Top) / lineHeight + 1e-9)));
    };
    auto columns = [&](int number) {
        TPageRect rect = TextRect(number);
        double width = rect.Right - rect.Left - (LineNumbersInMargin ? 0 : LineNumberWidthMM());
        return std::max(1, int(std::floor(width / CharWidthMM() + 1e-9)));
    };
    int capacity = rowsPerPage(pageNumber);
    auto addRow = [&](const TPrintRow& row) {
        if (int(page.Rows.size()) >= capacity) {
            m_pages.push_back(std::move(page));
            page = TPrintPage{};
            capacity = rowsPerPage(++pageNumber);
        }
        page.Rows.push_back(row);
    };
    for (int line = first; line <= last; ++line) {
        const std::string& text = m_lines[size_t(line)];
        if (!Wrap || text.empty()) {
            addRow(TPrintRow{line, 0, text.size(), true});
            continue;
        }
        size_t width = size_t(columns(pageNumber));
        for (size_t start = 0; start < text.size(); start += width)
            addRow(TPrintRow{line, start, std::min(width, text.size() - start), start == 0});
    }
    // An empty document still prints one (empty) page.
    m_pages.push_back(std::move(page));
}

// --- the settings as a component stream --------------------------------------------------------------

void TSynEditPrint::AssignSetup(const TSynEditPrint& from) {
    Margins = from.Margins;
    Header = from.Header;
    Footer = from.Footer;
    LineNumbers = from.LineNumbers;
    LineNumbersInMargin = from.LineNumbersInMargin;
    Highlight = from.Highlight;
    Colors = from.Colors;
    Wrap = from.Wrap;
}

bool TSynEditPrint::SameSetup(const TSynEditPrint& other) const {
    return Margins == other.Margins && Header == other.Header && Footer == other.Footer &&
           LineNumbers == other.LineNumbers && LineNumbersInMargin == other.LineNumbersInMargin &&
           Highlight == other.Highlight && Colors == other.Colors && Wrap == other.Wrap;
}

namespace {

void writeHeaderFooter(kw::TWriter& writer, const std::string& prefix, const THeaderFooter& hf) {
    writer.WritePropName(prefix + ".FrameTypes");
    writer.WriteInteger(hf.FrameTypes);
    writer.WritePropName(prefix + ".LineColor");
    writer.WriteInteger(int64_t(hf.LineColor));
    writer.WritePropName(prefix + ".ShadedColor");
    writer.WriteInteger(int64_t(hf.ShadedColor));
    writer.WritePropName(prefix + ".MirrorPosition");
    writer.WriteBoolean(hf.MirrorPosition);
    writer.WritePropName(prefix + ".DefaultFont.Name");
    writer.WriteString(hf.DefaultFont.Name);
    writer.WritePropName(prefix + ".DefaultFont.Size");
    writer.WriteInteger(hf.DefaultFont.Size);
    writer.WritePropName(prefix + ".DefaultFont.Style");
    writer.WriteInteger(hf.DefaultFont.Style);
    writer.WritePropName(prefix + ".Items");
    writer.WriteValue(kw::vaCollection);
    for (const auto& item : hf.Items) {
        writer.WriteListBegin();
        writer.WritePropName("Text");
        writer.WriteString(item.Text);
        writer.WritePropName("FontName");
        writer.WriteString(item.Font.Name);
        writer.WritePropName("FontSize");
        writer.WriteInteger(item.Font.Size);
        writer.WritePropName("FontStyle");
        writer.WriteInteger(item.Font.Style);
        writer.WritePropName("LineNumber");
        writer.WriteInteger(item.LineNumber);
        writer.WritePropName("Alignment");
        writer.WriteInteger(item.Alignment);
        writer.WriteListEnd();
    }
    writer.WriteListEnd();
}

int32_t readRanged(kw::TReader& reader, int64_t low, int64_t high) {
    int64_t value = reader.ReadInteger();
    if (value < low || value > high) throw kw::EStreamError("Invalid property value");
    return int32_t(value);
}

double readLength(kw::TReader& reader) {
    double value = reader.ReadFloat();
    if (!std::isfinite(value) || value < 0 || value > MAX_LENGTH_MM) throw kw::EStreamError("Invalid property value");
    return value;
}

bool readHeaderFooter(kw::TReader& reader, const std::string& name, THeaderFooter& hf) {
    if (name == "FrameTypes") hf.FrameTypes = readRanged(reader, 0, 7);
    else if (name == "LineColor") hf.LineColor = uint32_t(readRanged(reader, 0, 0xFFFFFF));
    else if (name == "ShadedColor") hf.ShadedColor = uint32_t(readRanged(reader, 0, 0xFFFFFF));
    else if (name == "MirrorPosition") hf.MirrorPosition = reader.ReadBoolean();
    else if (name == "DefaultFont.Name") hf.DefaultFont.Name = reader.ReadString();
    else if (name == "DefaultFont.Size") hf.DefaultFont.Size = readRanged(reader, 1, 200);
    else if (name == "DefaultFont.Style") hf.DefaultFont.Style = readRanged(reader, 0, 7);
    else if (name == "Items") {
        reader.CheckValue(kw::vaCollection);
        std::vector<THeaderFooterItem> items;
        while (!reader.EndOfList()) {
            if (items.size() >= MAX_HF_ITEMS) throw kw::EStreamError("Invalid property value");
            reader.ReadListBegin();
            THeaderFooterItem item;
            while (!reader.EndOfList()) {
                std::string property = reader.ReadStr();
                if (property == "Text") item.Text = reader.ReadString();
                else if (property == "FontName") item.Font.Name = reader.ReadString();
                else if (property == "FontSize") item.Font.Size = readRanged(reader, 1, 200);
                else if (property == "FontStyle") item.Font.Style = readRanged(reader, 0, 7);
                else if (property == "LineNumber") item.LineNumber = readRanged(reader, 1, MAX_HF_LINES);
                else if (property == "Alignment") item.Alignment = readRanged(reader, 0, 2);
                else throw kw::EStreamError("Error reading item." + property + ": Property " + property +
                                            " does not exist");
            }
            reader.ReadListEnd();
            items.push_back(std::move(item));
        }
        reader.ReadListEnd();
        hf.Items = std::move(items);
    } else {
        return false;
    }
    return true;
}

}  // namespace

void TSynEditPrint::WriteProperties(kw::TWriter& writer) const {
    for (int i = 0; i < TSynEditPrintMargins::COUNT; ++i) {
        writer.WritePropName(std::string("Margins.") + TSynEditPrintMargins::NAMES[i]);
        writer.WriteDouble(Margins.ValuesMM[i]);
    }
    writer.WritePropName("Margins.MirrorMargins");
    writer.WriteBoolean(Margins.MirrorMargins);
    writer.WritePropName("Margins.UnitSystem");
    writer.WriteIdent(UNIT_IDENTS[Margins.UnitSystem]);
    writeHeaderFooter(writer, "Header", Header);
    writeHeaderFooter(writer, "Footer", Footer);
    const std::pair<const char*, bool> flags[] = {{"LineNumbers", LineNumbers},
                                                  {"LineNumbersInMargin", LineNumbersInMargin},
                                                  {"Highlight", Highlight},
                                                  {"Colors", Colors},
                                                  {"Wrap", Wrap}};
    for (const auto& [name, value] : flags) {
        writer.WritePropName(name);
        writer.WriteBoolean(value);
    }
}

bool TSynEditPrint::ReadProperty(kw::TReader& reader, const std::string& name) {
    if (name.rfind("Margins.", 0) == 0) {
        std::string field = name.substr(8);
        for (int i = 0; i < TSynEditPrintMargins::COUNT; ++i) {
            if (field == TSynEditPrintMargins::NAMES[i]) {
                Margins.ValuesMM[i] = readLength(reader);
                return true;
            }
        }
        if (field == "MirrorMargins") {
            Margins.MirrorMargins = reader.ReadBoolean();
            return true;
        }
        if (field == "UnitSystem") {
            std::string ident = reader.ReadIdent();
            for (size_t i = 0; i < std::size(UNIT_IDENTS); ++i) {
                if (kw::sameTextIgnoreCase(ident, UNIT_IDENTS[i])) {
                    Margins.UnitSystem = TUnitSystem(i);
                    return true;
                }
            }
            throw kw::EStreamError("Invalid property value");
        }
        return false;
    }
    if (name.rfind("Header.", 0) == 0) return readHeaderFooter(reader, name.substr(7), Header);
    if (name.rfind("Footer.", 0) == 0) return readHeaderFooter(reader, name.substr(7), Footer);
    bool* flags[] = {&LineNumbers, &LineNumbersInMargin, &Highlight, &Colors, &Wrap};
    const char* names[] = {"LineNumbers", "LineNumbersInMargin", "Highlight", "Colors", "Wrap"};
    for (size_t i = 0; i < std::size(flags); ++i) {
        if (name == names[i]) {
            *flags[i] = reader.ReadBoolean();
            return true;
        }
    }
    return false;
}

void TSynEditPrint::SaveSetupToFile(const std::string& fileName) const {
    std::string bytes = kw::WriteComponentToBinary(*this);
    if (int error = kw::writeFileReplacing(fileName, bytes))
        throw kw::EFileError("Cannot create file \"" + fileName + "\". " + std::strerror(error), error);
}

void TSynEditPrint::LoadSetupFromFile(const std::string& fileName) {
    if (!kw::fileExists(fileName)) return;
    std::string bytes;
    if (int error = kw::readWholeFile(fileName, bytes))
        throw kw::EFileError("Cannot open file \"" + fileName + "\". " + std::strerror(error), error);
    // Read into a copy, so a damaged file changes nothing.
    TSynEditPrint loaded;
    kw::ReadComponentFromBinary(bytes, loaded);
    AssignSetup(loaded);
}

}  // namespace inkora
