#include "ElapsedText.h"

#include <cmath>
#include <cstdint>

namespace vantrel {

QString elapsedText(double seconds, ElapsedDigits digits)
{
    // Record times are whole milliseconds; taking them first keeps floating
    // noise (0.29 held as 0.28999...) from being cut to the digit below.
    const std::int64_t milliseconds = std::llround(std::abs(seconds) * 1000);
    const std::int64_t whole = milliseconds / 1000;
    const std::int64_t hundredths = milliseconds % 1000 / 10;
    const bool withHundredths = digits == ElapsedDigits::Hundredths
        || (digits == ElapsedDigits::HundredthsWhenNotWhole && hundredths != 0);
    QString text = QString("%1%2:%3:%4")
                       .arg(seconds < 0 && (whole != 0 || (withHundredths && hundredths != 0)) ? "-" : "")
                       .arg(whole / 3600)
                       .arg(whole / 60 % 60, 2, 10, QChar('0'))
                       .arg(whole % 60, 2, 10, QChar('0'));
    if (withHundredths)
        text += QString(".%1").arg(hundredths, 2, 10, QChar('0'));
    return text;
}

} // namespace vantrel
