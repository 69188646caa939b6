#include "ui/board_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHashFunctions>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/watermark_item.h"
#include "ui/kept_coverage.h"
#include "ui/screen_outline.h"
#include "ui/theme.h"
#include "ui/toolpath_render_geometry.h"
#include "utils/geo_utils.h"
#include "utils/math.h"
#include "utils/number_format.h"

namespace quarv {
namespace {

QColor argb(unsigned int value) {
    return QColor::fromRgba(value);
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// Label texts are laid out at 100 font pixels per millimetre and drawn
// scaled down, so fractional millimetre sizes keep their exact size.
constexpr double kTextScale = 100;

// The pixel size of the font of a label `sizeMm` high.
int labelPixelSize(double sizeMm) {
    return std::max(1, static_cast<int>(std::lround(sizeMm * kTextScale)));
}

QFont labelFont(double sizeMm) {
    QFont font;
    font.setPixelSize(labelPixelSize(sizeMm));
    font.setWeight(QFont::DemiBold);
    return font;
}

QSizeF measuredTextSizeMm(const QString& text, double sizeMm) {
    const QFontMetricsF metrics(labelFont(sizeMm));
    return QSizeF(metrics.horizontalAdvance(text) / kTextScale, metrics.height() / kTextScale);
}

// Every label's box is measured for every new frame, and laying a text out
// costs more than drawing its label: the sizes of the shapes' labels, and
// their glyphs once drawn, are kept per text and font size, for as long as
// the application's font and its set of fonts stay the same, up to the
// labels of a few ten thousand shapes.
constexpr std::size_t kKeptLabelSizes = 1 << 16;

// Counts the times the kept label texts were forgotten: pictures of labels
// painted before are of another font.
std::atomic<std::uint64_t> labelTextGeneration{0};

// Draws `text` as drawTextAt does, from its laid out glyphs.
void drawGlyphsAt(QPainter& p, QPointF topLeftMm, const QList<QGlyphRun>& glyphs,
                  const QColor& color) {
    p.save();
    p.translate(topLeftMm);
    p.scale(1 / kTextScale, 1 / kTextScale);
    p.setPen(color);
    for (const QGlyphRun& run : glyphs) {
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    p.restore();
}

// Whether `text` is drawn on one line exactly as its laid out glyphs are:
// no breaks, tabs or other control characters.
bool drawsAsOneLine(const QString& text) {
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

QList<QGlyphRun> laidOutGlyphs(const QString& text, double sizeMm) {
    QTextLayout layout(text, labelFont(sizeMm));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    return layout.glyphRuns();
}

void drawTextAt(QPainter& p, QPointF topLeftMm, const QString& text, double sizeMm,
                const QColor& color) {
    p.save();
    p.translate(topLeftMm);
    p.scale(1 / kTextScale, 1 / kTextScale);
    const QFont font = labelFont(sizeMm);
    p.setFont(font);
    p.setPen(color);
    const QFontMetricsF metrics(font);
    p.drawText(QPointF(0, metrics.ascent()), text);
    p.restore();
}

}  // namespace

// What is kept of a label text at one font size: its size, and its glyphs
// once drawn. Painters of several parts of the board may draw them at once,
// each under a lock of this text alone.
class KeptLabelText {
  public:
    KeptLabelText(QString text, double fontSizeMm)
        : sizeMm(measuredTextSizeMm(text, fontSizeMm)),
          text_(std::move(text)),
          fontSizeMm_(fontSizeMm) {}

    // Draws the text at `topLeftMm` as drawTextAt does.
    void draw(QPainter& p, QPointF topLeftMm, const QColor& color) const {
        if (!drawsAsOneLine(text_)) {
            drawTextAt(p, topLeftMm, text_, fontSizeMm_, color);
            return;
        }
        std::optional<QList<QGlyphRun>> glyphs;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            glyphs = glyphs_;
        }
        if (!glyphs) {
            // Laid out outside the lock by each painter that finds none: a
            // painter draws the glyphs of its own thread's fonts until some
            // are kept.
            glyphs = laidOutGlyphs(text_, fontSizeMm_);
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!glyphs_) {
                glyphs_ = glyphs;
            }
        }
        drawGlyphsAt(p, topLeftMm, *glyphs, color);
    }

    bool isEmpty() const { return text_.isEmpty(); }
    const QString& text() const { return text_; }

    const QSizeF sizeMm;

  private:
    const QString text_;
    const double fontSizeMm_;
    mutable std::mutex mutex_;
    mutable std::optional<QList<QGlyphRun>> glyphs_;
};

namespace {

// The kept label texts, looked up under one lock: `find(text, sizeMm)`
// gives what is kept of `text` at `sizeMm`, measuring the text when nothing
// is. A painter finds the texts of its labels once, when it prepares a
// scene, and draws them without the lock.
class LabelTextFinder {
  public:
    LabelTextFinder() : lock_(mutex()) {
        static const bool watching = [] {
            if (qGuiApp == nullptr) {
                return false;
            }
            QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp,
                             [] { fontsChanged().store(true); });
            return true;
        }();
        // The application's font the kept sizes were measured in; never
        // destroyed, as a font must not outlive the font system.
        static auto* const keptFor = new QFont;
        if (const QFont application; !watching || fontsChanged().exchange(false) ||
                                     !(*keptFor == application) ||
                                     kept().size() >= kKeptLabelSizes) {
            kept().clear();
            *keptFor = application;
            ++labelTextGeneration;
        }
    }

    std::shared_ptr<const KeptLabelText> find(const QString& text, double sizeMm) {
        auto [it, added] = kept().try_emplace(Key{text, labelPixelSize(sizeMm)});
        if (added) {
            it->second = std::make_shared<const KeptLabelText>(text, sizeMm);
        }
        return it->second;
    }

    // What is kept of `text` at `sizeMm`, or nothing. It only reads: other
    // threads may ask it while this finder holds the lock and adds nothing.
    std::shared_ptr<const KeptLabelText> found(const QString& text, double sizeMm) const {
        const auto it = kept().find(Key{text, labelPixelSize(sizeMm)});
        return it == kept().end() ? nullptr : it->second;
    }

  private:
    struct Key {
        QString text;
        int pixelSize = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return qHashMulti(0, k.text, k.pixelSize); }
    };
    using Kept = std::unordered_map<Key, std::shared_ptr<const KeptLabelText>, KeyHash>;
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::atomic<bool>& fontsChanged() {
        static std::atomic<bool> changed{false};
        return changed;
    }
    // Never destroyed: it holds glyphs of the font system's fonts.
    static Kept& kept() {
        static auto* const texts = new Kept;
        return *texts;
    }

    std::lock_guard<std::mutex> lock_;
};

std::shared_ptr<const KeptLabelText> keptLabelText(const QString& text, double sizeMm) {
    return LabelTextFinder().find(text, sizeMm);
}

bool isFinite(const QRectF& r) {
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
           std::isfinite(r.bottom());
}

bool hasClosedContour(const Path2D& path) {
    return std::any_of(path.contours().begin(), path.contours().end(),
                       [](const PathContour& c) { return c.closed; });
}

QPen strokePen(const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

double toolDiameter(const ToolpathPreviewContour& contour) {
    return contour.toolDiameterMm > 0 ? contour.toolDiameterMm : 0.1;
}

bool isWatermark(const ShapeItem& shape) {
    return shape.type() == ShapeType::watermark;
}

// The toolpath preview's colours.
QColor toolpathBandColor() {
    return withOpacity(argb(0xFF38BDF8), 0.22);
}

QColor toolpathLineColor() {
    return withOpacity(argb(0xFF0EA5E9), 0.9);
}

// A contour's layer is kept as a picture only up to this many device
// pixels: laying down a larger, mostly empty picture costs more than
// filling the layer.
constexpr int kMaxContourPicturePixels = 256 * 256;
// Shapes measured by one run of a scene's preparation, at least.
constexpr std::size_t kShapesPerMeasureRun = 1024;

// Calls `measure(i)` for each `i` below `count`, in runs on the pool: each
// `i` by one run alone.
template <typename Measure>
void measureInRuns(std::size_t count, const BoardPainter::ParallelFor& parallelFor,
                   const Measure& measure) {
    const int runs = static_cast<int>(std::clamp<std::size_t>(count / kShapesPerMeasureRun, 1, 8));
    parallelFor(runs, [&](int run) {
        const auto r = static_cast<std::size_t>(run);
        const auto n = static_cast<std::size_t>(runs);
        for (std::size_t i = count * r / n; i < count * (r + 1) / n; ++i) {
            measure(i);
        }
    });
}

// The coverage of a rectangle's or a circle's stroke is kept up to this
// many device pixels.
constexpr double kKeptStrokePixels = 256 * 256;
// What names the grid's lines among the kept coverages.
constexpr std::size_t kGridLineKey = 0x6772696Dull;
// Pens up to this many device pixels wide (and a little over, for the
// rounding of the painter's own measure) the painter draws as thin lines.
constexpr double kThinPenPx = 1.05;

// Where `device` (world to device pixels) places a contour's pictures;
// none for a view that is turned, sheared or mirrored, which pictures of
// whole pixels cannot follow.
std::optional<ToolpathRenderGeometry::Placement> placementOf(const QTransform& device,
                                                             double bandWidth, double lineWidth) {
    if (device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0) ||
        !std::isfinite(device.dx()) || !std::isfinite(device.dy()) || std::abs(device.dx()) > 1e9 ||
        std::abs(device.dy()) > 1e9) {
        return std::nullopt;
    }
    return ToolpathRenderGeometry::Placement{device.m11(),
                                             device.m22(),
                                             device.dx() - std::floor(device.dx()),
                                             device.dy() - std::floor(device.dy()),
                                             bandWidth,
                                             lineWidth};
}

// The world transform that, on `p`, maps straight onto device pixels: the
// inverse of the painter's own scale to device pixels; none when there is
// no such transform.
std::optional<QTransform> devicePixelsWorld(QPainter& p) {
    std::optional<QTransform> pixels;
    p.save();
    p.resetTransform();
    const QTransform own = p.combinedTransform();
    if (own.type() <= QTransform::TxScale && own.isInvertible()) {
        p.setWorldTransform(own.inverted());
        if (p.combinedTransform().isIdentity()) {
            pixels = own.inverted();
        }
    }
    p.restore();
    return pixels;
}

// The whole device pixel of the world's origin under `device`.
QPoint wholePixelOfOrigin(const QTransform& device) {
    return QPoint(static_cast<int>(std::floor(device.dx())),
                  static_cast<int>(std::floor(device.dy())));
}

// A label is kept as a picture only up to this many device pixels, and
// the pictures of one board's labels up to this many bytes.
constexpr int kMaxLabelPicturePixels = 256 * 128;
constexpr std::size_t kMaxLabelPictureBytes = std::size_t{64} << 20;
// The rows of one sheet of label pictures painted at once.
constexpr int kLabelSheetRows = 2048;

// What a label's pixels depend on besides the placement.
struct LabelKey {
    int kind = 0;
    double sizeMm = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    QString text;
    bool operator==(const LabelKey&) const = default;
};

struct LabelKeyHash {
    std::size_t operator()(const LabelKey& k) const {
        return qHashMulti(0, k.kind, k.sizeMm, k.x, k.y, k.width, k.height, k.text);
    }
};

// The arrow's two barbs from its tip, for the segment a-b; none for a
// segment too short to carry one.
std::optional<std::array<QLineF, 2>> arrowBarbs(QPointF a, QPointF b) {
    const QPointF v = b - a;
    const double length = std::hypot(v.x(), v.y());
    if (length < 3) {
        return std::nullopt;
    }
    const QPointF u = v / length;
    const QPointF n(-u.y(), u.x());
    const double h = std::min(0.35 * length, 4.0);
    const double w = 0.55 * h;
    const QPointF tip = a + u * (0.58 * length);
    const QPointF base = tip - u * h;
    return std::array<QLineF, 2>{QLineF(tip, base + n * w), QLineF(tip, base - n * w)};
}

// A value that names a path's world outline for good but for where the
// path lies: its geometry stamp, which every edit of its points, radii,
// links or closing renews, and the values outside it but its position. The
// outline moves with the position, which a drag changes at every move:
// the outline of the path at the origin is kept, and stroked at the
// position. None for any other shape.
std::optional<std::uint64_t> outlineGeometryKey(const ShapeItem& shape) {
    if (shape.type() != ShapeType::path) {
        return std::nullopt;
    }
    const auto& path = static_cast<const PathItem&>(shape);
    return qHashMulti(0, path.geometryStamp(), path.rotationDeg, path.scaleX, path.scaleY,
                      path.useBezierInterpolation, path.limitBezierTangents,
                      path.bezierTangentStabilization());
}

// A value that names what a rectangle or a circle paints of its stroke
// where it lies, with a pen `width` wide: the painter strokes them itself,
// and their coverage is kept by this value. None for any other shape.
std::optional<std::uint64_t> paintedStrokeKey(const ShapeItem& shape, double width) {
    const ShapeType type = shape.type();
    const std::size_t placed = qHashMulti(static_cast<std::size_t>(type), shape.position.x(),
                                          shape.position.y(), shape.rotationDeg, width);
    if (type == ShapeType::rect) {
        const auto& rect = static_cast<const RectItem&>(shape);
        return qHashMulti(placed, rect.widthMm, rect.heightMm, rect.effectiveCornerRadius());
    }
    if (type == ShapeType::circle) {
        return qHashMulti(placed, static_cast<const CircleItem&>(shape).radiusMm);
    }
    return std::nullopt;
}

}  // namespace

