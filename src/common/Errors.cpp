/*
 * Builds the messages of the error types and the text an error box shows. Port and file errors
 * compose their text once in the constructor, and messageText and explainedMessageText format it
 * afterwards for display.
 */
#include "Errors.h"

#include <cstring>
#include <utility>

namespace vantrel {

// The system error is appended in every case, even when the explanation is empty.
PortError::PortError(const std::string& text, int systemError, std::string explanation)
    : VantrelError(text + " (win error code: " + std::to_string(systemError) + ")"),
      explanation_(std::move(explanation))
{
}

OutputFileError::OutputFileError(const QString& path, const QString& reason)
    : VantrelError(QString("cannot write %1: %2").arg(path, reason).toStdString())
{
}

FileIoError::FileIoError(int code) : VantrelError(textFor(code)), code_(code) {}

FileIoError FileIoError::ofSystemError(int systemError)
{
    // Uses the private constructor so the text is not replaced by textFor, and code() is 0.
    return FileIoError("error " + std::to_string(systemError) + ": " + std::strerror(systemError), 0);
}

std::string FileIoError::textFor(int code)
{
    switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    // A code not listed gives "I/O error N".
    default: return "I/O error " + std::to_string(code);
    }
}

std::string messageText(const std::string& errorText)
{
    // "Disk full" ends after '.' and gets a full stop; a text ending in ')' (as a port error's
    // does) or '!' sorts before it and stays as it is.
    if (!errorText.empty() && static_cast<unsigned char>(errorText.back()) > '.')
        return errorText + ".";
    return errorText;
}

std::string explainedMessageText(const std::exception& error)
{
    const std::string first = messageText(error.what());
    const auto* portError = dynamic_cast<const PortError*>(&error);
    if (!portError || portError->explanation().empty())
        return first;
    return first + "\n\n" + portError->explanation();
}

} // namespace vantrel
