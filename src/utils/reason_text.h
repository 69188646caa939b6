#pragma once

#include <QString>

namespace quarv {

// A reason in both interface languages.
struct ReasonTexts {
    QString french;
    QString english;
};

// The file readers and writers say why they fail in English: a FormatError's
// message, the reason a refused file gets ("Not a regular file"), the
// system's words ("Permission denied"). Where the page puts such a reason
// into a sentence of its own, it shows it in the sentence's language through
// these functions.
//
// The French texts come from one table (reason_text.cpp). An entry is an
// English text with its French one; in both, "#1" to "#4" stand for whole
// numbers, kept as they are, and "%1" to "%4" for other details (a key, a
// path, or a reason of its own, as in "Invalid contour bank payload: %1"),
// each itself looked up in the table. Entries are tried in order and the whole reason must match,
// so a longer text goes before a shorter one that could match it too. A reason the table does not
// hold is shown as it stands in both languages. To give a new reason its French, add one line to
// the table, and a row to the table test.

// The reason and its French.
ReasonTexts reasonTexts(const QString& reason);

// The reason in the French of the table, or as it stands.
QString frenchReason(const QString& reason);

}  // namespace quarv
