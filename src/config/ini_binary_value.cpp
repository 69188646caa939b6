#include "config/ini_binary_value.h"

#include <algorithm>

#include "config/ini_text.h"

namespace quarv {

std::optional<QString> firstBinaryIniValue(QByteArrayView text) {
    for (const IniEntry& entry : readIniEntries(text)) {
        for (const QString& item : entry.items) {
            if (item.startsWith(QLatin1String("@Variant(")) ||
                item.startsWith(QLatin1String("@DateTime("))) {
                // Named as written, cut short: a key may be as long as the file.
                const qsizetype length = std::min<qsizetype>(entry.keyAsWritten.size(), 100);
                return QString::fromUtf8(entry.keyAsWritten.first(length)).trimmed();
            }
        }
    }
    return std::nullopt;
}

}  // namespace quarv
