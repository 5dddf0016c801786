// The typed errors that end a handler; the window shows what() in an error box.
#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

class VantrelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RangeCheckError : public VantrelError {
public:
    RangeCheckError() : VantrelError("Range check error") {}
};

class IntegerOverflowError : public VantrelError {
public:
    IntegerOverflowError() : VantrelError("Integer overflow") {}
};

// Serial-port failures: the operation's text, with the system's errno appended
// as " (win error code: N)" when the failure came from the system.
class PortError : public VantrelError {
public:
    PortError(const std::string& text, int systemError);
    explicit PortError(const std::string& text) : VantrelError(text) {}
};

// "Failed to load settings" / "Failed to store settings".
class SettingsError : public VantrelError {
public:
    using VantrelError::VantrelError;
};

// File output failures, carrying the run-time's I/O error code.
class FileIoError : public VantrelError {
public:
    explicit FileIoError(int code);
    int code() const { return code_; }
    static std::string textFor(int code);

private:
    int code_;
};

// The message-box text for an error: a full stop is added when the last
// character sorts after '.'.
std::string messageText(const std::string& errorText);

} // namespace vantrel
