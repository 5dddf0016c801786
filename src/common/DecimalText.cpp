/*
 * Formats a fixed-point number and drops a minus with no nonzero digit: -0.004 at two decimals
 * reads "0.00".
 */
#include "DecimalText.h"

#include <QRegularExpression>

namespace vantrel {

QString decimalText(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.startsWith('-') && text.indexOf(QRegularExpression("[1-9]")) < 0)
        text.remove(0, 1);
    return text;
}

} // namespace vantrel
