#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace quarv {

bool useQtTranslations(AppLanguage language) {
    // Loaded once; installed while the interface speaks French.
    static std::unique_ptr<QTranslator> french;
    static bool installed = false;
    if (language == AppLanguage::english) {
        if (installed) {
            QCoreApplication::removeTranslator(french.get());
            installed = false;
        }
        return true;
    }
    if (installed) {
        return true;
    }
    if (!french) {
        auto catalogue = std::make_unique<QTranslator>();
        // "qt_fr" gathers the catalogues of every Qt module.
        if (!catalogue->load(QStringLiteral("qt_fr"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            return false;
        }
        french = std::move(catalogue);
    }
    installed = QCoreApplication::installTranslator(french.get());
    return installed;
}

}  // namespace quarv