// A label's box as two pictures, its fill and its border, laid down in
// that order as the box is painted: each picture holds one fill, so laying
// it down blends as filling there would. The pictures are rectangles of an
// image shared with the pictures of other labels painted at once.
struct KeptLabelPicture {
    ToolpathRenderGeometry::Placement placement;
    std::shared_ptr<const QImage> sheet;
    std::array<QRect, 2> layers;  // where the fill and the border lie on the sheet
    QPoint topLeft;               // from the world origin's whole pixel

    std::size_t bytes() const {
        return static_cast<std::size_t>(2 * layers[0].width() * layers[0].height()) * 4;
    }
};

struct LabelPictures::Kept {
    struct Entry {
        // The placement the label was last seen at, and its picture there
        // once it was seen there twice.
        std::optional<ToolpathRenderGeometry::Placement> lastPlacement;
        std::shared_ptr<const KeptLabelPicture> picture;
        std::uint64_t seenAt = 0;
    };
    std::unordered_map<LabelKey, Entry, LabelKeyHash> entries;
    std::uint64_t scene = 0;
    // The placement of the scene before.
    std::optional<ToolpathRenderGeometry::Placement> lastScene;
    std::uint64_t textGeneration = 0;
    std::size_t bytes = 0;

    void drop(Entry& entry) {
        if (entry.picture) {
            bytes -= entry.picture->bytes();
            entry.picture.reset();
        }
    }
};

LabelPictures::LabelPictures() : kept_(std::make_unique<Kept>()) {}
LabelPictures::~LabelPictures() = default;

std::size_t LabelPictures::size() const {
    return static_cast<std::size_t>(
        std::count_if(kept_->entries.begin(), kept_->entries.end(),
                      [](const auto& entry) { return entry.second.picture != nullptr; }));
}

BoardPainter::BoardPainter(BoardPaintInput input)
    : BoardPainter(std::make_shared<const BoardPaintInput>(std::move(input))) {}

BoardPainter::BoardPainter(std::shared_ptr<const BoardPaintInput> input)
    : input_(std::move(input)),
      in_(*input_),
      outlineTolerancePx_(ScreenOutline::kDefaultTolerancePx) {}

BoardPainter BoardPainter::borrowing(const BoardPaintInput& input) {
    // Owns nothing: points at the caller's input.
    return BoardPainter(std::shared_ptr<const BoardPaintInput>(std::shared_ptr<void>(), &input));
}

std::vector<bool> BoardPainter::selectedSlots() const {
    const std::size_t count = shapeSlots();
    std::vector<bool> selected(count, false);
    if (in_.selection.empty()) {
        return selected;
    }
    // A few selected shapes are looked for in the selection; else the
    // smaller of the two lists is put in a set and the other one walked.
    constexpr std::size_t kFewSelected = 8;
    if (in_.selection.size() <= kFewSelected) {
        forEachShape([&](std::size_t slot, const ShapeItem& shape) {
            selected[slot] = std::any_of(in_.selection.begin(), in_.selection.end(),
                                         [&](const ShapePtr& s) { return s.get() == &shape; });
        });
    } else if (count < in_.selection.size()) {
        const std::unordered_map<const ShapeItem*, std::size_t> slotOf = drawnSlots();
        for (const ShapePtr& shape : in_.selection) {
            if (const auto found = slotOf.find(shape.get()); found != slotOf.end()) {
                selected[found->second] = true;
            }
        }
    } else {
        std::unordered_set<const ShapeItem*> set;
        set.reserve(in_.selection.size());
        for (const ShapePtr& shape : in_.selection) {
            set.insert(shape.get());
        }
        forEachShape([&](std::size_t slot, const ShapeItem& shape) {
            selected[slot] = set.count(&shape) > 0;
        });
    }
    return selected;
}

std::unordered_map<const ShapeItem*, std::size_t> BoardPainter::drawnSlots() const {
    std::unordered_map<const ShapeItem*, std::size_t> slotOf;
    slotOf.reserve(shapeSlots());
    forEachShape([&](std::size_t slot, const ShapeItem& shape) { slotOf.emplace(&shape, slot); });
    return slotOf;
}

QRectF BoardPainter::visibleRect(const QSizeF& size) const {
    const QPointF a = screenToWorld(QPointF(0, 0), in_.pan, in_.ppm);
    const QPointF b = screenToWorld(QPointF(size.width(), size.height()), in_.pan, in_.ppm);
    return QRectF(a, b);
}

QRectF BoardPainter::drawnRect(const QSizeF& size) const {
    const QRectF visible = visibleRect(size);
    if (!part_) {
        return visible;
    }
    return visible.intersected(QRectF(screenToWorld(part_->topLeft(), in_.pan, in_.ppm),
                                      screenToWorld(part_->bottomRight(), in_.pan, in_.ppm)));
}

BoardPainter BoardPainter::forPart(const QRectF& part) const {
    BoardPainter painter(*this);
    painter.part_ = part;
    return painter;
}

BoardPainter BoardPainter::onlyShapes(std::vector<std::size_t> indices,
                                      double pocketDepthScaleMm) const {
    BoardPainter painter(*this);
    painter.onlyShapes_ = std::make_shared<const std::vector<std::size_t>>(std::move(indices));
    painter.onlyShapesPocketDepthScale_ = pocketDepthScaleMm;
    painter.prepared_.reset();
    return painter;
}

BoardPainter BoardPainter::withLayers(SceneLayers layers) const {
    BoardPainter painter(*this);
    painter.layers_ = layers;
    return painter;
}

BoardPainter BoardPainter::onCallingThread() const {
    BoardPainter painter(*this);
    painter.onCallingThread_ = true;
    return painter;
}

BoardPainter BoardPainter::withOutlineTolerance(double tolerancePx) const {
    BoardPainter painter(*this);
    painter.outlineTolerancePx_ = tolerancePx;
    return painter;
}

std::size_t BoardPainter::shapeSlots() const {
    return onlyShapes_ ? onlyShapes_->size() : in_.shapes.size();
}

const ShapeItem& BoardPainter::shapeInSlot(std::size_t slot) const {
    return *in_.shapes[onlyShapes_ ? (*onlyShapes_)[slot] : slot];
}

template <typename Visit>
void BoardPainter::forEachShape(Visit visit) const {
    const std::size_t count = shapeSlots();
    for (std::size_t slot = 0; slot < count; ++slot) {
        visit(slot, shapeInSlot(slot));
    }
}

BoardPainter::ContourReach BoardPainter::contourReach(const ToolpathRenderGeometry& geometry,
                                                      double toolDiameter) const {
    // The direction arrow's barbs reach up to 2.2 mm off the path, whatever
    // the tool.
    const double m = std::max(toolDiameter / 2, 2.2) + px(6);
    const QRectF& b = geometry.bounds;
    return {b.left() - m, b.top() - m, b.right() + m, b.bottom() + m};
}

