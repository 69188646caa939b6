#pragma once

#include <QPointF>
#include <QString>
#include <set>
#include <utility>
#include <vector>

#include "cam/toolpath_output.h"

namespace quarv {

// A world point (millimetres, y down) where the tool starts to rise inside a
// shape; the canvas marks it on the board.
struct ToolpathZLiftMarker {
    QPointF positionMm;

    bool operator==(const ToolpathZLiftMarker&) const = default;
};

// A sink that writes no text: it follows the tool through the motion lines
// and records every place where it rises inside a shape, once per shape and
// point. Positions are compared as the program text would write them.
class ZLiftOutput : public ToolpathOutput {
  public:
    explicit ZLiftOutput(QPointF originMm) : originMm_(originMm) {}

    void writeln(const std::string&) override {}
    void beginShape(const ShapeItem& shape, bool laser = false) override;
    void move(int g, const MoveWords& words) override;

    const std::vector<ToolpathZLiftMarker>& markers() const { return markers_; }

  private:
    // The value as the program would write it: three decimals, read back.
    static double rounded(double value);

    QPointF originMm_;
    std::vector<ToolpathZLiftMarker> markers_;
    std::set<std::pair<QString, std::pair<double, double>>> seenLifts_;
    QString currentShapeId_;
    double currentX_ = 0;
    double currentY_ = 0;
    double currentZ_ = 5;
};

}  // namespace quarv
