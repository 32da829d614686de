#include "LMCrossReference.h"

#include "kw/kwCp1252.h"

#include <cstdio>
#include <string_view>

namespace inkora {

TLMLintReport::TLMLintReport() {
    Hints.SetSorted(true);
    Warnings.SetSorted(true);
    Errors.SetSorted(true);
    ParamHints.SetSorted(true);
}

namespace {

std::string format(const char* pattern, const std::string& name) {
    std::string out = pattern;
    size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, name);
    return out;
}

bool contains(const TLMStringList& list, const std::string& text) {
    return list.IndexOf(text) >= 0;
}

std::string withoutColon(const std::string& name) {
    return !name.empty() && name.back() == ':' ? name.substr(0, name.size() - 1) : name;
}

// The names a check must not report: the directive's value, split at commas and blanks.
kw::TStringList exclusionsOf(const kw::TStringList& directives, const char* directive) {
    kw::TStringList names;
    names.SetSorted(true);
    names.Duplicates = kw::dupIgnore;
    names.SetCommaText(kw::lowerCase(directives.Values(directive)));
    return names;
}

bool excluded(const kw::TStringList& names, const std::string& name) {
    return names.IndexOf(name) >= 0;
}

// ^[a-z_][a-z0-9_]*<last>?$ where last is ':' for labels and '$' for variables.
bool validName(std::string_view name, char last) {
    if (!name.empty() && name.back() == last) name.remove_suffix(1);
    if (name.empty()) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0])) return false;
    for (char c : name.substr(1))
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

bool validLength(const std::string& name) {
    return name.size() <= 30 || (name.size() == 31 && name.back() == '$');
}

// The parameter names of a signature "name=a$, b,|, c".
std::vector<std::string> signatureNames(const std::string& signature) {
    std::vector<std::string> names;
    size_t equal = signature.find('=');
    names.push_back(signature.substr(0, equal));
    if (equal == std::string::npos) return names;
    std::string_view params = std::string_view(signature).substr(equal + 1);
    while (!params.empty()) {
        size_t comma = params.find(',');
        std::string_view field = params.substr(0, comma);
        while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
        while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
        if (!field.empty() && field != "|") names.emplace_back(field);
        params = comma == std::string_view::npos ? std::string_view() : params.substr(comma + 1);
    }
    return names;
}

// A sorted list as a map that the analysis edits in O(log n).
TLMSortedItems itemsOf(const TLMStringList& list) {
    TLMSortedItems items;
    for (int i = 0; i < list.Count(); ++i) items.AddItem(list.Get(i), list.GetLineRef(i), list.GetInfo(i));
    return items;
}

class Analysis {
public:
    Analysis(TLMScanResults& scan, const TLMOptions& options)
        : s(scan),
          o(options),
          hints(itemsOf(scan.HintList)),
          warnings(itemsOf(scan.WarningList)),
          errors(itemsOf(scan.ErrorList)) {}

    void Hint(int check, const std::string& text, const std::string& lineRef) {
        if (check < o.HintCount() && o.GetHint(check).Enabled) hints.AddItem(text, lineRef, std::string());
    }
    void Warning(int check, const std::string& text, const std::string& lineRef) {
        if (check < o.WarningCount() && o.GetWarning(check).Enabled)
            warnings.AddItem(text, lineRef, std::string());
    }
    void Error(int check, const std::string& text, const std::string& lineRef) {
        if (check < o.ErrorCount() && o.GetError(check).Enabled) errors.AddItem(text, lineRef, std::string());
    }
    bool ErrorOn(int check) const { return check < o.ErrorCount() && o.GetError(check).Enabled; }

    TLMScanResults& s;
    const TLMOptions& o;
    TLMSortedItems hints, warnings, errors;
};

void copyList(const TLMStringList& from, TLMStringList& to) {
    to.Clear();
    to.AddStrings(from);
}

void replaceList(const TLMSortedItems& from, TLMStringList& to) {
    to.Clear();
    from.AppendTo(to);
}

}  // namespace

