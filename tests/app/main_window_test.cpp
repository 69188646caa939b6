#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "config/keyboard_shortcuts.h"
#include "config/user_preferences.h"
#include "page/editor_page.h"
#include "support/fifo_watch.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

using testing::FifoWatch;

TEST(MainWindow, TitleIsTheProductName) {
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), "Quarv");
}

// The window reads the preferences and the shortcut file of the user's
// configuration folder as it starts. Pipes there, or links to pipes, would
// keep it from ever showing: they are refused unopened, the window starts on
// the defaults and nothing is written through them.
// Points HOME at `path` while it lives, so that a failed assertion leaves
// the later tests on the real one.
class HomeFolder {
  public:
    explicit HomeFolder(const QString& path) : saved_(qgetenv("HOME")) {
        qputenv("HOME", QFile::encodeName(path));
    }
    ~HomeFolder() { qputenv("HOME", saved_); }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

  private:
    QByteArray saved_;
};

TEST(MainWindow, StartsOnDefaultsWhenItsFilesAreNoRegularFiles) {
    QTemporaryDir home;
    const HomeFolder homeFolder(home.path());
    const QString preferences = UserPreferences::defaultPath();
    const QString shortcuts = KeyboardShortcutStore::defaultFile();
    ASSERT_TRUE(preferences.startsWith(home.path())) << preferences.toStdString();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(preferences).path()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(shortcuts).path()));
    {
        const FifoWatch preferencesPipe(preferences);
        const FifoWatch shortcutsPipe(home.filePath("shortcuts.pipe"));
        ASSERT_TRUE(preferencesPipe.made() && shortcutsPipe.made());
        ASSERT_TRUE(QFile::link(home.filePath("shortcuts.pipe"), shortcuts));
        {
            MainWindow window;
            window.show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(window.isVisible());
            EXPECT_EQ(window.page()->language(), AppLanguage::francais);
            // The user hears that this run's settings will not be kept.
            EXPECT_EQ(window.page()->snackBar()->currentMessage(),
                      QStringLiteral("Preferences ignorees: ") + preferences +
                          QStringLiteral(" (Pas un fichier ordinaire). Les reglages de cette "
                                         "session "
                                         "ne seront pas enregistres."));
        }
        EXPECT_FALSE(preferencesPipe.touched());
        EXPECT_FALSE(shortcutsPipe.touched());
        EXPECT_TRUE(QFileInfo(shortcuts).isSymLink());
    }
}

// Preferences that would stop the start or be replaced: a value QSettings
// would decode into a polygon of 0x20000000 points, or a loop of links (the
// shortcut file one too). The window starts on the defaults, says once why
// the preferences are ignored, and both files stay as they were.
TEST(MainWindow, StartsOnDefaultsWhenItsFilesCannotBeReadSafely) {
    struct Case {
        const char* name;
        QByteArray preferencesText;  // a loop of links when empty
        QString reason;
    };
    const Case cases[] = {
        {"binary value",
         "[General]\nk=@Variant(\\0\\0\\0\\xb7\\x20\\0\\0\\0\\x20\\0\\0\\0\\x20\\0\\0\\0"
         "\\0\\0\\0\\0\\0\\0\\0\\0)\n",
         QStringLiteral("Valeur sous forme binaire, que le programme n'ecrit jamais: k")},
        {"loops of links", QByteArray(), QStringLiteral("Pas un fichier ordinaire")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const HomeFolder homeFolder(home.path());
        const QString preferences = UserPreferences::defaultPath();
        const QString shortcuts = KeyboardShortcutStore::defaultFile();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(preferences).path()));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(shortcuts).path()));
        if (c.preferencesText.isEmpty()) {
            ASSERT_TRUE(QFile::link(preferences, preferences));
            ASSERT_TRUE(QFile::link(shortcuts + ".b", shortcuts));
            ASSERT_TRUE(QFile::link(shortcuts, shortcuts + ".b"));
        } else {
            QFile file(preferences);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(c.preferencesText), c.preferencesText.size());
        }
        {
            MainWindow window;
            window.show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(window.isVisible());
            EXPECT_EQ(window.page()->language(), AppLanguage::francais);
            EXPECT_EQ(window.page()->snackBar()->currentMessage(),
                      QStringLiteral("Preferences ignorees: ") + preferences +
                          QStringLiteral(" (") + c.reason +
                          QStringLiteral("). Les reglages de cette session ne seront pas "
                                         "enregistres."));
        }
        if (c.preferencesText.isEmpty()) {
            EXPECT_EQ(QFileInfo(preferences).symLinkTarget(), preferences);
            EXPECT_EQ(QFileInfo(shortcuts).symLinkTarget(), shortcuts + ".b");
            EXPECT_EQ(QFileInfo(shortcuts + ".b").symLinkTarget(), shortcuts);
        } else {
            QFile file(preferences);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.preferencesText);
        }
    }
}

// A refused file whose other values read keeps the user's language: the
// refusal is said in it, first.
TEST(MainWindow, RefusedPreferencesAreSaidInTheLanguageTheyHold) {
    QTemporaryDir home;
    const HomeFolder homeFolder(home.path());
    const QString preferences = UserPreferences::defaultPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(preferences).path()));
    const QByteArray text =
        "[General]\nquarv_ui_language_v1=en\n"
        "k=@Variant(\\0\\0\\0\\xb7\\x20\\0\\0\\0\\x20\\0\\0\\0\\x20\\0\\0\\0"
        "\\0\\0\\0\\0\\0\\0\\0\\0)\n";
    QFile file(preferences);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
    file.close();
    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.page()->language(), AppLanguage::english);
    const QString message = window.page()->snackBar()->currentMessage();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Preferences ignored: ") + preferences + " ("))
        << message.toStdString();
    EXPECT_TRUE(
        message.endsWith(QStringLiteral("). The settings of this session will not be "
                                        "saved.")))
        << message.toStdString();
}

}  // namespace
}  // namespace quarv
