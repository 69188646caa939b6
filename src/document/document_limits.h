#pragma once

#include <QString>
#include <cstddef>
#include <optional>

#include "shapes/shape_item.h"
#include "utils/value_labels.h"

namespace quarv {

struct Document;

// Bounds on the whole document, over all its plateaus. A shape costs a few
// kilobytes in memory and in the saved file whatever its points, and a
// point a few dozen bytes more; every road that adds shapes refuses what
// would pass these, the save writes no document beyond them and the
// opening refuses a file that holds more. A document at both bounds saves
// to well under `kMaxProjectFileBytes` and opens again within about 1 GB.
namespace document_limits {

// As many shapes as one drawing file may make: a full import fits an empty
// document.
constexpr std::size_t kMaxShapes = 100'000;
// Points of the paths, all shapes together: those of one full import.
constexpr std::size_t kMaxPoints = 2'000'000;

}  // namespace document_limits

// What a document or a list of shapes weighs against those bounds.
struct DocumentSize {
    std::size_t shapes = 0;
    std::size_t points = 0;
    bool operator==(const DocumentSize&) const = default;
};

// The points a shape keeps of its own: a path's points, none for the others.
std::size_t storedPointCount(const ShapeItem& shape);
DocumentSize sizeOfShapes(const ShapeList& shapes);
DocumentSize sizeOfDocument(const Document& document);

// What a document of `size` says of itself beyond the bounds, in the
// language `tr` chooses (French without it): "Document trop grand : 100 001
// formes, au plus 100 000." (or "points, au plus 2 000 000"); none within.
std::optional<QString> documentLimitsReason(DocumentSize size, const Translate& tr = {});

// Why `document` cannot take `added` in place of `removed` (shapes of it that
// the change takes out): a road that adds shapes asks before it changes
// anything, and shows the reason followed by "Rien n'a ete ajoute." /
// "Nothing was added.". None when the result stays within the bounds.
std::optional<QString> documentRoomRefusal(const Document& document, const ShapeList& added,
                                           const ShapeList& removed = {}, const Translate& tr = {});

}  // namespace quarv
