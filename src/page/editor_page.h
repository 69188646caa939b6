#pragma once

#include <QLabel>
#include <QToolButton>
#include <QWidget>
#include <vector>

#include "config/app_language.h"

namespace quarv {

class SnackBar;

// The one page of the window: a top bar with the file and export commands, a
// tool column on the left, the canvas area and the inspector on the right,
// and the message bar at the bottom. Commands whose operation is not in the
// program yet are shown disabled with their tooltip.
class EditorPage : public QWidget {
    Q_OBJECT

  public:
    explicit EditorPage(QWidget* parent = nullptr);
    ~EditorPage() override;

    // The French or the English text, by the interface language.
    QString tr(const QString& french, const QString& english) const;
    void showSnack(const QString& text);

    AppLanguage language() const { return language_; }
    void setLanguage(AppLanguage language);

    // The window is wide from 1100 logical pixels on.
    static constexpr int kWideWidth = 1100;
    bool isWide() const { return wide_; }

    // Test access to the bars.
    QWidget* fileGroup() const { return fileGroup_; }
    QToolButton* gcodeButton() const { return gcodeButton_; }
    QLabel* logo() const { return logo_; }
    SnackBar* snackBar() const { return snackBar_; }
    std::vector<QToolButton*> commandButtons() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Command {
        QToolButton* button;
        QString french;
        QString english;
    };

    QToolButton* addCommand(QWidget* parent, const QString& icon, const QString& french,
                            const QString& english);
    void buildLayout();
    void updateTexts();
    void updateWidth();
    void placeSnackBar();

    AppLanguage language_ = AppLanguage::francais;
    bool wide_ = false;
    std::vector<Command> commands_;
    QWidget* fileGroup_ = nullptr;
    QToolButton* gcodeButton_ = nullptr;
    QLabel* logo_ = nullptr;
    QLabel* title_ = nullptr;
    SnackBar* snackBar_ = nullptr;
};

}  // namespace quarv
