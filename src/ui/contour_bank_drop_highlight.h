#pragma once

#include <QWidget>

namespace quarv {

// The layer over the canvas while a bank entry is dragged over it: a faint
// teal wash with a teal border and, in the middle, "Relacher pour inserer le
// trace". Pointer input goes through it.
class ContourBankDropHighlight : public QWidget {
  public:
    static const QString& text();

    explicit ContourBankDropHighlight(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quarv
