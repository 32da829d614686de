#include "VerView.h"

namespace kw {

namespace {

constexpr const char* STRING_FIELDS[] = {"CompanyName",      "FileDescription", "InternalName", "LegalCopyright",
                                         "LegalTrademarks", "OriginalFilename", "ProductName",  "Comments"};

// The numbers come from the build (the project's version).
#ifndef INKORALM_VERSION_MAJOR
#define INKORALM_VERSION_MAJOR 0
#define INKORALM_VERSION_MINOR 0
#define INKORALM_VERSION_RELEASE 0
#define INKORALM_VERSION_BUILD 0
#endif

const TVersionResource& builtInResource() {
    static const TVersionResource resource = [] {
        TVersionResource r;
        r.Major = INKORALM_VERSION_MAJOR;
        r.Minor = INKORALM_VERSION_MINOR;
        r.Release = INKORALM_VERSION_RELEASE;
        r.Build = INKORALM_VERSION_BUILD;
        r.Strings = {{"CompanyName", "Tarvell Works"},
                     {"FileDescription", "Inkora (LM Edition) - Syntax Highlighting Editor"},
                     {"InternalName", "inkoralm"},
                     {"LegalCopyright", "Tarvell Works"},
                     {"OriginalFilename", "inkoralm"},
                     {"ProductName", "Inkora LM Edition"}};
        return r;
    }();
    return resource;
}

}  // namespace

const TVersionResource* ProgramVersionResource() { return &builtInResource(); }

std::string GetFixedVersionText(TInfoCategory category, const TVersionResource* resource) {
    if (resource == nullptr || category > icReleaseVersion) return "Unknown";
    std::string text = std::to_string(resource->Major) + "." + std::to_string(resource->Minor);
    if (category == icShortVersion) return text;
    text += "." + std::to_string(resource->Release);
    if (category == icReleaseVersion) return text;
    return text + "." + std::to_string(resource->Build);
}

std::string GetVersionString(const std::string& key, const TVersionResource* resource) {
    if (resource == nullptr) return "Unknown";
    auto found = resource->Strings.find(key);
    return found == resource->Strings.end() ? "Unknown" : found->second;
}

std::string VersionViewText(const std::string& caption, TInfoCategory category, const std::string& infoKeyName,
                            const TVersionResource* resource) {
    std::string value;
    if (category <= icReleaseVersion) {
        value = GetFixedVersionText(category, resource);
    } else if (category == icOther) {
        value = GetVersionString(infoKeyName, resource);
    } else {
        value = GetVersionString(STRING_FIELDS[category - icCompanyName], resource);
    }
    if (caption.empty()) return value;
    return value.empty() ? caption : caption + " " + value;
}

}  // namespace kw
