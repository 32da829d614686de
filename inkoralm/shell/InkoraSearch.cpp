#include "shell/InkoraSearch.h"

#include "dialogs/SynEditHighlighter.h"
#include "kw/kwCp1252.h"
#include "kw/kwLibrary.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace inkora {

namespace {

bool parseInt(const std::string& text, int& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

std::string trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string MakeJumpEntry(const TJumpPlace& place) {
    return place.FileName + '\x01' + std::to_string(place.TopLine) + '\x01' + std::to_string(place.CaretLine) +
           '\x01' + std::to_string(place.CaretColumn);
}

TJumpPlace ParseJumpEntry(const std::string& entry) {
    TJumpPlace place;
    place.FileName = kw::GetField(entry, 1, '\x01');
    parseInt(kw::GetField(entry, 2, '\x01'), place.TopLine);
    parseInt(kw::GetField(entry, 3, '\x01'), place.CaretLine);
    parseInt(kw::GetField(entry, 4, '\x01'), place.CaretColumn);
    return place;
}

void TJumpHistory::PushJump(bool toBackList, const TJumpPlace& place) {
    std::string entry = MakeJumpEntry(place);
    if (toBackList) {
        if (!FJumping) FJumpForwardList.clear();
        FJumpBackList.insert(FJumpBackList.begin(), entry);
    } else {
        FJumpForwardList.insert(FJumpForwardList.begin(), entry);
    }
}

std::optional<TJumpPlace> TJumpHistory::StepJumpHistory(bool back, const TJumpPlace& here,
                                                        const std::function<bool(const std::string&)>& isOpen) {
    std::vector<std::string>& list = back ? FJumpBackList : FJumpForwardList;
    if (list.empty()) return std::nullopt;
    std::string entry = list.front();
    list.erase(list.begin());
    TJumpPlace target = ParseJumpEntry(entry);
    if (!isOpen(target.FileName)) return std::nullopt;
    bool wasJumping = FJumping;
    FJumping = true;
    if (back && !FCurrentJump.empty() && !FJumpForwardList.empty()) {
        FJumpForwardList.insert(FJumpForwardList.begin(), FCurrentJump);
    } else {
        PushJump(!back, here);
    }
    FJumping = wasJumping;
    FCurrentJump = entry;
    return target;
}

std::string EscapeRegexText(const std::string& text) {
    static const std::string special = "$()*+.?[\\]^{|}";
    std::string escaped;
    for (char c : text) {
        if (special.find(c) != std::string::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string PrepareRegexReplacement(const std::string& text) {
    std::string stage;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'N')) {
            stage += "\r\n";
            ++i;
        } else if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 't' || text[i + 1] == 'T')) {
            stage += '\t';
            ++i;
        } else {
            stage += text[i];
        }
    }
    // Our engines take every other backslash as it stands (the plain engine
    // inserts the text, the expression engine expands only $-variables), so
    // no backslash is doubled for them.
    return stage;
}

std::string GotoReferencePattern(const std::string& reference) {
    int number = 0;
    if (!parseInt(reference, number) || number < 0) return reference;
    if (reference == "000000") return "^";
    return "^" + kw::PadLeft(std::to_string(number), 5, '0');
}

std::optional<int> ParseGotoLine(const std::string& text, int lineCount, std::string* message) {
    int line = 0;
    if (parseInt(trim(text), line) && line >= 1 && line <= lineCount) return line;
    if (message != nullptr) *message = "\"" + text + "\" is not a valid line reference";
    return std::nullopt;
}

std::string CompoundCriteria(const TCompoundSearch& search) {
    std::string criteria = (search.Negated[0] ? "not " : "") + search.Terms[0];
    for (int i = 1; i < 3; ++i) {
        if (search.Terms[i].empty()) continue;
        criteria += " and ";
        if (search.Negated[i]) criteria += "not ";
        criteria += search.Terms[i];
    }
    return criteria;
}

std::vector<TCompoundHit> CompoundSearchLines(const std::vector<std::string>& lines, bool lumora,
                                              const TCompoundSearch& search) {
    std::vector<TCompoundHit> hits;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string text = lines[i];
        // A continued Lumora statement is tested as one line.
        while (lumora && i + 1 < lines.size() &&
               text.find("!:", text.size() > 6 ? text.size() - 6 : 0) != std::string::npos) {
            text += "  ";  // the line break, as blanks
            text += lines[++i];
        }
        std::string lower = text;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : lower)
            if (c == '\r' || c == '\n') c = ' ';
        bool hit = true;
        int column = 0;
        for (int t = 0; t < 3 && hit; ++t) {
            if (t > 0 && search.Terms[t].empty()) continue;
            size_t at = lower.find(search.Terms[t]);
            column = at == std::string::npos ? 0 : int(at) + 1;
            hit = (column >= 1) != search.Negated[t];
        }
        if (!hit) continue;
        TCompoundHit found;
        found.Column = column;
        found.Text = text;
        found.Line = int(i) + 1;
        int number = 0;
        if (lumora && parseInt(trim(text.substr(0, 5)), number)) found.Line = number;
        hits.push_back(found);
    }
    return hits;
}

void MoveToTopOfHistory(std::vector<std::string>& history, const std::string& text) {
    if (text.empty()) return;
    history.erase(std::remove(history.begin(), history.end(), text), history.end());
    history.insert(history.begin(), text);
    if (history.size() > 20) history.resize(20);
}

void TSearchDialogState::FindAllClicked(bool checked) {
    FindAll = checked;
    if (checked) {
        FromCursor = false;
        Backwards = false;
    } else if (Scope == 2) {
        Scope = 1;
    }
    NewTabEnabled = checked;
    OriginDirectionEnabled = !checked;
}

void TSearchDialogState::OpenDocumentsClicked() {
    Scope = 2;
    FindAllClicked(true);
}

TPoint2 ConfirmReplacePosition(int left, int top, int right, int bottom, int matchX, int lineBottom, int lineTop,
                               int dialogWidth, int dialogHeight) {
    TPoint2 at;
    if (dialogWidth < right - left) {
        at.X = std::min(matchX, right - dialogWidth);
    } else {
        at.X = left + (right - left - dialogWidth) / 2;
    }
    int twoThirds = top + int(std::lround(double(bottom - top) * 2 / 3));
    if (lineBottom > twoThirds) {
        at.Y = lineTop - 4 - dialogHeight;
    } else {
        at.Y = lineBottom + 4;
    }
    return at;
}

std::vector<TElementHit> FindElements(TSynCustomHighlighter& highlighter, const std::vector<std::string>& lines,
                                      const std::string& kind, const std::string& text) {
    std::vector<TElementHit> hits;
    std::string wanted = kw::lowerCase(text);
    highlighter.ResetRange();
    for (size_t i = 0; i < lines.size(); ++i) {
        highlighter.SetLine(lines[i], int(i) + 1);
        while (!highlighter.GetEol()) {
            TSynHighlighterAttributes* attribute = highlighter.GetTokenAttribute();
            if (attribute != nullptr && attribute->Name() == kind &&
                (wanted.empty() || kw::lowerCase(highlighter.GetToken()).find(wanted) != std::string::npos))
                hits.push_back({int(i) + 1, highlighter.GetTokenPos() + 1, highlighter.GetTokenLength()});
            highlighter.Next();
        }
    }
    return hits;
}

std::string ConfirmReplaceText(const std::string& found) { return "Replace this occurence of \"" + found + "\"?"; }

}  // namespace inkora
