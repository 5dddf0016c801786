/*
 * Lists the serial devices from QSerialPortInfo, then walks the by-id folder and gives each device
 * its stable link name, matching link targets to devices by canonical path and adding devices the
 * enumeration missed. The final list is sorted by name prefix, then by the trailing number's
 * value.
 */
#include "SerialDevices.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

QString usbId(bool known, quint16 id)
{
    // Hex, padded to four digits: a vendor id of 1027 gives "0403".
    return known ? QString("%1").arg(id, 4, 16, QChar('0')) : QString();
}

// The name with its trailing number apart, so that ttyS2 comes before ttyS10.
std::pair<QString, qulonglong> sortKey(const QString& device)
{
    // Example: "/dev/ttyS10" splits into "/dev/ttyS" and 10; a name without trailing digits gets
    // number 0.
    qsizetype digits = device.size();
    while (digits > 0 && device[digits - 1].isDigit())
        --digits;
    return {device.left(digits), device.mid(digits).toULongLong()};
}

} // namespace

QString SerialDevice::label() const
{
    const QString name = QFileInfo(device).fileName();
    // The product description is preferred; the manufacturer is used only when there is none.
    const QString what = !product.isEmpty() ? product : manufacturer;
    return what.isEmpty() ? name : what + " (" + name + ")";
}

QList<SerialDevice> enumeratedSerialDevices()
{
    QList<SerialDevice> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialDevice device;
        device.device = info.systemLocation();
        device.vendorId = usbId(info.hasVendorIdentifier(), info.vendorIdentifier());
        device.productId = usbId(info.hasProductIdentifier(), info.productIdentifier());
        device.manufacturer = info.manufacturer();
        device.product = info.description();
        device.serialNumber = info.serialNumber();
        devices.append(device);
    }
    return devices;
}

QList<SerialDevice> withStableNames(QList<SerialDevice> devices, const QString& byIdFolder)
{
    const QDir folder(byIdFolder);
    // Sorted by name, so the first link by name is the one a device keeps.
    const auto links = folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        const QString target = link.canonicalFilePath(); // empty when the device is gone
        if (!link.isSymLink() || target.isEmpty())
            continue;
        const QString linkPath = folder.absoluteFilePath(link.fileName());
        auto known = std::find_if(devices.begin(), devices.end(), [&](const SerialDevice& device) {
            // Both sides are resolved, so a device is found however the enumeration spelled its
            // path.
            return QFileInfo(device.device).canonicalFilePath() == target;
        });
        if (known == devices.end()) {
            SerialDevice missed;
            missed.device = target;
            devices.append(missed);
            known = devices.end() - 1;
        }
        // One adapter may have several links (one per interface); the first by name stays.
        if (known->byId.isEmpty())
            known->byId = linkPath;
    }
    std::sort(devices.begin(), devices.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return sortKey(a.device) < sortKey(b.device); });
    return devices;
}

QList<SerialDevice> serialDevices(const QString& byIdFolder)
{
    return withStableNames(enumeratedSerialDevices(), byIdFolder);
}

} // namespace vantrel
