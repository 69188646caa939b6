#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "page/page_context.h"
#include "shapes/shape_item.h"

namespace quarv {

class PathItem;

// The editing commands that turn the contour operations into document edits:
// joining selected entities into one contour, a parallel offset of the active
// shape, cutting the active line or open path at its crossings, and merging
// close points of the selected paths. Each successful command is one undo
// step (one history transaction) and reports in the message bar; a refusal
// shows its message and changes nothing.
class ContourCommands {
  public:
    // `leavePointEditing` ends point editing and its two point tools,
    // without a rebuild of its own: the command's closing notification
    // rebuilds the page.
    ContourCommands(const PageContext& context, std::function<void()> leavePointEditing);

    void joinSelectedEntitiesIntoContour();
    // A positive distance grows a closed outline, a negative one shrinks it;
    // an open outline is shifted to one side by the sign.
    void createContourOffset(double signedDistanceMm);
    void trimActiveSelectionAtIntersections();
    void autoMergeSelectedPathPoints();

    // The selection queries that offer or run the commands.
    bool canOffsetActiveSelection() const;
    bool canTrimActiveSelectionAtIntersections() const;
    int selectedContourJoinableEntityCount() const;
    int selectedPathShapeCount() const;
    static bool isContourJoinableEntity(const ShapeItem& shape);

    // Kept in 0 .. 0.5 mm.
    double contourJoinToleranceMm() const { return contourJoinToleranceMm_; }
    void setContourJoinToleranceMm(double value);
    // The absolute value, kept in 0.01 .. 10000 mm.
    double contourOffsetDistanceMm() const { return contourOffsetDistanceMm_; }
    void setContourOffsetDistanceMm(double value);
    // Stored as given; the merge uses it within 0.05 .. 1000 mm.
    double autoMergeDistanceMm() const { return autoMergeDistanceMm_; }
    void setAutoMergeDistanceMm(double value);

    // One piece of a trimmed target: piece 0 keeps the target's id and name,
    // later ones get new ids and the name followed by their number.
    static ShapePtr shapeFromTrimPiece(const ShapePtr& target, const std::vector<QPointF>& points,
                                       int pieceIndex);

  private:
    void joinSelectedPathsAfterAutoMerge(const std::vector<std::shared_ptr<PathItem>>& paths,
                                         double distanceMm);
    QString tr(const char* french, const char* english) const;
    void show(const QString& text) const;

    PageContext context_;
    std::function<void()> leavePointEditing_;
    double contourJoinToleranceMm_ = 0.1;
    double contourOffsetDistanceMm_ = 2;
    double autoMergeDistanceMm_ = 1;
};

}  // namespace quarv
