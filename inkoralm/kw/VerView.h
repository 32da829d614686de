// The program's version information and the version-view label's text.
//
// The program's "version resource" is built into it: the fixed file version
// (four numbers) and the string fields, handed in by the build. A program
// without one shows "Unknown" for every category.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kw {

enum TInfoCategory {
    icVersion,
    icShortVersion,
    icReleaseVersion,
    icCompanyName,
    icFileDescription,
    icInternalName,
    icLegalCopyright,
    icLegalTrademarks,
    icOriginalFilename,
    icProductName,
    icComments,
    icOther,
};

struct TVersionResource {
    uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
    std::map<std::string, std::string> Strings;  // "CompanyName", "ProductName", ...
};

// The program's own resource (null when the build gave none).
const TVersionResource* ProgramVersionResource();

// "Unknown" unless the resource is there and the category one of the first
// three: then the numbers separated by dots (four, two or three of them).
std::string GetFixedVersionText(TInfoCategory category, const TVersionResource* resource = ProgramVersionResource());
// A string field of the resource ("Unknown" when it or the field is missing).
std::string GetVersionString(const std::string& key, const TVersionResource* resource = ProgramVersionResource());
// The label text of a version view: the value of the category (the field
// named infoKeyName for icOther), after the caption and a blank when there
// is a caption; the caption alone when the value is empty.
std::string VersionViewText(const std::string& caption, TInfoCategory category, const std::string& infoKeyName,
                            const TVersionResource* resource = ProgramVersionResource());

}  // namespace kw
