#include "document/stored_tool_library.h"

#include "document/tool_library.h"
#include "utils/format_error.h"
#include "utils/json_text.h"

namespace quarv {
namespace {

QVariant storedValue(const QSettings& settings) {
    return settings.value(QLatin1String(ToolLibraryStore::kLibraryKey));
}

// Whether a stored value is one text. The library is written as one quoted
// text; JSON written by hand without the quoting is cut at its commas into a
// list of texts, which is no library however it is joined again.
bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray;
}

}  // namespace

StoredToolLibrary readStoredToolLibrary(const QSettings& settings) {
    StoredToolLibrary result;
    const QVariant value = storedValue(settings);
    if (value.isValid() && !isText(value)) {
        result.unreadable = QStringLiteral("Not one text: the JSON must be written in quotes.");
        return result;
    }
    const QString text = value.toString();
    if (text.trimmed().isEmpty()) {
        return result;
    }
    Json decoded;
    try {
        decoded = parseJsonDocument(text.toUtf8());
    } catch (const FormatError& error) {
        result.unreadable = error.message();
        return result;
    }
    if (!decoded.is_array()) {
        result.unreadable = QStringLiteral("Not a list of tools.");
        return result;
    }
    for (const Json& element : decoded) {
        if (element.is_object()) {
            std::vector<ToolPreset::ClampedValue> clamped;
            result.presets.push_back(ToolPreset::fromJson(element, newToolPresetId(), &clamped));
            for (ToolPreset::ClampedValue& value : clamped) {
                result.clamped.push_back({result.presets.back().name, std::move(value)});
            }
        }
    }
    return result;
}

std::optional<UnreadableToolLibrary> keepUnreadableToolLibrary(QSettings& settings) {
    const std::optional<QString> reason = readStoredToolLibrary(settings).unreadable;
    if (!reason) {
        return std::nullopt;
    }
    // Kept as it was read: a text as a text, a list of texts as one.
    const QVariant value = storedValue(settings);
    for (int copy = 1;; ++copy) {
        const QString key =
            copy == 1
                ? QLatin1String(kUnreadableToolLibraryKey)
                : QStringLiteral("%1_%2").arg(QLatin1String(kUnreadableToolLibraryKey)).arg(copy);
        if (!settings.contains(key)) {
            settings.setValue(key, value);
            return UnreadableToolLibrary{*reason, key};
        }
        if (settings.value(key) == value) {
            return UnreadableToolLibrary{*reason, key};
        }
    }
}

}  // namespace quarv
