#pragma once

#include <QObject>

namespace quarv {

class BoardCanvas;
class ContourBankDropHighlight;
class ContourBankFlow;

// Makes the canvas the drop target of bank entries: an entry entering sets
// the page's drop flag (the highlight shows), leaving clears it, and a drop
// clears it and inserts the entry at the drop point.
class ContourBankDropTarget : public QObject {
  public:
    ContourBankDropTarget(ContourBankFlow& flow, BoardCanvas* canvas);

    ContourBankDropHighlight* highlight() const { return highlight_; }
    // Shows the highlight while the flag is on, over the whole canvas.
    void sync(bool hover);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ContourBankFlow& flow_;
    BoardCanvas* canvas_;
    ContourBankDropHighlight* highlight_;
};

}  // namespace quarv
