/*
 * Weighs a document by its shapes and path points and words a refusal when either passes its
 * bound. The count for one shape feeds the sum for a list, which feeds the sum over the plateaus;
 * the room check corrects that sum for a planned change and hands it to the same limit check.
 */
#include "document/document_limits.h"

#include <algorithm>

#include "document/document.h"
#include "shapes/path_item.h"

namespace quarv {

namespace {

// "100 000": the thousands apart, in both languages.
QString groupedCount(std::size_t count) {
    QString digits = QString::number(static_cast<qulonglong>(count));
    // Working from the right keeps the positions still to visit valid after an insert: "2000000"
    // gets a space at 4, then at 1. With three digits or fewer the signed start is 0 or below and
    // the loop is skipped.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, QLatin1Char(' '));
    }
    return digits;
}

QString text(const Translate& tr, const QString& french, const QString& english) {
    return tr ? tr(french, english) : french;
}

}  // namespace

std::size_t storedPointCount(const ShapeItem& shape) {
    if (shape.type() != ShapeType::path) {
        return 0;
    }
    // The type test above is what makes this cast valid.
    return static_cast<std::size_t>(static_cast<const PathItem&>(shape).pointCount());
}

DocumentSize sizeOfShapes(const ShapeList& shapes) {
    DocumentSize size;
    size.shapes = shapes.size();
    for (const ShapePtr& shape : shapes) {
        size.points += storedPointCount(*shape);
    }
    return size;
}

DocumentSize sizeOfDocument(const Document& document) {
    DocumentSize size;
    for (const PlateauPtr& plateau : document.foamPlateaus) {
        const DocumentSize own = sizeOfShapes(plateau->shapes);
        size.shapes += own.shapes;
        size.points += own.points;
    }
    return size;
}

std::optional<QString> documentLimitsReason(DocumentSize size, const Translate& tr) {
    // "100 001 formes, au plus 100 000."
    const auto beyond = [&tr](std::size_t count, std::size_t most, const QString& french,
                              const QString& english) {
        return text(tr, QStringLiteral("Document trop grand : %1 %2, au plus %3."),
                    QStringLiteral("Document too large: %1 %2, at most %3."))
            .arg(groupedCount(count), text(tr, french, english), groupedCount(most));
    };
    // Both bounds are inclusive, and shapes come first: a document beyond both is refused for its
    // shapes alone.
    if (size.shapes > document_limits::kMaxShapes) {
        return beyond(size.shapes, document_limits::kMaxShapes, QStringLiteral("formes"),
                      QStringLiteral("shapes"));
    }
    if (size.points > document_limits::kMaxPoints) {
        return beyond(size.points, document_limits::kMaxPoints, QStringLiteral("points"),
                      QStringLiteral("points"));
    }
    return std::nullopt;
}

std::optional<QString> documentRoomRefusal(const Document& document, const ShapeList& added,
                                           const ShapeList& removed, const Translate& tr) {
    DocumentSize size = sizeOfDocument(document);
    const DocumentSize more = sizeOfShapes(added);
    const DocumentSize less = sizeOfShapes(removed);
    // The counts are unsigned, so the addition comes first and the amount taken off is capped: 5
    // shapes plus 2 less 3 gives 4, and less 9 gives 0 instead of wrapping round to a huge count.
    size.shapes = size.shapes + more.shapes - std::min(less.shapes, size.shapes + more.shapes);
    size.points = size.points + more.points - std::min(less.points, size.points + more.points);
    const std::optional<QString> reason = documentLimitsReason(size, tr);
    if (!reason) {
        return std::nullopt;
    }
    return *reason + QLatin1Char(' ') +
           text(tr, QStringLiteral("Rien n'a ete ajoute."), QStringLiteral("Nothing was added."));
}

}  // namespace quarv
