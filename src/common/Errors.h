// The typed errors that end a handler; the window shows what() in an error box.
#pragma once

#include <QString>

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
// as " (win error code: N)" when the failure came from the system. A failed
// open also carries an explanation for the user, shown below that line.
class PortError : public VantrelError {
public:
    PortError(const std::string& text, int systemError, std::string explanation = {});
    explicit PortError(const std::string& text) : VantrelError(text) {}
    const std::string& explanation() const { return explanation_; }

private:
    std::string explanation_;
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
    // A system error that no I/O code stands for, told by its errno and the
    // system's text ("error 6: No such device or address"); its code() is 0.
    static FileIoError ofSystemError(int systemError);
    int code() const { return code_; }
    static std::string textFor(int code);

private:
    FileIoError(const std::string& text, int code) : VantrelError(text), code_(code) {}

    int code_;
};

// A file that may not be written, with its path and the reason:
// "cannot write PATH: REASON".
class OutputFileError : public VantrelError {
public:
    OutputFileError(const QString& path, const QString& reason);
};

// The message-box text for an error: a full stop is added when the last
// character sorts after '.'.
std::string messageText(const std::string& errorText);

// The error box's text for any error: messageText(what()), then the
// explanation a port error carries, if any, on the lines below.
std::string explainedMessageText(const std::exception& error);

} // namespace vantrel