// What a painter found of the toolpath contours of a frame, by index of
// the contours: their geometry (none for a null contour), tool diameter and
// reach, side by side for the painters of the parts to skip those off their
// part without reading the contours.
struct BoardPainter::FoundToolpaths {
    PreviewContourList contours;
    double ppm = 0;
    std::vector<std::shared_ptr<const ToolpathRenderGeometry>> geometry;
    std::vector<double> diameters;
    std::vector<ContourReach> reach;
    // Which contours had their pictures for the world-to-device transform
    // `laidDownAt` when a scene was last prepared with them, at the count
    // of the contours' picture changes then (another scene may replace
    // them). Written by prepareScene alone, on the thread that prepares; no
    // painter reads it.
    mutable std::optional<QTransform> laidDownAt;
    mutable std::uint64_t laidDownChanges = 0;
    mutable std::vector<char> laidDown;
};

void BoardPainter::prepareScene(const QSizeF& size, const ParallelFor& parallelFor,
                                qreal devicePixelRatio, QPointF origin, LabelPictures* labels,
                                std::shared_ptr<const FoundToolpaths> kept) {
    PreparedShapes prepared;
    const std::optional<QTransform> device = deviceTransform(devicePixelRatio, origin);
    if (in_.showToolpaths && hasScale()) {
        prepareToolpaths(size, parallelFor, device, std::move(kept), prepared);
    }
    prepareShapes(prepared, parallelFor);
    if (labels && device && (in_.showShapeNames || in_.showShapeDepths)) {
        keepLabelPictures(*labels, size, *device, parallelFor, prepared);
    }
    prepared_ = std::make_shared<const PreparedShapes>(std::move(prepared));
}

std::optional<QTransform> BoardPainter::deviceTransform(qreal devicePixelRatio,
                                                        QPointF origin) const {
    // Set up the way the painters set it; pictures are kept only at a whole
    // ratio.
    if (!hasScale() || devicePixelRatio < 1 || devicePixelRatio != std::round(devicePixelRatio)) {
        return std::nullopt;
    }
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&probe);
    if (!origin.isNull()) {
        p.translate(-origin);
    }
    if (!beginWorld(p)) {
        return std::nullopt;
    }
    const QTransform device = p.combinedTransform();
    p.restore();
    return device;
}

void BoardPainter::prepareToolpaths(const QSizeF& size, const ParallelFor& parallelFor,
                                    const std::optional<QTransform>& device,
                                    std::shared_ptr<const FoundToolpaths> kept,
                                    PreparedShapes& prepared) const {
    // The contours' geometry is found on this thread, unless the scene
    // before found it for the same contours at the same zoom.
    const std::size_t count = in_.toolpaths.size();
    if (!kept || kept->ppm != in_.ppm || kept->contours != in_.toolpaths) {
        auto found = std::make_shared<FoundToolpaths>();
        found->contours = in_.toolpaths;
        found->ppm = in_.ppm;
        found->geometry.resize(count);
        found->diameters.resize(count);
        found->reach.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            if (const auto& contour = in_.toolpaths[i]) {
                found->geometry[i] = ToolpathRenderGeometry::of(contour);
                found->diameters[i] = toolDiameter(*contour);
                found->reach[i] = contourReach(*found->geometry[i], found->diameters[i]);
            }
        }
        kept = std::move(found);
    }
    const FoundToolpaths& found = *kept;
    prepared.toolpaths = std::move(kept);
    // Each visible contour not laid down from pictures at this placement
    // in the scene before has its outlines, and at a whole ratio its
    // pictures, built by one job.
    const double lineWidth = px(1.2);
    const bool samePlacement = device && found.laidDownAt &&
                               placementOf(*found.laidDownAt, 0, 0) == placementOf(*device, 0, 0) &&
                               found.laidDownChanges == ToolpathRenderGeometry::pictureChanges();
    if (!samePlacement) {
        found.laidDownAt = device;
        found.laidDown.assign(count, 0);
    }
    const QRectF visible = visibleRect(size);
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < count; ++i) {
        if (found.geometry[i] && !found.laidDown[i] && !found.reach[i].isOff(visible)) {
            shown.push_back(i);
        }
    }
    std::vector<char> laidDown(shown.size(), 0);
    const int jobs = static_cast<int>(std::min<std::size_t>(shown.size(), 16));
    parallelFor(jobs, [&](int job) {
        // Filling a path the first time keeps its converted form inside the
        // path; a fill far off a one-pixel image does that here.
        QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter warm(&scratch);
        warm.translate(-1e7, -1e7);
        for (std::size_t k = static_cast<std::size_t>(job); k < shown.size();
             k += static_cast<std::size_t>(jobs)) {
            const ToolpathRenderGeometry& geometry = *found.geometry[shown[k]];
            const double d = found.diameters[shown[k]];
            const auto pictured = [&] {
                return device && geometry.pictures &&
                       geometry.pictures->placement == placementOf(*device, d, lineWidth);
            };
            if (!pictured()) {
                warm.fillPath(geometry.bandOutline(d), Qt::black);
                warm.fillPath(geometry.lineOutline(lineWidth), Qt::black);
                if (device) {
                    keepContourPictures(geometry, d, *device);
                }
            }
            laidDown[k] = pictured();
        }
    });
    for (std::size_t k = 0; k < shown.size(); ++k) {
        found.laidDown[shown[k]] = laidDown[k];
    }
    found.laidDownChanges = ToolpathRenderGeometry::pictureChanges();
}

std::shared_ptr<const BoardPainter::FoundToolpaths> BoardPainter::foundToolpaths() const {
    return prepared_ ? prepared_->toolpaths : nullptr;
}

void BoardPainter::prepareShapes(PreparedShapes& prepared, const ParallelFor& parallelFor) const {
    // Shapes keep some of their paths on first use.
    const std::size_t count = shapeSlots();
    prepared.bounds.resize(count);
    if (in_.showShapeNames) {
        prepared.nameLabels.resize(count);
        prepared.nameTexts.resize(count);
    }
    if (in_.showShapeDepths) {
        prepared.depthLabels.resize(count);
        prepared.depthTexts.resize(count);
    }
    prepared.pocketDepthScale = onlyShapes_ ? onlyShapesPocketDepthScale_ : deepestPocketScaleMm();
    // The labels' texts are found once here, under one lock: the painters
    // of the parts then draw them without it. Those kept are found in runs
    // on the pool while the lock is held; those not kept yet are measured
    // and kept afterwards, here.
    if (in_.showShapeNames || in_.showShapeDepths) {
        LabelTextFinder texts;
        measureInRuns(count, parallelFor, [&](std::size_t i) {
            const ShapeItem& shape = shapeInSlot(i);
            if (in_.showShapeNames) {
                prepared.nameTexts[i] =
                    texts.found(nameLabelText(shape), labelTextSize(LabelKind::name, shape));
            }
            if (in_.showShapeDepths) {
                prepared.depthTexts[i] =
                    texts.found(depthLabelText(shape), labelTextSize(LabelKind::depth, shape));
            }
        });
        forEachShape([&](std::size_t i, const ShapeItem& shape) {
            if (in_.showShapeNames && !prepared.nameTexts[i]) {
                prepared.nameTexts[i] =
                    texts.find(nameLabelText(shape), labelTextSize(LabelKind::name, shape));
            }
            if (in_.showShapeDepths && !prepared.depthTexts[i]) {
                prepared.depthTexts[i] =
                    texts.find(depthLabelText(shape), labelTextSize(LabelKind::depth, shape));
            }
        });
    }
    // The shapes' bounds and their labels' boxes, in runs on the pool.
    measureInRuns(count, parallelFor, [&](std::size_t i) {
        const ShapeItem& shape = shapeInSlot(i);
        prepared.bounds[i] = shape.worldBounds();
        if (in_.showShapeNames) {
            prepared.nameLabels[i] =
                labelRect(LabelKind::name, shape, in_.ppm, prepared.nameTexts[i]->sizeMm);
        }
        if (in_.showShapeDepths) {
            prepared.depthLabels[i] =
                labelRect(LabelKind::depth, shape, in_.ppm, prepared.depthTexts[i]->sizeMm);
        }
    });
    // The other plateaus are drawn under the shapes; their shapes' bounds
    // are found here, in runs on the pool, for the painters of parts on
    // other threads.
    if (in_.foamPlateaus && layers_ != SceneLayers::fromShapes && !onCallingThread_) {
        prepared.plateauBounds.resize(in_.foamPlateaus->size());
        for (std::size_t k = 0; k < in_.foamPlateaus->size(); ++k) {
            const PlateauPtr& plateau = (*in_.foamPlateaus)[k];
            // The active plateau's shapes are those above.
            if (in_.activePlateauId && plateau->id == *in_.activePlateauId) {
                continue;
            }
            const ShapeList& shapes = plateau->shapes;
            std::vector<QRectF>& bounds = prepared.plateauBounds[k];
            bounds.resize(shapes.size());
            measureInRuns(shapes.size(), parallelFor,
                          [&](std::size_t i) { bounds[i] = shapes[i]->worldBounds(); });
        }
    }
    if (in_.showShapeNames) {
        prepared.namePictures.resize(count);
    }
    if (in_.showShapeDepths) {
        prepared.depthPictures.resize(count);
    }
}

std::optional<BoardPainter::Measure> BoardPainter::preparedMeasure(std::size_t slot) const {
    if (!prepared_ || slot >= prepared_->bounds.size()) {
        return std::nullopt;
    }
    Measure measure{prepared_->bounds[slot], QRectF(), QRectF()};
    if (slot < prepared_->nameLabels.size()) {
        measure.nameLabel = prepared_->nameLabels[slot];
    }
    if (slot < prepared_->depthLabels.size()) {
        measure.depthLabel = prepared_->depthLabels[slot];
    }
    return measure;
}

