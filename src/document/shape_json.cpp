/*
 * Converts shapes and their machining settings to JSON and back, and builds byte keys that tell
 * whether a shape has changed. Writing exists twice, once as a JSON tree and once as text appended
 * straight to a string, and both must give the same members in the same order. Reading picks a
 * constructor by the "type" text, fills gaps with defaults, holds some values to ranges and then
 * applies the fields all shapes share. A new shape field therefore needs a place in the tree
 * writer, the text writer, the reader and the state key.
 */
#include "document/shape_json.h"
#include "document/shape_state_key.h"

#include <QBuffer>
#include <QImage>
#include <charconv>
#include <cmath>
#include <type_traits>

#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/shape_limits.h"
#include "shapes/text_item.h"
#include "shapes/watermark_item.h"
#include "utils/json_pieces.h"
#include "utils/json_values.h"
#include "utils/math.h"
#include "utils/tolerances.h"

namespace quarv {

namespace {

std::string text(const QString& value) {
    return value.toStdString();
}

// A missing value is written as null and its key stays, so the set of keys does not depend on
// which options are set.
Json optionalText(const std::optional<QString>& value) {
    return value ? Json(text(*value)) : Json(nullptr);
}

// Text made of blanks counts as no value, so "  " gives nothing rather than an empty id.
std::optional<QString> trimmedOrNone(const Json* value) {
    const QString trimmed = readTrimmedText(value);
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

// Strict standard Base64; nothing for any other text.
std::optional<QByteArray> decodeBase64(const QString& encoded) {
    // Without the abort option Qt skips characters outside the Base64 alphabet and would return
    // the bytes of a different, damaged image instead of an error.
    const auto result =
        QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        return std::nullopt;
    }
    return *result;
}

// The end points win over the length, but only when both are objects; with just one of them the
// line is built from "lengthMm", or 100 when that is missing too.
ShapePtr readLine(const Json& object, const QString& id, QPointF position, double rotation) {
    const bool locked = readBool(jsonMember(object, "lengthLocked"), false);
    const Json* start = jsonObjectMember(object, "startLocal");
    const Json* end = jsonObjectMember(object, "endLocal");
    if (start != nullptr && end != nullptr) {
        return std::make_shared<LineItem>(id, position, readOffset(start, QPointF(0, 0)),
                                          readOffset(end, QPointF(0, 0)), locked, rotation);
    }
    return std::make_shared<LineItem>(id, position, readDouble(jsonMember(object, "lengthMm"), 100),
                                      locked, rotation);
}

// The image bytes of a watermark object's "imageBase64", trimmed; nothing
// when it is empty or no strict Base64. The text the writer wrote is decoded
// where it stands: an image of a hundred megabytes is not copied to UTF-16
// first.
std::optional<QByteArray> readWatermarkBytes(const Json& object) {
    const Json* value = jsonMember(object, "imageBase64");
    if (value != nullptr && value->is_string()) {
        std::string_view text = value->get_ref<const std::string&>();
        // The space and the five control characters from tab to carriage return, compared directly
        // so that the result does not depend on the locale.
        const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        while (!text.empty() && blank(text.front())) {
            text.remove_prefix(1);
        }
        while (!text.empty() && blank(text.back())) {
            text.remove_suffix(1);
        }
        if (!text.empty()) {
            // Decoded into a buffer of its own, never into the JSON text.
            const QByteArray raw =
                QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
            // `raw` only points into the JSON string and is const, which selects the overload that
            // decodes into new memory. The overload for temporaries decodes in place and would
            // overwrite the JSON text.
            auto result =
                QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
            if (result) {
                return std::move(*result);
            }
        }
    }
    // Any other text as the reader has always read it.
    const QString encoded = readTrimmedText(value);
    // Reached when the value is missing, is no string, is blank or failed to decode above; the
    // first and the blank case end here without an image.
    if (encoded.isEmpty()) {
        return std::nullopt;
    }
    return decodeBase64(encoded);
}

ShapePtr readWatermark(const Json& object, const QString& id, QPointF position, double rotation) {
    const QSizeF sizePx = readSize(jsonMember(object, "imageSizePx"), QSizeF(0, 0));
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
    // The check stands before the decoding, which is the costly step for a large image.
    if (!(sizePx.width() > 0) || !(sizePx.height() > 0)) {
        return nullptr;
    }
    const auto bytes = readWatermarkBytes(object);
    if (!bytes) {
        return nullptr;
    }
    const QRectF crop = readBoundsRect(jsonMember(object, "cropRectPx"));
    // A missing opacity becomes 0.28, and a stored one is held between 0 and 1, so 1.7 reads as 1.
    const double opacity = clampDouble(readDouble(jsonMember(object, "opacity"), 0.28), 0, 1);
    return std::make_shared<WatermarkItem>(*bytes, id, sizePx, position,
                                           readDouble(jsonMember(object, "widthMm"), 100),
                                           readDouble(jsonMember(object, "heightMm"), 100), opacity,
                                           crop, std::nullopt, std::nullopt, rotation);
}

// The points of an open two-point path placed by scale, rotation and
// position: such a path is stored as a line.
ShapePtr lineFromPathPoints(const QString& id, const std::vector<QPointF>& points, double scaleX,
                            double scaleY, double rotationDeg, QPointF position) {
    // Scale comes first, then rotation about the local origin, then the move. With a scale of 2,
    // 180 degrees and a position of (5, 5), the point (10, 0) becomes (20, 0), then (-20, 0), then
    // (-15, 5). The line gets the finished points, so the rotation must not be applied to it
    // again.
    const auto place = [&](QPointF p) {
        return rotatePoint(QPointF(p.x() * scaleX, p.y() * scaleY), degToRad(rotationDeg)) +
               position;
    };
    return LineItem::fromWorldPoints(id, place(points[0]), place(points[1]));
}

// The Bezier and simplification settings of a path object, as the path's
// constructor takes them; the minimum distance is worked out by the caller.
PathItemOptions readPathOptions(const Json& object, double rotation, double scaleX, double scaleY) {
    const auto member = [&object](const char* key) { return jsonMember(object, key); };
    // Both forms of stored path go through here. The caller gives rotation and scale because older
    // paths have their points already in place and pass neutral values.
    PathItemOptions options;
    options.rotationDeg = rotation;
    options.scaleX = scaleX;
    options.scaleY = scaleY;
    options.cornerRadiiMm = readDoubleList(member("cornerRadiiMm"));
    options.useBezierInterpolation = readBool(member("useBezierInterpolation"), false);
    options.limitBezierTangents = readBool(member("limitBezierTangents"), true);
    options.bezierTangentStabilization = readDouble(member("bezierTangentStabilization"), 70);
    options.simplificationInterpolationOrder =
        readDouble(member("simplificationInterpolationOrder"), 4);
    options.simplificationMaxErrorMm = readDouble(member("simplificationMaxErrorMm"), 0);
    options.simplificationCornerPreservation =
        readDouble(member("simplificationCornerPreservation"), 1);
    // A missing or unknown algorithm name falls back to adaptive curvature, so a path is not lost
    // for a name this reader does not know.
    options.simplificationAlgorithm =
        pathSimplificationAlgorithmFromString(
            jsonText(member("simplificationAlgorithm")).value_or(QString()))
            .value_or(PathSimplificationAlgorithm::adaptiveCurvature);
    std::vector<std::vector<int>> links;
    for (const auto& [a, b] : readIndexPairList(member("linkedSegments"))) {
        links.push_back({a, b});
    }
    // Assigned even when the list is empty, which is what allows readPath to dereference
    // `linkedSegments` without a check.
    options.linkedSegments = std::move(links);
    return options;
}

// Tries the local "basePoints" first and turns to the absolute "worldPoints" only when fewer than
// two base points are found. Either form can end as a line, so callers must not assume that the
// result is a PathItem.
ShapePtr readPath(const Json& object, const QString& id, QPointF position, double rotation) {
    const bool closed = readBool(jsonMember(object, "closed"), false);
    const std::vector<QPointF> basePoints = readOffsetList(jsonMember(object, "basePoints"));
    if (basePoints.size() >= 2) {
        const double scaleX = readDouble(jsonMember(object, "scaleX"), 1);
        const double scaleY = readDouble(jsonMember(object, "scaleY"), 1);
        // An open path of two points becomes a line before the path options are read, so its
        // Bezier and simplification settings are not carried over. A closed one stays a path.
        if (!closed && basePoints.size() == 2) {
            return lineFromPathPoints(id, basePoints, scaleX, scaleY, rotation, position);
        }
        PathItemOptions options = readPathOptions(object, rotation, scaleX, scaleY);
        // Worked out here because an older file may give it as a percentage of the average point
        // distance, which needs the points and the scale.
        options.simplificationMinDistanceMm =
            readSimplificationMinDistanceMm(object, basePoints, closed, scaleX, scaleY);
        return std::make_shared<PathItem>(id, position, basePoints, closed, std::move(options));
    }
    // Older paths: absolute points, settings applied through the setters.
    const std::vector<QPointF> worldPoints = readOffsetList(jsonMember(object, "worldPoints"));
    // One point spans nothing, so the shape is refused and deserializeShape passes the null on.
    if (worldPoints.size() < 2) {
        return nullptr;
    }
    if (!closed && worldPoints.size() == 2) {
        return LineItem::fromWorldPoints(id, worldPoints[0], worldPoints[1]);
    }
    auto path = PathItem::fromWorldPoints(id, worldPoints, closed);
    // The points already contain any rotation and scale, hence 0 degrees and a scale of 1 on both
    // axes.
    const PathItemOptions options = readPathOptions(object, 0, 1, 1);
    path->useBezierInterpolation = options.useBezierInterpolation;
    path->limitBezierTangents = options.limitBezierTangents;
    path->setBezierTangentStabilization(options.bezierTangentStabilization);
    path->setSimplificationMinDistanceMm(
        readSimplificationMinDistanceMm(object, worldPoints, closed, 1, 1));
    path->setSimplificationInterpolationOrder(options.simplificationInterpolationOrder);
    path->setSimplificationMaxErrorMm(options.simplificationMaxErrorMm);
    path->setSimplificationCornerPreservation(options.simplificationCornerPreservation);
    path->setSimplificationAlgorithm(options.simplificationAlgorithm);
    // readPathOptions has filled this optional, if only with an empty list.
    path->setLinkedSegments(*options.linkedSegments);
    return path;
}

}  // namespace

// The key names are the file format: deserializeMachining looks them up and writeMachining repeats
// them in this order. Enumerations are stored by name, so reordering their values in the code does
// not change what a file means.
Json serializeMachining(const MachiningSettings& m) {
    Json object = Json::object();
    object["toolPresetId"] = optionalText(m.toolPresetId);
    object["toolType"] = text(toString(m.toolType));
    object["toolDiameterMm"] = m.toolDiameterMm;
    object["vBitAngleDeg"] = m.vBitAngleDeg;
    object["vBitTipDiameterMm"] = m.vBitTipDiameterMm;
    object["toolOverlapPercent"] = m.toolOverlapPercent;
    object["depthMm"] = m.depthMm;
    object["passDepthMm"] = m.passDepthMm;
    object["spindleRpm"] = m.spindleRpm;
    object["laserPowerPercent"] = m.laserPowerPercent;
    object["feedRateMmMin"] = m.feedRateMmMin;
    object["plungeRateMmMin"] = m.plungeRateMmMin;
    object["stockAllowanceMm"] = m.stockAllowanceMm;
    object["contourAllowanceMm"] = m.contourAllowanceMm;
    object["pocketFinishEnabled"] = m.pocketFinishEnabled;
    object["pocketFinishRadialMm"] = m.pocketFinishRadialMm;
    // Null means that no separate finish direction was chosen, and it reads back as an empty
    // optional.
    object["pocketFinishDirection"] =
        m.pocketFinishDirection ? Json(text(toString(*m.pocketFinishDirection))) : Json(nullptr);
    object["contourTabWidthMm"] = m.contourTabWidthMm;
    object["contourTabLiftMm"] = m.contourTabLiftMm;
    Json tabs = Json::array();
    for (const QPointF& tab : m.contourTabsMm) {
        tabs.push_back(jsonPoint(tab));
    }
    object["contourTabsMm"] = std::move(tabs);
    object["bidirectionalPocket"] = m.bidirectionalPocket;
    object["keepToolDownInPocket"] = m.keepToolDownInPocket;
    object["pocketStrategy"] = text(toString(m.pocketStrategy));
    object["direction"] = text(toString(m.direction));
    object["area"] = text(toString(m.area));
    return object;
}

// Adds the fields every shape has, then those of its own type. The casts below rest on `type()`
// naming the real class of the object; a class that reported another type would be read as the
// wrong layout.
Json serializeShape(const ShapeItem& shape) {
    Json object = Json::object();
    object["id"] = text(shape.id());
    object["name"] = text(shape.name);
    object["type"] = text(toString(shape.type()));
    object["contourGroupId"] = optionalText(shape.contourGroupId);
    object["position"] = jsonPoint(shape.position);
    object["rotationDeg"] = shape.rotationDeg;
    object["isMachiningEnabled"] = shape.isMachiningEnabled;
    object["nameLabelOffsetMm"] = jsonPoint(shape.nameLabelOffsetMm);
    object["depthLabelOffsetMm"] = jsonPoint(shape.depthLabelOffsetMm);
    object["nameLabelTextSizeMm"] = shape.nameLabelTextSizeMm;
    object["depthLabelTextSizeMm"] = shape.depthLabelTextSizeMm;
    object["machining"] = serializeMachining(shape.machining);
    switch (shape.type()) {
        case ShapeType::watermark: {
            const auto& w = static_cast<const WatermarkItem&>(shape);
            object["imageBase64"] = w.imageBytes.toBase64().toStdString();
            object["imageSizePx"] = jsonSize(w.imageSizePx);
            // The crop is stored by corner and size, not by two corners; writeShape uses the same
            // four names.
            const QRectF crop = w.cropRectPx();
            object["cropRectPx"] = Json{{"left", crop.left()},
                                        {"top", crop.top()},
                                        {"width", crop.width()},
                                        {"height", crop.height()}};
            object["widthMm"] = w.widthMm;
            object["heightMm"] = w.heightMm;
            object["opacity"] = w.opacity;
            break;
        }
        case ShapeType::rect: {
            const auto& r = static_cast<const RectItem&>(shape);
            object["widthMm"] = r.widthMm;
            object["heightMm"] = r.heightMm;
            object["cornerRadiusMm"] = r.cornerRadiusMm;
            break;
        }
        case ShapeType::line: {
            const auto& l = static_cast<const LineItem&>(shape);
            object["lengthMm"] = l.lengthMm();
            object["lengthLocked"] = l.lengthLocked;
            object["startLocal"] = jsonPoint(l.startLocal());
            object["endLocal"] = jsonPoint(l.endLocal());
            break;
        }
        case ShapeType::circle:
            object["radiusMm"] = static_cast<const CircleItem&>(shape).radiusMm;
            break;
        case ShapeType::text: {
            const auto& t = static_cast<const TextItem&>(shape);
            object["text"] = text(t.text);
            object["heightMm"] = t.heightMm;
            object["italic"] = t.italic;
            object["fontFamily"] = text(toString(t.fontFamily));
            break;
        }
        case ShapeType::path: {
            const auto& p = static_cast<const PathItem&>(shape);
            object["closed"] = p.closed();
            object["scaleX"] = p.scaleX;
            object["scaleY"] = p.scaleY;
            object["useBezierInterpolation"] = p.useBezierInterpolation;
            object["limitBezierTangents"] = p.limitBezierTangents;
            object["bezierTangentStabilization"] = p.bezierTangentStabilization();
            object["simplificationInterpolationOrder"] = p.simplificationInterpolationOrder();
            object["simplificationMinDistanceMm"] = p.simplificationMinDistanceMm();
            object["simplificationMaxErrorMm"] = p.simplificationMaxErrorMm();
            object["simplificationCornerPreservation"] = p.simplificationCornerPreservation();
            object["simplificationAlgorithm"] = text(toString(p.simplificationAlgorithm()));
            Json links = Json::array();
            for (const PathLinkSegment& link : p.linkSegmentList()) {
                // Links are stored as pairs of integers under "a" and "b", while the points and
                // radii below are separate lists of their own.
                links.push_back(Json{{"a", link.a}, {"b", link.b}});
            }
            object["linkedSegments"] = std::move(links);
            Json points = Json::array();
            for (const QPointF& point : p.basePoints()) {
                points.push_back(jsonPoint(point));
            }
            object["basePoints"] = std::move(points);
            Json radii = Json::array();
            for (const double radius : p.cornerRadiiMm()) {
                radii.push_back(radius);
            }
            object["cornerRadiiMm"] = std::move(radii);
            break;
        }
    }
    return object;
}

namespace {

// Writes JSON text as `encodeJson` does, compact or indented, member by
// member. Keys are plain names that need no escape.
class ShapeTextWriter {
  public:
    // `depth` is the level of the value written in the whole document.
    ShapeTextWriter(std::string& out, bool indented, int depth)
        : out_(out), indented_(indented), depth_(depth) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // Writes the comma and line break due before the member, then the name and colon. Exactly one
    // value must follow; nothing checks this.
    void key(std::string_view name) {
        separate();
        out_.push_back('"');
        out_ += name;
        out_ += indented_ ? "\": " : "\":";
    }
    // Has to be called before each array item, as `key` is before each member, since values
    // themselves write no separator.
    void element() { separate(); }

