#include <QApplication>

#include "app/main_window.h"
#include "assets/runtime_assets.h"
#include "page/editor_page.h"
#include "ui/app_window_close_guard.h"
#include "ui/foam_page_scheme.h"
#include "ui/theme.h"
#include "utils/atomic_file.h"

int main(int argc, char* argv[]) {
    // A save past the file-size limit fails and is reported, not fatal.
    quarv::ignoreFileSizeLimitSignal();
    // Both before the application object: the web engine reads its flags
    // and schemes once, when it starts.
    quarv::allowSoftwareWebGl();
    quarv::registerFoamPageScheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarv"));
    QApplication::setOrganizationName(QStringLiteral("Quarv"));

    const quarv::AppTheme theme = quarv::buildAppTheme();
    QApplication::setPalette(theme.palette);
    app.setStyleSheet(theme.styleSheet);

    // The fonts are registered; each is read when a text first needs it.
    quarv::startRuntimeAssets();
    quarv::MainWindow window;
    quarv::installAppWindowCloseGuard(std::make_unique<quarv::QtWindowControl>(&window));
    quarv::initializeAppWindowCloseGuard();
    // The page was made with the window, before the guard existed.
    window.page()->registerCloseHandler();
    window.show();
    const int status = QApplication::exec();
    quarv::removeAppWindowCloseGuard();
    return status;
}
