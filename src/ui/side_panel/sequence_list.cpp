#include "ui/side_panel/sequence_list.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QTextDocument>
#include <algorithm>
#include <utility>

#include "ui/theme.h"

namespace quarv {

namespace {

// The space below each tile.
constexpr int kTileSpacing = 8;

// Whether a label could lay `text` out other than as one run of plain text.
bool breaksOrStyles(const QString& text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            return true;
        }
    }
    return Qt::mightBeRichText(text);
}

}  // namespace

InspectorSequenceList::InspectorSequenceList(QWidget* parent)
    : QAbstractScrollArea(parent), dropIndicator_(new QFrame(viewport())) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // White under the scroll bar as under the other tabs' scroll bars.
    QPalette white = verticalScrollBar()->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        white.setColor(role, Qt::white);
    }
    verticalScrollBar()->setPalette(white);
    // The space between the tiles and the scroll bar.
    setViewportMargins(0, 0, 4, 0);
    dropIndicator_->setFixedHeight(3);
    dropIndicator_->setStyleSheet(
        QStringLiteral("background:%1;border-radius:1px;").arg(theme::css(theme::kAccent)));
    dropIndicator_->hide();
}

void InspectorSequenceList::setTiles(ExecutionTileList tiles, bool english, Handlers handlers) {
    const bool reorderEnabled = static_cast<bool>(handlers.reorder);
    handlers_ = std::move(handlers);
    if (tiles == tiles_ && english == english_ && reorderEnabled == reorderEnabled_) {
        return;
    }
    if (tiles != tiles_) {
        layoutDirty_ = true;
    }
    if (english != english_) {
        // The tiles are measured with their texts in the language shown.
        measuredWidth_ = -1;
    }
    const int digits = static_cast<int>(
        QString::number(tiles ? std::max<std::size_t>(tiles->size(), 1) : 1).size());
    if (digits != numberDigits_) {
        // A wider badge leaves the titles less room.
        numberDigits_ = digits;
        measuredWidth_ = -1;
    }
    tiles_ = std::move(tiles);
    english_ = english;
    reorderEnabled_ = reorderEnabled;
    refresh();
}

const ExecutionTiles& InspectorSequenceList::tiles() const {
    static const ExecutionTiles none;
    return tiles_ ? *tiles_ : none;
}

InspectorExecutionTile* InspectorSequenceList::showTile(std::size_t index) {
    if (!isVisible() || index >= tiles().size()) {
        return nullptr;
    }
    ensureLayout();
    scrollToTile(index);
    refresh();
    for (InspectorExecutionTile* tile : shown_) {
        if (tile->index() == static_cast<int>(index)) {
            return tile;
        }
    }
    return nullptr;
}

bool InspectorSequenceList::scrollToTile(std::size_t index) {
    const int top = tileTop(index);
    const int bottom = top + tileSlot(index) - kTileSpacing;
    QScrollBar* bar = verticalScrollBar();
    const int before = bar->value();
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (bottom > bar->value() + viewport()->height()) {
        bar->setValue(bottom - viewport()->height());
    }
    return bar->value() != before;
}

void InspectorSequenceList::showShape(const QString& shapeId) {
    shapeWaiting_ = shapeId;
    refresh();
}

bool InspectorSequenceList::scrollToShapeWaiting() {
    if (shapeWaiting_.isEmpty()) {
        return false;
    }
    const QString id = std::exchange(shapeWaiting_, QString());
    const ExecutionTiles& tiles = this->tiles();
    std::size_t index = 0;
    for (const ExecutionTrajectoryTileData& tile : tiles) {
        if (tile.shapeId == id) {
            return scrollToTile(index);
        }
        ++index;
    }
    return false;
}

QRect InspectorSequenceList::tileRect(std::size_t index) const {
    ensureLayout();
    return {0, tileTop(index) - verticalScrollBar()->value(), viewport()->width(),
            tileSlot(index) - kTileSpacing};
}

bool InspectorSequenceList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        refresh();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void InspectorSequenceList::scrollContentsBy(int, int) {
    // The tiles are placed from the scroll bar's value: a change made while
    // placing them is taken up by that pass.
    refresh();
}

void InspectorSequenceList::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    refresh();
}