    // A value as the JSON object stores it: booleans, integers and reals
    // each in their own form.
    template <typename T>
    void value(const T& value) {
        // bool has to be tested before the integers: it counts as an integral type too, but
        // std::to_chars has no form for it.
        if constexpr (std::is_same_v<T, bool>) {
            out_ += value ? "true" : "false";
        } else if constexpr (std::is_integral_v<T>) {
            // A 64-bit integer takes at most 20 characters with its sign, so the conversion cannot
            // run out of room and its error code is not looked at.
            char buffer[24];
            const char* const end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
            out_.append(buffer, static_cast<std::size_t>(end - buffer));
        } else if constexpr (std::is_floating_point_v<T>) {
            appendJsonReal(static_cast<double>(value), out_);
        } else if constexpr (std::is_same_v<T, QString>) {
            const QByteArray utf8 = value.toUtf8();
            appendJsonString(
                std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), out_);
        } else if constexpr (std::is_same_v<T, std::optional<QString>>) {
            if (value) {
                // `this->` is needed because the parameter hides the method of the same name.
                this->value(*value);
            } else {
                out_ += "null";
            }
        } else if constexpr (std::is_same_v<T, QPointF>) {
            beginObject();
            member("x", value.x());
            member("y", value.y());
            endObject();
        } else {
            // A type without a branch above stops the build here instead of producing wrong text.
            static_assert(std::is_same_v<T, QSizeF>);
            beginObject();
            member("width", value.width());
            member("height", value.height());
            endObject();
        }
    }
    template <typename T>
    void member(std::string_view name, const T& value) {
        key(name);
        this->value(value);
    }
    // Works for items that `value` can write, such as points and numbers; objects of other types
    // have to be written item by item, as the path links are.
    template <typename Items>
    void list(std::string_view name, const Items& items) {
        key(name);
        beginArray();
        for (const auto& item : items) {
            element();
            value(item);
        }
        endArray();
    }

