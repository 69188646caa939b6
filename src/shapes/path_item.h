#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "shapes/shape_item.h"

namespace quarv {

// The methods that remove points from a path; stored by name.
enum class PathSimplificationAlgorithm {
    adaptiveCurvature,
    intelligentContour,
    ramerDouglasPeucker,
    visvalingamWhyatt
};
QString toString(PathSimplificationAlgorithm algorithm);
std::optional<PathSimplificationAlgorithm> pathSimplificationAlgorithmFromString(
    const QString& name);

// An extra straight stroke between two point indices of a path, a < b.
struct PathLinkSegment {
    int a = 0;
    int b = 0;

    // "a-b": identifies the segment when duplicates are removed.
    QString key() const;
    bool operator==(const PathLinkSegment&) const = default;
};

// The optional constructor arguments of a path; every value is what the
// project file stores under the same name.
struct PathItemOptions {
    double rotationDeg = 0;
    std::optional<std::vector<double>> cornerRadiiMm;
    double scaleX = 1;
    double scaleY = 1;
    bool useBezierInterpolation = false;
    bool limitBezierTangents = true;
    double bezierTangentStabilization = 70;
    double simplificationInterpolationOrder = 4;
    double simplificationMinDistanceMm = 1;
    double simplificationMaxErrorMm = 0;
    double simplificationCornerPreservation = 1;
    PathSimplificationAlgorithm simplificationAlgorithm =
        PathSimplificationAlgorithm::adaptiveCurvature;
    // Index pairs as read; invalid and repeated pairs are dropped.
    std::optional<std::vector<std::vector<int>>> linkedSegments;
};

// A free path: base points in its own frame (before `scaleX`/`scaleY`), open
// or closed, with a corner radius per point, extra straight segments between
// any two points, optional Bezier smoothing and a reversible simplification.
//
// Invariants: one radius per base point; every linked segment has
// 0 <= a < b < point count and appears once; the saved simplification source
// is either complete or absent, and `simplificationPercent` is 0 without it.
//
// Point i in the world is position + rotate((x * scaleX, y * scaleY),
// rotationDeg); edits taking world points invert that, a zero scale counting
// as 1.
class PathItem : public ShapeItem {
  public:
    PathItem(QString id, QPointF position, std::vector<QPointF> basePoints, bool closed,
             PathItemOptions options = {});
    // Centred on the bounds of the points, unrotated and unscaled.
    static std::shared_ptr<PathItem> fromWorldPoints(QString id, const std::vector<QPointF>& points,
                                                     bool closed);

    // ShapeItem
    ShapeType type() const override { return ShapeType::path; }
    QRectF localBounds() const override;
    QRectF worldBounds() const override;
    void paint(QPainter& painter, const ShapePaint& paint) const override;
    bool hitTestOutline(QPointF worldPoint, double tolerance) const override;
    bool containsPoint(QPointF worldPoint) const override;
    void resize(ResizeHandle handle, QPointF worldDelta) override;
    void resizeUniform(ResizeHandle handle, QPointF worldDelta) override;
    Path2D outlinePathWorld() const override;
    // World points, corner radii and closed flag while the outline is made of
    // straight runs and rounded corners only: none with Bezier smoothing on or
    // with linked segments.
    std::optional<PolylineWithCornerRadii> cornerRoundedPolyline() const override;

    // Reading. The lists are copies.
    std::vector<QPointF> basePoints() const { return basePoints_; }
    const std::vector<double>& cornerRadiiMm() const { return cornerRadiiMm_; }
    std::vector<std::vector<int>> linkedSegments() const;
    const std::vector<PathLinkSegment>& linkSegmentList() const { return linkedSegments_; }
    int pointCount() const { return static_cast<int>(basePoints_.size()); }
    bool closed() const { return closed_; }
    std::vector<QPointF> scaledPoints() const;
    std::vector<QPointF> worldPoints() const;
    // The index must be valid; throws std::out_of_range otherwise.
    QPointF worldPointAt(int index) const;

    // Point and segment edits. None touches the saved simplification source.
    // Edits given a non-finite world point are refused.
    void setWorldPoint(int index, QPointF worldPoint);
    void insertWorldPoint(int index, QPointF worldPoint);
    bool removePointAt(int index);
    // Puts the smaller index at the midpoint with the larger radius and
    // removes the other point; nothing when refused.
    std::optional<int> mergePoints(int i, int j);
    bool addLinkedSegmentBetweenPoints(int i, int j);
    void setLinkedSegments(const std::vector<std::vector<int>>& pairs);
    void setClosed(bool closed) {
        touchGeometry();
        closed_ = closed;
    }
    // Writes one radius as given (no validation of the value); an index out
    // of range is ignored. A radius up to 1e-6 draws a sharp corner.
    void setCornerRadiusMm(int index, double radiusMm);

    // Simplification: the first application saves the source state, every
    // later one starts again from it, clearing restores it.
    void applySimplification(double percent, double order);
    void clearSimplification();
    bool hasSimplificationSource() const { return simplificationSourcePoints_.has_value(); }

