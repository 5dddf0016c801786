// The texts the window shows for a configuration block.
#pragma once

#include <QString>

namespace vantrel {

// 0..255 in three digits: "007", "042", "255".
QString threeDigits(int value);
// "No of flight: 00007".
QString flightNumberCaption(int flightNumber);
// "EEPROM: 64kByte".
QString eepromCaption(int eepromKBytes);
// "Data: 123".
QString dataCountCaption(int dataCount);
// The number in a three-digit field: not a number counts as 0, above 255 as 255.
int fieldNumber(const QString& text);

} // namespace vantrel