const ToolpathRenderGeometry* BoardPainter::preparedToolpath(std::size_t index) const {
    if (!prepared_ || !prepared_->toolpaths || index >= prepared_->toolpaths->geometry.size()) {
        return nullptr;
    }
    return prepared_->toolpaths->geometry[index].get();
}

bool BoardPainter::skipsOffPart(const QRectF& bounds, const QRectF& drawn) const {
    if (!prepared_ || !part_ || !isFinite(bounds)) {
        return false;
    }
    const double m = px(8);
    return bounds.right() + m < drawn.left() || bounds.left() - m > drawn.right() ||
           bounds.bottom() + m < drawn.top() || bounds.top() - m > drawn.bottom();
}

void BoardPainter::paint(QPainter& p, const QSizeF& size) const {
    paintScene(p, size);
    paintOverlay(p, size);
}

bool BoardPainter::hasScale() const {
    return in_.ppm > 0 && std::isfinite(in_.ppm);
}

bool BoardPainter::beginWorld(QPainter& p) const {
    if (!hasScale()) {
        return false;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(in_.pan);
    p.scale(in_.ppm, in_.ppm);
    return true;
}

void BoardPainter::paintScene(QPainter& p, const QSizeF& size) const {
    const bool under = layers_ != SceneLayers::fromShapes;
    if (under) {
        p.fillRect(QRectF(QPointF(0, 0), size), argb(theme::kPageBackground));
    }
    if (!beginWorld(p)) {
        return;
    }
    if (under) {
        drawUnderShapes(p, size);
    }
    drawShapes(p, size);
    if (layers_ == SceneLayers::throughShapes) {
        p.restore();
        return;
    }
    if (in_.showShapeNames) {
        drawLabels(p, size, LabelKind::name);
    }
    if (in_.showShapeDepths) {
        drawLabels(p, size, LabelKind::depth);
    }
    if (in_.showToolpaths) {
        drawToolpaths(p, size);
    }
    drawGcodeOrigin(p);
    p.restore();
}

void BoardPainter::drawUnderShapes(QPainter& p, const QSizeF& size) const {
    if (!in_.foamPlateaus || in_.activePlateauId) {
        drawWorkArea(p);
    }
    if (in_.showGrid) {
        drawGrid(p, size);
    }
    drawInactivePlateaus(p, size);
    drawWatermarks(p);
    if (in_.showSelectionZone) {
        drawSelectionZones(p);
    }
}

void BoardPainter::paintOverlay(QPainter& p, const QSizeF&) const {
    if (!beginWorld(p)) {
        return;
    }
    if (in_.overlay.annotationShapeCenterMm && in_.overlay.annotationLabelCenterMm) {
        drawAnnotationDragLink(p);
    }
    if (in_.overlay.selectionBoxMm) {
        drawSelectionRect(p);
    }
    if (in_.overlay.editPathPointsMode && in_.selection.size() == 1) {
        drawPathPoints(p);
        drawPointSnapTarget(p);
    }
    if (in_.overlay.contourTabEditMode) {
        drawContourTabsEditor(p);
    }
    if (in_.overlay.measureStartMm && in_.overlay.measureEndMm) {
        drawMeasurement(p);
    }
    p.restore();
}

void BoardPainter::drawWorkArea(QPainter& p) const {
    const QRectF area(QPointF(0, 0), in_.workAreaMm);
    QPainterPath outline;
    if (in_.foamStock) {
        outline = in_.foamStock->outlinePath(in_.workAreaMm).toPainterPath();
    } else {
        outline.addRect(area);
    }
    p.fillPath(outline, Qt::white);
    p.strokePath(outline, strokePen(withOpacity(argb(theme::kAccent), 0.5), px(1.5)));
}

double BoardPainter::effectiveGridStep() const {
    double step = in_.gridStepMm > 0 && std::isfinite(in_.gridStepMm) ? in_.gridStepMm : 10;
    if (in_.foamPlateaus) {
        const double k = std::ceil(8 / (step * in_.ppm));
        if (k > 1) {
            step *= k;
        }
    }
    return step;
}

bool BoardPainter::isMajorGridLine(double position, double step) {
    const double q = position / (5 * step);
    return std::abs(std::round(q) - q) < 1e-6;
}

void BoardPainter::drawGrid(QPainter& p, const QSizeF& size) const {
    const QRectF visible = visibleRect(size);
    const double s = effectiveGridStep();
    const double x0 = std::floor(visible.left() / s) * s;
    const double x1 = std::ceil(visible.right() / s) * s;
    const double y0 = std::floor(visible.top() / s) * s;
    const double y1 = std::ceil(visible.bottom() / s) * s;
    // Absurd view values (a runaway line count, or coordinates so large
    // that adding a step changes nothing) draw no grid.
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1) ||
        !(x0 + s > x0) || !(y0 + s > y0) || (x1 - x0) / s > 20000 || (y1 - y0) / s > 20000) {
        return;
    }
    const QPen major(argb(0xFFB9C0C9), px(1));
    const QPen minor(argb(0xFFCFD4DA), px(1));
    const int columns = static_cast<int>(std::lround((x1 - x0) / s));
    const int rows = static_cast<int>(std::lround((y1 - y0) / s));
    // A part's painter draws the lines only over its own rows and a few more.
    double top = y0;
    double bottom = y1;
    if (part_) {
        top = std::max(y0, screenToWorld(QPointF(0, part_->top() - 4), in_.pan, in_.ppm).y());
        bottom = std::min(y1, screenToWorld(QPointF(0, part_->bottom() + 4), in_.pan, in_.ppm).y());
    }
    // A line across the device's pixels, the one way the board shows the
    // grid, covers each pixel once: it is laid down from the coverage it
    // keeps once a scene showed it there twice.
    const bool across = p.combinedTransform().type() <= QTransform::TxScale;
    const auto line = [&](QPointF a, QPointF b, const QPen& pen) {
        const double w = pen.widthF();
        if (across && keptCoverageOf(qHashMulti(kGridLineKey, a.x(), a.y(), b.x(), b.y(), w))
                          ->paint(p, pen.color(), w, QRectF(a, b).normalized().adjusted(-w, -w, w, w),
                                  kKeptStrokePixels,
                                  [&](QPainter& picture, const QColor& color) {
                                      QPen colored = pen;
                                      colored.setColor(color);
                                      picture.setPen(colored);
                                      picture.drawLine(a, b);
                                  },
                                  true)) {
            return;
        }
        p.setPen(pen);
        p.drawLine(a, b);
    };
    double x = x0;
    for (int i = 0; i <= columns && top < bottom; ++i, x += s) {
        line(QPointF(x, top), QPointF(x, bottom), isMajorGridLine(x, s) ? major : minor);
    }
    double y = y0;
    for (int j = 0; j <= rows; ++j, y += s) {
        if (top <= y && y <= bottom) {
            line(QPointF(x0, y), QPointF(x1, y), isMajorGridLine(y, s) ? major : minor);
        }
    }
}

void BoardPainter::drawInactivePlateaus(QPainter& p, const QSizeF& size) const {
    if (!in_.foamPlateaus) {
        return;
    }
    for (std::size_t k = 0; k < in_.foamPlateaus->size(); ++k) {
        const PlateauPtr& plateau = (*in_.foamPlateaus)[k];
        if (in_.activePlateauId && plateau->id == *in_.activePlateauId) {
            continue;
        }
        // The shapes' bounds as the scene's preparation measured them: each
        // part of the board culls from one list rather than asking each of
        // thousands of shapes again.
        const std::vector<QRectF>* prepared =
            prepared_ && k < prepared_->plateauBounds.size() &&
                    prepared_->plateauBounds[k].size() == plateau->shapes.size()
                ? &prepared_->plateauBounds[k]
                : nullptr;
        p.save();
        p.translate(plateau->offset - in_.activeOffset);
        const FoamStock stock = plateau->stock.value_or(FoamStock());
        const QPainterPath outline = stock.outlinePath(plateau->size).toPainterPath();

        // The faded plateau is one picture: draw it into a layer, then lay
        // the layer down at 48 % opacity.
        const QRectF layerWorld = outline.boundingRect().adjusted(-px(4), -px(4), px(4), px(4));
        const QTransform toDevice = p.combinedTransform();
        // Only the part on the canvas is drawn into the layer: the part this
        // painter draws (its rows, for a part's painter), and of that the
        // part of the painter's clip, when it has one; in device pixels,
        // whatever the device's ratio.
        const QRectF drawn = drawnRect(size).translated(in_.activeOffset - plateau->offset);
        QRect deviceRect =
            toDevice.mapRect(layerWorld)
                .toAlignedRect()
                .intersected(toDevice.mapRect(drawn).toAlignedRect().adjusted(-1, -1, 1, 1));
        if (p.hasClipping()) {
            const QRectF clip = p.clipBoundingRect();
            deviceRect &= toDevice.mapRect(clip).toAlignedRect().adjusted(-1, -1, 1, 1);
        }
        if (deviceRect.isEmpty() || deviceRect.width() > 16384 || deviceRect.height() > 16384) {
            p.restore();
            continue;
        }
        // The shapes that cannot reach the layer are skipped.
        const QRectF layerArea =
            toDevice.inverted().mapRect(QRectF(deviceRect)).adjusted(-px(8), -px(8), px(8), px(8));
        QImage layer(deviceRect.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing, true);
            lp.translate(-deviceRect.topLeft());
            lp.setTransform(toDevice, true);
            lp.fillPath(outline, Qt::white);
            lp.strokePath(outline, strokePen(argb(0xFF778D87), px(1.5)));
            ShapePaint stroke;
            stroke.color = argb(0xFF343D3A);
            stroke.strokeWidth = px(1.5);
            for (std::size_t i = 0; i < plateau->shapes.size(); ++i) {
                const ShapePtr& shape = plateau->shapes[i];
                const QRectF bounds = prepared ? (*prepared)[i] : shape->worldBounds();
                if (bounds.right() < layerArea.left() || bounds.left() > layerArea.right() ||
                    bounds.bottom() < layerArea.top() || bounds.top() > layerArea.bottom()) {
                    continue;
                }
                // A path's outline kept from a paint before is stroked
                // without its world outline, which only a fill needs.
                std::optional<Path2D> outline;
                if (in_.contourFillColor.alpha() > 0) {
                    outline = shape->outlinePathWorld();
                    lp.fillPath(outline->toPainterPath(), in_.contourFillColor);
                }
                strokeOutline(lp, *shape, outline, stroke);
            }
        }
        // The layer's pixels are the device's, whatever the device's ratio.
        p.setWorldTransform(devicePixelsWorld(p).value_or(QTransform()));
        p.setOpacity(0.48);
        p.drawImage(deviceRect.topLeft(), layer);
        p.restore();
    }
}