std::string FormatFunctionHint(const std::string& caption, const std::string& params) {
    std::string text = caption + "\\style{+B}(\\style{-B}";
    bool optional = false;
    std::string_view rest = params;
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view field = rest.substr(0, comma);
        while (!field.empty() && static_cast<unsigned char>(field.front()) <= ' ') field.remove_prefix(1);
        while (!field.empty() && static_cast<unsigned char>(field.back()) <= ' ') field.remove_suffix(1);
        if (field == "|") {
            text += "\\style{+I}";
            optional = true;
        } else {
            text.append(field).push_back(',');
        }
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    if (!text.empty() && text.back() == ',') text.pop_back();
    if (optional) text += "\\style{-I}";
    return text + "\\style{+B})\\style{-B}";
}

void AnalyseCrossReferences(TLMScanResults& s, const TLMOptions& options,
                            const kw::TStringList& globalExclusions, const TLMStringList& builtIns,
                            const TLMStringList& lookUps, bool proposalShowing, TLMLintReport& out) {
    // 1. The window's lists start from the scanner's findings.
    Analysis a(s, options);
    // The lists the analysis deletes from, as maps.
    TLMSortedItems used = itemsOf(s.UsedNames);
    TLMSortedItems assigned = itemsOf(s.AssignedVars);
    TLMSortedItems usingRefs = itemsOf(s.UsingLineRefs);
    TLMSortedItems unlabeled = itemsOf(s.UnlabeledForms);

    // 2. The global exclusions join the document's own.
    if (options.ExclusionsEnabled)
        for (int i = 0; i < globalExclusions.Count(); ++i)
            ProcessExcludeDirective(s.ExcludeDirectives, kw::lowerCase(globalExclusions[i]));

    // 3. Labels never referenced.
    kw::TStringList unusedLabels = exclusionsOf(s.ExcludeDirectives, "#exclude unused-label");
    for (int i = 0; i < s.LabelDecls.Count(); ++i) {
        const std::string& decl = s.LabelDecls.Get(i);
        std::string name = withoutColon(decl);
        if (s.LabelDecls.GetInfo(i) == "label|" && !contains(s.References, decl) &&
            !excluded(unusedLabels, name))
            a.Hint(hcUnusedLabel, "Label not referenced in code [" + name + "]", s.LabelDecls.GetLineRef(i));
    }

    // 4. The library imports.
    out.Imports.clear();
    for (int i = 0; i < s.ImportedFuncs.Count(); ++i)
        out.Imports.push_back({s.ImportedFuncs.GetInfo(i), s.ImportedFuncs.Get(i)});

    // 5. Labelled forms never referenced.
    kw::TStringList unusedForms = exclusionsOf(s.ExcludeDirectives, "#exclude unused-form");
    for (int i = 0; i < s.LabelDecls.Count(); ++i) {
        const std::string& decl = s.LabelDecls.Get(i);
        std::string name = withoutColon(decl);
        if (s.LabelDecls.GetInfo(i) == "form|" && !contains(s.References, decl) &&
            !excluded(unusedForms, name))
            a.Hint(hcUnusedForm, "Form not referenced in code [" + name + "]", s.LabelDecls.GetLineRef(i));
    }

    // 6. and 7. Functions defined or imported and never used.
    kw::TStringList unusedProgram = exclusionsOf(s.ExcludeDirectives, "#exclude unused-program-function");
    for (int i = 0; i < s.ProgFuncDefs.Count(); ++i) {
        const std::string& name = s.ProgFuncDefs.Get(i);
        if (!used.Contains(name) && !excluded(unusedProgram, name))
            a.Hint(hcUnusedProgramFunction, "Program function not referenced in code [" + name + "]",
                   s.ProgFuncDefs.GetLineRef(i));
    }
    kw::TStringList unusedImported = exclusionsOf(s.ExcludeDirectives, "#exclude unused-imported-function");
    for (int i = 0; i < s.ImportedFuncs.Count(); ++i) {
        const std::string& name = s.ImportedFuncs.Get(i);
        if (!used.Contains(name) && !excluded(unusedImported, name))
            a.Hint(hcUnusedImportedFunction,
                   "Imported library function not referenced in code [" + name + "]",
                   s.ImportedFuncs.GetLineRef(i));
    }

    // 8. References to labels, forms and lines that do not exist.
    for (int i = 0; i < s.References.Count(); ++i) {
        const std::string& ref = s.References.Get(i);
        if (ref.find(':') != std::string::npos) {
            if (!contains(s.LabelDecls, ref))
                a.Error(ecLabelReference,
                        "Invalid FORM or Label reference [" + kw::upperCase(withoutColon(ref)) + "]",
                        s.References.GetLineRef(i));
        } else if (!contains(s.LineNumbers, ref)) {
            a.Error(ecLineReference, "Invalid line number reference [" + ref + "]",
                    s.References.GetLineRef(i));
        }
    }

    // 9. A labelled form reached by its line number after USING.
    for (int i = 0; i < s.JumpForms.Count(); ++i) {
        std::string line = s.JumpForms.GetLineRef(i).substr(0, 5);
        TLMSortedItems::Entry* ref = usingRefs.Find(line);
        if (ref == nullptr) continue;
        a.Warning(wcFormNumber,
                  "Forms line number [" + line + "] used instead of forms label [" + s.JumpForms.Get(i) + "]",
                  ref->LineRef);
        usingRefs.Remove(line);
    }
    // 10. and 11. The other line numbers after USING must be FORM lines; FORM lines nobody uses.
    for (const auto& [line, ref] : usingRefs.Items()) {
        if (!unlabeled.Contains(line))
            a.Error(ecNotAForm, "Referenced Line number [" + line + "] does not point to a form",
                    ref.LineRef);
        else
            unlabeled.Remove(line);
    }
    for (const auto& [line, form] : unlabeled.Items())
        a.Hint(hcUnusedUnlabeledForm, "Unlabeled Form not referenced in code [" + line + "]", form.LineRef);

    // 12. Declared names are no undeclared uses (nor unused values).
    for (int i = 0; i < s.LabelDecls.Count(); ++i) used.Remove(s.LabelDecls.Get(i));
    auto declared = [&](const std::string& name) {
        used.Remove(name);
        assigned.Remove(name);
    };
    for (const TLMStringList* list : {&s.ProgFuncDefs, &s.ImportedFuncs, &s.LibFuncDefs})
        for (int i = 0; i < list->Count(); ++i) declared(list->Get(i));
    for (int i = 0; i < builtIns.Count(); ++i) declared(kw::lowerCase(builtIns.Get(i)));
    for (int i = 0; i < s.FuncSignatures.Count(); ++i)
        for (const std::string& name : signatureNames(s.FuncSignatures[i])) declared(name);

    // 13. Values assigned and never used (a variable used as a file number is used).
    kw::TStringList unusedValues = exclusionsOf(s.ExcludeDirectives, "#exclude unused-value-assignment");
    for (const auto& [name, value] : assigned.Items()) {
        const std::string& line = value.Info;
        if (!line.empty() && !contains(s.FileIds, "#" + name) && !excluded(unusedValues, name))
            a.Warning(wcUnusedValue, "Value assigned to variable not used [" + name + "]", line);
    }

    // 14. Label and form names.
    kw::TStringList unusedVariables = exclusionsOf(s.ExcludeDirectives, "#exclude unused-variable");
    for (int i = 0; i < s.LabelDecls.Count(); ++i) {
        const std::string& decl = s.LabelDecls.Get(i);
        if (!validName(decl, ':') && !excluded(unusedVariables, withoutColon(decl)))
            a.Error(ecLabelName, "Invalid FORM or Label Name [" + withoutColon(decl) + "]",
                    s.LabelDecls.GetLineRef(i));
    }

    // 15. Dimmed variables.
    auto nameRules = [&](const std::string& name, const std::string& lineRef, bool checkCharacters) {
        if (excluded(unusedVariables, name)) return;
        if (!validLength(name)) a.Error(ecNameLength, "Invalid Variable Name Length [" + name + "]", lineRef);
        if (checkCharacters && !validName(name, '$'))
            a.Error(ecVariableName, "Invalid Variable Name [" + name + "]", lineRef);
    };
    for (int i = 0; i < s.DimmedVars.Count(); ++i) {
        const std::string& name = s.DimmedVars.Get(i);
        if (!used.Contains(name)) {
            if (!excluded(unusedVariables, name))
                a.Hint(hcUnusedDimmed, "Dimmed Variable not referenced in code [" + name + "]",
                       s.DimmedVars.GetLineRef(i));
        } else {
            used.Remove(name);
        }
        nameRules(name, s.DimmedVars.GetLineRef(i), true);
    }

    // 16. Names used without a declaration.
    out.Undeclared.clear();
    for (const auto& [name, use] : used.Items()) {
        const std::string& lineRef = use.LineRef;
        if (excluded(unusedVariables, name)) continue;
        if (name.size() >= 3 && name.rfind("fn", 0) == 0) {
            if (!contains(s.LibFuncDefs, name) && !contains(s.ProgFuncDefs, name))
                a.Error(ecUnimported, "Un-Imported function detected [" + name + "]", lineRef);
            continue;
        }
        if (a.ErrorOn(ecUndimmed))
            a.Error(ecUndimmed, "Un-Dimmed variable detected [" + name + "]", lineRef);
        else
            out.Undeclared.push_back(name);
        nameRules(name, lineRef, name.back() != ':');
    }

    // 17. Completion lists and the names the refactoring dialog offers.
    out.CompletionUpdated = !proposalShowing;
    if (out.CompletionUpdated) {
        out.Completion.clear();
        out.ParamHints.Clear();
        out.Variables.Clear();
        out.Labels.Clear();
        out.Forms.Clear();
        for (int i = 0; i < s.DimmedVars.Count(); ++i) {
            const std::string& name = s.DimmedVars.Get(i);
            bool array = s.DimmedVars.GetInfo(i).find("array") != std::string::npos;
            out.Completion.push_back({std::string("Dimmed ") + (array ? "Array " : "Variable") +
                                          format(" \\column{}\\style{+B}%s\\style{-B}", name),
                                      name});
            out.Variables.Add(name);
        }
        for (const std::string& name : out.Undeclared) {
            bool array = name.find("array") != std::string::npos;
            out.Completion.push_back({std::string(array ? "Array" : "Variable") +
                                          format(" \\column{}\\style{+B}%s\\style{-B}", name),
                                      name});
            out.Variables.Add(name);
        }
        for (int i = 0; i < s.LabelDecls.Count(); ++i) {
            std::string name = withoutColon(s.LabelDecls.Get(i));
            out.Completion.push_back({format("Label \\column{}\\style{+B}%s\\style{-B}", name), name});
            (s.LabelDecls.GetInfo(i) == "label|" ? out.Labels : out.Forms).Add(name);
        }
        // The function table: built-ins, the look-ups this program imports or
        // defines, and its own signatures (which win over a same name).
        kw::TStringList table;  // unsorted while values are replaced
        for (int i = 0; i < builtIns.Count(); ++i)
            table.SetValue(builtIns.Get(i), builtIns.GetLineRef(i) + " ");
        for (int i = 0; i < lookUps.Count(); ++i) {
            std::string name = kw::lowerCase(lookUps.Get(i));
            if (contains(s.LibFuncDefs, name) || contains(s.ImportedFuncs, name))
                table.SetValue(lookUps.Get(i), lookUps.GetLineRef(i) + " ");
        }
        for (int i = 0; i < s.FuncSignatures.Count(); ++i)
            table.SetValue(s.FuncSignatures.Names(i), s.FuncSignatures.ValueFromIndex(i) + " ");
        // SetValue drops empty values: the blank kept them, and goes again here.
        for (int i = 0; i < table.Count(); ++i) {
            std::string line = table[i];
            line.pop_back();
            out.ParamHints.Add(line);
        }
        const kw::TStringList& sorted = out.ParamHints;
        // Every function once, built-ins included.
        for (int i = 0; i < sorted.Count(); ++i) {
            std::string name = sorted.Names(i);
            out.Completion.push_back(
                {FormatFunctionHint(format("Function \\column{}\\style{+B}%s\\style{-B}", name),
                                    sorted.ValueFromIndex(i)),
                 name});
        }
    }

    // 18. The window's lists.
    replaceList(a.hints, out.Hints);
    replaceList(a.warnings, out.Warnings);
    replaceList(a.errors, out.Errors);

    // 19. and 20. To-do items and quick-jump targets.
    copyList(s.ToDoItems, out.ToDo);
    out.JumpTargets.clear();
    auto targets = [&](const TLMStringList& list, const char* kind) {
        for (int i = 0; i < list.Count(); ++i)
            out.JumpTargets.push_back({kind, list.Get(i), list.GetLineRef(i), list.GetInfo(i)});
    };
    targets(s.JumpLabels, "label");
    targets(s.JumpForms, "form");
    targets(s.JumpFuncs, "func");

    out.ShortLineNumbers.clear();
    for (int i = 0; i < s.ShortLineNumbers.Count(); ++i)
        out.ShortLineNumbers.push_back(s.ShortLineNumbers[i]);
}

