// Byte streams: the seekable stream interface that the archive, the ini
// stream and the component-stream codec read and write, with a memory stream
// and a file stream.
//
// Read returns what it could read (short at the end); ReadBuffer and
// WriteBuffer raise kw::EStreamError ("Stream read error" / "Stream write
// error") when the whole count cannot be moved, as the class library's
// streams do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kw {

class Stream {
public:
    virtual ~Stream() = default;
    // Reads up to count bytes; the count read (0 at the end).
    virtual size_t Read(void* buffer, size_t count) = 0;
    // Writes count bytes or raises.
    virtual void Write(const void* buffer, size_t count) = 0;
    virtual int64_t GetPosition() const = 0;
    // Positions beyond the end are allowed; a later write fills the gap with zeros.
    virtual void SetPosition(int64_t position) = 0;
    virtual int64_t GetSize() const = 0;
    // Cuts or extends the stream to size bytes.
    virtual void SetSize(int64_t size) = 0;

    void ReadBuffer(void* buffer, size_t count);
    void WriteBuffer(const void* buffer, size_t count) { Write(buffer, count); }
    void WriteText(const std::string& text) { Write(text.data(), text.size()); }
    // Copies count bytes (all from the current position to the end when count
    // is negative) from source into this stream; returns the count copied.
    int64_t CopyFrom(Stream& source, int64_t count);
    void Seek(int64_t position) { SetPosition(position); }
};

class TMemoryStream : public Stream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string data) : m_data(std::move(data)) {}
    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    int64_t GetPosition() const override { return m_position; }
    void SetPosition(int64_t position) override;
    int64_t GetSize() const override { return int64_t(m_data.size()); }
    void SetSize(int64_t size) override;
    const std::string& Data() const { return m_data; }
    void Clear();

private:
    std::string m_data;
    int64_t m_position = 0;
};

class TFileStream : public Stream {
public:
    enum Mode { fmOpenRead, fmOpenReadWrite, fmCreate };
    // Opens or creates the file; raises kw::EFileError with the message
    // "Cannot open file \"<path>\". <system text>" when it cannot.
    TFileStream(const std::string& path, Mode mode);
    // Takes over an open descriptor (closed by the destructor).
    TFileStream(int fd, const std::string& path);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    int64_t GetPosition() const override { return m_position; }
    void SetPosition(int64_t position) override;
    int64_t GetSize() const override;
    void SetSize(int64_t size) override;
    // Flushes the file to the disk; raises on failure.
    void Sync();
    const std::string& FileName() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
    int64_t m_position = 0;
};

}  // namespace kw
