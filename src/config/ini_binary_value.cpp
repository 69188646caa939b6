#include "config/ini_binary_value.h"

#include <algorithm>

#include "config/ini_text.h"

namespace quarv {

bool isBinaryIniEntry(const IniEntry& entry) {
    return std::any_of(entry.items.begin(), entry.items.end(), [](const QString& item) {
        return item.startsWith(QLatin1String("@Variant(")) ||
               item.startsWith(QLatin1String("@DateTime("));
    });
}

std::optional<QString> firstBinaryIniValue(QByteArrayView text) {
    for (const IniEntry& entry : readIniEntries(text)) {
        if (isBinaryIniEntry(entry)) {
            // Named as written, cut short: a key may be as long as the file.
            const qsizetype length = std::min<qsizetype>(entry.keyAsWritten.size(), 100);
            return QString::fromUtf8(entry.keyAsWritten.first(length)).trimmed();
        }
    }
    return std::nullopt;
}

}  // namespace quarv