std::string LintCountText(const TLMLintReport& report, int syntaxErrors) {
    char text[96];
    std::snprintf(text, sizeof text, "H:%d W:%d E:%d T:%d", report.Hints.Count(), report.Warnings.Count(),
                  report.Errors.Count() + syntaxErrors, report.ToDo.Count());
    return text;
}

std::vector<TTextEdit> ZeroFillShortLineNumbers(const std::string& text,
                                                const std::vector<std::string>& shortNumbers, bool acLineNum,
                                                int caretLine, int& caretColumn) {
    std::vector<TTextEdit> edits;
    if (!acLineNum || caretColumn <= 6) return edits;
    std::string current = text;
    int column = caretColumn;
    for (const std::string& number : shortNumbers) {
        std::string pattern = number + " ";
        // The first line that starts with the number and a blank.
        size_t at = 0;
        int line = 0;
        bool found = false;
        while (at <= current.size()) {
            if (current.compare(at, pattern.size(), pattern) == 0) {
                found = true;
                break;
            }
            size_t end = current.find('\n', at);
            if (end == std::string::npos) break;
            at = end + 1;
            ++line;
        }
        if (!found) continue;
        std::string padded = PadLineNumber(number) + " ";
        edits.push_back({int(at), int(pattern.size()), padded});
        current.replace(at, pattern.size(), padded);
        if (line == caretLine) column += 5 - int(number.size());
    }
    caretColumn = column;
    return edits;
}

