#include "ui/side_panel/sequence_tab.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <algorithm>
#include <map>

namespace quarv {

InspectorDragHandle::InspectorDragHandle(QWidget* parent) : QLabel(parent) {
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(22);
    setFont(font);
    setText(QString(QChar(0xE25D)));  // drag_handle
    setCursor(Qt::OpenHandCursor);
    setFixedSize(28, 28);
    setAlignment(Qt::AlignCenter);
    setProperty("role", "dragHandle");
}

void InspectorDragHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    setCursor(Qt::ClosedHandCursor);
    if (onPress) {
        onPress();
    }
    event->accept();
}

void InspectorDragHandle::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ && onMove) {
        onMove(event->globalPosition().toPoint());
    }
    event->accept();
}

void InspectorDragHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    setCursor(Qt::OpenHandCursor);
    event->accept();
    // The callback may rebuild the list; keep a copy while it runs.
    const auto release = onRelease;
    if (release) {
        release(event->globalPosition().toPoint());
    }
}

InspectorExecutionTile::InspectorExecutionTile(QWidget* parent)
    : QFrame(parent),
      number_(new QLabel(this)),
      title_(new QLabel(this)),
      subtitle_(new QLabel(this)),
      handle_(new InspectorDragHandle(this)) {
    setProperty("role", "tile");
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 6, 8);
    row->setSpacing(10);
    number_->setFixedSize(28, 28);
    number_->setAlignment(Qt::AlignCenter);
    number_->setStyleSheet(QStringLiteral("background:%1;color:#0F766E;"
                                          "border-radius:14px;font-weight:bold;font-size:12pt;")
                               .arg(theme::cssRgba(theme::kAccent, 38)));
    row->addWidget(number_, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    title_->setProperty("role", "tileTitle");
    title_->setWordWrap(true);
    text->addWidget(title_);
    text->addWidget(subtitle_);
    row->addLayout(text, 1);
    row->addWidget(handle_, 0, Qt::AlignVCenter);
}

namespace {

// A label keeps its text when it is already the one asked for: a new text,
// even an equal one, would ask for a fresh layout of the tile.
void showText(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

}  // namespace

void InspectorExecutionTile::setup(int index, const ExecutionTrajectoryTileData& data, bool english,
                                   std::function<void()> onTap) {
    showText(number_, QString::number(index + 1));
    showText(title_, data.title);
    const QString status =
        data.machiningEnabled
            ? (english ? QStringLiteral("Machining enabled") : QStringLiteral("Usinage actif"))
            : (english ? QStringLiteral("Ignored in GCode") : QStringLiteral("Ignore GCode"));
    showText(subtitle_,
             QStringLiteral("%1 - %2\nD%3 mm - Z %4 mm")
                 .arg(data.typeLabel, status, fixed2(data.toolDiameterMm), fixed2(data.depthMm)));
    applyStyleSheet(subtitle_, QStringLiteral("color:%1;font-size:11px;")
                                   .arg(data.machiningEnabled ? QStringLiteral("#0F766E")
                                                              : QStringLiteral("#2563EB")));
    onTap_ = std::move(onTap);
}

void InspectorExecutionTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        const auto tap = onTap_;
        if (tap) {
            tap();
        }
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

namespace {

QVBoxLayout* tabColumn(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 8, 4, 8);
    layout->setSpacing(10);
    return layout;
}

}  // namespace

InspectorSequenceTab::InspectorSequenceTab(QWidget* parent)
    : QWidget(parent), builder_(this, tabColumn(this)) {}

void InspectorSequenceTab::setOpen(bool open) {
    open_ = open;
    if (open_ && waiting_) {
        const InspectorInputs in = std::move(*waiting_);
        waiting_.reset();
        setInputs(in);
    }
}

void InspectorSequenceTab::setInputs(const InspectorInputs& in) {
    if (!open_ && !in.tiles().empty()) {
        waiting_ = in;
        return;
    }
    waiting_.reset();
    InspectorBuilder& b = builder_;
    b.begin(in);
    onReorder_ =
        in.handler(InspectorCommand::reorderExecution, &InspectorCommands::reorderExecution);
    b.sectionTitle("title", b.tr("Enchainement", "Sequence"));
    if (in.tiles().empty()) {
        dragFrom_.reset();
        b.smallText("empty", b.tr("Aucune trajectoire disponible.", "No available toolpath."));
        // The list is not asked for: it goes at the end of the pass, and its
        // tiles with it.
        list_ = nullptr;
        tiles_.clear();
        shownTiles_ = {};
        shownList_.reset();
    } else {
        b.smallText("hint",
                    b.tr("Glissez/deposez les tuiles pour definir l'ordre d'execution GCode.",
                         "Drag and drop tiles to define GCode execution order."));
        InspectorBox* list = b.box("list", false, GuidedTutorialTarget::inspectorSequenceList);
        if (list != list_) {
            list_ = list;
            tiles_.clear();
            shownTiles_ = {};
            shownList_.reset();
        }
        if (dropIndicator_ == nullptr || dropIndicator_->parent() != list_) {
            dropIndicator_ = new QFrame(list_);
            dropIndicator_->setFixedHeight(3);
            dropIndicator_->setStyleSheet(
                QStringLiteral("background:%1;border-radius:1px;").arg(theme::css(theme::kAccent)));
            dropIndicator_->hide();
        }
        showTiles(in);
    }
    b.addStretch();
    b.finish();
}

