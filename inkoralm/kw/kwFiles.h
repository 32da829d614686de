// The editor's file layer: every file the component library and the editor's
// models read or write reaches the disk through these routines.
//
// Invariants:
// 1. Files are opened with O_CLOEXEC; reads and writes loop over short counts
//    and EINTR, and a write that makes no progress is an error.
// 2. A file that replaces another (settings, option files, archives) is written
//    to a temporary name in the same folder, flushed and renamed into place,
//    so a reader sees the old or the new content, never a part.
// 3. Routines return 0 or an errno value; nothing here throws.
// 4. Test builds can make the Nth write fail with a chosen errno (disk full,
//    I/O error) to show that callers keep the old file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace kw {

// Largest file that readWholeFile accepts unless told otherwise (settings
// files are small; a bigger file is treated as unreadable, not loaded).
constexpr size_t DEFAULT_READ_LIMIT = size_t(64) << 20;

bool fileExists(const std::string& path);    // a regular file (or a link to one)
bool folderExists(const std::string& path);  // a directory (or a link to one)
bool pathExists(const std::string& path);    // anything at all
// Size of a file in bytes, or -1.
int64_t fileSize(const std::string& path);

// Reads a whole file. 0, ENOENT, EFBIG when it is larger than limit, or errno.
int readWholeFile(const std::string& path, std::string& out, size_t limit = DEFAULT_READ_LIMIT);
// Writes data to path through a temporary file in the same folder and an
// atomic rename; an existing file keeps its permission bits, and a symbolic
// link stays a link (the file it names is replaced). 0 or errno. Without
// flush the data is not forced to the disk first: the file is still whole
// or old after the program dies, only a system crash may lose the write
// (for files rewritten often whose loss costs little).
enum class TFlush { Flush, NoFlush };
int writeFileReplacing(const std::string& path, const std::string& data, TFlush flush = TFlush::Flush);

// Creates the folder and every missing parent (mode 0777 less the umask).
// 0, or the errno of the first folder that could not be made.
int forceFolders(const std::string& folder);
int deleteFile(const std::string& path);
int renameFile(const std::string& from, const std::string& to);
// Creates and opens a new file named prefix + six random characters in the
// folder; returns the descriptor (O_RDWR|O_CLOEXEC) and its name, or -1 with errno.
int createTempFile(const std::string& folder, const std::string& prefix, std::string& name);
// Creates a folder that only the user may enter (mode 0700), or checks an
// existing one: a real folder (a symbolic link counts as none) owned by the
// user, made private when others may enter it. 0, ENOTDIR, EPERM (another
// user's folder) or the errno of mkdir.
int forcePrivateFolder(const std::string& folder);
// The path a write reaches: a symbolic link is followed (also a link to a
// file that does not exist yet) to the file it names, through at most 40
// links; any other path comes back as it is.
std::string resolveSymbolicLinks(const std::string& path);
// Permission bits of a newly created file: 0666 less the process umask.
unsigned DefaultFileMode();
// The system's temporary folder ($TMPDIR, else /tmp), with a trailing slash.
std::string systemTempFolder();

// Writes all bytes to a descriptor. 0 or errno (ENOSPC for a write that makes no progress).
int writeAll(int fd, const void* data, size_t length);
// Reads up to length bytes, looping over short reads; the count read, or -1 with errno.
ssize_t readFull(int fd, void* data, size_t length);

// Folder part of a path with its trailing slash ("" when there is none), and the name part.
std::string extractFilePath(const std::string& path);
std::string extractFileName(const std::string& path);
// The path with a trailing slash added when it has none (empty stays empty).
std::string includeTrailingPathDelimiter(const std::string& path);
std::string excludeTrailingPathDelimiter(const std::string& path);

#ifdef LM_TEST_HOOKS
// Makes the nth call of writeAll from now (1 = the next) fail with errorCode
// without writing; 0 switches the fault off.
void setWriteFault(int nth, int errorCode);
#endif

}  // namespace kw
