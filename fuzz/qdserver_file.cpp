// qdserver.dat of arbitrary bytes, met by a runtime that is not its first
// user (another session holds its session byte, so the file is read as it
// is): assigning a workstation id, reading user records and listing the
// users must give an answer or an error, never a crash or an overrun.
//
// Input: byte 0 the WSID asked for (plus 1), byte 1 the search step; the
// rest is the file.
#include "names.h"
#include "qdserver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string s_file;

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    char pattern[] = "/tmp/lmfuzzqdsXXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    s_file = std::string(pattern) + "/qdserver.dat";
    g_fileNameCase = FILENAMES_MIXED_CASE;
    assignDrive(pattern, nullptr, 2);
    setDefaultDrive(2);
    if (setQdServerPath("C:\\") != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 2 + 70000) return 0;
    setUp();
    int fd = ::open(s_file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    if (::write(fd, data + 2, size - 2) != ssize_t(size - 2)) std::abort();
    // Another live session (WSID 999, session 9 of the first lock set) keeps
    // the file from being emptied for a first user.
    struct flock other {};
    other.l_type = F_WRLCK;
    other.l_whence = SEEK_SET;
    other.l_start = QDS_PROGRESS_OFFSET + 9 * 999 + 9;
    other.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &other) != 0) std::abort();

    std::string message;
    WsidRequest request;
    request.wsid = data[0] == 0 ? 1 : data[0];
    request.step = data[1] % 3;
    request.loginName = "fuzz";
    int assigned = -1;
    if (assignWorkstationId(message, request, &assigned) == 0) {
        std::vector<NetworkUser> users;
        listNetworkUsers(users);
        QdServerUserRecord record;
        for (int wsid : {0, assigned, 999, 1000}) readWsidUserRecord(wsid, &record);
        releaseWorkstationId();
    }
    ::close(fd);
    return 0;
}
