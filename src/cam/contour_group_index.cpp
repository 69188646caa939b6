/*
 * Sorts the shapes of a list into their contour groups once, then answers which members may lie
 * near a box. Circles and rectangles are found through a grid, other kinds are returned for any
 * reach. A scope publishes its index in a thread-local pointer, where current() finds it.
 */
#include "cam/contour_group_index.h"

#include <algorithm>

namespace quarv {
namespace {

// The index the innermost ContourGroupScope of this thread opened.
thread_local const ContourGroupIndex* openIndex = nullptr;

bool liesWithinItsBox(const ShapeItem& shape) {
    return shape.type() == ShapeType::circle || shape.type() == ShapeType::rect;
}

}  // namespace

ContourGroupIndex::ContourGroupIndex(const ShapeList& shapes)
    : shapes_(shapes), boxes_(shapes.size()) {
    QHash<QString, std::vector<QRectF>> groupBoxes;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const ShapePtr& shape = shapes[i];
        if (!shape) {
            continue;
        }
        const QString group = trimmedContourGroupId(*shape);
        if (group.isEmpty()) {
            continue;
        }
        Group& members = groups_[group];
        if (liesWithinItsBox(*shape)) {
            boxes_[i] = shape->worldBounds();
            // This push and the next must stay paired, since membersNear turns a grid number into
            // a list place through boxed.
            members.boxed.push_back(i);
            groupBoxes[group].push_back(boxes_[i]);
        } else {
            members.others.push_back(i);
        }
    }
    for (auto it = groups_.begin(); it != groups_.end(); ++it) {
        it->grid = BoxGrid(groupBoxes.value(it.key()));
    }
}

void ContourGroupIndex::membersNear(const QString& group, const QRectF& reach,
                                    std::vector<std::size_t>& out) const {
    out.clear();
    const auto found = groups_.constFind(group);
    if (found == groups_.constEnd()) {
        return;
    }
    std::vector<std::size_t> near;
    found->grid.boxesNear(reach, near);
    out = found->others;
    for (const std::size_t k : near) {
        out.push_back(found->boxed[k]);
    }
    std::sort(out.begin(), out.end());
}

// The former index is remembered and put back by the destructor, so scopes must end in the reverse
// order of their opening.
ContourGroupScope::ContourGroupScope(const ShapeList& shapes) : index_(shapes), outer_(openIndex) {
    openIndex = &index_;
}

ContourGroupScope::~ContourGroupScope() {
    openIndex = outer_;
}

const ContourGroupIndex* ContourGroupIndex::current(const ShapeList& shapes) {
    // Lists are compared by address: an equal copy gets no index.
    return openIndex != nullptr && &openIndex->shapes() == &shapes ? openIndex : nullptr;
}

}  // namespace quarv