void InspectorSequenceList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        // The titles' advances change with their font.
        runEnds_.clear();
        laidOutBefore_.clear();
        measuredWidth_ = -1;
        refresh();
    }
    QAbstractScrollArea::changeEvent(event);
}

void InspectorSequenceList::refresh() {
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    // A list that its layout has not placed yet has a made-up width: its
    // tiles are laid out when it gets its own (a resize follows).
    if (!isVisible() || !testAttribute(Qt::WA_Resized)) {
        return;
    }
    refreshing_ = true;
    // A scroll bar that comes or goes narrows or widens the tiles, and
    // places them again; that settles at the second pass. A tile brought
    // into view once they are placed places them again.
    for (int pass = 0; pass < 4; ++pass) {
        refreshAgain_ = false;
        placeTiles();
        if (!refreshAgain_ && !scrollToShapeWaiting()) {
            break;
        }
    }
    refreshing_ = false;
}

void InspectorSequenceList::placeTiles() {
    ensureLayout();
    const int height = viewport()->height();
    const int width = viewport()->width();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, height));
    // A wheel notch or an arrow scrolls by tiles, as the item lists do:
    // the end of thousands of tiles is a few thousand notches away.
    bar->setSingleStep(plainHeight_ + kTileSpacing);
    bar->setRange(0, std::max(0, contentHeight() - height));
    const int scroll = bar->value();
    const ExecutionTiles& tiles = this->tiles();

    std::vector<InspectorExecutionTile*> wanted;
    std::size_t first = 0;
    if (!tiles.empty() && height > 0) {
        first = tileAt(scroll);
        // A tile of which only the space below shows is not in view.
        if (first + 1 < tiles.size() && tileTop(first) + tileSlot(first) - kTileSpacing <= scroll) {
            ++first;
        }
        const std::size_t last = std::max(first, tileAt(scroll + height - 1));
        wanted.assign(last - first + 1, nullptr);
        // A widget that showed a shape still in view keeps it.
        QHash<QString, InspectorExecutionTile*> byShape;
        for (InspectorExecutionTile* tile : shown_) {
            byShape.insert(tile->shapeId(), tile);
        }
        for (std::size_t i = first; i <= last && !byShape.isEmpty(); ++i) {
            const auto found = byShape.find(tiles[i].shapeId);
            if (found != byShape.end()) {
                wanted[i - first] = found.value();
                byShape.erase(found);
            }
        }
    }
    std::vector<InspectorExecutionTile*> free;
    for (InspectorExecutionTile* tile : pool_) {
        if (tile != dragged_ && std::find(wanted.begin(), wanted.end(), tile) == wanted.end()) {
            free.push_back(tile);
        }
    }
    std::reverse(free.begin(), free.end());
    for (std::size_t j = 0; j < wanted.size(); ++j) {
        InspectorExecutionTile*& tile = wanted[j];
        if (tile == nullptr) {
            if (free.empty()) {
                tile = makeTile();
            } else {
                tile = free.back();
                free.pop_back();
            }
        }
        const std::size_t index = first + j;
        const QString id = tiles[index].shapeId;
        tile->setNumberDigits(numberDigits_);
        tile->setup(static_cast<int>(index), tiles[index], english_, [this, id] {
            // The page answers with a new pass, which hands out the handlers anew.
            const auto focus = handlers_.focus;
            if (focus) {
                focus(id);
            }
        });
        tile->handle()->setEnabled(reorderEnabled_);
        tile->setGeometry(0, tileTop(index) - scroll, width, tileSlot(index) - kTileSpacing);
        if (tile->isHidden()) {
            tile->show();
        }
    }
    for (InspectorExecutionTile* tile : free) {
        if (!tile->isHidden()) {
            tile->hide();
        }
    }
    // A held tile out of view stays shown, above the viewport, so that it
    // keeps the pointer until the drop.
    if (dragged_ != nullptr &&
        std::find(wanted.begin(), wanted.end(), dragged_.data()) == wanted.end()) {
        dragged_->move(0, -dragged_->height() - kTileSpacing);
    }
    shown_ = std::move(wanted);
}

