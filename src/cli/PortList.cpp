/*
 * Formats the found serial devices for the ports command in two ways: a JSON array with null for
 * every unknown field, or text with the device path on one line and an indented description below
 * it.
 */
#include "PortList.h"

#include "JsonText.h"
#include "TerminalText.h"

#include <QStringList>

namespace vantrel::cli {

QString portsJson(const QList<SerialDevice>& devices)
{
    // Empty fields become null rather than an empty JSON string.
    const auto stringOrNull = [](const QString& text) { return text.isEmpty() ? QString("null") : jsonString(text); };
    QList<JsonMembers> objects;
    for (const SerialDevice& device : devices) {
        objects.append({
            {"path", jsonString(device.path())},
            {"device", jsonString(device.device)},
            {"by_id", stringOrNull(device.byId)},
            {"vendor_id", stringOrNull(device.vendorId)},
            {"product_id", stringOrNull(device.productId)},
            {"manufacturer", stringOrNull(device.manufacturer)},
            {"product", stringOrNull(device.product)},
            {"serial", stringOrNull(device.serialNumber)},
        });
    }
    return jsonArray(objects);
}

QString portsText(const QList<SerialDevice>& devices)
{
    if (devices.isEmpty())
        return "no serial ports found\n";
    QString text;
    for (const SerialDevice& device : devices) {
        QStringList about{device.label()};
        // The USB pair is shown only when the device reports a vendor id.
        if (!device.vendorId.isEmpty())
            about << QString("USB %1:%2").arg(device.vendorId, device.productId);
        if (!device.serialNumber.isEmpty())
            about << "serial " + device.serialNumber;
        // Names and texts that a USB device gives itself.
        text += terminalText(device.path()) + "\n    " + terminalText(about.join(", ")) + "\n";
    }
    return text;
}

} // namespace vantrel::cli
