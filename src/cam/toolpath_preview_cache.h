#pragma once

#include <QPointF>
#include <QString>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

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
    std::vector<Contour> build(const ShapeList& shapes, const ShapeList& allShapes,
                               bool includeZLifts, const OnError& onError, QPointF gcodeOriginMm,
                               const SignatureOf& signatureOf) {
        std::map<QString, std::string> signatures;
        for (const ShapePtr& shape : allShapes) {
            signatures[shape->id()] = signatureOf(*shape);
        }
        std::erase_if(entries_,
                      [&signatures](const auto& entry) { return !signatures.count(entry.first); });
        std::map<QString, std::vector<std::string>> groupMembers;
        for (const ShapePtr& shape : allShapes) {
            const QString group = trimmedContourGroupId(*shape);
            if (!group.isEmpty()) {
                groupMembers[group].push_back(signatures[shape->id()]);
            }
        }
        std::map<QString, std::string> groupSignatures;
        for (auto& [group, members] : groupMembers) {
            std::sort(members.begin(), members.end());
            Json list = Json::array();
            for (const std::string& member : members) {
                list.push_back(member);
            }
            groupSignatures[group] = encodeJson(list, false);
        }

        std::vector<Contour> result;
        std::vector<Marker> markers;
        for (const ShapePtr& shape : shapes) {
            const auto known = signatures.find(shape->id());
            const std::string signature =
                known != signatures.end() ? known->second : signatureOf(*shape);
            const QString group = trimmedContourGroupId(*shape);
            std::optional<std::string> groupSignature;
            if (!group.isEmpty()) {
                const auto found = groupSignatures.find(group);
                if (found != groupSignatures.end()) {
                    groupSignature = found->second;
                }
            }
            auto entry = entries_.find(shape->id());
            // Lives only through this shape's turn: the markers built next
            // see the same shape and the same context.
            std::optional<Built> built;
            if (entry == entries_.end() || entry->second.signature != signature ||
                entry->second.groupSignature != groupSignature) {
                Entry fresh;
                fresh.signature = signature;
                fresh.groupSignature = groupSignature;
                built.emplace();
                fresh.contours = builder_.buildToolpathPreview(
                    ShapeList{shape}, allShapes,
                    [&fresh](const QString& error) { fresh.errors.push_back(error); }, *built);
                entry = entries_.insert_or_assign(shape->id(), std::move(fresh)).first;
            }
            Entry& cached = entry->second;
            result.insert(result.end(), cached.contours.begin(), cached.contours.end());
            if (includeZLifts && !cached.contours.empty() && cached.errors.empty()) {
                if (!cached.zLiftMarkers || cached.zLiftOriginMm != gcodeOriginMm) {
                    cached.zLiftMarkers = builder_.buildZLiftPreview(
                        ShapeList{shape}, allShapes, gcodeOriginMm, built ? &*built : nullptr);
                    cached.zLiftOriginMm = gcodeOriginMm;
                }
                markers.insert(markers.end(), cached.zLiftMarkers->begin(),
                               cached.zLiftMarkers->end());
            }
            if (onError) {
                for (const QString& error : cached.errors) {
                    onError(shape, error);
                }
            }
        }
        zLiftMarkers = std::move(markers);
        return result;
    }

    void clear() {
        entries_.clear();
        zLiftMarkers.clear();
    }

    // The markers collected by the last build.
    std::vector<Marker> zLiftMarkers;

  private:
    struct Entry {
        std::string signature;
        std::optional<std::string> groupSignature;
        std::vector<Contour> contours;
        std::vector<QString> errors;
        std::optional<std::vector<Marker>> zLiftMarkers;
        std::optional<QPointF> zLiftOriginMm;
    };

    Builder builder_;
    std::map<QString, Entry> entries_;
};

// The editor's cache over the planner's preview contours and Z-lift markers.
using ToolpathPreviewCache = BasicToolpathPreviewCache<>;

}  // namespace quarv