void BoardPainter::drawWatermarks(QPainter& p) const {
    ShapePaint stroke;
    stroke.color = argb(0xFF2563EB);
    stroke.strokeWidth = px(1.5);
    forEachShape([&](std::size_t, const ShapeItem& shape) {
        if (isWatermark(shape)) {
            shape.paint(p, stroke);
        }
    });
}

void BoardPainter::drawSelectionZones(QPainter& p) const {
    if (in_.shapes.empty()) {
        return;
    }
    const double t = in_.selectionTolerancePx / in_.ppm;
    if (!(t > 0)) {
        return;
    }
    const double step = outlineStepFromTolerance(t);
    const QPen pen = strokePen(withOpacity(argb(0xFFF59E0B), 0.3), 2 * t);
    forEachShape([&](std::size_t, const ShapeItem& shape) {
        if (isWatermark(shape)) {
            return;
        }
        const auto polylines = shape.outlinePolylines(step);
        if (!polylines.empty()) {
            p.strokePath(polylinesToPath(polylines).toPainterPath(), pen);
        }
    });
}

bool BoardPainter::shouldDrawPocketDepthFill(const ShapeItem& shape) const {
    const MachiningSettings& m = shape.machining;
    return in_.showPocketDepthFill && shape.isMachiningEnabled && m.toolType != ToolType::laser &&
           m.area == CutArea::pocket && std::abs(m.depthMm) > 1e-6;
}

double BoardPainter::pocketDepthScaleMm() const {
    if (onlyShapes_) {
        return onlyShapesPocketDepthScale_;
    }
    // Found once when the scene is prepared, not by each part's painter.
    if (prepared_) {
        return prepared_->pocketDepthScale;
    }
    return deepestPocketScaleMm();
}

double BoardPainter::deepestPocketScaleMm() const {
    double scale = 10;
    for (const ShapePtr& shape : in_.shapes) {
        if (!isWatermark(*shape) && shouldDrawPocketDepthFill(*shape) &&
            std::isfinite(shape->machining.depthMm)) {
            scale = std::max(scale, std::abs(shape->machining.depthMm));
        }
    }
    return scale;
}

QColor BoardPainter::pocketDepthColor(const QColor& base, double depth, double scale) {
    const double t = scale <= 1e-6 ? 0 : std::clamp(depth / scale, 0.0, 1.0);
    QColor opaque = base;
    opaque.setAlphaF(1);
    float h = 0, s = 0, l = 0, a = 0;
    opaque.getHslF(&h, &s, &l, &a);
    const double lightness = std::clamp(l - 0.34 * t, 0.12, 0.92);
    const double saturation = std::clamp(s + 0.08 * t, 0.0, 1.0);
    const double baseAlpha = base.alpha() == 0 ? 1.0 : base.alphaF();
    const double alpha = std::clamp(baseAlpha * (0.3 + 0.38 * t), 0.0, 1.0);
    return QColor::fromHslF(h < 0 ? 0 : h, static_cast<float>(saturation),
                            static_cast<float>(lightness), static_cast<float>(alpha));
}

void BoardPainter::drawShapes(QPainter& p, const QSizeF& size) const {
    const double scale = pocketDepthScaleMm();
    const QRectF drawn = drawnRect(size);
    const std::vector<bool> selectedSlot = selectedSlots();
    forEachShape([&](std::size_t i, const ShapeItem& shape) {
        if ((prepared_ && skipsOffPart(prepared_->bounds[i], drawn)) || isWatermark(shape)) {
            return;
        }
        const MachiningSettings& m = shape.machining;
        const bool contourFill = in_.contourFillColor.alpha() > 0;
        const bool pocketFill = shouldDrawPocketDepthFill(shape);
        const bool laserFill =
            shape.isMachiningEnabled && m.toolType == ToolType::laser && m.area == CutArea::pocket;
        // The world outline is made only for a fill: a path's outline kept
        // from a paint before is stroked without it.
        std::optional<Path2D> outline;
        if (contourFill || pocketFill || laserFill) {
            outline = shape.outlinePathWorld();
        }
        if (outline && hasClosedContour(*outline)) {
            const QPainterPath path = outline->toPainterPath();
            if (contourFill) {
                p.fillPath(path, in_.contourFillColor);
            }
            if (pocketFill) {
                p.fillPath(path,
                           pocketDepthColor(in_.pocketDepthFillColor, std::abs(m.depthMm), scale));
            }
            if (laserFill) {
                p.fillPath(path, argb(0x66EF4444));
            }
        }
        const bool selected = selectedSlot[i];
        ShapePaint stroke;
        if (!shape.isMachiningEnabled) {
            stroke.color = argb(0xFF2563EB);
            stroke.strokeWidth = px(1.5);
        } else if (m.toolType == ToolType::laser) {
            stroke.color = argb(selected ? 0xFFB91C1C : 0xFFDC2626);
            stroke.strokeWidth = px(selected ? 2.2 : 1.8);
        } else {
            stroke.color = argb(selected ? theme::kAccent : 0xFF222222);
            stroke.strokeWidth = px(selected ? 2 : 1.5);
        }
        strokeOutline(p, shape, outline, stroke);
    });
    if (!in_.selection.empty()) {
        p.setPen(QPen(withOpacity(argb(theme::kAccent), 0.35), px(1)));
        p.setBrush(Qt::NoBrush);
        // A painter of some shapes frames only those of them selected: the
        // frames of the others lie within their shapes' reach, off its areas.
        std::unordered_map<const ShapeItem*, std::size_t> slotOf;
        if (onlyShapes_) {
            slotOf = drawnSlots();
        }
        for (const ShapePtr& shape : in_.selection) {
            if (onlyShapes_ && slotOf.count(shape.get()) == 0) {
                continue;
            }
            const QRectF bounds = shape->worldBounds();
            if (!skipsOffPart(bounds, drawn)) {
                p.drawRect(bounds);
            }
        }
    }
}

void BoardPainter::strokeOutline(QPainter& p, const ShapeItem& shape,
                                 const std::optional<Path2D>& outline,
                                 const ShapePaint& stroke) const {
    const ShapeType type = shape.type();
    const QTransform device = p.combinedTransform();
    const double devicePerWorld = std::sqrt(std::abs(device.determinant()));
    if (!(devicePerWorld > 0) || !std::isfinite(devicePerWorld)) {
        shape.paint(p, stroke);
        return;
    }
    if (const std::optional<std::uint64_t> key = paintedStrokeKey(shape, stroke.strokeWidth)) {
        strokePainted(p, shape, *key, stroke, devicePerWorld);
        return;
    }
    if (!(outlineTolerancePx_ > 0) || (type != ShapeType::path && type != ShapeType::text)) {
        shape.paint(p, stroke);
        return;
    }
    std::shared_ptr<const ScreenOutline> screen;
    // Where the kept outline's origin lies in the world.
    QPointF origin;
    if (const std::optional<std::uint64_t> key = outlineGeometryKey(shape)) {
        origin = shape.position;
        screen = ScreenOutline::kept(
            *key,
            [&] {
                return (outline ? *outline : shape.outlinePathWorld())
                    .transformed(QTransform::fromTranslate(-origin.x(), -origin.y()));
            },
            devicePerWorld, outlineTolerancePx_);
    } else {
        const Path2D world = outline ? *outline : shape.outlinePathWorld();
        if (!world.isEmpty()) {
            screen = ScreenOutline::kept(world, devicePerWorld, outlineTolerancePx_);
        }
    }
    // An empty outline draws as the shape paints itself.
    if (!screen || screen->ofEmptyPath()) {
        shape.paint(p, stroke);
        return;
    }
    const QTransform world = p.worldTransform();
    p.translate(origin);
    const double widthPx = stroke.strokeWidth * devicePerWorld;
    // The shapes on top of a kept scene are the ones dragged.
    if (layers_ == SceneLayers::fromShapes) {
        screen->strokeFromPicture(p, stroke.color, widthPx);
    } else {
        screen->stroke(p, stroke.color, widthPx);
    }
    p.setWorldTransform(world);
}

void BoardPainter::strokePainted(QPainter& p, const ShapeItem& shape, std::uint64_t key,
                                 const ShapePaint& stroke, double devicePerWorld) {
    // Painted the first time a shape is seen at its place on the pixel
    // grid, and from the coverage it keeps from the second on: a scene
    // painted anew at the same view, a plateau switched to and back. A pen
    // of a device pixel or less is drawn by the painter as a line of its
    // own, blended otherwise than a fill: it is painted as it is.
    const double pen = stroke.strokeWidth / 2;
    if (!(stroke.strokeWidth * devicePerWorld > kThinPenPx)) {
        shape.paint(p, stroke);
        return;
    }
    const auto paint = [&](QPainter& painter, const QColor& color) {
        ShapePaint colored = stroke;
        colored.color = color;
        shape.paint(painter, colored);
    };
    if (!keptCoverageOf(key)->paint(p, stroke.color, stroke.strokeWidth,
                                    shape.worldBounds().adjusted(-pen, -pen, pen, pen),
                                    kKeptStrokePixels, paint, true)) {
        shape.paint(p, stroke);
    }
}

QString BoardPainter::nameLabelText(const ShapeItem& shape) {
    return shape.name.trimmed();
}

QString BoardPainter::depthLabelText(const ShapeItem& shape) {
    return QStringLiteral("Z ") + QString::fromStdString(formatFixed(shape.machining.depthMm, 2)) +
           QStringLiteral(" mm");
}

QRectF BoardPainter::nameLabelRect(const ShapeItem& shape, double ppm) {
    return labelRect(
        LabelKind::name, shape, ppm,
        keptLabelText(nameLabelText(shape), labelTextSize(LabelKind::name, shape))->sizeMm);
}

