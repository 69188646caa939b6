#pragma once

#include <QLatin1String>
#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace quarv {

// A fixed table of (enumerator, stored name) pairs; every enumeration that is
// stored by name keeps exactly one such table and reads and writes through it.
template <typename Enum, std::size_t N>
using EnumNameTable = std::array<std::pair<Enum, const char*>, N>;

template <typename Enum, std::size_t N>
QString enumName(const EnumNameTable<Enum, N>& table, Enum value) {
    for (const auto& [v, name] : table) {
        if (v == value) {
            return QString::fromLatin1(name);
        }
    }
    return QString();
}

template <typename Enum, std::size_t N>
std::optional<Enum> enumFromName(const EnumNameTable<Enum, N>& table, const QString& name) {
    for (const auto& [v, n] : table) {
        if (name == QLatin1String(n)) {
            return v;
        }
    }
    return std::nullopt;
}

}  // namespace quarv
