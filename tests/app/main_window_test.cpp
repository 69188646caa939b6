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
#include "ui/snack_bar.h"
#include "support/fifo_watch.h"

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
                          QStringLiteral(" (Not a regular file). Les reglages de cette session "
                                         "ne seront pas enregistres."));
        }
        EXPECT_FALSE(preferencesPipe.touched());
        EXPECT_FALSE(shortcutsPipe.touched());
        EXPECT_TRUE(QFileInfo(shortcuts).isSymLink());
    }
}

}  // namespace
}  // namespace quarv
