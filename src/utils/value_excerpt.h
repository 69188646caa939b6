#pragma once

#include <QString>
#include <QStringView>

namespace quarv {

// Characters of a value read from a file that a message quotes.
inline constexpr qsizetype kMaxQuotedValueChars = 40;

// A value read from a file as a message quotes it: whole when short, else
// its first `kMaxQuotedValueChars` characters and "...". A file's values can
// be megabytes long, and a message is laid out on the window's thread.
inline QString valueExcerpt(QStringView value) {
    if (value.size() <= kMaxQuotedValueChars) {
        return value.toString();
    }
    qsizetype cut = kMaxQuotedValueChars;
    // Never half of a surrogate pair.
    if (value[cut - 1].isHighSurrogate()) {
        --cut;
    }
    return value.first(cut).toString() + QStringLiteral("...");
}

}  // namespace quarv
