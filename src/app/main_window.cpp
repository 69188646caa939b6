/*
 * Builds the window around one editor page, which Qt deletes with the window.
 */
#include "app/main_window.h"

#include "page/editor_page.h"

namespace quarv {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), page_(new EditorPage(this)) {
    setWindowTitle(QStringLiteral("Quarv"));
    setCentralWidget(page_);
    resize(1280, 800);
}

}  // namespace quarv
