#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace quarv {

// The key of the first value in the ini text `text` that stands for a value
// in binary stream form ("@Variant(…)" or "@DateTime(…)"), as written in the
// file; nothing when no value is of that form. The text is read as the
// preferences are read (`readIniEntries`), escapes and quotes undone; a text
// that reader refuses raises its FormatError.
//
// The program stores only text, numbers and truth values, written as plain
// text (a text starting with "@" is written "@@…"), so such a value is never
// one of ours. The preferences never decode it; a file holding one is left
// as it is rather than have the value rewritten as a text.
std::optional<QString> firstBinaryIniValue(QByteArrayView text);

struct IniEntry;
// Whether an entry of an ini text holds a value (or a list item) in binary
// stream form.
bool isBinaryIniEntry(const IniEntry& entry);

}  // namespace quarv