QRectF BoardPainter::depthLabelRect(const ShapeItem& shape, double ppm) {
    return labelRect(
        LabelKind::depth, shape, ppm,
        keptLabelText(depthLabelText(shape), labelTextSize(LabelKind::depth, shape))->sizeMm);
}

double BoardPainter::labelTextSize(LabelKind kind, const ShapeItem& shape) {
    return clampDouble(
        kind == LabelKind::depth ? shape.depthLabelTextSizeMm : shape.nameLabelTextSizeMm, 2, 40);
}

QRectF BoardPainter::labelRect(LabelKind kind, const ShapeItem& shape, double ppm,
                               const QSizeF& textSizeMm) {
    const bool depth = kind == LabelKind::depth;
    const double k = labelTextSize(kind, shape) / (depth ? 5.5 : 6);
    const QRectF bounds = shape.worldBounds();
    const QPointF offset = depth ? shape.depthLabelOffsetMm : shape.nameLabelOffsetMm;
    const QPointF topLeft(
        bounds.left() + 2 * k / ppm + offset.x(),
        (depth ? bounds.bottom() + 2 * k / ppm : bounds.top() - 8 * k / ppm) + offset.y());
    const QRectF text(topLeft, textSizeMm);
    return text.adjusted(-2 * k / ppm, -1.5 * k / ppm, 2 * k / ppm, 1.5 * k / ppm);
}

void BoardPainter::drawLabelBox(QPainter& p, const QRectF& box, const QColor& border,
                                double borderOpacity, double fillOpacity, bool withFill,
                                bool withBorder) const {
    // Filled, then stroked, as one rounded rectangle with a pen and a brush
    // is painted.
    p.setPen(withBorder ? QPen(withOpacity(border, borderOpacity), px(1)) : QPen(Qt::NoPen));
    p.setBrush(withFill ? QBrush(withOpacity(Qt::white, fillOpacity)) : QBrush());
    p.drawRoundedRect(box, px(2), px(2));
}

void BoardPainter::drawLabelText(QPainter& p, const QRectF& box, const KeptLabelText& text,
                                 double k) const {
    const QPointF textTopLeft = box.topLeft() + QPointF(2 * k / in_.ppm, 1.5 * k / in_.ppm);
    text.draw(p, textTopLeft, argb(0xFF0F172A));
}

namespace {

// How a label of each kind looks.
struct LabelLook {
    QString text;
    double sizeMm = 0;
    double k = 0;  // the margins' unit
    double fillOpacity = 0;
    QColor border;
    double borderOpacity = 0;
};

// Without `withText`, the look's text is left empty.
LabelLook labelLook(bool depth, const ShapeItem& shape, bool withText = true) {
    if (depth) {
        const double s = clampDouble(shape.depthLabelTextSizeMm, 2, 40);
        return {withText ? BoardPainter::depthLabelText(shape) : QString(),
                s,
                s / 5.5,
                0.88,
                argb(0xFF0369A1),
                0.45};
    }
    const double s = clampDouble(shape.nameLabelTextSizeMm, 2, 40);
    return {withText ? BoardPainter::nameLabelText(shape) : QString(),
            s,
            s / 6,
            0.85,
            argb(0xFF0F172A),
            0.25};
}

}  // namespace

void BoardPainter::drawLabelOf(QPainter& p, LabelKind kind, const ShapeItem& shape,
                               const QRectF& box, bool withBox, const KeptLabelText* text) const {
    const LabelLook look = labelLook(kind == LabelKind::depth, shape, text == nullptr);
    if (withBox) {
        drawLabelBox(p, box, look.border, look.borderOpacity, look.fillOpacity, true, true);
    }
    if (text) {
        drawLabelText(p, box, *text, look.k);
    } else {
        drawLabelText(p, box, *keptLabelText(look.text, look.sizeMm), look.k);
    }
}

void BoardPainter::drawLabels(QPainter& p, const QSizeF& size, LabelKind kind) const {
    const bool depth = kind == LabelKind::depth;
    const QRectF drawn = drawnRect(size);
    // Kept pictures are laid down pixel for pixel, as the contours' are.
    const QTransform device = p.combinedTransform();
    const auto placement = placementOf(device, 0, px(1));
    std::optional<QTransform> pixels;
    if (prepared_ && placement) {
        pixels = devicePixelsWorld(p);
    }
    const QPoint whole = pixels ? wholePixelOfOrigin(device) : QPoint();
    // A prepared painter reads what it prepared in place, the labels off
    // its part first, before the shapes themselves.
    forEachShape([&](std::size_t i, const ShapeItem& shape) {
        const QRectF* preparedBox =
            prepared_ ? &(depth ? prepared_->depthLabels : prepared_->nameLabels)[i] : nullptr;
        if (preparedBox && skipsOffPart(*preparedBox, drawn)) {
            return;
        }
        const KeptLabelText* text =
            prepared_ ? (depth ? prepared_->depthTexts : prepared_->nameTexts)[i].get() : nullptr;
        if (isWatermark(shape) ||
            (depth ? !shape.isMachiningEnabled
                   : (text ? text->isEmpty() : nameLabelText(shape).isEmpty()))) {
            return;
        }
        const QRectF box = preparedBox ? *preparedBox
                           : depth     ? depthLabelRect(shape, in_.ppm)
                                       : nameLabelRect(shape, in_.ppm);
        const KeptLabelPicture* picture =
            prepared_ ? (depth ? prepared_->depthPictures : prepared_->namePictures)[i].get()
                      : nullptr;
        if (pixels && picture && picture->placement == *placement) {
            const QTransform world = p.worldTransform();
            p.setWorldTransform(*pixels);
            for (const QRect& layer : picture->layers) {
                p.drawImage(whole + picture->topLeft, *picture->sheet, layer);
            }
            p.setWorldTransform(world);
            drawLabelOf(p, kind, shape, box, false, text);
            return;
        }
        drawLabelOf(p, kind, shape, box, true, text);
    });
}