  private:
    void open(char bracket) {
        // The bracket itself gets no indentation, because the key or element before it has already
        // brought the text to the right place.
        out_.push_back(bracket);
        first_ = true;
        ++depth_;
    }
    // An empty object or list closes on its own line.
    void close(char bracket) {
        // Lowered before the line break so that the closing bracket lines up with the line that
        // opened the value, not with its contents.
        --depth_;
        if (!first_) {
            newline();
        }
        out_.push_back(bracket);
        // The closed value was itself an item of its parent, so the parent is no longer empty.
        // This lets one flag serve all levels without a stack: in {"a":[],"b":1} the empty list
        // leaves the flag true until here, and clearing it gives the comma before "b".
        first_ = false;
    }
    // The comma belongs to the item that follows, so no comma is left after the last one. The line
    // break comes after the comma and does nothing in compact text.
    void separate() {
        if (!first_) {
            out_.push_back(',');
        }
        first_ = false;
        newline();
    }
    void newline() {
        if (indented_) {
            out_.push_back('\n');
            // Two spaces a level: an item at depth 3 starts after six. For a shape nested in a
            // project, the starting depth shifts all its lines.
            out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
        }
    }

    std::string& out_;
    const bool indented_;
    int depth_;
    bool first_ = true;
};

// The text twin of serializeMachining: the same keys in the same order, so that a streamed project
// equals an encoded one. A change to one has to be made in the other.
void writeMachining(const MachiningSettings& m, ShapeTextWriter& w) {
    w.beginObject();
    w.member("toolPresetId", m.toolPresetId);
    w.member("toolType", toString(m.toolType));
    w.member("toolDiameterMm", m.toolDiameterMm);
    w.member("vBitAngleDeg", m.vBitAngleDeg);
    w.member("vBitTipDiameterMm", m.vBitTipDiameterMm);
    w.member("toolOverlapPercent", m.toolOverlapPercent);
    w.member("depthMm", m.depthMm);
    w.member("passDepthMm", m.passDepthMm);
    w.member("spindleRpm", m.spindleRpm);
    w.member("laserPowerPercent", m.laserPowerPercent);
    w.member("feedRateMmMin", m.feedRateMmMin);
    w.member("plungeRateMmMin", m.plungeRateMmMin);
    w.member("stockAllowanceMm", m.stockAllowanceMm);
    w.member("contourAllowanceMm", m.contourAllowanceMm);
    w.member("pocketFinishEnabled", m.pocketFinishEnabled);
    w.member("pocketFinishRadialMm", m.pocketFinishRadialMm);
    // The name is wrapped in an optional so that an unset direction goes through the branch of
    // `value` that writes null.
    w.member("pocketFinishDirection", m.pocketFinishDirection
                                          ? std::optional(toString(*m.pocketFinishDirection))
                                          : std::nullopt);
    w.member("contourTabWidthMm", m.contourTabWidthMm);
    w.member("contourTabLiftMm", m.contourTabLiftMm);
    w.list("contourTabsMm", m.contourTabsMm);
    w.member("bidirectionalPocket", m.bidirectionalPocket);
    w.member("keepToolDownInPocket", m.keepToolDownInPocket);
    w.member("pocketStrategy", toString(m.pocketStrategy));
    w.member("direction", toString(m.direction));
    w.member("area", toString(m.area));
    w.endObject();
}

// The text twin of serializeShape, without building a tree. `out` must be the very string `w`
// appends to, because the picture below is added to it directly, between two calls of the writer.
void writeShape(const ShapeItem& shape, ShapeTextWriter& w, std::string& out) {
    w.beginObject();
    w.member("id", shape.id());
    w.member("name", shape.name);
    w.member("type", toString(shape.type()));
    w.member("contourGroupId", shape.contourGroupId);
    w.member("position", shape.position);
    w.member("rotationDeg", shape.rotationDeg);
    w.member("isMachiningEnabled", shape.isMachiningEnabled);
    w.member("nameLabelOffsetMm", shape.nameLabelOffsetMm);
    w.member("depthLabelOffsetMm", shape.depthLabelOffsetMm);
    w.member("nameLabelTextSizeMm", shape.nameLabelTextSizeMm);
    w.member("depthLabelTextSizeMm", shape.depthLabelTextSizeMm);
    // Only the name is written here; writeMachining opens and closes the object that is its value.
    w.key("machining");
    writeMachining(shape.machining, w);
    switch (shape.type()) {
        case ShapeType::watermark: {
            const auto& wm = static_cast<const WatermarkItem&>(shape);
            w.key("imageBase64");
            // The Base64 bytes go straight to the output, without the UTF-16 copy that a QString
            // would need. The key has already placed the separator and colon, and the next member
            // adds its own comma.
            const QByteArray base64 = wm.imageBytes.toBase64();
            appendJsonString(
                std::string_view(base64.constData(), static_cast<std::size_t>(base64.size())), out);
            w.member("imageSizePx", wm.imageSizePx);
            const QRectF crop = wm.cropRectPx();
            w.key("cropRectPx");
            w.beginObject();
            w.member("left", crop.left());
            w.member("top", crop.top());
            w.member("width", crop.width());
            w.member("height", crop.height());
            w.endObject();
            w.member("widthMm", wm.widthMm);
            w.member("heightMm", wm.heightMm);
            w.member("opacity", wm.opacity);
            break;
        }
        case ShapeType::rect: {
            const auto& r = static_cast<const RectItem&>(shape);
            w.member("widthMm", r.widthMm);
            w.member("heightMm", r.heightMm);
            w.member("cornerRadiusMm", r.cornerRadiusMm);
            break;
        }
        case ShapeType::line: {
            const auto& l = static_cast<const LineItem&>(shape);
            w.member("lengthMm", l.lengthMm());
            w.member("lengthLocked", l.lengthLocked);
            w.member("startLocal", l.startLocal());
            w.member("endLocal", l.endLocal());
            break;
        }
        case ShapeType::circle:
            w.member("radiusMm", static_cast<const CircleItem&>(shape).radiusMm);
            break;
        case ShapeType::text: {
            const auto& t = static_cast<const TextItem&>(shape);
            w.member("text", t.text);
            w.member("heightMm", t.heightMm);
            w.member("italic", t.italic);
            w.member("fontFamily", toString(t.fontFamily));
            break;
        }
        case ShapeType::path: {
            const auto& p = static_cast<const PathItem&>(shape);
            w.member("closed", p.closed());
            w.member("scaleX", p.scaleX);
            w.member("scaleY", p.scaleY);
            w.member("useBezierInterpolation", p.useBezierInterpolation);
            w.member("limitBezierTangents", p.limitBezierTangents);
            w.member("bezierTangentStabilization", p.bezierTangentStabilization());
            w.member("simplificationInterpolationOrder", p.simplificationInterpolationOrder());
            w.member("simplificationMinDistanceMm", p.simplificationMinDistanceMm());
            w.member("simplificationMaxErrorMm", p.simplificationMaxErrorMm());
            w.member("simplificationCornerPreservation", p.simplificationCornerPreservation());
            w.member("simplificationAlgorithm", toString(p.simplificationAlgorithm()));
            // Written by hand because `value` has no branch for a link. Each link needs `element`
            // first, or two objects would stand side by side without a comma.
            w.key("linkedSegments");
            w.beginArray();
            for (const PathLinkSegment& link : p.linkSegmentList()) {
                w.element();
                w.beginObject();
                w.member("a", link.a);
                w.member("b", link.b);
                w.endObject();
            }
            w.endArray();
            w.list("basePoints", p.basePoints());
            w.list("cornerRadiiMm", p.cornerRadiiMm());
            break;
        }
    }
    w.endObject();
}

}  // namespace

