// Client path names: "@:" followed by a name is a file on the client's
// machine relative to the client directory (or as given when absolute);
// "@::" followed by a name is taken as it is. The mapping turns them into
// operating-system paths: backslashes become "/".
#pragma once

#include <cstddef>
#include <string>

namespace lmclient {

constexpr size_t CLIENT_PATH_SIZE = 512;

// The client directory (SET_DIRECTORY_CALL), with a trailing backslash, or
// empty when none is set.
const std::string& clientDirectory();
void setClientDirectory(const std::string& directory);

bool isRemotePath(const char* name);
// A drive letter and a colon, a name beginning with two backslashes, or an
// operating-system absolute path.
bool isAbsoluteClientPath(const std::string& name);
// The operating-system path of a client name: 0, or 4129 when it would not
// fit CLIENT_PATH_SIZE (out then empty). An empty result becomes ".".
int mapClientPath(const char* name, std::string& out);
// "@::" (with a client directory) or "@:" in front of a name; 4129 when it
// does not fit.
int makeClientPath(const char* name, std::string& out);

}  // namespace lmclient
