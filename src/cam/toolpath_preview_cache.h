#pragma once

#include <QPointF>
#include <QString>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cam/planning_progress.h"
#include "shapes/shape_item.h"
#include "utils/json_text.h"

namespace quarv {

struct ToolpathPreviewContour;
struct ToolpathZLiftMarker;
struct BuiltToolpaths;

// The per-shape builders the cache calls; the editor wires them to its one
// toolpath planner. Each is called with a list holding one shape and the
// context shapes (contour groups, V-carve planning). What the preview builder
// leaves in `built` reaches the marker builder when it runs for the same
// shape in the same build, so the shape's toolpaths are built once per edit;
// any later marker build (a new origin) gets none.
template <typename Contour, typename Marker, typename Built>
struct ToolpathPreviewBuilder {
    using ErrorSink = std::function<void(const QString&)>;
    std::function<std::vector<Contour>(const ShapeList& shapes, const ShapeList& allShapes,
                                       const ErrorSink& onError, Built& built)>
        buildToolpathPreview;
    std::function<std::vector<Marker>(const ShapeList& shapes, const ShapeList& allShapes,
                                      QPointF gcodeOriginMm, const Built* built)>
        buildZLiftPreview;
};

// Keeps each shape's toolpath preview until the shape's signature, or the
// signature of its contour group, changes. Signatures are opaque texts from
// the caller, compared for equality only. Not re-entrant.
template <typename Contour = ToolpathPreviewContour, typename Marker = ToolpathZLiftMarker,
          typename Built = BuiltToolpaths>
class BasicToolpathPreviewCache {
  public:
    using Builder = ToolpathPreviewBuilder<Contour, Marker, Built>;
    using SignatureOf = std::function<std::string(const ShapeItem&)>;
    using OnError = std::function<void(const ShapePtr&, const QString&)>;

    explicit BasicToolpathPreviewCache(Builder builder) : builder_(std::move(builder)) {}

    // The preview contours of `shapes` in their order. Entries of shapes no
    // longer among `allShapes` are dropped. With `includeZLifts`, the markers
    // of the shapes previewed without error become `zLiftMarkers`. Errors go
    // to `onError` on every build, cached ones too. An exception from the
    // builder propagates; entries built before it remain.
    //
    // With `edited`, the shapes differ from those of the last build at most
    // by the values of the `edited` shapes (see
    // EditorController::refreshShapes); when the lists and the origin are
    // those of the last build, only the edited shapes are looked at again,
    // else everything is.
    std::vector<Contour> build(const ShapeList& shapes, const ShapeList& allShapes,
                               bool includeZLifts, const OnError& onError, QPointF gcodeOriginMm,
                               const SignatureOf& signatureOf, const ShapeList* edited = nullptr) {
        std::vector<char> stale;
        if (edited && planEdited(shapes, allShapes, includeZLifts, gcodeOriginMm, *edited, stale)) {
            std::vector<Contour> result;
            std::vector<Marker> markers;
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                const ShapePtr& shape = shapes[i];
                Entry* entry = last_.entries[i];
                std::optional<Built> built;
                if (stale[i]) {
                    // Not in a contour group: no other shape depends on it.
                    // Should its build fail, the next one looks at all.
                    last_.known = false;
                    entry = &refreshed(shape, allShapes, signatureOf(*shape), nullptr, built, i,
                                       shapes.size());
                    last_.entries[i] = entry;
                    last_.known = true;
                }
                append(*entry, shape, allShapes, includeZLifts, onError, gcodeOriginMm, built,
                       result, markers);
            }
            zLiftMarkers = std::move(markers);
            return result;
        }
        return buildAll(shapes, allShapes, includeZLifts, onError, gcodeOriginMm, signatureOf);
    }

    void clear() {
        entries_.clear();
        groupSignatures_.clear();
        zLiftMarkers.clear();
        last_ = LastBuild();
    }

    // The markers collected by the last build.
    std::vector<Marker> zLiftMarkers;

