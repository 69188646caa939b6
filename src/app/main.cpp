#include <QApplication>

#include "ui/main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarv"));
    QApplication::setOrganizationName(QStringLiteral("Quarv"));

    quarv::MainWindow window;
    window.show();
    return QApplication::exec();
}