void BoardPainter::keepLabelPictures(LabelPictures& labels, const QSizeF& size,
                                     const QTransform& device, const ParallelFor& parallelFor,
                                     PreparedShapes& prepared) const {
    const auto placement = placementOf(device, 0, px(1));
    if (!placement) {
        return;
    }
    LabelPictures::Kept& kept = *labels.kept_;
    if (kept.textGeneration != labelTextGeneration.load()) {
        kept.entries.clear();
        kept.bytes = 0;
        kept.textGeneration = labelTextGeneration.load();
    }
    // Every label box moves with the zoom: a scene at a zoom other than the
    // one before finds no label where it was, and notes none.
    const bool zoomed = kept.lastScene && (kept.lastScene->scaleX != placement->scaleX ||
                                           kept.lastScene->scaleY != placement->scaleY ||
                                           kept.lastScene->lineWidth != placement->lineWidth);
    kept.lastScene = placement;
    if (zoomed) {
        return;
    }
    ++kept.scene;
    const QRectF visible = visibleRect(size).adjusted(-px(8), -px(8), px(8), px(8));
    // A picture is painted for a label seen a second time at a placement:
    // painting it costs more than drawing the label once, so not for every
    // step of a zoom.
    struct ToPaint {
        LabelKind kind;
        std::size_t shape;
        LabelPictures::Kept::Entry* entry;
    };
    std::vector<ToPaint> toPaint;
    std::size_t seen = 0;
    // Each visible label's entry is looked for in runs on the pool, which
    // only read the entries; the labels are then noted here, in order, an
    // entry added for each label not found.
    using Entry = LabelPictures::Kept::Entry;
    struct Looked {
        bool shown = false;
        Entry* entry = nullptr;
    };
    const std::size_t count = shapeSlots();
    std::vector<std::array<Looked, 2>> looked(count);  // the name's, the depth's
    const auto keyOf = [&](LabelKind kind, std::size_t i) {
        const bool depth = kind == LabelKind::depth;
        const QRectF& box = (depth ? prepared.depthLabels : prepared.nameLabels)[i];
        const KeptLabelText& text = *(depth ? prepared.depthTexts : prepared.nameTexts)[i];
        return LabelKey{depth ? 1 : 0, labelTextSize(kind, shapeInSlot(i)), box.x(), box.y(),
                        box.width(), box.height(), text.text()};
    };
    const auto shows = [&](LabelKind kind, std::size_t i) {
        const ShapeItem& shape = shapeInSlot(i);
        const bool depth = kind == LabelKind::depth;
        if (isWatermark(shape) ||
            (depth ? !in_.showShapeDepths || !shape.isMachiningEnabled
                   : !in_.showShapeNames || prepared.nameTexts[i]->isEmpty())) {
            return false;
        }
        return (depth ? prepared.depthLabels : prepared.nameLabels)[i].intersects(visible);
    };
    measureInRuns(count, parallelFor, [&](std::size_t i) {
        for (const LabelKind kind : {LabelKind::name, LabelKind::depth}) {
            Looked& label = looked[i][kind == LabelKind::depth ? 1 : 0];
            label.shown = shows(kind, i);
            if (label.shown) {
                const auto it = kept.entries.find(keyOf(kind, i));
                label.entry = it == kept.entries.end() ? nullptr : &it->second;
            }
        }
    });
    const auto note = [&](LabelKind kind, std::size_t i, Entry* found) {
        const bool depth = kind == LabelKind::depth;
        Entry& entry = found ? *found : kept.entries[keyOf(kind, i)];
        entry.seenAt = kept.scene;
        ++seen;
        if (entry.picture && entry.picture->placement == *placement) {
            (depth ? prepared.depthPictures : prepared.namePictures)[i] = entry.picture;
            return;
        }
        kept.drop(entry);
        if (entry.lastPlacement == placement) {
            toPaint.push_back({kind, i, &entry});
        } else {
            entry.lastPlacement = placement;
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        for (const LabelKind kind : {LabelKind::name, LabelKind::depth}) {
            const Looked& label = looked[i][kind == LabelKind::depth ? 1 : 0];
            if (label.shown) {
                note(kind, i, label.entry);
            }
        }
    }
    // The world as the device sees it, shifted by the whole pixels of its
    // origin: a picture's pixels are those of the label painted there.
    const QTransform shifted(placement->scaleX, 0, 0, placement->scaleY, placement->fractionX,
                             placement->fractionY);
    std::vector<std::shared_ptr<KeptLabelPicture>> painted(toPaint.size());
    const int jobs = static_cast<int>(std::min<std::size_t>(toPaint.size(), 16));
    parallelFor(jobs, [&](int job) {
        // Each job paints its labels onto sheets of one painter each, a
        // label's fill and border side by side on a row of their own.
        std::vector<std::size_t> labels;
        std::vector<QRect> rects;
        auto paintSheet = [&] {
            int width = 0;
            int height = 0;
            for (const QRect& rect : rects) {
                width = std::max(width, rect.width());
                height += rect.height();
            }
            auto sheet =
                std::make_shared<QImage>(2 * width, height, QImage::Format_ARGB32_Premultiplied);
            if (!sheet->isNull() && !rects.empty()) {
                sheet->fill(Qt::transparent);
                QPainter painter(sheet.get());
                painter.setRenderHint(QPainter::Antialiasing, true);
                int y = 0;
                for (std::size_t n = 0; n < labels.size(); ++n) {
                    const ToPaint& label = toPaint[labels[n]];
                    const bool depth = label.kind == LabelKind::depth;
                    const ShapeItem& shape = shapeInSlot(label.shape);
                    const QRectF& box =
                        (depth ? prepared.depthLabels : prepared.nameLabels)[label.shape];
                    const LabelLook look = labelLook(depth, shape, false);
                    auto picture = std::make_shared<KeptLabelPicture>();
                    for (int layer = 0; layer < 2; ++layer) {
                        const QPoint at(layer * width, y);
                        painter.setTransform(
                            QTransform(placement->scaleX, 0, 0, placement->scaleY,
                                       placement->fractionX - rects[n].left() + at.x(),
                                       placement->fractionY - rects[n].top() + at.y()));
                        drawLabelBox(painter, box, look.border, look.borderOpacity,
                                     look.fillOpacity, layer == 0, layer == 1);
                        picture->layers[static_cast<std::size_t>(layer)] =
                            QRect(at, rects[n].size());
                    }
                    picture->placement = *placement;
                    picture->topLeft = rects[n].topLeft();
                    painted[labels[n]] = std::move(picture);
                    y += rects[n].height();
                }
                painter.end();
                for (std::size_t n : labels) {
                    painted[n]->sheet = sheet;
                }
            }
            labels.clear();
            rects.clear();
        };
        int rows = 0;
        for (std::size_t j = static_cast<std::size_t>(job); j < toPaint.size();
             j += static_cast<std::size_t>(jobs)) {
            const ToPaint& label = toPaint[j];
            const bool depth = label.kind == LabelKind::depth;
            const QRectF& box = (depth ? prepared.depthLabels : prepared.nameLabels)[label.shape];
            // Room around the box for its border and the antialiasing.
            const double m = px(1);
            const QRectF bounds = shifted.mapRect(box.adjusted(-m, -m, m, m));
            const QRect rect(QPoint(static_cast<int>(std::floor(bounds.left())) - 2,
                                    static_cast<int>(std::floor(bounds.top())) - 2),
                             QPoint(static_cast<int>(std::ceil(bounds.right())) + 2,
                                    static_cast<int>(std::ceil(bounds.bottom())) + 2));
            if (static_cast<double>(rect.width()) * rect.height() > kMaxLabelPicturePixels) {
                continue;
            }
            if (rows + rect.height() > kLabelSheetRows) {
                paintSheet();
                rows = 0;
            }
            labels.push_back(j);
            rects.push_back(rect);
            rows += rect.height();
        }
        paintSheet();
    });
    for (std::size_t j = 0; j < toPaint.size(); ++j) {
        if (!painted[j] || !painted[j]->sheet) {
            continue;
        }
        const std::size_t bytes = painted[j]->bytes();
        if (kept.bytes + bytes > kMaxLabelPictureBytes) {
            break;
        }
        kept.bytes += bytes;
        toPaint[j].entry->picture = painted[j];
        (toPaint[j].kind == LabelKind::depth ? prepared.depthPictures
                                             : prepared.namePictures)[toPaint[j].shape] =
            painted[j];
    }
    // Labels no longer seen are forgotten once they outnumber those seen.
    if (kept.entries.size() > 2 * seen + 1024) {
        for (auto it = kept.entries.begin(); it != kept.entries.end();) {
            if (it->second.seenAt != kept.scene) {
                kept.drop(it->second);
                it = kept.entries.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void BoardPainter::drawAnnotationDragLink(QPainter& p) const {
    p.setPen(strokePen(withOpacity(argb(0xFFF97316), 0.75), px(1.1)));
    p.drawLine(*in_.overlay.annotationShapeCenterMm, *in_.overlay.annotationLabelCenterMm);
}

void BoardPainter::drawSelectionRect(QPainter& p) const {
    p.setPen(QPen(argb(0xFF0284C7), px(1.2)));
    p.setBrush(withOpacity(argb(0xFF38BDF8), 0.15));
    p.drawRect(*in_.overlay.selectionBoxMm);
}

void BoardPainter::drawPathPoints(QPainter& p) const {
    const ShapeItem& shape = *in_.selection.front();
    std::vector<QPointF> points;
    bool closed = false;
    if (const auto* path = dynamic_cast<const PathItem*>(&shape)) {
        points = path->worldPoints();
        closed = path->closed();
    } else if (const auto* line = dynamic_cast<const LineItem*>(&shape)) {
        points = line->worldPoints();
    } else {
        return;
    }
    if (points.empty()) {
        return;
    }
    const int n = static_cast<int>(points.size());
    auto valid = [n](const std::optional<int>& i) { return i && *i >= 0 && *i < n; };

    auto disc = [&](QPointF c, double r, QColor fill, QColor ring, double width) {
        p.setPen(QPen(ring, px(width)));
        p.setBrush(fill);
        p.drawEllipse(c, px(r), px(r));
    };
    for (int i = 0; i < n; ++i) {
        if (in_.overlay.selectedPointIndex == i) {
            disc(points[i], 7.5, argb(0xFFD1FAE5), argb(0xFF10B981), 1.8);
        } else if (in_.overlay.hoverPointIndex == i) {
            disc(points[i], 6.5, argb(0xFFFFEDD5), argb(0xFFF97316), 1.6);
        } else {
            disc(points[i], 5, Qt::white, argb(0xFF0F172A), 1.2);
        }
    }
    const bool isPath = dynamic_cast<const PathItem*>(&shape) != nullptr;
    auto pickIndicator = [&](bool mode, const std::optional<int>& first, QColor color) {
        if (!isPath || !mode || !valid(first)) {
            return;
        }
        p.setPen(QPen(color, px(2)));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(points[*first], px(9.5), px(9.5));
        if (valid(in_.overlay.hoverPointIndex) && *in_.overlay.hoverPointIndex != *first) {
            p.setPen(strokePen(withOpacity(color, 0.75), px(1.2)));
            p.drawLine(points[*first], points[*in_.overlay.hoverPointIndex]);
        }
    };
    pickIndicator(in_.overlay.segmentLinkMode, in_.overlay.segmentLinkFirstIndex, argb(0xFF7C3AED));
    pickIndicator(in_.overlay.pointMergeMode, in_.overlay.pointMergeFirstIndex, argb(0xFFDC2626));

    const int segments = n < 2 ? 0 : (closed ? n : n - 1);
    for (int i = 0; i < segments; ++i) {
        const QPointF mid = (points[i] + points[(i + 1) % n]) / 2;
        const bool hovered = in_.overlay.hoverSegmentIndex == i;
        const double side = hovered ? 11 : 8;
        p.setPen(QPen(argb(0xFFF97316), px(hovered ? 1.6 : 1.2)));
        p.setBrush(hovered ? argb(0xFFFFEDD5) : QColor(Qt::white));
        p.drawRect(QRectF(mid.x() - px(side / 2), mid.y() - px(side / 2), px(side), px(side)));
    }
}

void BoardPainter::drawPointSnapTarget(QPainter& p) const {
    if (!in_.overlay.pointSnapTargetMm) {
        return;
    }
    const QPointF c = *in_.overlay.pointSnapTargetMm;
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(argb(0xFF22C55E), 0.16));
    p.drawEllipse(c, px(10), px(10));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(argb(0xFF16A34A), px(2)));
    p.drawEllipse(c, px(10), px(10));
    p.setPen(QPen(argb(0xFF16A34A), px(1.3)));
    p.drawLine(c - QPointF(px(6), 0), c + QPointF(px(6), 0));
    p.drawLine(c - QPointF(0, px(6)), c + QPointF(0, px(6)));
}

void BoardPainter::drawToolpaths(QPainter& p, const QSizeF& size) const {
    if (in_.toolpaths.empty()) {
        return;
    }
    const QRectF visible = drawnRect(size);
    const FoundToolpaths* found = prepared_ ? prepared_->toolpaths.get() : nullptr;
    const bool prepared = found && found->geometry.size() == in_.toolpaths.size();
    // Kept pictures of the contours' layers are laid down pixel for pixel:
    // through the world transform that undoes the painter's own scale to
    // device pixels, when there is one.
    const QTransform device = p.combinedTransform();
    std::optional<QTransform> pixels;
    if (prepared) {
        pixels = devicePixelsWorld(p);
    }
    // The painters of the parts read the prepared geometry in place: taking
    // a share of each contour's, on every thread, costs more than drawing
    // the contours laid down from pictures.
    std::vector<const QString*> previewed;
    std::shared_ptr<const ToolpathRenderGeometry> own;
    for (std::size_t i = 0; i < in_.toolpaths.size(); ++i) {
        const auto& contour = in_.toolpaths[i];
        if (!contour) {
            continue;
        }
        previewed.push_back(&contour->shapeId);
        if (prepared && found->reach[i].isOff(visible)) {
            continue;
        }
        if (!prepared) {
            own = ToolpathRenderGeometry::of(contour);
        }
        const ToolpathRenderGeometry* geometry = prepared ? found->geometry[i].get() : own.get();
        const double d = prepared ? found->diameters[i] : toolDiameter(*contour);
        // Only a prepared painter lays pictures down; one painting the frame
        // by itself fills every layer.
        if ((!prepared && contourReach(*geometry, d).isOff(visible)) ||
            (pixels && drawContourPictures(p, *geometry, d, device, *pixels))) {
            continue;
        }
        for (int layer = 0; layer < kContourLayers; ++layer) {
            drawContourLayer(p, *geometry, d, layer);
        }
    }
    if (!in_.overlay.contourTabEditMode) {
        drawToolpathTabs(p, previewed);
    }
    drawZLiftMarkers(p, size);
}

void BoardPainter::drawDirectionArrow(QPainter& p, QPointF a, QPointF b) const {
    const auto barbs = arrowBarbs(a, b);
    if (!barbs) {
        return;
    }
    p.setPen(strokePen(toolpathLineColor(), std::max(px(1.2), px(1.4))));
    p.drawLine((*barbs)[0]);
    p.drawLine((*barbs)[1]);
}

void BoardPainter::drawContourLayer(QPainter& p, const ToolpathRenderGeometry& geometry, double d,
                                    int layer) const {
    // Each band and centre line is the fill of its contour's kept stroke
    // outline: the same pixels as stroking the contour, without stroking it
    // again every frame.
    if (layer == 0) {
        p.fillPath(geometry.bandOutline(d), toolpathBandColor());
    } else if (layer == 1) {
        p.fillPath(geometry.lineOutline(px(1.2)), toolpathLineColor());
    } else if (geometry.arrowStart) {
        drawDirectionArrow(p, *geometry.arrowStart, *geometry.arrowEnd);
    }
}

QRectF BoardPainter::contourLayerBounds(const ToolpathRenderGeometry& geometry, double d,
                                        int layer) const {
    if (layer == 0) {
        return geometry.bandOutline(d).controlPointRect();
    }
    if (layer == 1) {
        return geometry.lineOutline(px(1.2)).controlPointRect();
    }
    const auto barbs =
        geometry.arrowStart ? arrowBarbs(*geometry.arrowStart, *geometry.arrowEnd) : std::nullopt;
    if (!barbs) {
        return QRectF();
    }
    const double m = px(1.4);
    return QRectF((*barbs)[0].p1(), (*barbs)[0].p2())
        .normalized()
        .united(QRectF((*barbs)[1].p1(), (*barbs)[1].p2()).normalized())
        .adjusted(-m, -m, m, m);
}

void BoardPainter::keepContourPictures(const ToolpathRenderGeometry& geometry, double d,
                                       const QTransform& device) const {
    const auto placement = placementOf(device, d, px(1.2));
    if (!placement || (geometry.pictures && geometry.pictures->placement == *placement)) {
        return;
    }
    // Painting pictures and laying them down costs more than filling the
    // layers once: they are painted when a second scene has the contour
    // where the one before had it (a scene painted anew at the same view, or
    // moved by whole pixels), not for every step of a zoom.
    if (geometry.pictures) {
        geometry.setPictures(std::nullopt);
    }
    if (geometry.lastPlacement != placement) {
        geometry.lastPlacement = placement;
        return;
    }
    ToolpathRenderGeometry::Pictures pictures;
    pictures.placement = *placement;
    // The world as the device sees it, shifted by the whole pixels of its
    // origin: a picture's pixels are those of the layer painted there.
    const QTransform shifted(placement->scaleX, 0, 0, placement->scaleY, placement->fractionX,
                             placement->fractionY);
    for (int layer = 0; layer < kContourLayers; ++layer) {
        const QRectF bounds = shifted.mapRect(contourLayerBounds(geometry, d, layer));
        if (bounds.isEmpty()) {
            continue;
        }
        // Two pixels around for the antialiasing.
        const QRect rect(QPoint(static_cast<int>(std::floor(bounds.left())) - 2,
                                static_cast<int>(std::floor(bounds.top())) - 2),
                         QPoint(static_cast<int>(std::ceil(bounds.right())) + 2,
                                static_cast<int>(std::ceil(bounds.bottom())) + 2));
        if (static_cast<double>(rect.width()) * rect.height() > kMaxContourPicturePixels) {
            return;
        }
        QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            return;
        }
        image.fill(Qt::transparent);
        QPainter picture(&image);
        picture.setRenderHint(QPainter::Antialiasing, true);
        picture.setTransform(QTransform(placement->scaleX, 0, 0, placement->scaleY,
                                        placement->fractionX - rect.left(),
                                        placement->fractionY - rect.top()));
        drawContourLayer(picture, geometry, d, layer);
        picture.end();
        pictures.layers[static_cast<std::size_t>(layer)] = {std::move(image), rect.topLeft()};
    }
    geometry.setPictures(std::move(pictures));
}

bool BoardPainter::drawContourPictures(QPainter& p, const ToolpathRenderGeometry& geometry,
                                       double d, const QTransform& device,
                                       const QTransform& pixels) const {
    const auto placement = placementOf(device, d, px(1.2));
    if (!placement || !geometry.pictures || !(geometry.pictures->placement == *placement)) {
        return false;
    }
    const QPoint whole = wholePixelOfOrigin(device);
    const QTransform world = p.worldTransform();
    p.setWorldTransform(pixels);
    for (const ToolpathRenderGeometry::Picture& picture : geometry.pictures->layers) {
        if (!picture.image.isNull()) {
            p.drawImage(whole + picture.topLeft, picture.image);
        }
    }
    p.setWorldTransform(world);
    return true;
}

void BoardPainter::drawToolpathTabs(QPainter& p,
                                    const std::vector<const QString*>& previewed) const {
    forEachShape([&](std::size_t, const ShapeItem& shape) {
        const MachiningSettings& m = shape.machining;
        if (m.contourTabsMm.empty() ||
            (m.area != CutArea::contour && m.area != CutArea::contourOutside) ||
            std::none_of(previewed.begin(), previewed.end(),
                         [&shape](const QString* id) { return *id == shape.id(); })) {
            return;
        }
        for (const QPointF& tab : m.contourTabsMm) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(argb(0x55EF4444), px(4.8)));
            p.drawEllipse(tab, px(5.4), px(5.4));
            p.setPen(Qt::NoPen);
            p.setBrush(argb(0xFFDC2626));
            p.drawEllipse(tab, px(4.2), px(4.2));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::white, px(1)));
            p.drawEllipse(tab, px(4.2), px(4.2));
        }
    });
}

