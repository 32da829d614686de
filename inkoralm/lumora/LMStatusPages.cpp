#include "lumora/LMStatusPages.h"

#include "kw/kwLibrary.h"

namespace inkora {

namespace {

bool beginsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The text after the first occurrence of marker; empty when there is none.
std::string after(std::string_view text, std::string_view marker) {
    size_t at = text.find(marker);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(at + marker.size()));
}

std::string sub(std::string_view text, size_t from, size_t count = std::string_view::npos) {
    return from >= text.size() ? std::string() : std::string(text.substr(from, count));
}

int32_t numberOr(std::string_view text, int32_t otherwise) {
    std::optional<int32_t> n = ReadInteger(TrimText(text));
    return n ? *n : otherwise;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        size_t start = at;
        while (at < text.size() && text[at] != ' ') ++at;
        if (at > start) out.emplace_back(text.substr(start, at - start));
    }
    return out;
}

// Cuts text at its first double blank: the trimmed part before it, and the
// trimmed rest after it (all of the text and an empty rest without one).
std::string cutAtDoubleBlank(std::string& rest) {
    size_t at = rest.find("  ");
    std::string field = TrimText(rest.substr(0, at));
    rest = at == std::string::npos ? std::string() : TrimText(rest.substr(at));
    return field;
}

std::string joinFields(const std::vector<std::string>& fields) {
    std::string row;
    for (const std::string& f : fields) row += f + FIELD_SEPARATOR;
    return row;
}

}  // namespace

