#pragma once

#include <QPointF>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarv {

// One point of a V-carve path: where the bit's axis is (world millimetres,
// y down) and how deep its tip is below the stock top (0 or more).
struct VCarvePoint {
    QPointF position;
    double depth = 0;
};

// Points the tool follows in order as one continuous cut at varying depth.
using VCarvePath = std::vector<VCarvePoint>;

// The outcome of planning one V-carve shape: either at least one path and no
// error, or no path and the message that explains the refusal. Plans never
// change after creation and are shared through the planner's cache.
struct VCarvePlan {
    std::vector<VCarvePath> paths;
    std::optional<QString> error;

    // The greatest depth over every point; 0 without paths.
    double maxDepth() const;

    static VCarvePlan failure(QString message) {
        VCarvePlan plan;
        plan.error = std::move(message);
        return plan;
    }
};

using VCarvePlanPtr = std::shared_ptr<const VCarvePlan>;

// Plans by key in insertion order, at most `kCapacity` of them: inserting
// into a full cache drops the plan inserted earliest. A lookup does not
// change the order. Nothing else ever removes a plan.
class VCarvePlanCache {
  public:
    static constexpr std::size_t kCapacity = 8;

    VCarvePlanPtr find(const std::string& key) const;
    void insert(const std::string& key, VCarvePlanPtr plan);
    std::size_t size() const { return entries_.size(); }
    // Keys from the earliest inserted to the latest.
    std::vector<std::string> keys() const;

  private:
    std::vector<std::pair<std::string, VCarvePlanPtr>> entries_;
};

}  // namespace quarv
