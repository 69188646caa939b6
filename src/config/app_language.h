#pragma once

#include <QString>

namespace quarv {

// The interface language; stored as "fr" and "en". French is the default.
enum class AppLanguage { francais, english };

QString toString(AppLanguage language);

}  // namespace quarv