namespace {

bool sameTile(const ExecutionTrajectoryTileData& a, const ExecutionTrajectoryTileData& b) {
    return a.shapeId == b.shapeId && a.title == b.title && a.typeLabel == b.typeLabel &&
           a.machiningEnabled == b.machiningEnabled && a.toolDiameterMm == b.toolDiameterMm &&
           a.depthMm == b.depthMm;
}

}  // namespace

void InspectorSequenceTab::showTiles(const InspectorInputs& in) {
    const TileContext context{in.commands, in.offers(InspectorCommand::focusExecutionShape),
                              in.offers(InspectorCommand::reorderExecution), in.isEnglish};
    // The list the tiles show already, in the same context.
    if (in.executionTiles == shownList_ && context == shownContext_ &&
        tiles_.size() == in.tiles().size()) {
        return;
    }
    const ExecutionTiles& wanted = in.tiles();
    const bool sameShapes =
        tiles_.size() == wanted.size() &&
        std::equal(wanted.begin(), wanted.end(), shownTiles_.begin(), shownTiles_.end(),
                   [](const auto& a, const auto& b) { return a.shapeId == b.shapeId; });
    if (!sameShapes) {
        layOutTiles(wanted);
    }
    const bool sameContext = context == shownContext_;
    const auto focus =
        in.handler(InspectorCommand::focusExecutionShape, &InspectorCommands::focusExecutionShape);
    ExecutionTiles::const_iterator shown = shownTiles_.begin();
    std::size_t i = 0;
    for (auto at = wanted.begin(); at != wanted.end(); ++at, ++i) {
        const ExecutionTrajectoryTileData& data = *at;
        const bool alreadyShown = sameContext && i < shownTiles_.size() && sameTile(data, *shown);
        if (i < shownTiles_.size()) {
            ++shown;
        }
        if (alreadyShown) {
            continue;
        }
        InspectorExecutionTile* tile = tiles_[i];
        const QString id = data.shapeId;
        const int index = static_cast<int>(i);
        tile->setup(index, data, in.isEnglish,
                    focus ? std::function<void()>([focus, id] { focus(id); }) : nullptr);
        InspectorDragHandle* handle = tile->handle();
        handle->setEnabled(context.offersReorder);
        handle->onPress = [this, index] { dragFrom_ = index; };
        handle->onMove = [this](QPoint global) {
            if (dragFrom_) {
                showDropIndicator(insertionIndex(global));
            }
        };
        handle->onRelease = [this](QPoint global) {
            if (!dragFrom_) {
                return;
            }
            const int from = *dragFrom_;
            const int to = insertionIndex(global);
            dragFrom_.reset();
            if (dropIndicator_ != nullptr) {
                dropIndicator_->hide();
            }
            const auto reorder = onReorder_;
            if (reorder) {
                reorder(from, to);
            }
        };
    }
    shownTiles_ = wanted;
    shownList_ = in.executionTiles;
    shownContext_ = context;
}

void InspectorSequenceTab::layOutTiles(const ExecutionTiles& wanted) {
    // Tiles are kept by shape: a shape still listed keeps its tile.
    std::map<QString, InspectorExecutionTile*> previous;
    std::size_t i = 0;
    for (const ExecutionTrajectoryTileData& data : shownTiles_) {
        if (i == tiles_.size()) {
            break;
        }
        previous.emplace(data.shapeId, tiles_[i++]);
    }
    QBoxLayout* layout = list_->boxLayout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item;
    }
    tiles_.clear();
    for (const ExecutionTrajectoryTileData& data : wanted) {
        InspectorExecutionTile* tile = nullptr;
        if (const auto found = previous.find(data.shapeId); found != previous.end()) {
            tile = found->second;
            previous.erase(found);
        } else {
            tile = new InspectorExecutionTile(list_);
        }
        layout->addWidget(tile);
        tiles_.push_back(tile);
    }
    for (const auto& [id, tile] : previous) {
        InspectorBuilder::retire(tile);
    }
    // Every tile has a new place: all are set up again.
    shownTiles_ = {};
    shownList_.reset();
}

int InspectorSequenceTab::insertionIndex(QPoint globalPos) const {
    if (list_ == nullptr) {
        return 0;
    }
    const int y = list_->mapFromGlobal(globalPos).y();
    int index = 0;
    for (const InspectorExecutionTile* tile : tiles_) {
        if (tile->geometry().center().y() < y) {
            ++index;
        }
    }
    return index;
}

void InspectorSequenceTab::showDropIndicator(int index) {
    if (dropIndicator_ == nullptr || tiles_.empty()) {
        return;
    }
    int y = 0;
    if (index < static_cast<int>(tiles_.size())) {
        y = tiles_[static_cast<std::size_t>(index)]->geometry().top() - 5;
    } else {
        y = tiles_.back()->geometry().bottom() + 3;
    }
    dropIndicator_->setGeometry(0, std::max(0, y), list_->width(), 3);
    dropIndicator_->show();
    dropIndicator_->raise();
}

}  // namespace quarv
