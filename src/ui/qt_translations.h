#pragma once

#include <QLocale>

#include "config/app_language.h"

namespace quarv {

// The toolkit locale of an interface language: French of France, English of
// the United States.
QLocale interfaceLocale(AppLanguage language);

// Qt's own texts and formats (standard buttons, file dialogs, text field
// menus, dates and sizes) in the interface language. Makes the language's
// locale the default one and, for French, installs Qt's French catalogues
// from the Qt translations folder (English removes them). Widgets on show
// are told at once and relabel their standard texts. Returns false when the
// catalogues for the language cannot be loaded (the translations package is
// missing); Qt's texts then stay English.
bool useInterfaceLanguageInQt(AppLanguage language);

}  // namespace quarv
