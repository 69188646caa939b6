#pragma once

#include <QMainWindow>

namespace quarv {

class EditorPage;

// The application's one window, titled "Quarv", showing the editor page.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(QWidget* parent = nullptr);

    EditorPage* page() const { return page_; }

  private:
    EditorPage* page_;
};

}  // namespace quarv
