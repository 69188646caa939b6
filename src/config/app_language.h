#pragma once

#include <QString>
#include <optional>

namespace quarv {

// The interface language; stored as "fr" and "en". French is the default.
enum class AppLanguage { francais, english };

QString toString(AppLanguage language);
std::optional<AppLanguage> appLanguageFromString(const QString& code);

}  // namespace quarv
