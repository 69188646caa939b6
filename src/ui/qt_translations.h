#pragma once

#include "config/app_language.h"

namespace quarv {

// Qt's own texts (standard buttons, file dialogs, text field menus) in the
// interface language: French installs Qt's French catalogue from the Qt
// translations folder, English removes it. Widgets on show are told at once
// and relabel their standard texts. Returns false when the catalogue for the
// language cannot be loaded (the translations package is missing); Qt then
// speaks English.
bool useQtTranslations(AppLanguage language);

}  // namespace quarv
