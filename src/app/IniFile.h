#pragma once
// A sectioned initialisation file ("[Section]" lines, then "Key=Value" lines)
// read and written one key at a time, the way the settings file has always
// been kept: section and key names match without regard to case, values are
// trimmed and may be enclosed in quotes, and a write changes only its own
// line, so comments and keys the program does not know survive. The file is
// UTF-8 and stays plain text that a user can edit.
#include <QString>
#include <QStringList>

namespace zr::app {

class IniFile {
  public:
    explicit IniFile(QString path);

    const QString& Path() const { return m_path; }
    bool Exists() const;

    // The value of `key` in `section`; `fallback` when the file, the section
    // or the key is missing (a key with an empty value gives "").
    QString Read(const QString& section, const QString& key, const QString& fallback = {}) const;
    // The leading decimal number of the value (0 when it has none);
    // `fallback` when the key is missing.
    int ReadInt(const QString& section, const QString& key, int fallback) const;

    // Sets `key` in `section`, creating the folder, the file, the section and
    // the key as needed. False (and the file unchanged) when the file cannot
    // be written, or when the value holds a line break, which the format
    // cannot store.
    bool Write(const QString& section, const QString& key, const QString& value);

  private:
    bool ReadLines(QStringList* lines) const;

    QString m_path;
};

}  // namespace zr::app
