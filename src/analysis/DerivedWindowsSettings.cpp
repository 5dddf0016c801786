#include "DerivedWindowsSettings.h"

#include "common/Errors.h"

#include <QSettings>

#include <optional>

namespace vantrel {

namespace {

constexpr char Group[] = "analysis";
constexpr char VarioKey[] = "vario_window_seconds";
constexpr char GlideKey[] = "glide_window_seconds";

double secondsOr(const QVariant& stored, double fallback)
{
    bool ok = false;
    const double seconds = stored.toDouble(&ok);
    return ok && seconds >= ShortestDerivedWindowSeconds && seconds <= LongestDerivedWindowSeconds ? seconds
                                                                                                  : fallback;
}

} // namespace

DerivedWindows loadDerivedWindows(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(Group);
    DerivedWindows windows;
    windows.varioSeconds = secondsOr(settings.value(VarioKey), windows.varioSeconds);
    windows.glideSeconds = secondsOr(settings.value(GlideKey), windows.glideSeconds);
    return windows;
}

void saveDerivedWindowChanges(const DerivedWindows& held, const DerivedWindows& changed, const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(Group);
    if (held.varioSeconds != changed.varioSeconds)
        settings.setValue(VarioKey, exactText(changed.varioSeconds));
    if (held.glideSeconds != changed.glideSeconds)
        settings.setValue(GlideKey, exactText(changed.glideSeconds));
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw SettingsError("Failed to store the derived channels' windows in " + path.toStdString());
}

DerivedWindowsStore::DerivedWindowsStore(QString path, QObject* parent)
    : QObject(parent), path_(std::move(path)), windows_(loadDerivedWindows(path_)), watch_(path_)
{
    connect(&watch_, &SettingsFileWatch::changed, this, &DerivedWindowsStore::follow);
}

void DerivedWindowsStore::follow()
{
    const DerivedWindows stored = loadDerivedWindows(path_);
    if (stored == windows_)
        return;
    windows_ = stored;
    emit changed();
}

void DerivedWindowsStore::change(const DerivedWindows& changed)
{
    if (changed == windows_)
        return;
    std::optional<SettingsError> failure;
    try {
        saveDerivedWindowChanges(windows_, changed, path_);
        windows_ = loadDerivedWindows(path_);
    } catch (const SettingsError& error) {
        failure = error;
        windows_ = changed;
    }
    emit this->changed();
    if (failure)
        throw *failure;
}

} // namespace vantrel