void appendCompactShapeText(const ShapeItem& shape, std::string& out) {
    // The depth has no effect on compact text, so 0 is as good as any other.
    ShapeTextWriter w(out, false, 0);
    writeShape(shape, w, out);
}

void appendIndentedShapeText(const ShapeItem& shape, int depth, std::string& out) {
    // `depth` is the level at which the shape's own bracket stands. The first bracket is appended
    // without indentation, so the caller must already have written the line up to it.
    ShapeTextWriter w(out, true, depth);
    writeShape(shape, w, out);
}

namespace {

// The ranges the reading holds a shape's values to: label texts that stay
// readable on the canvas, passes that still advance, a power in percent.
struct HeldValue {
    // Points to a string literal, so it stays valid for the whole run and the constants below can
    // be constexpr.
    const char* key;
    double min;
    double max;
};
// A stored size of 1 reads as 2 and one of 55 reads as 40.
constexpr HeldValue kNameLabelTextSize{"nameLabelTextSizeMm", 2, 40};
constexpr HeldValue kDepthLabelTextSize{"depthLabelTextSizeMm", 2, 40};
constexpr HeldValue kOverlap{"toolOverlapPercent", 0, shape_limits::kMaxOverlapPercent};
constexpr HeldValue kLaserPower{"laserPowerPercent", 0, shape_limits::kMaxPercent};

// The fallback goes through the same limits as a stored value, so a default label size of 50 also
// ends as 40.
double readHeld(const Json& object, const HeldValue& held, double current) {
    return clampDouble(readDouble(jsonMember(object, held.key), current), held.min, held.max);
}

}  // namespace

