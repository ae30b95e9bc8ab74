/*
 * Loads every line of the file on each call: Read scans for the section header and then the key,
 * while Write edits one line or inserts one and rewrites the whole file. Both use ReadLines,
 * SectionOf and MatchesKey, so names compare without case in both. Quote on write and Unquote on
 * read pair up so edge spaces and quotes survive.
 */
#include "app/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>

namespace zr::app {

namespace {

// The section name of a "[Name]" line.
std::optional<QString> SectionOf(const QString& line) {
    // Text after the "]" is ignored; "[ A ]" gives "A".
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('['))) return std::nullopt;
    const qsizetype end = trimmed.indexOf(QLatin1Char(']'));
    if (end < 0) return std::nullopt;
    return trimmed.mid(1, end - 1).trimmed();
}

bool IsComment(const QString& trimmed) {
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// True when `line` is "key=value" for `key`; the raw value goes to `value`.
bool MatchesKey(const QString& line, const QString& key, QString* value) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) return false;
    // A commented-out ";x=1" names ";x", which IsComment rejects, so it never matches.
    const QString name = line.left(equals).trimmed();
    if (name.isEmpty() || IsComment(name) || name.compare(key, Qt::CaseInsensitive) != 0)
        return false;
    if (value) *value = line.mid(equals + 1);
    return true;
}

bool IsQuoted(const QString& text) {
    return text.size() >= 2 &&
           ((text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) ||
            (text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\''))));
}

QString Unquote(const QString& raw) {
    const QString trimmed = raw.trimmed();
    return IsQuoted(trimmed) ? trimmed.mid(1, trimmed.size() - 2) : trimmed;
}

// Quotes a value whose edges a plain read would change, so it reads back as written.
QString Quote(const QString& value) {
    // Example: " a" is written as "\" a\"", which Unquote reads back as " a".
    const bool needsQuotes = value != value.trimmed() || IsQuoted(value);
    return needsQuotes ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

}  // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

bool IniFile::Exists() const {
    return QFileInfo(m_path).isFile();
}

bool IniFile::ReadLines(QStringList* lines) const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QString text = QString::fromUtf8(file.readAll());
    // A leading byte-order mark would otherwise stick to the first line and hide a header there.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    *lines = text.split(QLatin1Char('\n'));
    for (QString& line : *lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // Drops the piece after the final newline, so the newline Write appends adds no blank line
    // each time.
    if (!lines->isEmpty() && lines->last().isEmpty()) lines->removeLast();
    return true;
}

QString IniFile::Read(const QString& section, const QString& key, const QString& fallback) const {
    QStringList lines;
    if (!ReadLines(&lines)) return fallback;
    bool inSection = false;
    for (const QString& line : lines) {
        // Each header resets the match, so only keys under the named section count; the first
        // match wins.
        if (auto name = SectionOf(line)) {
            inSection = name->compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString value;
        if (inSection && MatchesKey(line, key, &value)) return Unquote(value);
    }
    return fallback;
}

int IniFile::ReadInt(const QString& section, const QString& key, int fallback) const {
    // The sentinel tells a missing key (fallback) from an empty value (0).
    static const QString kMissing = QStringLiteral("\x01missing");
    const QString value = Read(section, key, kMissing);
    if (value == kMissing) return fallback;
    // Only ASCII digits after an optional minus count: "42px" gives 42, while "-", "abc" or a
    // number too big for int give 0.
    qsizetype digitsEnd = value.startsWith(QLatin1Char('-')) ? 1 : 0;
    while (digitsEnd < value.size() && value[digitsEnd].isDigit() &&
           value[digitsEnd].unicode() < 0x80)
        ++digitsEnd;
    bool ok = false;
    const int number = value.left(digitsEnd).toInt(&ok);
    return ok ? number : 0;
}

bool IniFile::Write(const QString& section, const QString& key, const QString& value) {
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) return false;
    QStringList lines;
    // A missing file starts empty, but an unreadable one is left alone rather than replaced by
    // this key only.
    if (QFileInfo::exists(m_path) && !ReadLines(&lines)) return false;

    const QString keyLine = key + QLatin1Char('=') + Quote(value);
    qsizetype sectionLine = -1;  // the "[section]" line
    // Starts at the header, so a key added to an empty section goes right below it and trailing
    // blank lines stay after it.
    qsizetype lastEntry = -1;    // last non-blank line of the section
    bool inSection = false;
    bool written = false;
    for (qsizetype i = 0; i < lines.size() && !written; ++i) {
        if (auto name = SectionOf(lines[i])) {
            // Stops at the section's end, leaving a later section of the same name untouched.
            if (inSection) break;
            inSection = name->compare(section, Qt::CaseInsensitive) == 0;
            if (inSection) sectionLine = lastEntry = i;
            continue;
        }
        if (!inSection) continue;
        if (MatchesKey(lines[i], key, nullptr)) {
            lines[i] = keyLine;
            written = true;
        } else if (!lines[i].trimmed().isEmpty()) {
            lastEntry = i;
        }
    }
    if (!written) {
        if (sectionLine >= 0) {
            lines.insert(lastEntry + 1, keyLine);
        } else {
            lines << QLatin1Char('[') + section + QLatin1Char(']') << keyLine;
        }
    }

    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) return false;
    // QSaveFile replaces the file only on commit, so a failed write leaves the old contents.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray data = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace zr::app