InspectorExecutionTile* InspectorSequenceList::makeTile() {
    auto* tile = new InspectorExecutionTile(viewport());
    InspectorDragHandle* handle = tile->handle();
    handle->onPress = [this, tile] {
        dragFrom_ = tile->index();
        dragged_ = tile;
    };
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
        endDrag();
        const auto reorder = handlers_.reorder;
        if (reorder) {
            reorder(from, to);
        }
    };
    pool_.push_back(tile);
    return tile;
}

void InspectorSequenceList::endDrag() {
    dragFrom_.reset();
    dragged_ = nullptr;
    dropIndicator_->hide();
    refresh();
}

void InspectorSequenceList::measureTileShape(int width) const {
    if (measure_ == nullptr) {
        // Hidden, in the viewport: it takes the style of the shown tiles.
        measure_ = new InspectorExecutionTile(viewport());
        measure_->hide();
    }
    measuredWidth_ = width;
    measuredHeights_.clear();
    ExecutionTrajectoryTileData sample;
    sample.title = QStringLiteral("M");
    measure_->setNumberDigits(numberDigits_);
    measure_->setup(0, sample, english_, {});
    measure_->ensurePolished();
    plainHeight_ = measure_->hasHeightForWidth() ? measure_->heightForWidth(width)
                                                 : measure_->sizeHint().height();
    measure_->resize(width, plainHeight_);
    // A hidden widget's layout hears of no resize: placed anew at this
    // width, the title has the room it has there.
    measure_->layout()->invalidate();
    measure_->layout()->activate();
    const QLabel* title = measure_->titleLabel();
    titleRoom_ = title->contentsRect().width() - 2 * title->margin() - std::max(0, title->indent());
    titleMetrics_.emplace(title->font());
}

int InspectorSequenceList::tileHeight(const ExecutionTrajectoryTileData& data,
                                      std::optional<int>& oneLine) const {
    oneLine.reset();
    if (!breaksOrStyles(data.title)) {
        // The advance is rounded: a title that fills its room to the pixel
        // is measured whole.
        const int advance = titleMetrics_->horizontalAdvance(data.title);
        if (advance < titleRoom_) {
            oneLine = advance;
            return plainHeight_;
        }
    }
    ++titlesMeasured_;
    const auto known = measuredHeights_.constFind(data.title);
    if (known != measuredHeights_.constEnd()) {
        return known.value();
    }
    measure_->setup(0, data, english_, {});
    // Activating the layout drops what its inner layouts knew of the last
    // title; a tile off screen is never activated otherwise.
    measure_->layout()->activate();
    const int height = measure_->hasHeightForWidth() ? measure_->heightForWidth(measuredWidth_)
                                                     : measure_->sizeHint().height();
    measuredHeights_.insert(data.title, height);
    return height;
}

void InspectorSequenceList::ensureLayout() const {
    const int width = viewport()->width();
    if (width != measuredWidth_) {
        const int plainBefore = plainHeight_;
        measureTileShape(width);
        // A run whose titles each held on one line, and still do, keeps its
        // heights: a scroll bar that comes or goes costs no title.
        std::erase_if(runEnds_, [&](const auto& run) {
            const std::optional<int>& widest = run.second.widestTitle;
            return plainHeight_ != plainBefore || !widest || *widest >= titleRoom_;
        });
        if (runEnds_.empty()) {
            laidOutBefore_.clear();
        }
        layoutDirty_ = true;
    }
    if (!layoutDirty_) {
        return;
    }
    std::unordered_map<const ExecutionTiles::Run*, RunEnds> kept;
    const ExecutionTiles& tiles = this->tiles();
    runTops_.assign(1, 0);
    runTops_.reserve(tiles.runs().size() + 1);
    for (const ExecutionTiles::RunPtr& run : tiles.runs()) {
        auto at = kept.find(run.get());
        if (at == kept.end()) {
            if (const auto found = runEnds_.find(run.get()); found != runEnds_.end()) {
                at = kept.emplace(run.get(), std::move(found->second)).first;
            } else {
                RunEnds ends;
                ends.ends.reserve(run->size());
                int end = 0;
                int widest = 0;
                bool oneLineEach = true;
                std::optional<int> oneLine;
                for (const ExecutionTrajectoryTileData& data : *run) {
                    end += tileHeight(data, oneLine) + kTileSpacing;
                    ends.ends.push_back(end);
                    oneLineEach = oneLineEach && oneLine;
                    widest = std::max(widest, oneLine.value_or(0));
                }
                if (oneLineEach) {
                    ends.widestTitle = widest;
                }
                at = kept.emplace(run.get(), std::move(ends)).first;
            }
        }
        runTops_.push_back(runTops_.back() + at->second.ends.back());
    }
    if (laidOut_ && laidOut_ != tiles_) {
        std::erase(laidOutBefore_, laidOut_);
        laidOutBefore_.insert(laidOutBefore_.begin(), std::move(laidOut_));
    }
    std::erase(laidOutBefore_, tiles_);
    if (laidOutBefore_.size() > kListsKeptBefore) {
        laidOutBefore_.resize(kListsKeptBefore);
    }
    for (const ExecutionTileList& before : laidOutBefore_) {
        for (const ExecutionTiles::RunPtr& run : before->runs()) {
            if (const auto found = runEnds_.find(run.get());
                found != runEnds_.end() && !kept.contains(run.get())) {
                kept.emplace(run.get(), std::move(found->second));
            }
        }
    }
    runEnds_ = std::move(kept);
    laidOut_ = tiles_;
    layoutDirty_ = false;
}

