/*
 * Finds a plan's greatest depth and keeps the plan cache as a plain vector of key and plan pairs.
 * Lookup and insertion scan it linearly, which its small capacity keeps cheap.
 */
#include "cam/v_carve_plan.h"

#include <algorithm>

namespace quarv {

double VCarvePlan::maxDepth() const {
    double deepest = 0;
    for (const VCarvePath& path : paths) {
        for (const VCarvePoint& point : path) {
            deepest = std::max(deepest, point.depth);
        }
    }
    return deepest;
}

VCarvePlanPtr VCarvePlanCache::find(const std::string& key) const {
    for (const auto& [k, plan] : entries_) {
        if (k == key) {
            return plan;
        }
    }
    return nullptr;
}

void VCarvePlanCache::insert(const std::string& key, VCarvePlanPtr plan) {
    // A known key keeps its place, so a refreshed plan is still dropped by its first insertion,
    // and a full cache loses nothing here.
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(plan);
            return;
        }
    }
    if (entries_.size() >= kCapacity) {
        entries_.erase(entries_.begin());
    }
    entries_.emplace_back(key, std::move(plan));
}

std::vector<std::string> VCarvePlanCache::keys() const {
    std::vector<std::string> result;
    result.reserve(entries_.size());
    for (const auto& entry : entries_) {
        result.push_back(entry.first);
    }
    return result;
}

}  // namespace quarv
