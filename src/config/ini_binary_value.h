#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace quarv {

// The key of the first value in the ini text `text` that QSettings would
// decode from its binary stream form ("@Variant(…)" or "@DateTime(…)"), as
// written in the file; nothing when no value is of that form.
//
// The program stores only text, numbers and truth values, which QSettings
// writes as plain text (a text starting with "@" is written "@@…"), so a
// binary value is never one of ours. Decoding one is not safe: its stream
// states the sizes of what follows, and a list or polygon claiming 2^29
// entries has QSettings reserve gigabytes before it finds the stream short.
// The text is cut into lines, keys, values and list items as QSettings cuts
// it, escapes and quotes included, so no spelling of such a value slips by.
std::optional<QString> firstBinaryIniValue(QByteArrayView text);

}  // namespace quarv