// Names the values that reading would change, so that a caller can report them. It uses the same
// range constants as readHeld, which keeps the report and the reading in agreement; a value newly
// held to a range has to be noted here as well.
std::vector<QString> shapeValuesHeldOnRead(const Json& object) {
    std::vector<QString> keys;
    const auto note = [&keys](const Json& owner, const HeldValue& held) {
        // NaN stands for a missing or unreadable number. It has to be sorted out first, since NaN
        // differs from everything, itself included, and would otherwise be reported as changed.
        const double stored = readDouble(jsonMember(owner, held.key), std::nan(""));
        if (!std::isnan(stored) && clampDouble(stored, held.min, held.max) != stored) {
            keys.push_back(QString::fromLatin1(held.key));
        }
    };
    note(object, kNameLabelTextSize);
    note(object, kDepthLabelTextSize);
    // The reading also takes machining settings only from an object, so any other value has
    // nothing to report.
    if (const Json* machining = jsonObjectMember(object, "machining")) {
        note(*machining, kOverlap);
        note(*machining, kLaserPower);
    }
    return keys;
}

// Starts from the default settings and replaces what the object provides. Missing numbers and
// unknown names keep the default, so older files with fewer keys still read.
MachiningSettings deserializeMachining(const Json& object) {
    MachiningSettings m;
    const auto member = [&object](const char* key) { return jsonMember(object, key); };
    const auto number = [&](const char* key, double current) {
        return readDouble(member(key), current);
    };
    const auto name = [&](const char* key) { return jsonText(member(key)).value_or(QString()); };
    m.toolPresetId = trimmedOrNone(member("toolPresetId"));
    m.toolType = toolTypeFromString(name("toolType")).value_or(m.toolType);
    m.toolDiameterMm = number("toolDiameterMm", m.toolDiameterMm);
    m.vBitAngleDeg = number("vBitAngleDeg", m.vBitAngleDeg);
    m.vBitTipDiameterMm = number("vBitTipDiameterMm", m.vBitTipDiameterMm);
    m.toolOverlapPercent = readHeld(object, kOverlap, m.toolOverlapPercent);
    m.depthMm = number("depthMm", m.depthMm);
    m.passDepthMm = number("passDepthMm", m.passDepthMm);
    m.spindleRpm = number("spindleRpm", m.spindleRpm);
    m.laserPowerPercent = readHeld(object, kLaserPower, m.laserPowerPercent);
    m.feedRateMmMin = number("feedRateMmMin", m.feedRateMmMin);
    m.plungeRateMmMin = number("plungeRateMmMin", m.plungeRateMmMin);
    m.stockAllowanceMm = number("stockAllowanceMm", m.stockAllowanceMm);
    m.contourAllowanceMm = number("contourAllowanceMm", m.contourAllowanceMm);
    m.pocketFinishEnabled = readBool(member("pocketFinishEnabled"), m.pocketFinishEnabled);
    // Negative widths, lifts and finish allowances become 0 instead of being refused; there is no
    // upper limit here.
    m.pocketFinishRadialMm = std::max(0.0, number("pocketFinishRadialMm", m.pocketFinishRadialMm));
    m.contourTabWidthMm = std::max(0.0, number("contourTabWidthMm", m.contourTabWidthMm));
    m.contourTabLiftMm = std::max(0.0, number("contourTabLiftMm", m.contourTabLiftMm));
    // A list that is present replaces the default tabs even when it is empty; only a missing key
    // leaves them alone.
    if (member("contourTabsMm") != nullptr) {
        m.contourTabsMm = readOffsetList(member("contourTabsMm"));
    }
    m.bidirectionalPocket = readBool(member("bidirectionalPocket"), m.bidirectionalPocket);
    m.keepToolDownInPocket = readBool(member("keepToolDownInPocket"), m.keepToolDownInPocket);
    m.pocketStrategy = pocketStrategyFromString(name("pocketStrategy")).value_or(m.pocketStrategy);
    m.direction = cutDirectionFromString(name("direction")).value_or(m.direction);
    m.area = cutAreaFromString(name("area")).value_or(m.area);
    // Must come after "direction" has been read, because an unknown finish direction falls back to
    // it. A blank or missing one means that none is set, which is a different state from one equal
    // to the main direction.
    if (const auto finish = trimmedOrNone(member("pocketFinishDirection"))) {
        m.pocketFinishDirection = cutDirectionFromString(*finish).value_or(m.direction);
    } else {
        m.pocketFinishDirection.reset();
    }
    // Comes last because the rule joins the tool type and the area, and both have to be final.
    enforceAllowedOperationsForToolType(m);
    return m;
}

