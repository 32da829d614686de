#include "kwStreams.h"

#include "kwExceptions.h"
#include "kwFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw {

void Stream::ReadBuffer(void* buffer, size_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

int64_t Stream::CopyFrom(Stream& source, int64_t count) {
    if (count < 0) count = std::max<int64_t>(0, source.GetSize() - source.GetPosition());
    char buffer[65536];
    int64_t done = 0;
    while (done < count) {
        size_t chunk = size_t(std::min<int64_t>(int64_t(sizeof buffer), count - done));
        source.ReadBuffer(buffer, chunk);
        Write(buffer, chunk);
        done += int64_t(chunk);
    }
    return done;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
    if (m_position >= int64_t(m_data.size())) return 0;
    size_t available = m_data.size() - size_t(m_position);
    size_t n = std::min(count, available);
    std::memcpy(buffer, m_data.data() + m_position, n);
    m_position += int64_t(n);
    return n;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0) return;
    size_t end = size_t(m_position) + count;
    if (end > m_data.size()) m_data.resize(end, '\0');
    std::memcpy(&m_data[size_t(m_position)], buffer, count);
    m_position = int64_t(end);
}

void TMemoryStream::SetPosition(int64_t position) {
    if (position < 0) throw EStreamError("Stream seek error");
    m_position = position;
}

void TMemoryStream::SetSize(int64_t size) {
    if (size < 0) throw EStreamError("Stream seek error");
    m_data.resize(size_t(size), '\0');
    if (m_position > size) m_position = size;
}

void TMemoryStream::Clear() {
    m_data.clear();
    m_position = 0;
}

TFileStream::TFileStream(const std::string& path, Mode mode) : m_path(path) {
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (mode) {
        case fmOpenRead: flags |= O_RDONLY; break;
        case fmOpenReadWrite: flags |= O_RDWR; break;
        case fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    m_fd = ::open(path.c_str(), flags, 0666);
    int error = errno;
    if (m_fd >= 0) {
        struct stat info;
        if (::fstat(m_fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            error = EISDIR;
        }
    }
    if (m_fd < 0) {
        const char* verb = mode == fmCreate ? "Cannot create file \"" : "Cannot open file \"";
        throw EFileError(verb + path + "\". " + std::strerror(error), error);
    }
}

TFileStream::TFileStream(int fd, const std::string& path) : m_fd(fd), m_path(path) {}

TFileStream::~TFileStream() {
    if (m_fd >= 0) ::close(m_fd);
}

size_t TFileStream::Read(void* buffer, size_t count) {
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(m_fd, p + done, count - done, off_t(m_position));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EFileError(std::string("Stream read error: ") + std::strerror(errno), errno);
        }
        if (n == 0) break;
        done += size_t(n);
        m_position += n;
    }
    return done;
}

void TFileStream::Write(const void* buffer, size_t count) {
    if (::lseek(m_fd, off_t(m_position), SEEK_SET) < 0) throw EFileError("Stream write error", errno);
    if (int error = writeAll(m_fd, buffer, count)) {
        throw EFileError(std::string("Stream write error: ") + std::strerror(error), error);
    }
    m_position += int64_t(count);
}

void TFileStream::SetPosition(int64_t position) {
    if (position < 0) throw EStreamError("Stream seek error");
    m_position = position;
}

int64_t TFileStream::GetSize() const {
    struct stat info;
    if (::fstat(m_fd, &info) != 0) throw EFileError("Stream read error", errno);
    return int64_t(info.st_size);
}

void TFileStream::SetSize(int64_t size) {
    if (::ftruncate(m_fd, off_t(size)) != 0) throw EFileError("Stream write error", errno);
    if (m_position > size) m_position = size;
}

void TFileStream::Sync() {
    if (::fsync(m_fd) != 0) throw EFileError(std::string("Stream write error: ") + std::strerror(errno), errno);
}

}  // namespace kw
