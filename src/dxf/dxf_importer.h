#pragma once

#include <QPointF>
#include <QString>
#include <vector>

#include "dxf/dxf_entity.h"
#include "shapes/shape_item.h"
#include "utils/import_limits.h"

namespace quarv {

// Reads the ENTITIES section of an ASCII DXF file into new shapes: LINE,
// ARC, CIRCLE, LWPOLYLINE (bulges sampled into arc points), POLYLINE with its
// VERTEX records, TEXT and MTEXT. DXF coordinates count as millimetres with y
// up; every point is turned into the editor's y-down frame by negating y.
// Each shape takes its id and name from the process-wide IdGenerator
// ("line_0007"). Holds no state; never throws on malformed content, save a
// FormatError for a POLYLINE whose records up to its SEQEND are too many to
// keep ("Drawing too large to read: more than N values in one polyline.")
// and the stop of a long import (see readDxfEntities); a file that throws
// takes no id.
class DxfImporter {
  public:
    // The shapes in entity order. Entities with non-finite or absurd numbers,
    // or that would be sampled into more points than the import bounds allow,
    // are left out and counted in `report`; so are entities of other kinds
    // (SPLINE, HATCH, INSERT ...), counted by kind.
    ShapeList import(const QString& text, ImportReport* report = nullptr) const;
    // The same for the bytes of a file, read as UTF-8 with malformed
    // sequences replaced, a line at a time: the text is never held whole
    // beside the bytes.
    ShapeList importBytes(const QByteArray& bytes, ImportReport* report = nullptr) const;
};

// Plain text of an MTEXT record: chunks joined, paragraph breaks as line
// feeds, formatting codes and braces removed, "%%d" as a degree sign.
QString decodeDxfMText(const DxfEntity& entity);
// The MTEXT angle in degrees: group 50, else the direction (11, 21), else 0;
// NaN when the direction is not finite, so that the text is refused.
double dxfMTextAngleDeg(const DxfEntity& entity);

// The DXF frame has y up, the editor's y down; the map is its own inverse.
inline QPointF dxfToUi(QPointF point) {
    return QPointF(point.x(), -point.y());
}
inline QPointF uiToDxf(QPointF point) {
    return dxfToUi(point);
}

}  // namespace quarv
