// The release of this build. Runtime, client library and launcher must carry
// the same release text: the runtime refuses a client of another release.
#pragma once

// The version text: a digit, a point and the release letters.
#define LM_VERSION_TEXT "4.3A"
// "Release " followed by the version text.
#define LM_RELEASE_TEXT "Release " LM_VERSION_TEXT
// The build tag inside client library file names.
#define LM_VERSION_TAG "43A"
// The platform word of this build in file names and platform texts.
#define LM_PLATFORM_WORD "Linux64"

// Version texts of @RELEASE: the version text "4.3A", the release text
// "Release 4.3A" and the number of its digits (43).
inline const char* getVersionText() { return LM_VERSION_TEXT; }
inline const char* getReleaseText() { return LM_RELEASE_TEXT; }
inline int getVersionNumber() {
    int number = 0;
    for (const char* p = LM_RELEASE_TEXT; *p; ++p)
        if (*p >= '0' && *p <= '9') number = number * 10 + (*p - '0');
    return number;
}