  private:
    // A contour group's signature holds the signatures of all its members:
    // one text per group, shared by the members' entries, keeps the cache's
    // memory linear in the drawing.
    using GroupSignature = std::shared_ptr<const std::string>;

    static bool sameGroupSignature(const GroupSignature& a, const GroupSignature& b) {
        return a == b || (a && b && *a == *b);
    }

    struct Entry {
        std::string signature;
        GroupSignature groupSignature;
        std::vector<Contour> contours;
        std::vector<QString> errors;
        std::optional<std::vector<Marker>> zLiftMarkers;
        std::optional<QPointF> zLiftOriginMm;
    };

    // What the last build saw, for the next one after an edit.
    struct LastBuild {
        bool known = false;
        std::vector<const ShapeItem*> shapes;
        std::vector<const ShapeItem*> allShapes;
        bool includeZLifts = false;
        QPointF gcodeOriginMm;
        // The entry of every shape of `shapes`, by place; the places of the
        // shapes; the shapes of `allShapes` in a contour group.
        std::vector<Entry*> entries;
        std::unordered_map<const ShapeItem*, std::size_t> places;
        std::unordered_set<const ShapeItem*> grouped;
    };

    static bool sameShapes(const std::vector<const ShapeItem*>& known, const ShapeList& shapes) {
        return known.size() == shapes.size() &&
               std::equal(known.begin(), known.end(), shapes.begin(),
                          [](const ShapeItem* a, const ShapePtr& b) { return a == b.get(); });
    }

    // Marks in `stale` the places of `shapes` to look at again after an edit
    // of `edited`; false when everything is to be looked at.
    bool planEdited(const ShapeList& shapes, const ShapeList& allShapes, bool includeZLifts,
                    QPointF gcodeOriginMm, const ShapeList& edited, std::vector<char>& stale) {
        if (!last_.known || includeZLifts != last_.includeZLifts ||
            gcodeOriginMm != last_.gcodeOriginMm || !sameShapes(last_.shapes, shapes) ||
            !sameShapes(last_.allShapes, allShapes)) {
            return false;
        }
        stale.assign(shapes.size(), 0);
        for (const ShapePtr& shape : edited) {
            // A group's signature stands for all its members: that takes
            // the whole build.
            if (!shape || last_.grouped.count(shape.get()) != 0 ||
                !trimmedContourGroupId(*shape).isEmpty()) {
                return false;
            }
            const auto place = last_.places.find(shape.get());
            if (place != last_.places.end()) {
                stale[place->second] = 1;
            }
        }
        return true;
    }

