#include "Errors.h"

namespace vantrel {

PortError::PortError(const std::string& text, int systemError)
    : VantrelError(text + " (win error code: " + std::to_string(systemError) + ")")
{
}

FileIoError::FileIoError(int code) : VantrelError(textFor(code)), code_(code) {}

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
    default: return "I/O error " + std::to_string(code);
    }
}

std::string messageText(const std::string& errorText)
{
    if (!errorText.empty() && static_cast<unsigned char>(errorText.back()) > '.')
        return errorText + ".";
    return errorText;
}

} // namespace vantrel
