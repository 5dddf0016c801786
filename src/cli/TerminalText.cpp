#include "TerminalText.h"

namespace vantrel::cli {

namespace {

bool isLineBreakOrBidiControl(char16_t c)
{
    // The ranges include 0x2028 to 0x202E and 0x2066 to 0x2069.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString hex(char16_t c, int digits)
{
    // Zero-padded lower-case hex, so ESC with two digits gives "1b".
    return QString::number(c, 16).rightJustified(digits, '0');
}

} // namespace

QString terminalText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar character : text) {
        const char16_t c = character.unicode();
        // The backslash is doubled before anything else, so a literal "\x1b" in the input reads
        // "\\x1b" and can't pass for an escape.
        if (c == '\\')
            shown += QLatin1String("\\\\");
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            shown += "\\x" + hex(c, 2);
        else if (isLineBreakOrBidiControl(c))
            shown += "\\u" + hex(c, 4);
        else
            shown += character;
    }
    return shown;
}

} // namespace vantrel::cli
