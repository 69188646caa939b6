#pragma once

#include <QCheckBox>

namespace quarv {

// A check box whose text wraps onto further lines at the width its layout
// gives it, where QCheckBox keeps one line and cuts it off. The box stands
// before the first line; a click anywhere on the text toggles it, as on a
// plain check box. Its size hint stays one line as wide as the text; the
// layout narrows it and asks for the height at that width.
class WrappingCheckBox : public QCheckBox {
  public:
    explicit WrappingCheckBox(const QString& text, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // As narrow as the longest word.
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

  private:
    // The box and text for the given width: what the style adds around the
    // text, and the text's height once wrapped in what is left.
    QSize sizeForWidth(int width) const;
    int styleExtraWidth() const;
    // How far the first line of text stands below the top, to face the box.
    int firstLineOffset() const;
};

}  // namespace quarv
