#include "shapes/shape_item.h"

#include <QPainter>
#include <QPen>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include "utils/enum_names.h"
#include "utils/geo_utils.h"
#include "utils/list_follow.h"
#include "utils/math.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

constexpr EnumNameTable<ShapeType, 6> kShapeTypes{{
    {ShapeType::rect, "rect"},
    {ShapeType::circle, "circle"},
    {ShapeType::line, "line"},
    {ShapeType::path, "path"},
    {ShapeType::text, "text"},
    {ShapeType::watermark, "watermark"},
}};

}  // namespace

QString toString(ShapeType type) {
    return enumName(kShapeTypes, type);
}

std::optional<ShapeType> shapeTypeFromString(const QString& name) {
    return enumFromName(kShapeTypes, name);
}

QPointF handleSign(ResizeHandle handle) {
    switch (handle) {
        case ResizeHandle::topLeft:
            return {-1, -1};
        case ResizeHandle::top:
            return {0, -1};
        case ResizeHandle::topRight:
            return {1, -1};
        case ResizeHandle::right:
            return {1, 0};
        case ResizeHandle::bottomRight:
            return {1, 1};
        case ResizeHandle::bottom:
            return {0, 1};
        case ResizeHandle::bottomLeft:
            return {-1, 1};
        case ResizeHandle::left:
            return {-1, 0};
    }
    return {0, 0};
}

bool isCornerResizeHandle(ResizeHandle handle) {
    return handle == ResizeHandle::topLeft || handle == ResizeHandle::topRight ||
           handle == ResizeHandle::bottomRight || handle == ResizeHandle::bottomLeft;
}

void ShapePaint::applyTo(QPainter& painter) const {
    if (fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
    } else {
        QPen pen(color);
        pen.setWidthF(strokeWidth);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    }
}

ShapeItem::ShapeItem(QString id, QPointF position, double rotationDeg, std::optional<QString> name,
                     bool isMachiningEnabled)
    : name(name.value_or(id)),
      position(position),
      rotationDeg(rotationDeg),
      isMachiningEnabled(isMachiningEnabled),
      id_(std::move(id)) {}

QRectF ShapeItem::worldBounds() const {
    const QRectF b = localBounds();
    return boundsOfPoints({localToWorld(b.topLeft()), localToWorld(b.topRight()),
                           localToWorld(b.bottomRight()), localToWorld(b.bottomLeft())});
}

void ShapeItem::resizeUniform(ResizeHandle handle, QPointF worldDelta) {
    resize(handle, worldDelta);
}

std::vector<PolylineContour> ShapeItem::outlinePolylines(double step) const {
    return pathToPolylines(outlinePathWorld(), step);
}

std::vector<PolylineContour> ShapeItem::vCarveOutlinePolylines() const {
    return outlinePathWorld().flatten(kVCarveChordToleranceMm);
}

void ShapeItem::translate(QPointF delta) {
    position += delta;
    for (QPointF& tab : machining.contourTabsMm) {
        tab += delta;
    }
}

void ShapeItem::rotate(double degrees) {
    rotationDeg = normalizeDegrees(rotationDeg + degrees);
    if (!machining.contourTabsMm.empty() && std::abs(degrees) > kNoRotationDeg) {
        const double radians = degToRad(degrees);
        for (QPointF& tab : machining.contourTabsMm) {
            tab = position + rotatePoint(tab - position, radians);
        }
    }
}

void ShapeItem::rotateAround(double degrees, QPointF pivot) {
    if (std::abs(degrees) <= kNoRotationDeg) {
        return;
    }
    const QPointF oldPosition = position;
    const QPointF newPosition = pivot + rotatePoint(position - pivot, degToRad(degrees));
    rotate(degrees);
    translate(newPosition - oldPosition);
}

QPointF ShapeItem::worldToLocal(QPointF world) const {
    return rotatePoint(world - position, -degToRad(rotationDeg));
}

QPointF ShapeItem::localToWorld(QPointF local) const {
    return position + rotatePoint(local, degToRad(rotationDeg));
}

ShapeItem::HandleStep ShapeItem::handleStep(ResizeHandle handle, QPointF worldDelta) const {
    const QPointF d = rotatePoint(worldDelta, -degToRad(rotationDeg));
    const QPointF sign = handleSign(handle);
    HandleStep step;
    step.dW = sign.x() * d.x();
    step.dH = sign.y() * d.y();
    step.shiftLocal = QPointF(std::abs(sign.x()) * d.x() / 2, std::abs(sign.y()) * d.y() / 2);
    return step;
}

void ShapeItem::shiftLocal(QPointF localShift) {
    position += rotatePoint(localShift, degToRad(rotationDeg));
}

long long IdGenerator::counter_ = 0;

QString IdGenerator::next(const QString& prefix) {
    QString id = peek(prefix, 1);
    if (counter_ < std::numeric_limits<long long>::max()) {
        ++counter_;
    }
    return id;
}

