#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

class QScrollArea;

namespace quarv {

// Pieces the tutorial dialogs share: the accent buttons and the header row.

// A filled accent button with a white pictogram.
QPushButton* filledButton(const QString& icon, const QString& text, QWidget* parent);
// An outlined button with an accent pictogram.
QPushButton* outlinedButton(const QString& icon, const QString& text, QWidget* parent);
// An icon-only button with a tooltip.
QToolButton* iconButton(const QString& icon, const QString& tooltip, QWidget* parent);
// A label that shows its text as it stands, never as markup: tutorial texts
// come from the user and may hold "<" and ">".
QLabel* plainLabel(const QString& text, QWidget* parent);
// A pictogram in the accent colour (or `color`).
QLabel* pictogram(const QString& icon, int size, QWidget* parent, QRgb color = 0);

// A frameless area that scrolls vertically, holding a new column widget
// whose layout is returned.
QVBoxLayout* scrollingColumn(QWidget* parent, QScrollArea** area = nullptr);

// The header of a tutorial dialog: an accent pictogram, a title and a close
// button that runs `onClose`.
struct DialogHeader {
    QHBoxLayout* layout;
    QLabel* icon;
    QLabel* title;
    QToolButton* close;
};
DialogHeader dialogHeader(const QString& icon, const QString& title, const QString& closeTooltip,
                          QWidget* parent, std::function<void()> onClose);

}  // namespace quarv
