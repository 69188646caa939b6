#pragma once

#include <QByteArray>
#include <QString>
#include <QTransform>
#include <cstddef>
#include <optional>
#include <vector>

#include "shapes/shape_item.h"
#include "utils/import_limits.h"
#include "utils/path2d.h"

namespace quarv {

// Reads the outlines of an SVG file into free paths: path, rect, circle,
// ellipse, line, polyline and polygon elements under the svg root, with
// nested transforms and the root's view box mapped to millimetres by its
// width and height. Every outline is sampled every 0.7 mm; each contour of at
// least two points becomes one PathItem named by the process-wide
// IdGenerator ("path_0012"). SVG's y axis points down like the editor's.
// Holds no state. A long task open on this thread hears a beat at every
// token, where the share read shows and a cancel stops the reading
// (PlanningCancelled); a file that throws takes no id.
class SvgImporter {
  public:
    static constexpr double kSampleStepMm = 0.7;
    // Levels of elements nested under the root: drawings nest groups a few
    // levels deep; each open level keeps its transform.
    static constexpr std::size_t kMaxDepth = 200'000;
    // Tags, runs of text (blanks between tags included), comments and
    // processing instructions of one file. A drawing at the bound on shapes
    // holds a few hundred thousand; the parser takes about a second over
    // this many, where a file of tens of millions of empty tags held the
    // window for a minute before it said it drew nothing.
    static constexpr std::size_t kMaxMarkupItems = 2'000'000;

    // Throws FormatError for text that is not well-formed XML (the parser's
    // message), without an svg element ("Invalid SVG: missing <svg> root."),
    // with elements nested deeper than `kMaxDepth` ("Invalid SVG: elements
    // nested deeper than 200000 levels."), of more markup items than
    // `kMaxMarkupItems` ("Drawing of more than 2000000 tags, texts and
    // comments.") or with malformed path data. Elements with an attribute
    // number that is not finite, outlines with non-finite or absurd coordinates and outlines too
    // long to sample within the import bounds are left out and counted in `report`.
    // Tags of more attributes, attribute values, texts, comments or
    // instructions of more characters, and declarations longer than
    // `SvgMarkupBounds` allows are refused by name before the XML parser
    // reads them.
    ShapeList import(const QString& text, ImportReport* report = nullptr) const;
    // The same for the bytes of a file, read as UTF-8 with malformed
    // sequences replaced: the text is decoded as it is read, never held
    // whole beside the bytes.
    ShapeList importBytes(const QByteArray& bytes, ImportReport* report = nullptr) const;
};

// The pieces of the reader, exposed for tests.
namespace svg {

// Map (a, b, c, d, e, f) as QTransform(a, b, c, d, e, f): x' = a x + c y + e.
QTransform parseTransformAttribute(const QString& text);
std::optional<QTransform> matrixFromTransform(const QString& name,
                                              const std::vector<double>& numbers);
// 0 for nothing readable; the first number in the text otherwise ("10mm" is
// 10). NaN or an infinity for the spellings of those ("nan", "-Infinity")
// and an infinity for a number beyond the range of doubles, so that the
// element is refused rather than drawn at 0.
double parseNumber(const QString& text);
std::vector<QPointF> parsePoints(const QString& text);
// Millimetres of a length with an absolute unit (none, px, mm, cm, in, pt,
// pc); none for other units or text that is not a length.
std::optional<double> parseSvgLengthToMm(const QString& text);

}  // namespace svg

}  // namespace quarv
