#pragma once

#include <QString>
#include <QStringView>
#include <memory>

#include "utils/path2d.h"

namespace quarv {

// Parses SVG path data (the "d" attribute) into a path: move, line,
// horizontal and vertical line, cubic and quadratic curves with their smooth
// forms, elliptical arcs (as cubic curves) and close, absolute and relative,
// with implicit repeats. Throws FormatError on malformed data.
Path2D parseSvgPathData(const QString& data);

// The same reading one command at a time, so that a reader can stop once
// what the data has made is more than it takes: path data of megabytes
// makes a path of many times its size. The text must outlive the reader.
class SvgPathDataReader {
  public:
    explicit SvgPathDataReader(QStringView data);
    ~SvgPathDataReader();
    SvgPathDataReader(const SvgPathDataReader&) = delete;
    SvgPathDataReader& operator=(const SvgPathDataReader&) = delete;

    // Adds the next command of the data to `path` (the same path each
    // time); false once the data is read. Throws FormatError on malformed
    // data, with what was read before it in `path`.
    bool next(Path2D& path);
    // Reads the rest of the data for its faults only, building nothing that
    // stays: throws FormatError as `next` would.
    void skipRest();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Appends the SVG elliptical arc from `from` to `to` to `path` as cubic
// curves of at most a quarter turn each (a straight line when a radius is 0).
void appendSvgArc(Path2D& path, QPointF from, double rx, double ry, double xAxisRotationDeg,
                  bool largeArc, bool sweep, QPointF to);

}  // namespace quarv
