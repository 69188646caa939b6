#include "ui/qt_translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include "page/editor_page.h"

namespace quarv {
namespace {

// A button's text without its mnemonic marker, once the widgets have been
// told of the last language change (Qt posts it to every window).
QString cancelText(const QDialogButtonBox& box) {
    QCoreApplication::processEvents();
    return box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
}

bool frenchCatalogueInstalled() {
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                         QStringLiteral("/qtbase_fr.qm"));
}

// Qt's standard buttons speak the interface language and follow it when it
// changes while they are on show.
TEST(QtTranslations, StandardButtonsFollowTheInterfaceLanguage) {
    if (!frenchCatalogueInstalled()) {
        GTEST_SKIP() << "Qt's French translations (qt6-translations-l10n) are not installed";
    }
    ASSERT_TRUE(useInterfaceLanguageInQt(AppLanguage::english));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box.show();
    EXPECT_EQ(cancelText(box), QStringLiteral("Cancel"));
    ASSERT_TRUE(useInterfaceLanguageInQt(AppLanguage::francais));
    EXPECT_EQ(cancelText(box), QStringLiteral("Annuler"));
    ASSERT_TRUE(useInterfaceLanguageInQt(AppLanguage::english));
    EXPECT_EQ(cancelText(box), QStringLiteral("Cancel"));
}

// The page's language, from its start-up on, gives Qt's texts, the names
// of its file dialogs' types and the locale its widgets write dates with.
TEST(QtTranslations, ThePageLanguageDrivesQtsTextsAndLocale) {
    if (!frenchCatalogueInstalled()) {
        GTEST_SKIP() << "Qt's French translations (qt6-translations-l10n) are not installed";
    }
    const auto folderType = [] {
        return QCoreApplication::translate("QAbstractFileIconProvider", "Folder",
                                           "All other platforms");
    };
    QTemporaryDir dir;
    QSettings settings(dir.filePath("prefs.ini"), QSettings::IniFormat);
    EditorPage page(nullptr, &settings);
    ASSERT_EQ(page.language(), AppLanguage::francais);
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(cancelText(box), QStringLiteral("Annuler"));
    EXPECT_EQ(folderType(), QStringLiteral("Dossier"));
    EXPECT_EQ(QLocale().name(), QStringLiteral("fr_FR"));
    EXPECT_EQ(box.locale().name(), QStringLiteral("fr_FR"));

    page.setLanguage(AppLanguage::english);
    EXPECT_EQ(cancelText(box), QStringLiteral("Cancel"));
    EXPECT_EQ(folderType(), QStringLiteral("Folder"));
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    EXPECT_EQ(box.locale().name(), QStringLiteral("en_US")) << "widgets on show are told";
}

}  // namespace
}  // namespace quarv
