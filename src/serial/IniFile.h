// A small INI editor with the profile functions' rules: section and key names
// match regardless of case, and an update touches only its own line, so every
// other line of the file stays as it was.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

class IniFile {
public:
    // An empty file when `text` is empty.
    explicit IniFile(const QString& text = {});

    std::optional<QString> value(const QString& section, const QString& key) const;
    // Replaces the key's line in place, or adds it at the end of its section,
    // or adds the section at the end of the file.
    void setValue(const QString& section, const QString& key, const QString& value);

    QString text() const;

private:
    // Index of the section's header line, or -1.
    int sectionLine(const QString& section) const;
    // One past the section's last line (the next header or the end).
    int sectionEnd(int headerLine) const;

    QStringList lines_;
};

} // namespace vantrel
