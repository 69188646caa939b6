/*
 * Turns a set of inputs into the tab's title, a hint and the list of tiles, or a line of text when
 * there are no tiles. Inputs with tiles that arrive while the tab is closed are parked in
 * waiting_, and opening the tab runs the latest of them through setInputs. The accessors go
 * through list_, which is null while there is nothing to show, and answer with empty values then.
 */
#include "ui/side_panel/sequence_tab.h"

#include <QVBoxLayout>

namespace quarv {

namespace {

QVBoxLayout* tabColumn(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    // The list's scroll bar goes to the edge: the list keeps the space
    // beside its tiles itself.
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(10);
    return layout;
}

}  // namespace

InspectorSequenceTab::InspectorSequenceTab(QWidget* parent)
    : QWidget(parent), builder_(this, tabColumn(this)) {}

void InspectorSequenceTab::setOpen(bool open) {
    open_ = open;
    if (open_ && waiting_) {
        // The inputs are moved out first: setInputs resets waiting_, and would destroy the very
        // object it reads from if it were handed a reference into it.
        const InspectorInputs in = std::move(*waiting_);
        waiting_.reset();
        setInputs(in);
    }
}

const ExecutionTiles& InspectorSequenceTab::tiles() const {
    static const ExecutionTiles none;
    return list_ != nullptr ? list_->tiles() : none;
}

std::vector<InspectorExecutionTile*> InspectorSequenceTab::shownTiles() const {
    return list_ != nullptr ? list_->shownTiles() : std::vector<InspectorExecutionTile*>();
}

void InspectorSequenceTab::setInputs(const InspectorInputs& in) {
    // Inputs without tiles go through even while closed, and drop any older inputs still waiting,
    // so that those cannot come back on opening.
    if (!open_ && !in.tiles().empty()) {
        waiting_ = in;
        return;
    }
    waiting_.reset();
    InspectorBuilder& b = builder_;
    b.begin(in);
    b.sectionTitle("title", b.tr("Enchainement", "Sequence"));
    if (in.tiles().empty()) {
        b.smallText("empty", b.tr("Aucune trajectoire disponible.", "No available toolpath."));
        // The list stays hidden, with the tiles it showed and their
        // heights, for a plateau switched to and back.
        list_ = nullptr;
        // Looked up among the children, since list_ has just been cleared.
        if (findChild<InspectorSequenceList*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) {
            auto* hidden = b.take<InspectorSequenceList>("list");
            b.attachGuidedKey(hidden, std::nullopt);
            hidden->hide();
        }
        b.addStretch();
    } else {
        b.smallText("hint",
                    b.tr("Glissez/deposez les tuiles pour definir l'ordre d'execution GCode.",
                         "Drag and drop tiles to define GCode execution order."));
        // The list fills the rest of the tab.
        list_ = b.take<InspectorSequenceList>("list");
        b.attachGuidedKey(list_, GuidedTutorialTarget::inspectorSequenceList);
        list_->setTiles(
            in.executionTiles, in.isEnglish,
            {in.handler(InspectorCommand::focusExecutionShape,
                        &InspectorCommands::focusExecutionShape),
             in.handler(InspectorCommand::reorderExecution, &InspectorCommands::reorderExecution)});
        list_->show();
    }
    const QString selected =
        in.selectionCount == 1 && in.selectedShape ? in.selectedShape->id() : QString();
    // Only a change of the lone selection scrolls; a later pass with the same shape leaves the
    // scroll position alone. Selecting a second shape empties the id, so going back to the first
    // alone shows its tile again.
    if (selected != selectedShown_) {
        selectedShown_ = selected;
        if (list_ != nullptr && !selected.isEmpty()) {
            list_->showShape(selected);
        }
    }
    b.finish();
}

}  // namespace quarv