void BoardPainter::drawZLiftMarkers(QPainter& p, const QSizeF& size) const {
    if (in_.zLiftMarkers.empty()) {
        return;
    }
    const QRectF grown = visibleRect(size).adjusted(-px(4), -px(4), px(4), px(4));
    p.setPen(Qt::NoPen);
    for (const ToolpathZLiftMarker& marker : in_.zLiftMarkers) {
        const QPointF c = marker.positionMm;
        if (!(grown.left() <= c.x() && c.x() < grown.right() && grown.top() <= c.y() &&
              c.y() < grown.bottom())) {
            continue;
        }
        p.setBrush(argb(0xFFB91C1C));
        p.drawEllipse(c, px(4), px(4));
        p.setBrush(Qt::white);
        p.drawEllipse(c, px(1.8), px(1.8));
    }
}

void BoardPainter::drawContourTabsEditor(QPainter& p) const {
    for (const QPointF& tab : in_.overlay.contourTabPointsMm) {
        p.setPen(QPen(Qt::white, px(1)));
        p.setBrush(withOpacity(argb(0xFF7C3AED), 0.9));
        p.drawEllipse(tab, px(3.8), px(3.8));
    }
    if (in_.overlay.hoverContourTabMm) {
        const QColor fill = in_.overlay.hoverOnContourTab ? argb(0xFFEF4444) : argb(0xFFF59E0B);
        p.setPen(QPen(Qt::white, px(1.2)));
        p.setBrush(withOpacity(fill, 0.95));
        p.drawEllipse(*in_.overlay.hoverContourTabMm, px(4.8), px(4.8));
    }
}

void BoardPainter::drawGcodeOrigin(QPainter& p) const {
    const bool picking = in_.settingGcodeOrigin;
    const double r = px(picking ? 18 : 12);
    const double arm = px(picking ? 11 : 8);
    const QPointF c = in_.gcodeOriginMm;
    const QColor blue = argb(0xFF2563EB);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(blue, picking ? 0.18 : 0.08));
    p.drawEllipse(c, r, r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, px(6)));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(blue, px(3)));
    p.drawEllipse(c, r, r);
    for (const QPen& pen : {QPen(Qt::white, px(6)), QPen(blue, px(3))}) {
        p.setPen(pen);
        p.drawLine(c - QPointF(arm, 0), c + QPointF(arm, 0));
        p.drawLine(c - QPointF(0, arm), c + QPointF(0, arm));
    }
}

void BoardPainter::drawMeasurement(QPainter& p) const {
    const QPointF a = *in_.overlay.measureStartMm;
    const QPointF b = *in_.overlay.measureEndMm;
    p.setPen(QPen(argb(0xFFF97316), px(1.2)));
    p.drawLine(a, b);
    const QString text =
        QString::fromStdString(formatFixed(std::hypot(b.x() - a.x(), b.y() - a.y()), 2)) +
        QStringLiteral(" mm");
    // Each new length is a new text: the tape's is measured, not kept.
    const QSizeF textSize = measuredTextSizeMm(text, 6);
    const QPointF centre = (a + b) / 2 - QPointF(0, px(6));
    const QRectF textRect(centre - QPointF(textSize.width() / 2, textSize.height() / 2), textSize);
    const QRectF box = textRect.adjusted(-px(2), -px(1.5), px(2), px(1.5));
    p.setPen(QPen(withOpacity(argb(0xFFF97316), 0.6), px(1)));
    p.setBrush(withOpacity(Qt::white, 0.85));
    p.drawRoundedRect(box, px(2), px(2));
    drawTextAt(p, textRect.topLeft(), text, 6, argb(0xFF0F172A));
}

}  // namespace quarv
