// Test helpers of the lint: a source from lines, one whole lint (the walk
// and the cross-reference analysis) and its findings as comparable texts.
#pragma once

#include "lumora/LMLintWalk.h"
#include "lumora/LMCrossReference.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

// Lines joined by CR LF (the document text of the editor).
inline std::string LumoraSource(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

// Every finding as "H|W|E <line reference> <message>", sorted.
inline std::vector<std::string> Findings(const inkora::TLMLintReport& report) {
    std::vector<std::string> findings;
    auto add = [&](const inkora::TLMStringList& list, const char* kind) {
        for (int i = 0; i < list.Count(); ++i)
            findings.push_back(std::string(kind) + " " + list.GetLineRef(i) + " " + list.Get(i));
    };
    add(report.Hints, "H");
    add(report.Warnings, "W");
    add(report.Errors, "E");
    std::sort(findings.begin(), findings.end());
    return findings;
}

struct Lint {
    inkora::TLMOptions options;
    kw::TStringList globalExclusions;
    inkora::TLMStringList builtIns;
    inkora::TLMStringList lookUps;
    inkora::TLMScanResults scan;
    inkora::TLMLintReport report;

    // The document's text as the scanner gets it (a line break appended).
    const inkora::TLMLintReport& Run(const std::string& source) {
        scan.Clear();
        inkora::TLMLintWalk::Run(source + "\r\n", options, scan);
        inkora::AnalyseCrossReferences(scan, options, globalExclusions, builtIns, lookUps, false, report);
        return report;
    }
    std::vector<std::string> FindingsOf(const std::string& source) { return Findings(Run(source)); }
    // Only the walk.
    inkora::TLMScanResults& Walk(const std::string& source) {
        scan.Clear();
        inkora::TLMLintWalk::Run(source + "\r\n", options, scan);
        return scan;
    }
};

inline std::vector<std::string> Texts(const inkora::TLMStringList& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.Count(); ++i) texts.push_back(list.Get(i));
    return texts;
}

}  // namespace testing_support
