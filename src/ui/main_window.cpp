/*
 * Sets the window's title and its starting size of 1280 by 800.
 */
#include "ui/main_window.h"

namespace quarv {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Quarv"));
    resize(1280, 800);
}

}  // namespace quarv