// Runs on a shape that is already built and overwrites its shared fields. Some missing values keep
// what the constructor set, such as the name and the machining flag, while the group is cleared
// and the label offsets return to zero.
void applyCommonShapeFields(ShapeItem& shape, const Json& object, ShapeLabelDefaults labels) {
    if (const auto name = jsonText(jsonMember(object, "name"))) {
        shape.name = *name;
    }
    shape.contourGroupId = trimmedOrNone(jsonMember(object, "contourGroupId"));
    shape.isMachiningEnabled =
        readBool(jsonMember(object, "isMachiningEnabled"), shape.isMachiningEnabled);
    shape.nameLabelOffsetMm = readOffset(jsonMember(object, "nameLabelOffsetMm"), QPointF(0, 0));
    shape.depthLabelOffsetMm = readOffset(jsonMember(object, "depthLabelOffsetMm"), QPointF(0, 0));
    // A shape without its own label sizes takes those passed in by the caller, held to the same
    // range as stored ones.
    shape.nameLabelTextSizeMm = readHeld(object, kNameLabelTextSize, labels.nameLabelTextSizeMm);
    shape.depthLabelTextSizeMm = readHeld(object, kDepthLabelTextSize, labels.depthLabelTextSizeMm);
    // The settings are replaced as a whole, not merged: a key missing from the object takes the
    // default of MachiningSettings, not the value the shape had. Without an object the shape's own
    // settings stay.
    if (const Json* machining = jsonObjectMember(object, "machining")) {
        shape.machining = deserializeMachining(*machining);
    }
}

// Copies by writing and reading, so the copy is what saving and reopening would give: ranges are
// applied, and an open two-point path comes back as a line. A non-blank id is kept, so original
// and copy share it. The result is null when the reading refuses the shape, as for a watermark
// without an image size.
ShapePtr documentCopyOfShape(const ShapeItem& shape) {
    return deserializeShape(serializeShape(shape),
                            ShapeLabelDefaults{.depthLabelTextSizeMm = shape.depthLabelTextSizeMm,
                                               .nameLabelTextSizeMm = shape.nameLabelTextSizeMm});
}

// Returns null for an unknown type or for data its type cannot be built from, so every caller has
// to check the result. Missing measures take defaults, for example a rectangle of 100 by 100 with
// square corners.
ShapePtr deserializeShape(const Json& object, ShapeLabelDefaults labels) {
    const QString typeName = readTrimmedText(jsonMember(object, "type"));
    const auto type = shapeTypeFromString(typeName);
    if (!type) {
        return nullptr;
    }
    QString id = readTrimmedText(jsonMember(object, "id"));
    // A shape without an id gets a new one, so reading the same text twice can give different ids.
    if (id.isEmpty()) {
        id = IdGenerator::next(typeName);
    }
    const QPointF position = readOffset(jsonMember(object, "position"), QPointF(0, 0));
    const double rotation = readDouble(jsonMember(object, "rotationDeg"), 0);
    ShapePtr shape;
    switch (*type) {
        case ShapeType::rect:
            shape = std::make_shared<RectItem>(
                id, position, readDouble(jsonMember(object, "widthMm"), 100),
                readDouble(jsonMember(object, "heightMm"), 100),
                readDouble(jsonMember(object, "cornerRadiusMm"), 0), rotation);
            break;
        case ShapeType::circle:
            shape = std::make_shared<CircleItem>(
                id, position, readDouble(jsonMember(object, "radiusMm"), 50), rotation);
            break;
        case ShapeType::line:
            shape = readLine(object, id, position, rotation);
            break;
        case ShapeType::path:
            shape = readPath(object, id, position, rotation);
            break;
        case ShapeType::text:
            // An unknown font name falls back to the mono line font; missing text gives an empty
            // text shape, not null.
            shape = std::make_shared<TextItem>(
                id, position, jsonText(jsonMember(object, "text")).value_or(QString()),
                readDouble(jsonMember(object, "heightMm"), 10),
                textVectorFontFromString(
                    jsonText(jsonMember(object, "fontFamily")).value_or(QString()))
                    .value_or(TextVectorFont::monoLine),
                readBool(jsonMember(object, "italic"), false), rotation);
            break;
        case ShapeType::watermark:
            shape = readWatermark(object, id, position, rotation);
            break;
    }
    if (!shape) {
        return nullptr;
    }
    // Comes after the construction because it works on any shape through the base class, and after
    // the null check because it takes a reference.
    applyCommonShapeFields(*shape, object, labels);
    // Has to follow the shared fields, which would otherwise switch machining on again from the
    // stored flag. A watermark is never machined, whatever the file says.
    if (shape->type() == ShapeType::watermark) {
        shape->isMachiningEnabled = false;
    }
    return shape;
}