QString IdGenerator::peek(const QString& prefix, long long ahead) {
    // A loaded id can raise the counter to the largest 64-bit number; stay
    // there rather than overflow.
    const long long value = ahead > std::numeric_limits<long long>::max() - counter_
                                ? std::numeric_limits<long long>::max()
                                : counter_ + ahead;
    return prefix + QStringLiteral("_") + QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
}

void IdGenerator::ensureFromIds(const std::vector<QString>& ids) {
    static const QRegularExpression suffix(QStringLiteral("_([0-9]+)\\z"));
    for (const QString& id : ids) {
        const QRegularExpressionMatch match = suffix.match(id);
        if (!match.hasMatch()) {
            continue;
        }
        bool ok = false;
        const long long value = match.captured(1).toLongLong(&ok);
        if (ok) {
            counter_ = std::max(counter_, value);
        }
    }
}

long long IdGenerator::current() {
    return counter_;
}

void IdGenerator::rewind(long long value) {
    counter_ = std::min(counter_, value);
}

void IdGenerator::resetForTesting(long long value) {
    counter_ = value;
}

namespace {

// A shape brought to the top (a click selects so) is the first shape of the
// held middle and the last one now, the others in a row before it; its undo
// takes the last shape of the held middle back to the first place. The
// place of that shape now, where the middles (from `prefix` to `heldEnd`
// and to `nowEnd`) are so; with two shapes between, the walk finds the
// first one now and reports the other, as the first case.
std::optional<std::size_t> movedAcrossMiddle(const ShapeList& held, const ShapeList& now,
                                             std::size_t prefix, std::size_t heldEnd,
                                             std::size_t nowEnd) {
    const auto same = [](const ShapePtr& a, const ShapePtr& b) { return a.get() == b.get(); };
    const std::size_t between = heldEnd - prefix;
    if (heldEnd != nowEnd || between < 2) {
        return std::nullopt;
    }
    const auto from = held.begin() + static_cast<std::ptrdiff_t>(prefix);
    const auto to = held.begin() + static_cast<std::ptrdiff_t>(heldEnd);
    const auto nowFrom = now.begin() + static_cast<std::ptrdiff_t>(prefix);
    const auto nowTo = now.begin() + static_cast<std::ptrdiff_t>(nowEnd);
    if (same(*from, *(nowTo - 1)) && std::equal(from + 1, to, nowFrom, same)) {
        return nowEnd - 1;
    }
    if (between >= 3 && same(*(to - 1), *nowFrom) && std::equal(from, to - 1, nowFrom + 1, same)) {
        return prefix;
    }
    return std::nullopt;
}

}  // namespace

ShapeList followShapeList(ShapeList held, const ShapeList& now,
                          const std::function<void(const ShapeItem*)>& passedOver,
                          const std::function<void(const ShapePtr&)>& elsewhere) {
    // The shapes both lists start and end with stay where they are in
    // `held`: only those between are walked, and the list is not made
    // again (a fresh list of tens of thousands of shapes costs its pages).
    const ListEnds ends = equalEnds(held.size(), now.size(), [&](std::size_t i, std::size_t j) {
        return held[i].get() == now[j].get();
    });
    if (ends.prefix == held.size() && ends.prefix == now.size()) {
        return held;
    }
    const std::size_t prefix = ends.prefix;
    const std::size_t heldEnd = held.size() - ends.suffix;
    const std::size_t nowEnd = now.size() - ends.suffix;
    if (const std::optional<std::size_t> moved =
            movedAcrossMiddle(held, now, prefix, heldEnd, nowEnd)) {
        // Reported as the walk would report it, and turned to its place.
        if (elsewhere) {
            elsewhere(now[*moved]);
        }
        if (passedOver) {
            passedOver(now[*moved].get());
        }
        const std::size_t turn = *moved == nowEnd - 1 ? prefix + 1 : heldEnd - 1;
        std::rotate(held.begin() + static_cast<std::ptrdiff_t>(prefix),
                    held.begin() + static_cast<std::ptrdiff_t>(turn),
                    held.begin() + static_cast<std::ptrdiff_t>(heldEnd));
        return held;
    }
    // The room of the last walk's middle is taken and given back (a walk
    // called from a callback finds none and makes its own).
    static thread_local ShapeList room;
    ShapeList middle;
    middle.swap(room);
    middle.reserve(nowEnd - prefix);
    // A shape moved over leaves an empty slot, which the walk has found
    // already and looks at no more.
    auto walk =
        followList([&held](std::size_t place) { return held[place].get(); }, prefix, heldEnd);
    for (std::size_t i = prefix; i < nowEnd; ++i) {
        const ShapePtr& shape = now[i];
        if (const std::optional<std::size_t> place = walk.find(shape.get())) {
            middle.push_back(std::move(held[*place]));
        } else {
            if (elsewhere) {
                elsewhere(shape);
            }
            middle.push_back(shape);
        }
    }
    if (passedOver) {
        walk.forEachPassedOver([&](std::size_t place) { passedOver(held[place].get()); });
    }
    // As many shapes as before between the ends (a shape moved in the list,
    // one replaced) take their places, and nothing after them shifts.
    spliceMiddle(held, prefix, heldEnd, middle);
    middle.clear();
    room.swap(middle);
    return held;
}

}  // namespace quarv
