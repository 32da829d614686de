// Linked into the test build's second copy of the client library: the copy
// reports another release text than the runtime's, so a runtime it connects
// to sends it the library of the runtime's own release.
#include "term.h"

namespace {

struct OtherRelease {
    OtherRelease() { lmclient::setLibraryReleaseText("Release 7.7T"); }
};
const OtherRelease s_otherRelease;

}  // namespace