    std::vector<Contour> buildAll(const ShapeList& shapes, const ShapeList& allShapes,
                                  bool includeZLifts, const OnError& onError, QPointF gcodeOriginMm,
                                  const SignatureOf& signatureOf) {
        last_ = LastBuild();
        std::map<QString, std::string> signatures;
        for (const ShapePtr& shape : allShapes) {
            signatures[shape->id()] = signatureOf(*shape);
        }
        std::erase_if(entries_,
                      [&signatures](const auto& entry) { return !signatures.count(entry.first); });
        std::map<QString, std::vector<std::string>> groupMembers;
        LastBuild seen;
        for (const ShapePtr& shape : allShapes) {
            const QString group = trimmedContourGroupId(*shape);
            if (!group.isEmpty()) {
                groupMembers[group].push_back(signatures[shape->id()]);
                seen.grouped.insert(shape.get());
            }
        }
        std::map<QString, GroupSignature> groupSignatures;
        for (auto& [group, members] : groupMembers) {
            std::sort(members.begin(), members.end());
            Json list = Json::array();
            for (const std::string& member : members) {
                list.push_back(member);
            }
            std::string text = encodeJson(list, false);
            // The text of the last build when it is the same, so that its
            // members' entries compare by address.
            const auto kept = groupSignatures_.find(group);
            groupSignatures[group] = kept != groupSignatures_.end() && *kept->second == text
                                         ? kept->second
                                         : std::make_shared<const std::string>(std::move(text));
        }
        groupSignatures_ = groupSignatures;

        std::vector<Contour> result;
        std::vector<Marker> markers;
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const ShapePtr& shape = shapes[i];
            const auto known = signatures.find(shape->id());
            const std::string signature =
                known != signatures.end() ? known->second : signatureOf(*shape);
            const QString group = trimmedContourGroupId(*shape);
            GroupSignature groupSignature;
            if (!group.isEmpty()) {
                const auto found = groupSignatures.find(group);
                if (found != groupSignatures.end()) {
                    groupSignature = found->second;
                }
            }
            // Lives only through this shape's turn: the markers built next
            // see the same shape and the same context.
            std::optional<Built> built;
            Entry& entry =
                refreshed(shape, allShapes, signature, groupSignature, built, i, shapes.size());
            append(entry, shape, allShapes, includeZLifts, onError, gcodeOriginMm, built, result,
                   markers);
            seen.entries.push_back(&entry);
        }
        zLiftMarkers = std::move(markers);
        // The next build may start from this one when every shape has an id
        // of its own, so that entries and shapes go one to one.
        if (signatures.size() == allShapes.size()) {
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                seen.places.emplace(shapes[i].get(), i);
            }
            seen.known = seen.places.size() == shapes.size();
            for (const ShapePtr& shape : shapes) {
                seen.shapes.push_back(shape.get());
            }
            for (const ShapePtr& shape : allShapes) {
                seen.allShapes.push_back(shape.get());
            }
            seen.includeZLifts = includeZLifts;
            seen.gcodeOriginMm = gcodeOriginMm;
            last_ = std::move(seen);
        }
        return result;
    }

    // The shape's entry, built again unless its signatures are the cached
    // ones; the shape is number `index` of the `count` the build looks at.
    Entry& refreshed(const ShapePtr& shape, const ShapeList& allShapes,
                     const std::string& signature, const GroupSignature& groupSignature,
                     std::optional<Built>& built, std::size_t index, std::size_t count) {
        auto entry = entries_.find(shape->id());
        if (entry == entries_.end() || entry->second.signature != signature ||
            !sameGroupSignature(entry->second.groupSignature, groupSignature)) {
            PlanningProgress::step(PlanningProgress::Stage::planning, index, count, *shape);
            Entry fresh;
            fresh.signature = signature;
            fresh.groupSignature = groupSignature;
            built.emplace();
            fresh.contours = builder_.buildToolpathPreview(
                ShapeList{shape}, allShapes,
                [&fresh](const QString& error) { fresh.errors.push_back(error); }, *built);
            entry = entries_.insert_or_assign(shape->id(), std::move(fresh)).first;
        }
        return entry->second;
    }

    // Adds the entry's contours, markers and errors to the build's.
    void append(Entry& cached, const ShapePtr& shape, const ShapeList& allShapes,
                bool includeZLifts, const OnError& onError, QPointF gcodeOriginMm,
                std::optional<Built>& built, std::vector<Contour>& result,
                std::vector<Marker>& markers) {
        result.insert(result.end(), cached.contours.begin(), cached.contours.end());
        if (includeZLifts && !cached.contours.empty() && cached.errors.empty()) {
            if (!cached.zLiftMarkers || cached.zLiftOriginMm != gcodeOriginMm) {
                cached.zLiftMarkers = builder_.buildZLiftPreview(
                    ShapeList{shape}, allShapes, gcodeOriginMm, built ? &*built : nullptr);
                cached.zLiftOriginMm = gcodeOriginMm;
            }
            markers.insert(markers.end(), cached.zLiftMarkers->begin(), cached.zLiftMarkers->end());
        }
        if (onError) {
            for (const QString& error : cached.errors) {
                onError(shape, error);
            }
        }
    }

    Builder builder_;
    std::map<QString, Entry> entries_;
    std::map<QString, GroupSignature> groupSignatures_;
    LastBuild last_;
};

// The editor's cache over the planner's preview contours and Z-lift markers.
using ToolpathPreviewCache = BasicToolpathPreviewCache<>;

}  // namespace quarv
