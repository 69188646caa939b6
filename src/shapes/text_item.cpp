/*
 * Derives the outlines of a text block from its stored fields along two routes. path() builds the
 * curves, centres them on the origin and caches them with their bounds; painting, hit tests,
 * resizing and the world path start from there. toWorldPolylines() instead builds contours at each
 * call, then centres, rotates and moves them to the text's position. For a TrueType family both
 * routes try that font first and fall back to single strokes. The update operations write a field
 * and drop the cache.
 */
#include "shapes/text_item.h"

#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <mutex>

#include "shapes/single_stroke_font.h"
#include "shapes/text_font_library.h"
#include "shapes/text_layout.h"
#include "shapes/true_type_text.h"
#include "utils/geo_utils.h"
#include "utils/math.h"

namespace quarv {
namespace {

// These limits bind resize() only. updateHeight() takes any finite height above 0, so 0.5 stays
// until a resize lifts it to at least 1.
constexpr double kMinHeightMm = 1;
constexpr double kMaxHeightMm = 10000;
// TrueType italic: x' = x + 0.28 y, y measured down from the first baseline.
constexpr double kItalicShear = 0.28;
// Machined outlines are sampled at the height divided by this, but never
// finer than the finest step.
constexpr double kMachiningStepsPerHeight = 160;
constexpr double kFinestMachiningStepMm = 0.05;
// Step of the glyph curves a V-carve is planned on.
constexpr double kVCarveStepMm = 0.1;

// Bounds of every point of every contour; (0, 0, 0, 0) without points.
QRectF contourBounds(const std::vector<PolylineContour>& contours) {
    // The first point seeds all four sides, so the origin does not stretch the bounds of contours
    // that lie away from it.
    bool first = true;
    double l = 0, t = 0, r = 0, b = 0;
    for (const PolylineContour& c : contours) {
        for (const QPointF& p : c.points) {
            l = first ? p.x() : std::min(l, p.x());
            r = first ? p.x() : std::max(r, p.x());
            t = first ? p.y() : std::min(t, p.y());
            b = first ? p.y() : std::max(b, p.y());
            first = false;
        }
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// NaN differs from itself, so a plain comparison would never match a NaN height: each path() call
// would drop the cache and replace the path that callers still hold by reference.
bool sameHeight(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The lock of a text's cached path. Runs on the pool outline texts, several
// at once, and two may ask one text (the painters of two parts of the board
// a text crosses): the cache is made and read under the lock, one of a few
// shared by every text. Once path() returned, the path and its bounds stay
// as they are until a stored field changes, which only the interface thread
// does, while no run reads the text.
std::mutex& cacheLockOf(const TextItem* text) {
    static std::array<std::mutex, 64> locks;
    // Addresses are multiples of the alignment, so where the hash is the address itself, a direct
    // modulo would leave locks unused. With an alignment of 8, 4096 and 4104 become 512 and 513
    // and pick locks 0 and 1.
    return locks[std::hash<const void*>()(text) / alignof(TextItem) % locks.size()];
}

}  // namespace

// Position and rotation are left out because the cached path is local: moving or turning a text
// keeps it.
bool TextItem::CacheKey::operator==(const CacheKey& other) const {
    return text == other.text && sameHeight(heightMm, other.heightMm) && italic == other.italic &&
           fontFamily == other.fontFamily;
}

TextItem::TextItem(QString id, QPointF position, QString text, double heightMm,
                   TextVectorFont fontFamily, bool italic, double rotationDeg)
    : ShapeItem(std::move(id), position, rotationDeg),
      text(std::move(text)),
      heightMm(heightMm),
      italic(italic),
      fontFamily(fontFamily) {}

bool TextItem::hasUsableHeight() const {
    return heightMm > 0 && std::isfinite(heightMm);
}

// The lock is not recursive and is held during the build, so nothing buildPath() calls may use
// path(), localBounds() or invalidate() of any text: texts share locks, and the thread could wait
// for itself. The returned reference points into the cache.
const Path2D& TextItem::path() const {
    const CacheKey key{text, heightMm, italic, fontFamily};
    const std::lock_guard<std::mutex> lock(cacheLockOf(this));
    if (pathCache_ && !(cacheKey_ == key)) {
        pathCache_.reset();
        boundsCache_.reset();
    }
    if (!pathCache_) {
        pathCache_ = buildPath();
        cacheKey_ = key;
    }
    if (!boundsCache_) {
        boundsCache_ = textPathBounds(*pathCache_);
    }
    return *pathCache_;
}

Path2D TextItem::buildPath() const {
    const QString normalized = normalizeLineBreaks(text);
    if (normalized.isEmpty() || !hasUsableHeight()) {
        return Path2D();
    }
    Path2D p = buildPathForCurrentFont(normalized);
    if (p.isEmpty()) {
        return p;
    }
    // Centred also when flat (a single-stroke "-" has no height).
    const QPointF centre = textPathBounds(p).center();
    return p.transformed(QTransform::fromTranslate(-centre.x(), -centre.y()));
}

// The result is in layout coordinates; both routes take their centre from it. The area test sees
// the upright TrueType outline, which is sheared afterwards, while the single-stroke builder
// applies the italic flag itself.
Path2D TextItem::buildPathForCurrentFont(const QString& normalizedText) const {
    if (usesTtf(fontFamily)) {
        if (const std::shared_ptr<const TrueTypeFont> font = TextFontLibrary::fontFor(fontFamily)) {
            Path2D ttf = buildTtfPath(*font, TextFontLibrary::supportedRunes(fontFamily),
                                      normalizedText, heightMm);
            if (hasArea(textPathBounds(ttf))) {
                return applyItalicToPath(ttf);
            }
        }
    }
    return buildMonoLinePath(normalizedText, heightMm, italic);
}

Path2D TextItem::applyItalicToPath(const Path2D& p) const {
    if (!italic) {
        return p;
    }
    return p.transformed(QTransform(1, 0, kItalicShear, 1, 0, 0));
}

std::vector<PolylineContour> TextItem::toWorldPolylines(double step) const {
    const QString normalized = normalizeLineBreaks(text);
    if (normalized.isEmpty() || !hasUsableHeight()) {
        return {};
    }
    std::vector<PolylineContour> contours;
    const bool ttf = usesTtf(fontFamily);
    if (ttf) {
        if (const std::shared_ptr<const TrueTypeFont> font = TextFontLibrary::fontFor(fontFamily)) {
            contours = buildTtfPolylines(*font, TextFontLibrary::supportedRunes(fontFamily),
                                         normalized, heightMm, italic, step);
        }
    } else {
        contours = buildMonoLinePolylines(normalized, heightMm, italic);
    }
    // Empty here means that the font is absent or gave no contours.
    if (contours.empty() && ttf) {
        contours = buildMonoLinePolylines(normalized, heightMm, italic);
    }
    // The cached path sampled here is already centred, so it needs only the rotation and the move.
    if (contours.empty()) {
        return sampledWorldPolylines(step);
    }
    return centerAndTransformTextContours(contours, normalized);
}

// The centre comes from the exact curves rather than the sampled contours, so it does not shift
// with the sampling step.
std::vector<PolylineContour> TextItem::centerAndTransformTextContours(
    const std::vector<PolylineContour>& contours, const QString& normalizedText) const {
    const bool anyPoint = std::any_of(contours.begin(), contours.end(),
                                      [](const PolylineContour& c) { return !c.points.empty(); });
    if (!anyPoint) {
        return {};
    }
    // The same centre as the painted path, so both coincide.
    QRectF r = textPathBounds(buildPathForCurrentFont(normalizedText));
    if (!hasArea(r)) {
        r = contourBounds(contours);
    }
    const QPointF centre = r.center();
    const double theta = degToRad(rotationDeg);
    const double cosTheta = std::cos(theta);
    const double sinTheta = std::sin(theta);
    std::vector<PolylineContour> result;
    result.reserve(contours.size());
    for (const PolylineContour& c : contours) {
        std::vector<QPointF> points = cleanContourPoints(c.points, c.closed);
        for (QPointF& p : points) {
            // rotatePoint with the angle's sine and cosine taken once.
            const QPointF d = p - centre;
            // With centre (10, 5), rotation 90 degrees and position (100, 50), the point (12, 5)
            // has the offset (2, 0), which turns into (0, 2) and lands at (100, 52).
            p = QPointF(d.x() * cosTheta - d.y() * sinTheta + position.x(),
                        d.x() * sinTheta + d.y() * cosTheta + position.y());
        }
        // Cleaning can shrink a contour. A closed one needs three points to enclose anything and
        // an open one two to make a line; smaller ones are dropped.
        if (points.size() >= (c.closed ? 3u : 2u)) {
            result.push_back(PolylineContour{std::move(points), c.closed});
        }
    }
    return result;
}

std::vector<PolylineContour> TextItem::sampledWorldPolylines(double step) const {
    const double theta = degToRad(rotationDeg);
    std::vector<PolylineContour> contours = pathToPolylines(path(), step);
    for (PolylineContour& c : contours) {
        for (QPointF& p : c.points) {
            p = rotatePoint(p, theta) + position;
        }
    }
    return contours;
}

// path() fills the bounds even for an empty path, so the dereference finds a value. It happens
// after the lock is released and so relies on no field changing meanwhile.
QRectF TextItem::localBounds() const {
    path();
    return *boundsCache_;
}

bool TextItem::containsPoint(QPointF worldPoint) const {
    // Turning the point back by the text's rotation lets the test use the upright local box.
    const QPointF q = rotatePoint(worldPoint - position, -degToRad(rotationDeg));
    const QRectF b = localBounds();
    if (!hasArea(b)) {
        return false;
    }
    // A height of 10 gives a margin of 1.5; a height of 2 would give 0.3 and is raised to 0.5,
    // which keeps small texts easy to pick.
    const double margin = std::max(0.5, 0.15 * heightMm);
    return b.left() - margin <= q.x() && q.x() < b.right() + margin && b.top() - margin <= q.y() &&
           q.y() < b.bottom() + margin;
}

Path2D TextItem::outlinePathWorld() const {
    // path() must come first: it refreshes the bounds that the next test reads.
    const Path2D& local = path();
    if (!hasArea(*boundsCache_)) {
        return Path2D();
    }
    return transformPathRotateTranslate(local, position, degToRad(rotationDeg));
}

bool TextItem::hitTestOutline(QPointF worldPoint, double tolerance) const {
    return hitTestPathStroke(outlinePathWorld(), worldPoint, tolerance);
}

std::vector<PolylineContour> TextItem::outlinePolylines(double step) const {
    return toWorldPolylines(step);
}

std::vector<PolylineContour> TextItem::machiningOutlinePolylines(double stepMm) const {
    // Lowering the floor to stepMm keeps the clamp range valid for steps below 0.05. With stepMm
    // 1, a height of 16 gives 0.1, a height of 4 gives 0.025 raised to 0.05, and a height of 400
    // gives 2.5 cut to 1.
    const double finest = std::min(kFinestMachiningStepMm, stepMm);
    return toWorldPolylines(clampDouble(heightMm / kMachiningStepsPerHeight, finest, stepMm));
}

std::vector<PolylineContour> TextItem::vCarveOutlinePolylines() const {
    return toWorldPolylines(kVCarveStepMm);
}

void TextItem::paint(QPainter& painter, const ShapePaint& paint) const {
    paintLocal(painter, [&] {
        paint.applyTo(painter);
        painter.drawPath(path().toPainterPath());
    });
}

// The drag is turned into the text's own frame, where each handle yields a height change and a
// centre shift of half the drag. A non-finite drag is refused before it can reach the position.
void TextItem::resize(ResizeHandle handle, QPointF worldDelta) {
    if (!std::isfinite(worldDelta.x()) || !std::isfinite(worldDelta.y())) {
        return;
    }
    const double theta = degToRad(rotationDeg);
    const QPointF d = rotatePoint(worldDelta, -theta);
    const double dx = d.x(), dy = d.y();
    const QRectF b = localBounds();
    // The aspect ratio converts a horizontal drag into a height change, so it must not be 0: an
    // empty or flat text uses 1.
    double a = b.height() != 0 ? b.width() / b.height() : 1;
    if (a == 0) {
        a = 1;
    }
    double change = 0;
    QPointF shift;
    // Corners average the vertical and the converted horizontal drag. For a 40 by 10 box, the
    // ratio is 4; dragging bottomRight by (8, 2) gives (2 + 8 / 4) / 2 = 2. A height of 10 becomes
    // 12, the box 48 by 12, and the shift (4, 1) keeps the top left corner in place.
    switch (handle) {
        case ResizeHandle::topLeft:
            change = (-dy - dx / a) / 2;
            shift = QPointF(dx / 2, dy / 2);
            break;
        case ResizeHandle::top:
            change = -dy;
            shift = QPointF(0, dy / 2);
            break;
        case ResizeHandle::topRight:
            change = (-dy + dx / a) / 2;
            shift = QPointF(dx / 2, dy / 2);
            break;
        case ResizeHandle::right:
            change = dx / a;
            shift = QPointF(dx / 2, 0);
            break;
        case ResizeHandle::bottomRight:
            change = (dy + dx / a) / 2;
            shift = QPointF(dx / 2, dy / 2);
            break;
        case ResizeHandle::bottom:
            change = dy;
            shift = QPointF(0, dy / 2);
            break;
        case ResizeHandle::bottomLeft:
            change = (dy - dx / a) / 2;
            shift = QPointF(dx / 2, dy / 2);
            break;
        case ResizeHandle::left:
            change = -dx / a;
            shift = QPointF(dx / 2, 0);
            break;
    }
    const double newHeight = clampDouble(heightMm + change, kMinHeightMm, kMaxHeightMm);
    if (std::isfinite(newHeight) && newHeight != heightMm) {
        heightMm = newHeight;
        invalidate();
    }
    // The shift is local and the position is in world coordinates, so it is turned back. No
    // invalidation is needed, as the cached path does not depend on the position.
    position += rotatePoint(shift, theta);
}

void TextItem::updateText(const QString& value) {
    text = value;
    invalidate();
}

void TextItem::updateHeight(double value) {
    heightMm = (value > 0 && std::isfinite(value)) ? value : 1;
    invalidate();
}

void TextItem::updateItalic(bool value) {
    if (value != italic) {
        italic = value;
        invalidate();
    }
}

void TextItem::updateFontFamily(TextVectorFont value) {
    if (value != fontFamily) {
        fontFamily = value;
        invalidate();
    }
}

// Any reference obtained from path() is dead after this call.
void TextItem::invalidate() {
    const std::lock_guard<std::mutex> lock(cacheLockOf(this));
    pathCache_.reset();
    boundsCache_.reset();
}

}  // namespace quarv
