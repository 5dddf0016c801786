// The serial devices present, as a person recognises them: what the
// system's port enumeration knows, plus the stable names udev makes under
// /dev/serial/by-id, which survive re-plugging an adapter.
#pragma once

#include <QList>
#include <QString>

namespace vantrel {

inline constexpr char SerialByIdFolder[] = "/dev/serial/by-id";

struct SerialDevice {
    QString device;       // "/dev/ttyUSB0"
    QString byId;         // "/dev/serial/by-id/usb-...", empty when there is none
    QString vendorId;     // USB id, four hex digits ("0403"); empty when unknown
    QString productId;
    QString manufacturer; // empty when unknown
    QString product;      // "FT232R USB UART"
    QString serialNumber;

    // The name to store: the stable link when there is one.
    QString path() const { return byId.isEmpty() ? device : byId; }
    // "FT232R USB UART (ttyUSB0)", or the bare device name when nothing else is known.
    QString label() const;

    bool operator==(const SerialDevice&) const = default;
};

// What the port enumeration (QSerialPortInfo) knows, without stable names.
QList<SerialDevice> enumeratedSerialDevices();

// `devices` with the links of `byIdFolder` added: a link to a known device
// gives it its stable name; a link to a device the enumeration missed adds
// that device. Links to devices that are gone are left out. Sorted by device,
// numbers by value.
QList<SerialDevice> withStableNames(QList<SerialDevice> devices, const QString& byIdFolder);

// The devices present now.
QList<SerialDevice> serialDevices(const QString& byIdFolder = SerialByIdFolder);

} // namespace vantrel
