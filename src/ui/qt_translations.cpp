#include "ui/qt_translations.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace quarv {
namespace {

// Qt 6 asks for the type names of the file dialogs' list ("Folder", "Drive",
// "Shortcut" ...) under "QAbstractFileIconProvider"; its French catalogue
// still files them under "QFileDialog", where Qt 5 asked for them. This
// translator looks them up there and answers nothing for any other context.
class FileTypeNames : public QTranslator {
  public:
    explicit FileTypeNames(const QTranslator& catalogue) : catalogue_(catalogue) {}

    QString translate(const char* context, const char* sourceText, const char*,
                      int n) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) {
            return {};
        }
        return catalogue_.translate("QFileDialog", sourceText, nullptr, n);
    }

    bool isEmpty() const override { return false; }

  private:
    const QTranslator& catalogue_;
};

struct FrenchCatalogues {
    // "qt_fr" gathers the catalogues of every Qt module.
    QTranslator qt;
    FileTypeNames fileTypes{qt};
};

// Loaded once; installed while the interface speaks French.
std::unique_ptr<FrenchCatalogues> french;
bool installed = false;

bool install(bool on) {
    if (on == installed) {
        return true;
    }
    if (on) {
        // The later one is asked first.
        installed = QCoreApplication::installTranslator(&french->qt) &&
                    QCoreApplication::installTranslator(&french->fileTypes);
        return installed;
    }
    QCoreApplication::removeTranslator(&french->fileTypes);
    QCoreApplication::removeTranslator(&french->qt);
    installed = false;
    return true;
}

// Dates, sizes and numbers that Qt's widgets format follow the default
// locale; the windows already made are told it changed.
void useLocale(const QLocale& locale) {
    if (QLocale() == locale) {
        return;
    }
    QLocale::setDefault(locale);
    if (QCoreApplication::instance() != nullptr) {
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    }
}

}  // namespace

QLocale interfaceLocale(AppLanguage language) {
    return language == AppLanguage::english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                            : QLocale(QLocale::French, QLocale::France);
}

bool useInterfaceLanguageInQt(AppLanguage language) {
    useLocale(interfaceLocale(language));
    if (language == AppLanguage::english) {
        return install(false);
    }
    if (!french) {
        auto catalogues = std::make_unique<FrenchCatalogues>();
        if (!catalogues->qt.load(QStringLiteral("qt_fr"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            return false;
        }
        french = std::move(catalogues);
    }
    return install(true);
}

}  // namespace quarv