// Reads the older form of a watermark, which stores a rectangle in millimetres and no pixel size.
// The picture is therefore decoded to learn its size, where readWatermark trusts the stored
// "imageSizePx". The shared shape fields are not read here.
std::shared_ptr<WatermarkItem> deserializeLegacyWatermark(const Json& object) {
    const QString encoded = readTrimmedText(jsonMember(object, "imageBase64"));
    if (encoded.isEmpty()) {
        return nullptr;
    }
    const auto bytes = decodeBase64(encoded);
    if (!bytes) {
        return nullptr;
    }
    // Only the width and height of this image are used; the watermark receives the original
    // encoded bytes.
    const QImage image = QImage::fromData(*bytes);
    if (image.isNull()) {
        return nullptr;
    }
    const QRectF bounds = readBoundsRect(jsonMember(object, "boundsMm"));
    // Refuses empty and inverted rectangles, and NaN as well, because a comparison with NaN is
    // false.
    if (!(bounds.left() < bounds.right()) || !(bounds.top() < bounds.bottom())) {
        return nullptr;
    }
    QString id = readTrimmedText(jsonMember(object, "id"));
    if (id.isEmpty()) {
        id = IdGenerator::next(QStringLiteral("watermark"));
    }
    const double opacity = clampDouble(readDouble(jsonMember(object, "opacity"), 0.28), 0, 1);
    return WatermarkItem::fromBounds(bounds, *bytes, id, QSizeF(image.width(), image.height()),
                                     opacity);
}

// The mean length of the segments after scaling, with coincident neighbours left out of both sum
// and count. For the open points (0,0), (3,4), (3,4), (3,14) at a scale of 1, the lengths 5, 0 and
// 10 give 15 / 2 = 7.5.
double averagePointDistanceMm(const std::vector<QPointF>& points, bool closed, double scaleX,
                              double scaleY) {
    const std::size_t n = points.size();
    // A closed path has one more segment, from the last point back to the first. The test for zero
    // points keeps the unsigned `n - 1` from wrapping round to a huge count.
    const std::size_t segments = closed ? n : (n == 0 ? 0 : n - 1);
    if (segments < 1) {
        return 0;
    }
    double total = 0;
    int counted = 0;
    for (std::size_t i = 0; i < segments; ++i) {
        const QPointF a = points[i];
        // The remainder matters only for the closing segment, where the index returns to 0; in an
        // open path `i + 1` stays below `n`.
        const QPointF b = points[(i + 1) % n];
        // The scale goes on each axis before the length is taken, since the two may differ.
        // Rotation and position do not change a length, so they are not needed.
        const double length = std::hypot((b.x() - a.x()) * scaleX, (b.y() - a.y()) * scaleY);
        if (length > kCoincidentMm) {
            total += length;
            ++counted;
        }
    }
    // When all points coincide nothing was counted, and 0 is returned instead of dividing by zero.
    return counted == 0 ? 0 : total / counted;
}

// A value in millimetres wins; the percentage is the older form and is converted with the path's
// average point distance. Either way the result lies between 0 and 10, and without both keys it is
// 1.
double readSimplificationMinDistanceMm(const Json& object, const std::vector<QPointF>& points,
                                       bool closed, double scaleX, double scaleY) {
    if (const Json* mm = jsonMember(object, "simplificationMinDistanceMm")) {
        return clampDouble(readDouble(mm, 1), 0, 10);
    }
    const Json* percent = jsonMember(object, "simplificationMinDistancePercent");
    if (percent == nullptr || percent->is_null()) {
        return 1;
    }
    const double p = clampDouble(readDouble(percent, 0), 0, 50);
    // An average distance of 20 mm at 25 percent gives 5 mm; 40 mm at 50 percent would give 20 and
    // is held to 10.
    return clampDouble(averagePointDistanceMm(points, closed, scaleX, scaleY) * p / 100, 0, 10);
}

// A laser set to cut outside the contour is moved onto the contour itself; other combinations stay
// as they are. Applying it again changes nothing.
void enforceAllowedOperationsForToolType(MachiningSettings& settings) {
    if (settings.toolType == ToolType::laser && settings.area == CutArea::contourOutside) {
        settings.area = CutArea::contour;
    }
}

namespace {

// Writes values as their raw bytes: a key compared for equality only, never
// read back. Each value has a fixed width or a length before it, so that two
// different value sequences never give the same bytes.
class StateKeyWriter {
  public:
    explicit StateKeyWriter(std::string& out) : out_(out) {}