bool SyntaxLineChecked(TLMStringList& syntaxErrors, const std::string& errorText,
                       const std::string& errorSnippet, const std::string& lineNumber,
                       std::string& lineToMark) {
    bool changed = false;
    std::string mark = "[" + PadLineNumber(lineNumber) + "]";
    for (int i = syntaxErrors.Count() - 1; i >= 0; --i)
        if (syntaxErrors.Get(i).find(mark) != std::string::npos) {
            syntaxErrors.Delete(i);
            changed = true;
        }
    if (!errorText.empty() && syntaxErrors.IndexOf(errorText) < 0) {
        syntaxErrors.AddItem(errorText, lineNumber, errorSnippet);
        changed = true;
    }
    lineToMark = errorText.empty() && !errorSnippet.empty() ? errorSnippet : lineNumber;
    return changed;
}

TLMTokenClick ClassifyTokenClick(const std::string& token, const std::vector<TLMJumpTarget>& targets,
                                 bool debuggerListing) {
    bool number = !token.empty() && token.size() <= 5;
    for (char c : token) number = number && c >= '0' && c <= '9';
    if (number) return {TLMTokenClickAction::GotoLine, token};
    std::string name = kw::lowerCase(token);
    if (!name.empty() && name.back() == ':') name.pop_back();
    for (const TLMJumpTarget& target : targets)
        if (target.Name == name) return {TLMTokenClickAction::JumpTo, target.Name};
    if (debuggerListing) {
        std::string program;
        for (char c : token)
            if (c != '"') program += c;
        return {TLMTokenClickAction::ListClause, program};
    }
    return {};
}

}  // namespace inkora