    void setSimplificationInterpolationOrder(double order);
    void setSimplificationCornerPreservation(double value);
    void setSimplificationMaxErrorMm(double value);
    void setSimplificationAlgorithm(PathSimplificationAlgorithm algorithm);
    void setSimplificationMinDistanceMm(double value);
    void setBezierTangentStabilization(double value);

    double simplificationPercent() const { return simplificationPercent_; }
    double simplificationInterpolationOrder() const { return simplificationInterpolationOrder_; }
    double simplificationMinDistanceMm() const { return simplificationMinDistanceMm_; }
    double simplificationMaxErrorMm() const { return simplificationMaxErrorMm_; }
    double simplificationCornerPreservation() const { return simplificationCornerPreservation_; }
    PathSimplificationAlgorithm simplificationAlgorithm() const { return simplificationAlgorithm_; }
    double bezierTangentStabilization() const { return bezierTangentStabilization_; }

    const std::optional<std::vector<QPointF>>& simplificationSourcePoints() const {
        return simplificationSourcePoints_;
    }
    const std::optional<std::vector<double>>& simplificationSourceCornerRadiiMm() const {
        return simplificationSourceCornerRadiiMm_;
    }
    const std::optional<std::vector<PathLinkSegment>>& simplificationSourceLinkedSegments() const {
        return simplificationSourceLinkedSegments_;
    }
    std::optional<double> simplificationSourceScaleX() const { return simplificationSourceScaleX_; }
    std::optional<double> simplificationSourceScaleY() const { return simplificationSourceScaleY_; }
    std::optional<bool> simplificationSourceClosed() const { return simplificationSourceClosed_; }

    // Changes with every edit of the points, radii, links, closing or
    // simplification state that the members above make, and tells this path
    // apart from every other one made in the process: equal stamps of one
    // path mean that none of that state changed in between. The public
    // values below are not covered.
    std::uint64_t geometryStamp() const { return geometryStamp_; }
    // The last stamp given to any path: while it stays, no path was made
    // and none had that state changed.
    static std::uint64_t lastGeometryStampGiven();

    double scaleX = 1;
    double scaleY = 1;
    bool useBezierInterpolation = false;
    bool limitBezierTangents = true;

  private:
    // Gives the path a new geometry stamp; every member that changes the
    // private state calls it.
    void touchGeometry();
    QPointF worldToFrame(QPointF world) const;
    bool countsAsClosed() const;
    Path2D buildRoundedPathWorld(const std::vector<QPointF>& world) const;
    Path2D buildBezierSplineWorld(const std::vector<QPointF>& world) const;
    void appendLinkedSegments(Path2D& path, const std::vector<QPointF>& world) const;
    QPointF bezierControlPoint(QPointF point, QPointF handle, double segmentLength) const;

    void ensureSimplificationBackup();
    void reapplySimplificationIfActive();

    std::vector<QPointF> basePoints_;
    std::vector<double> cornerRadiiMm_;
    std::vector<PathLinkSegment> linkedSegments_;
    std::optional<std::vector<QPointF>> simplificationSourcePoints_;
    std::optional<std::vector<double>> simplificationSourceCornerRadiiMm_;
    std::optional<std::vector<PathLinkSegment>> simplificationSourceLinkedSegments_;
    std::optional<double> simplificationSourceScaleX_;
    std::optional<double> simplificationSourceScaleY_;
    std::optional<bool> simplificationSourceClosed_;
    double simplificationPercent_ = 0;
    double simplificationInterpolationOrder_ = 4;
    double simplificationMinDistanceMm_ = 1;
    double simplificationMaxErrorMm_ = 0;
    double simplificationCornerPreservation_ = 1;
    PathSimplificationAlgorithm simplificationAlgorithm_ =
        PathSimplificationAlgorithm::adaptiveCurvature;
    double bezierTangentStabilization_ = 70;
    bool closed_ = false;
    std::uint64_t geometryStamp_ = 0;

    // The world bounds with the values they were found from, found again
    // once one differs (a drawing holds thousands of paths of hundreds of
    // points). Thread rule: runs on the pool may ask them of one path at
    // once; the cache is read and made under a lock of the path's (see
    // worldBounds), the values written on the interface thread alone.
    struct BoundsCache {
        std::uint64_t geometryStamp = 0;
        QPointF position;
        double rotationDeg = 0;
        double scaleX = 1;
        double scaleY = 1;
        bool useBezierInterpolation = false;
        bool limitBezierTangents = true;
        double bezierTangentStabilization = 0;
        QRectF bounds;
        bool operator==(const BoundsCache& other) const;
    };
    BoundsCache boundsKey() const;
    QRectF findWorldBounds() const;
    // Whether the outline is the polyline of the points (no Bezier
    // smoothing, no links, no rounded corner).
    bool isPolylineOutline() const;
    mutable std::optional<BoundsCache> boundsCache_;
};

// One radius per point: none gives zeros, a longer list is cut, a shorter
// one padded with zeros; the values are kept as they are.
std::vector<double> initCornerRadii(int count, const std::optional<std::vector<double>>& radii);
// Valid, distinct segments of the pairs for a path of `count` points, in
// input order, smaller index first.
std::vector<PathLinkSegment> sanitizeLinkedSegments(
    int count, const std::optional<std::vector<std::vector<int>>>& pairs);

}  // namespace quarv