int InspectorSequenceList::contentHeight() const {
    // No space below the last tile.
    return runTops_.size() > 1 ? runTops_.back() - kTileSpacing : 0;
}

int InspectorSequenceList::tileTop(std::size_t index) const {
    const ExecutionTiles& tiles = this->tiles();
    const std::size_t run = tiles.runOf(index);
    const std::size_t at = index - tiles.starts()[run];
    const std::vector<int>& ends = runEnds_.at(tiles.runs()[run].get()).ends;
    return runTops_[run] + (at == 0 ? 0 : ends[at - 1]);
}

int InspectorSequenceList::tileSlot(std::size_t index) const {
    const ExecutionTiles& tiles = this->tiles();
    const std::size_t run = tiles.runOf(index);
    const std::size_t at = index - tiles.starts()[run];
    const std::vector<int>& ends = runEnds_.at(tiles.runs()[run].get()).ends;
    return ends[at] - (at == 0 ? 0 : ends[at - 1]);
}

std::size_t InspectorSequenceList::tileAt(int y) const {
    const ExecutionTiles& tiles = this->tiles();
    const std::size_t runs = tiles.runs().size();
    std::size_t run = static_cast<std::size_t>(
        std::upper_bound(runTops_.begin(), runTops_.end(), y) - runTops_.begin());
    run = std::clamp<std::size_t>(run, 1, runs) - 1;
    const std::vector<int>& ends = runEnds_.at(tiles.runs()[run].get()).ends;
    const std::size_t at = static_cast<std::size_t>(
        std::upper_bound(ends.begin(), ends.end(), y - runTops_[run]) - ends.begin());
    return tiles.starts()[run] + std::min(at, ends.size() - 1);
}

int InspectorSequenceList::insertionIndex(QPoint globalPos) const {
    ensureLayout();
    const int y = viewport()->mapFromGlobal(globalPos).y() + verticalScrollBar()->value();
    // The tiles whose middle lies above the pointer.
    std::size_t low = 0;
    std::size_t high = tiles().size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const int height = tileSlot(middle) - kTileSpacing;
        if (tileTop(middle) + (height - 1) / 2 < y) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return static_cast<int>(low);
}

void InspectorSequenceList::showDropIndicator(int index) {
    const std::size_t count = tiles().size();
    if (count == 0) {
        return;
    }
    ensureLayout();
    int y = 0;
    if (static_cast<std::size_t>(index) < count) {
        y = tileTop(static_cast<std::size_t>(index)) - 5;
    } else {
        y = tileTop(count - 1) + tileSlot(count - 1) - kTileSpacing - 1 + 3;
    }
    dropIndicator_->setGeometry(0, std::max(0, y) - verticalScrollBar()->value(),
                                viewport()->width(), 3);
    dropIndicator_->show();
    dropIndicator_->raise();
}

}  // namespace quarv
