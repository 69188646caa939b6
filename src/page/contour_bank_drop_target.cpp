#include "page/contour_bank_drop_target.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QToolButton>

#include "page/contour_bank_flow.h"
#include "ui/board_canvas.h"
#include "ui/contour_bank_drop_highlight.h"
#include "ui/contour_bank_entry_tile.h"
#include "ui/contour_bank_panel.h"

namespace quarv {

ContourBankDropTarget::ContourBankDropTarget(ContourBankFlow& flow, BoardCanvas* canvas)
    : flow_(flow), canvas_(canvas), highlight_(new ContourBankDropHighlight(canvas)) {
    canvas->setAcceptDrops(true);
    canvas->installEventFilter(this);
}

void ContourBankDropTarget::sync(bool hover) {
    if (hover) {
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

void ContourBankFlow::attachWidgets(ContourBankPanel* panel, QToolButton* railButton,
                                    BoardCanvas* canvas) {
    panel_ = panel;
    railButton_ = railButton;
    if (railButton_) {
        railButton_->setCheckable(true);
    }
    dropTarget_ = std::make_unique<ContourBankDropTarget>(*this, canvas);
    ContourBankPanelCallbacks callbacks;
    callbacks.onHide = [this] { togglePanel(); };
    callbacks.onOpenBank = [this] { openContourBankFile(); };
    callbacks.onCreateBank = [this] { createContourBankFile(); };
    callbacks.onReloadBank = [this] { reloadContourBank(); };
    callbacks.onSavePlate = [this](const QString& f) { saveCurrentWorkspaceToContourBank(f); };
    callbacks.onSaveSelection = [this](const QString& f) { saveSelectedContoursToContourBank(f); };
    callbacks.onInsertAtCenter = [this](const ContourBankEntry& e) {
        insertContourBankEntryAtCenter(e);
    };
    callbacks.onModifyEntry = [this](const ContourBankEntry& e) { editContourBankEntry(e); };
    callbacks.onDeleteEntry = [this](const ContourBankEntry& e) { deleteContourBankEntry(e); };
    callbacks.onSelectFolder = [this](const QString& f) { setContourBankFolder(f); };
    callbacks.onCreateFolder = [this](const QString& name) { createContourBankFolder(name); };
    callbacks.onDeleteFolder = [this](const QString& f) { deleteContourBankFolder(f); };
    callbacks.onMoveEntry = [this](const ContourBankEntry& e, const QString& f) {
        moveContourBankEntry(e, f);
    };
    panel_->setCallbacks(std::move(callbacks));
}

void ContourBankFlow::syncWidgets() {
    if (panel_) {
        panel_->setState(panelVisible_, bank_, folder_, path_);
    }
    if (railButton_) {
        railButton_->setChecked(panelVisible_);
        railButton_->setToolTip(panelVisible_
                                    ? context_.tr(QStringLiteral("Replier la banque de contours"),
                                                  QStringLiteral("Collapse contour bank"))
                                    : context_.tr(QStringLiteral("Ouvrir la banque de contours"),
                                                  QStringLiteral("Open contour bank")));
    }
    if (dropTarget_) {
        dropTarget_->sync(dropHover_);
    }
}

}  // namespace quarv
