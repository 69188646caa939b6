/*
 * Turns the canvas's drag events into calls on the flow, which keeps the hover flag; sync later
 * draws the highlight from that flag. Handled drags and drops return true, so the canvas does not
 * see them, and other events pass on.
 */
#include "page/contour_bank_drop_target.h"

#include <QDragEnterEvent>
#include <QDropEvent>

#include "page/contour_bank_flow.h"
#include "ui/board_canvas.h"
#include "ui/contour_bank_drop_highlight.h"
#include "ui/contour_bank_entry_tile.h"

namespace quarv {

ContourBankDropTarget::ContourBankDropTarget(ContourBankFlow& flow, BoardCanvas* canvas)
    : flow_(flow), canvas_(canvas), highlight_(new ContourBankDropHighlight(canvas)) {
    canvas->setAcceptDrops(true);
    canvas->installEventFilter(this);
}

void ContourBankDropTarget::sync(bool hover) {
    if (hover) {
        // The canvas may have been resized since the last drag, so its rectangle is read again at
        // each showing.
        highlight_->setGeometry(canvas_->rect());
        highlight_->raise();
    }
    highlight_->setVisible(hover);
}

bool ContourBankDropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != canvas_) {
        return false;
    }
    const QString type = QString::fromLatin1(kContourBankEntryMimeType);
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!drag->mimeData()->hasFormat(type)) {
                return false;
            }
            drag->acceptProposedAction();
            flow_.setDropHover(true);
            return true;
        }
        case QEvent::DragLeave:
            flow_.setDropHover(false);
            return false;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::optional<ContourBankEntry> entry =
                contourBankEntryFromMimeData(drop->mimeData());
            // Cleared before the entry is tested, so that an unreadable drop also ends the
            // highlight.
            flow_.setDropHover(false);
            if (!entry) {
                return false;
            }
            drop->acceptProposedAction();
            flow_.insertContourBankEntryFromDrop(*entry, drop->position());
            return true;
        }
        default:
            return false;
    }
}

}  // namespace quarv
