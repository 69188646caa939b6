#pragma once

#include <QMainWindow>

namespace quarv {

// The application's one window.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace quarv
