// The exception classes of the editor's component library.
//
// The editor reports expected failures as exceptions with fixed English texts
// (the class library's general exception), and ends an operation quietly with
// the silent abort, which the action machinery swallows. Every exception the
// component library raises derives from kw::Exception, so one catch clause
// holds them all; nothing else is thrown across the library's boundary apart
// from std::bad_alloc.
#pragma once

#include <stdexcept>
#include <string>

namespace kw {

// The general exception: its message is the text shown or logged.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// The silent abort: ends an operation without a message.
class EAbort : public Exception {
public:
    explicit EAbort(const std::string& message = "Operation aborted") : Exception(message) {}
};

// A value outside its range ("10 is not less than or equal to 1").
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// A text that is not the number or date it should be.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A list index outside the list.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// A malformed file mask.
class EMaskException : public Exception {
public:
    using Exception::Exception;
};

// A component stream that cannot be read or written.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// An operating-system failure of a file operation; errorCode is the errno value.
class EFileError : public Exception {
public:
    EFileError(const std::string& message, int errorCode) : Exception(message), m_errorCode(errorCode) {}
    int errorCode() const { return m_errorCode; }

private:
    int m_errorCode;
};

// Formats a message with one %s or %d argument, as the Parts write them.
std::string formatMessage(const char* pattern, const std::string& argument);
std::string formatMessage(const char* pattern, long long argument);

}  // namespace kw