    template <typename T>
    void raw(const T& value) {
        // Only such types can be compared by their bytes; a QString, for instance, would add a
        // pointer instead of its text.
        static_assert(std::is_trivially_copyable_v<T>);
        // The bytes are those of the running machine, so keys are meant for use within one run.
        // Comparison is by bits: 0.0 and -0.0 give different keys although they compare equal as
        // numbers.
        out_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void number(double value) { raw(value); }
    void flag(bool value) { out_.push_back(value ? '\1' : '\0'); }
    template <typename E>
    void choice(E value) {
        // Widened to int so that every enumeration takes the same width, whatever type it is
        // stored in.
        raw(static_cast<int>(value));
    }
    void point(QPointF p) {
        raw(p.x());
        raw(p.y());
    }
    void text(const QString& value) {
        // The length in front keeps neighbouring texts apart: "ab" then "c" and "a" then "bc"
        // would otherwise give the same bytes. It counts UTF-16 units, which are copied without
        // conversion.
        raw(value.size());
        out_.append(reinterpret_cast<const char*>(value.utf16()),
                    static_cast<std::size_t>(value.size()) * sizeof(char16_t));
    }
    void optionalText(const std::optional<QString>& value) {
        // The flag tells an absent text from an empty one.
        flag(value.has_value());
        if (value) {
            text(*value);
        }
    }
    // Copies the full content, so a key for a watermark is at least as large as its image.
    void bytes(const QByteArray& value) {
        raw(value.size());
        out_.append(value.constData(), static_cast<std::size_t>(value.size()));
    }
    void points(const std::vector<QPointF>& values) {
        raw(values.size());
        for (const QPointF& p : values) {
            point(p);
        }
    }

  private:
    std::string& out_;
};

// Covers the fields serializeMachining writes. A setting left out here could change without the
// key changing, and a comparison would miss the edit.
void appendMachiningKey(const MachiningSettings& m, StateKeyWriter& w) {
    w.optionalText(m.toolPresetId);
    w.choice(m.toolType);
    for (const double value :
         {m.toolDiameterMm, m.vBitAngleDeg, m.vBitTipDiameterMm, m.toolOverlapPercent, m.depthMm,
          m.passDepthMm, m.spindleRpm, m.laserPowerPercent, m.feedRateMmMin, m.plungeRateMmMin,
          m.stockAllowanceMm, m.contourAllowanceMm}) {
        w.number(value);
    }
    w.flag(m.pocketFinishEnabled);
    w.number(m.pocketFinishRadialMm);
    // Whether a direction follows is recorded first, so an unset one cannot be mistaken for the
    // value after it.
    w.flag(m.pocketFinishDirection.has_value());
    if (m.pocketFinishDirection) {
        w.choice(*m.pocketFinishDirection);
    }
    w.number(m.contourTabWidthMm);
    w.number(m.contourTabLiftMm);
    w.points(m.contourTabsMm);
    w.flag(m.bidirectionalPocket);
    w.flag(m.keepToolDownInPocket);
    w.choice(m.pocketStrategy);
    w.choice(m.direction);
    w.choice(m.area);
}

}  // namespace

namespace {

// With `pathStamp`, a path's points, radii and links are stood for by its
// geometry stamp.
void appendKey(const ShapeItem& shape, bool withNameAndLabels, bool pathStamp, std::string& out) {
    // The values serializeShape writes, read through the same accessors.
    StateKeyWriter w(out);
    // The type leads because it decides which fields follow at the end of the key.
    w.choice(shape.type());
    w.text(shape.id());
    w.optionalText(shape.contourGroupId);
    w.point(shape.position);
    w.number(shape.rotationDeg);
    w.flag(shape.isMachiningEnabled);
    // Recorded in the key so that keys with and without names and labels differ from each other in
    // a known place.
    w.flag(withNameAndLabels);
    if (withNameAndLabels) {
        w.text(shape.name);
        w.point(shape.nameLabelOffsetMm);
        w.point(shape.depthLabelOffsetMm);
        w.number(shape.nameLabelTextSizeMm);
        w.number(shape.depthLabelTextSizeMm);
    }
    appendMachiningKey(shape.machining, w);
    switch (shape.type()) {
        case ShapeType::watermark: {
            const auto& m = static_cast<const WatermarkItem&>(shape);
            // The image counts by its content, so replacing the picture with another of the same
            // size changes the key.
            w.bytes(m.imageBytes);
            w.raw(m.imageSizePx.width());
            w.raw(m.imageSizePx.height());
            const QRectF crop = m.cropRectPx();
            for (const double value : {crop.left(), crop.top(), crop.width(), crop.height(),
                                       m.widthMm, m.heightMm, m.opacity}) {
                w.number(value);
            }
            break;
        }
        case ShapeType::rect: {
            const auto& r = static_cast<const RectItem&>(shape);
            w.number(r.widthMm);
            w.number(r.heightMm);
            w.number(r.cornerRadiusMm);
            break;
        }
        case ShapeType::line: {
            const auto& l = static_cast<const LineItem&>(shape);
            w.number(l.lengthMm());
            w.flag(l.lengthLocked);
            w.point(l.startLocal());
            w.point(l.endLocal());
            break;
        }
        case ShapeType::circle:
            w.number(static_cast<const CircleItem&>(shape).radiusMm);
            break;
        case ShapeType::text: {
            const auto& t = static_cast<const TextItem&>(shape);
            w.text(t.text);
            w.number(t.heightMm);
            w.flag(t.italic);
            w.choice(t.fontFamily);
            break;
        }
        case ShapeType::path: {
            const auto& p = static_cast<const PathItem&>(shape);
            w.flag(p.closed());
            w.flag(p.useBezierInterpolation);
            w.flag(p.limitBezierTangents);
            for (const double value :
                 {p.scaleX, p.scaleY, p.bezierTangentStabilization(),
                  p.simplificationInterpolationOrder(), p.simplificationMinDistanceMm(),
                  p.simplificationMaxErrorMm(), p.simplificationCornerPreservation()}) {
                w.number(value);
            }
            w.choice(p.simplificationAlgorithm());
            if (pathStamp) {
                // Replaces the links, points and radii, and the break skips them, so the key stays
                // short however many points the path has. Nothing in the key tells which form was
                // used, so keys made with and without the stamp must not be compared with each
                // other.
                w.raw(p.geometryStamp());
                break;
            }
            // Links have a fixed width, so the count in front is enough to mark where they end and
            // the points begin.
            w.raw(p.linkSegmentList().size());
            for (const PathLinkSegment& link : p.linkSegmentList()) {
                w.raw(link.a);
                w.raw(link.b);
            }
            w.points(p.basePoints());
            const std::vector<double> radii = p.cornerRadiiMm();
            w.raw(radii.size());
            for (const double radius : radii) {
                w.number(radius);
            }
            break;
        }
    }
}

}  // namespace

// Spells out a path's geometry in full, so its cost grows with the number of points and the result
// depends on their values, not on a stamp.
void appendShapeStateKey(const ShapeItem& shape, bool withNameAndLabels, std::string& out) {
    appendKey(shape, withNameAndLabels, false, out);
}

// Includes the name and labels, so renaming a shape counts as an edit, and uses the geometry
// stamp, which makes it the cheaper key for long paths.
void appendShapeEditKey(const ShapeItem& shape, std::string& out) {
    appendKey(shape, true, true, out);
}

// Leaves out the name and label fields, so renaming a shape or moving its labels keeps the
// signature. The id, position and machining settings are in it, so two otherwise equal shapes have
// different signatures.
std::string toolpathPreviewSignature(const ShapeItem& shape) {
    std::string key;
    appendShapeStateKey(shape, false, key);
    return key;
}

// Copies through compact text, so the result holds what survives writing and parsing and shares
// nothing with the source. Anything but an object gives an empty object, so the caller can add
// members at once.
Json cloneJsonMap(const Json& object) {
    if (!object.is_object()) {
        return Json::object();
    }
    return Json::parse(encodeJson(object, false));
}

}  // namespace quarv
