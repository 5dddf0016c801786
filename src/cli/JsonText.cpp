/*
 * Builds JSON text by hand: strings and numbers become text fragments, and an array holds one
 * object per line with its keys in the order given.
 */
#include "JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cmath>

namespace vantrel::cli {

QString jsonString(const QString& text)
{
    // QJsonDocument does the quoting and escaping of a one-element array, and the brackets are cut
    // off: ["a\"b"] leaves "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString numberText(double value)
{
    // Adding 0.0 turns -0.0 into +0.0, so the text is "0".
    return QString::number(value + 0.0, 'g', 15);
}

QString jsonNumber(const std::optional<double>& value)
{
    return value ? numberText(*value) : QStringLiteral("null");
}

QString decimalText(double value, int decimals)
{
    const double scale = std::pow(10, decimals);
    // The value is rounded at the scale first, so 7.84 at 1 decimal gives 78.4, then 78, then 7.8;
    // -0.04 rounds to -0.0, which the +0.0 makes "0.0".
    return QString::number(std::round(value * scale) / scale + 0.0, 'f', decimals);
}

QString jsonNumber(const std::optional<double>& value, int decimals)
{
    return value ? decimalText(*value, decimals) : QStringLiteral("null");
}

QString jsonArray(const QList<JsonMembers>& objects)
{
    if (objects.isEmpty())
        return "[]\n";
    QStringList lines;
    for (const JsonMembers& members : objects) {
        QStringList texts;
        for (const auto& [key, value] : members)
            texts << QString("\"%1\": %2").arg(QLatin1String(key), value);
        lines << "  {" + texts.join(", ") + "}";
    }
    return "[\n" + lines.join(",\n") + "\n]\n";
}

} // namespace vantrel::cli
