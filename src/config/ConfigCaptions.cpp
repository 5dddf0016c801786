/*
 * Formats a configuration block's numbers as the window's captions, and reads a three-digit field
 * back as a number clamped to 0..255.
 */
#include "ConfigCaptions.h"

namespace vantrel {

QString threeDigits(int value)
{
    return QString::number(value).rightJustified(3, '0');
}

QString flightNumberCaption(int flightNumber)
{
    return "No of flight: " + QString::number(flightNumber).rightJustified(5, '0');
}

QString eepromCaption(int eepromKBytes)
{
    return "EEPROM: " + QString::number(eepromKBytes) + "kByte";
}

QString dataCountCaption(int dataCount)
{
    return "Data: " + QString::number(dataCount);
}

int fieldNumber(const QString& text)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    // A negative number also counts as 0, so " -5" gives 0 after trimming, and "300" gives 255.
    if (!ok || number < 0)
        return 0;
    return number > 255 ? 255 : number;
}

} // namespace vantrel
