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
