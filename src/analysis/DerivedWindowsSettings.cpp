/*
 * Reads and writes, in the [analysis] group of an INI settings file, the derived channels' window
 * lengths and the list of shown derived channels. DerivedWindowsStore holds the lengths for the
 * program and keeps them in step with the file. A file watch triggers a reload. An own change is
 * written and then read back, so the held value is what the file holds.
 */
#include "DerivedWindowsSettings.h"

#include "common/Errors.h"

#include <QSettings>

#include <optional>

namespace vantrel {

namespace {

constexpr char Group[] = "analysis";
constexpr char VarioKey[] = "vario_window_seconds";
constexpr char GlideKey[] = "glide_window_seconds";
constexpr char ShownKey[] = "shown_derived";

double secondsOr(const QVariant& stored, double fallback)
{
    bool ok = false;
    const double seconds = stored.toDouble(&ok);
    // A stored value that is not a number, or lies outside 0.1..3600 s, gives the fallback; for
    // example, 0.05 keeps the default.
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
    // Only keys whose length changed are written, leaving the other key as the file has it.
    if (held.varioSeconds != changed.varioSeconds)
        settings.setValue(VarioKey, exactText(changed.varioSeconds));
    if (held.glideSeconds != changed.glideSeconds)
        settings.setValue(GlideKey, exactText(changed.glideSeconds));
    settings.endGroup();
    // Syncing before reading the status reports a failed write here rather than losing it when
    // settings is destroyed.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw SettingsError("Failed to store the derived channels' windows in " + path.toStdString());
}

std::vector<DerivedChannel> loadShownDerived(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    const QStringList keys = settings.value(QString("%1/%2").arg(Group, ShownKey)).toStringList();
    std::vector<DerivedChannel> shown;
    // Walking the enumerators gives a fixed order and drops unknown and repeated keys.
    for (DerivedChannel channel : DerivedChannels)
        if (keys.contains(derivedKey(channel)))
            shown.push_back(channel);
    return shown;
}

void saveShownDerived(const std::vector<DerivedChannel>& channels, const QString& path)
{
    QStringList keys;
    for (DerivedChannel channel : channels)
        keys << derivedKey(channel);
    QSettings settings(path, QSettings::IniFormat);
    // The whole list replaces the stored one.
    settings.setValue(QString("%1/%2").arg(Group, ShownKey), keys);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw SettingsError("Failed to store the derived channels shown in " + path.toStdString());
}

DerivedWindowsStore::DerivedWindowsStore(QString path, QObject* parent)
    : QObject(parent), path_(std::move(path)), windows_(loadDerivedWindows(path_)), watch_(path_)
{
    connect(&watch_, &SettingsFileWatch::changed, this, &DerivedWindowsStore::follow);
}

void DerivedWindowsStore::follow()
{
    const DerivedWindows stored = loadDerivedWindows(path_);
    // A reload that finds the same lengths, such as after this store's own write, emits nothing.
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
        // Reading back holds what the file now says, including another program's value for a
        // length not changed here.
        windows_ = loadDerivedWindows(path_);
    } catch (const SettingsError& error) {
        failure = error;
        // When writing fails, the change is still held for this run. changed() is emitted before
        // the error is rethrown, so windows update either way.
        windows_ = changed;
    }
    // The parameter named changed hides the signal, hence this->.
    emit this->changed();
    if (failure)
        throw *failure;
}

} // namespace vantrel
