// The settings file as anything a disk may hold: a load either takes the
// file or fails with "Failed to load settings", and what it took survives a
// store and a second load unchanged.
#include "FuzzSupport.h"
#include "common/Errors.h"
#include "serial/PortSettings.h"

#include <QFile>

#include <cstdint>

using namespace vantrel;
using namespace vantrel::fuzz;

namespace {

void writeFile(const QString& path, const char* data, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data, size) != size)
        fuzzFailure("cannot write " + path);
}

// A loaded setting is always one the port and the setup dialog know.
void checkListed(const PortSettings& settings)
{
    fuzzCheck(settings.BaudRate == PortSettings::CustomBaud
                  || SettingTexts::baudRates().contains(QString::number(settings.BaudRate)),
              "the baud rate is a listed one");
    fuzzCheck(SettingTexts::stopBits().contains(settings.StopBits), "the stop bits are listed");
    fuzzCheck(SettingTexts::dataBits().contains(QString::number(settings.DataBits)), "the data bits are listed");
    fuzzCheck(SettingTexts::parities().contains(settings.Parity), "the parity is listed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = scratchFolder() + "/logger3.ini";
    writeFile(path, reinterpret_cast<const char*>(data), qint64(size));

    PortSettings settings;
    try {
        loadSettings(settings, path);
    } catch (const SettingsError& error) {
        fuzzCheck(QString::fromUtf8(error.what()) == "Failed to load settings", "a load fails only with its text");
        return 0;
    }
    checkListed(settings);

    try {
        storeSettings(settings, path);
    } catch (const SettingsError& error) {
        fuzzFailure(QString("a loaded file cannot be stored: ") + error.what());
    }
    PortSettings reloaded;
    try {
        loadSettings(reloaded, path);
    } catch (const SettingsError&) {
        fuzzFailure("a stored file does not load");
    }
    fuzzCheck(reloaded == settings, "settings survive a store and a load");
    return 0;
}
