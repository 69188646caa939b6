#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <vector>

namespace quarv {

// The preferences' ini text, read and written by the program itself.
//
// The file is the one QSettings' IniFormat writes and reads: the same
// sections, key escapes, value escapes, quotes and lists, so a file written
// before reads back the same and a value is written as it was. One thing
// differs on reading: a value is never decoded from a binary stream. QSettings
// decodes "@Variant(…)" and "@DateTime(…)" with the sizes the stream states,
// and a list or polygon claiming 2^29 entries has it reserve gigabytes; here
// every value stays the text it is ("@@" still stands for a text starting
// with "@", "@String(…)" for a text holding a null character, "@ByteArray(…)"
// for bytes and "@Invalid()" for no value).

// Preferences are a few kilobytes; anything far larger is not ours.
constexpr qint64 kMaxIniTextBytes = qint64(64) << 20;
// Keys and list items of one ini text. The program keeps a few dozen; a text
// of short keys or of commas would otherwise make one string each, and the
// preferences' map one entry per key.
constexpr qsizetype kMaxIniValues = 100'000;

// What the reader says of a text holding more than `kMaxIniValues`:
// "Preferences holding more than N values.".
QString tooManyIniValuesReason();

// One "key=value" line of an ini text.
struct IniEntry {
    // The full key, the section's name and "/" in front ("Tools/width"); no
    // section for the keys of "[General]" and of the lines before any header.
    QString key;
    // The key as the file spells it, blanks around it left out.
    QByteArray keyAsWritten;
    // The value's items, escapes and quotes undone: one for a plain value,
    // each item of a list (commas outside quotes) for a list.
    QStringList items;
    bool isList = false;
};

// Every entry of the ini text `text`, in the order of the file. Raises a
// FormatError (`tooManyIniValuesReason`) once its keys and list items pass
// `kMaxIniValues`, before any more of them is made.
std::vector<IniEntry> readIniEntries(QByteArrayView text);

// The value an entry stands for, as the program reads it: a text, a list of
// texts, bytes ("@ByteArray(…)") or no value ("@Invalid()").
QVariant iniEntryValue(const IniEntry& entry);

// The ini text of `values`, as QSettings' IniFormat writes them: "[General]"
// with the keys outside any section first, then the other sections, each
// section's keys sorted by name.
QByteArray writeIniText(const QSettings::SettingsMap& values);

// The QSettings format that reads and writes preferences through the two
// functions above; registered once, at its first use. A text it does not
// read (too large, too many values) reads as no preferences.
QSettings::Format iniTextFormat();

}  // namespace quarv