std::vector<std::vector<std::string>> CutDriveTable(const TPageLines& lines, size_t columns) {
    std::vector<std::vector<std::string>> rows;
    size_t at = 0;
    while (at < lines.size() && !beginsWith(TrimText(lines[at]), "-------")) ++at;
    if (at == lines.size()) return rows;
    std::vector<size_t> widths;
    for (const std::string& group : words(TrimText(lines[at]))) widths.push_back(group.size());
    for (++at; at < lines.size(); ++at) {
        const std::string& line = lines[at];
        if (line.find("Open File #") != std::string::npos) break;
        if (TrimText(line).empty()) continue;
        std::vector<std::string> cells;
        size_t from = 0;
        for (size_t c = 0; c < columns; ++c) {
            bool last = c + 1 == widths.size();
            size_t width = c < widths.size() && !last ? widths[c] : std::string::npos;
            cells.push_back(TrimText(sub(line, from, width)));
            if (width == std::string::npos) from = line.size();
            else from += width + 1;
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

// general_page: "Program ID " name | "Current Line=" lllll ":" cc
//               ["     Last Error=" eeee "     Error Line=" lllll ":" cc]
TStatusGeneral ParseGeneralPage(const TPageLines& lines) {
    TStatusGeneral page;
    for (const std::string& raw : lines) {
        std::string line = TrimText(raw);
        if (beginsWith(line, "Current Line=")) {
            std::string rest = line.substr(13);
            page.Line = numberOr(sub(rest, 0, 5), 0);
            page.Clause = numberOr(sub(rest, 6, 2), 0);
            if (line.find("Last Error=") != std::string::npos) {
                page.LastError = numberOr(sub(after(line, "Last Error="), 0, 4), -1);
                if (line.find("Error Line=") != std::string::npos)
                    page.ErrorLine = numberOr(sub(after(line, "Error Line="), 0, 5), -1);
            }
        } else if (beginsWith(line, "Program ID ")) {
            page.ProgramName = line.substr(11);
        }
    }
    return page;
}

// stack_page: "Resource" header, resource rows, then " current  line " and
// "called by line " levels: lllll:cc ", program " name [" in ..."]
TStatusStack ParseStackPage(const TPageLines& lines) {
    TStatusStack page;
    size_t at = 0;
    while (at < lines.size() && !beginsWith(lines[at], "Resource")) ++at;
    if (at == lines.size()) return page;
    for (++at; at < lines.size() && !beginsWith(lines[at], " current "); ++at) {
        if (TrimText(lines[at]).empty()) continue;
        std::string rest = TrimText(lines[at]);
        std::vector<std::string> fields;
        for (int i = 0; i < 4; ++i) fields.push_back(cutAtDoubleBlank(rest));
        fields.push_back(rest);
        std::string row;
        for (size_t i = 0; i < fields.size(); ++i) row += (i ? std::string(1, FIELD_SEPARATOR) : "") + fields[i];
        page.Resources.push_back(row);
    }
    for (; at < lines.size(); ++at) {
        const std::string& line = lines[at];
        if (TrimText(line).empty()) continue;
        std::string position = sub(line, 15, 8);
        size_t comma = line.find(',');
        std::string rest = comma == std::string::npos ? std::string() : sub(line, comma + 10);
        // The program name ends where its context begins (" in ...").
        std::string file = TrimText(rest.substr(0, rest.find(" in ")));
        std::string context;
        if (rest.find(" in a ") != std::string::npos) context = after(rest, " in a ");
        else if (rest.find(" in ") != std::string::npos) context = TrimText(after(rest, " in "));
        page.Stack.push_back(file + FIELD_SEPARATOR + position + FIELD_SEPARATOR + context);
    }
    return page;
}

// env_line: ENV$("name")="value"
std::vector<std::string> ParseEnvPage(const TPageLines& lines) {
    std::vector<std::string> entries;
    for (const std::string& raw : lines) {
        std::string line = TrimText(raw);
        if (!beginsWith(line, "ENV$(")) continue;
        std::string rest = sub(line, 6);
        size_t quote = rest.find('"');
        std::string name = rest.substr(0, quote);
        rest = quote == std::string::npos ? std::string() : rest.substr(quote + 1);
        quote = rest.find('"');
        rest = quote == std::string::npos ? std::string() : rest.substr(quote + 1);
        if (!rest.empty()) rest.pop_back();
        entries.push_back(name + "=" + rest);
    }
    return entries;
}

// attribute_line: "ATTRIBUTE [" name "] FOREGROUND=" fg " BACKGROUND=" bg
//                 [flag line]
std::vector<std::string> ParseAttributesPage(const TPageLines& lines) {
    std::vector<std::string> entries;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = TrimText(lines[i]);
        if (!beginsWith(line, "ATTRIBUTE")) continue;
        std::string rest = sub(line, 11);
        size_t close = rest.find(']');
        std::string name = rest.substr(0, close);
        rest = close == std::string::npos ? std::string() : after(rest.substr(close + 1), "=");
        std::string foreground = rest.substr(0, rest.find(' '));
        std::string background = after(rest, "=");
        std::string entry = name + "=FG:" + foreground + "   BG:" + background;
        if (i + 1 < lines.size() && !TrimText(lines[i + 1]).empty() &&
            lines[i + 1].find("ATTRIBUTE") == std::string::npos) {
            entry += "   ??:" + TrimText(lines[i + 1]);
            ++i;
        }
        entries.push_back(entry);
    }
    return entries;
}

// substitute_line: "Substitute " (name | "[" name "]") " " value
std::vector<std::string> ParseSubstitutionsPage(const TPageLines& lines) {
    std::vector<std::string> entries;
    for (const std::string& raw : lines) {
        std::string line = TrimText(raw);
        if (!beginsWith(line, "Substitute")) continue;
        std::string rest = sub(line, 11);
        if (rest.empty()) continue;
        std::string name, value;
        size_t close = rest.find(']');
        if (rest[0] == '[' && close != std::string::npos) {
            name = rest.substr(0, close + 1);
            value = sub(rest, close + 2);
        } else {
            size_t blank = rest.find(' ');
            name = rest.substr(0, blank);
            value = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
        }
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// config_page: [drive path lines] then configuration lines, among them
// "OPTION " n " is " value " - " description.
TStatusConfig ParseConfigPage(const TPageLines& lines) {
    auto isDrivePath = [](const std::string& line) { return line.size() >= 3 && line.compare(1, 2, ":\\") == 0; };
    size_t at = 0;
    while (at < lines.size() && !isDrivePath(lines[at])) ++at;
    if (at < lines.size()) {
        while (at < lines.size() && isDrivePath(lines[at])) ++at;
    } else {
        // A runtime with no drive paths on the page: the configuration
        // follows the header every page has (its program line comes after
        // "Program ID").
        at = 0;
        while (at < lines.size() && !beginsWith(TrimText(lines[at]), "Program ID ")) ++at;
        at = at < lines.size() ? at + 1 : 0;
        while (at < lines.size() && TrimText(lines[at]).empty()) ++at;
        if (at < lines.size() && beginsWith(TrimText(lines[at]), "Release ")) ++at;
    }
    TStatusConfig page;
    for (; at < lines.size(); ++at) {
        const std::string& line = lines[at];
        if (TrimText(line).empty()) continue;
        std::vector<std::string> w = words(line);
        if (w[0] == "OPTION") {
            std::string number = w.size() > 1 ? w[1] : std::string();
            std::string value = w.size() > 3 ? w[3] : std::string();
            page.Options.emplace_back(number, value);
            page.Entries.push_back("OPTION " + number + "=" + value);
        } else if (w[0] != "The") {
            size_t blank = line.find(' ');
            if (blank == std::string::npos) page.Entries.push_back(line + "=");
            else page.Entries.push_back(line.substr(0, blank + 1) + "=" + line.substr(blank + 1));
        }
    }
    return page;
}

namespace {

// One line of an open-file block; false when a number cannot be read.
bool readFileLine(const std::string& line, TFileStat& file) {
    auto number = [](std::string_view text, int32_t& into) {
        std::optional<int32_t> n = ReadInteger(TrimText(text));
        if (n) into = *n;
        return n.has_value();
    };
    if (beginsWith(line, "Open File #")) {
        file.Number = kw::PadLeft(TrimText(sub(line, 11, 3)), 3, '0');
        file.Name = TrimText(sub(line, 14));
        return true;
    }
    if (beginsWith(line, "Window,")) {
        static const std::pair<const char*, int32_t TFileStat::*> places[] = {
            {"SROW=", &TFileStat::SRow}, {"SCOL=", &TFileStat::SCol},
            {"EROW=", &TFileStat::ERow}, {"ECOL=", &TFileStat::ECol}};
        size_t from = 0;
        while (from <= line.size()) {
            size_t comma = line.find(',', from);
            std::string part = TrimText(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            from = comma == std::string::npos ? line.size() + 1 : comma + 1;
            bool placed = false;
            for (const auto& [key, field] : places)
                if (beginsWith(part, key)) {
                    if (!number(part.substr(5), file.*field)) return false;
                    placed = true;
                }
            if (placed) continue;
            if (beginsWith(part, "PARENT=")) file.Parent = part.substr(7);
            else if (!part.empty()) file.Attributes += (file.Attributes.empty() ? "" : ", ") + part;
        }
        return true;
    }
    size_t recl = line.find("Recl=");
    size_t current = line.find("CurrentRec=");
    if (current == std::string::npos) current = line.find("CurrentPos=");
    if (recl != std::string::npos && current != std::string::npos && current > recl) {
        file.Attributes = TrimText(line.substr(0, recl));
        return number(line.substr(recl + 5, current - recl - 5), file.RecordLength) &&
               number(line.substr(current + 11), file.CurrentRecord);
    }
    if (beginsWith(line, "Btree Key File") || beginsWith(line, "Btree2 Key File")) {
        file.KeyFile = TrimText(after(line, "Key File"));
        return true;
    }
    if (beginsWith(line, "Key Field")) {
        std::vector<std::string> position = words(after(line, "Pos="));
        std::string length = TrimText(after(line, "Length="));
        int32_t check = 0;
        if (position.empty() || !number(position[0], check)) return false;
        file.KeyFields.push_back(position[0] + "," + length);
        return true;
    }
    if (beginsWith(line, "Record Locked")) return number(after(line, "Rec="), file.LockedRecord);
    return true;
}

}  // namespace

TStatusFiles ParseFilesPage(const TPageLines& lines) {
    TStatusFiles page;
    for (const std::vector<std::string>& row : CutDriveTable(lines, 4)) page.Drives.push_back(joinFields(row));
    // Each "Open File #" line starts a block that runs to the next one.
    std::vector<std::vector<std::string>> blocks;
    for (const std::string& raw : lines) {
        std::string line = TrimText(raw);
        if (beginsWith(line, "Open File #")) blocks.emplace_back();
        if (!blocks.empty() && !line.empty()) blocks.back().push_back(line);
    }
    for (const std::vector<std::string>& block : blocks) {
        TFileStat file;
        bool readable = true;
        for (const std::string& line : block) readable = readable && readFileLine(line, file);
        if (readable) page.Files.emplace_back(file.Number + "=" + file.Name, std::move(file));
    }
    return page;
}

// break_page: "Persistent break points:" then "BREAK -p " file ".qd " id
TNameValues ParseBreakPage(const TPageLines& lines) {
    TNameValues breakpoints;
    size_t at = 0;
    while (at < lines.size() && !SameText(TrimText(lines[at]), "persistent break points:")) ++at;
    for (++at; at < lines.size(); ++at) {
        std::string line = TrimText(lines[at]);
        if (line.empty()) continue;
        std::string rest = sub(line, 9);
        // The program runs to ".qd "; a program of another kind ends at the
        // last blank.
        size_t qd = LowerCaseText(rest).find(".qd ");
        size_t cut = qd != std::string::npos ? qd + 3 : rest.rfind(' ');
        std::string file = cut == std::string::npos ? rest : rest.substr(0, cut);
        std::string id = cut == std::string::npos ? std::string() : TrimText(rest.substr(cut));
        breakpoints.emplace_back(file, UpperCaseText(id));
    }
    return breakpoints;
}

}  // namespace inkora
