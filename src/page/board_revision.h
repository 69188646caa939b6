#pragma once

#include <QPointF>
#include <cstdint>

namespace quarv {

// The revision the board's kept scene is keyed by. It moves with the
// document (the undo history's count of changed snapshots) and with every
// notification that leaves the view where it was: such a notification
// changed something the snapshots do not hold (a selection, an image
// decoded, text outlined once the fonts are in). A notification that only
// moved the view keeps it, so that panning and zooming reuse the scene.
class BoardRevision {
  public:
    void noteChange(std::uint64_t documentRevision, double ppm, QPointF pan) {
        const bool viewMoved = ppm != ppm_ || pan.x() != pan_.x() || pan.y() != pan_.y();
        if (documentRevision != documentRevision_ || !viewMoved) {
            ++value_;
        }
        documentRevision_ = documentRevision;
        ppm_ = ppm;
        pan_ = pan;
    }
    std::uint64_t value() const { return value_; }

  private:
    std::uint64_t value_ = 0;
    std::uint64_t documentRevision_ = 0;
    double ppm_ = 0;
    QPointF pan_;
};

}  // namespace quarv
