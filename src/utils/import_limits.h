#pragma once

#include <QPointF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/bounded_read.h"
#include "utils/format_error.h"
#include "utils/utf8_text.h"

namespace quarv {

// Bounds on what one drawing file may make the readers build. Drawings come
// from anywhere: without these, a crafted arc radius or bulge, or a path of a
// few bytes spanning a light year, would be sampled into billions of points.
// An element over a bound is left out and counted, never cut short.
namespace import_limits {

// Bytes of one drawing file: far more than the point budget below can use.
constexpr qint64 kMaxFileBytes = qint64(256) << 20;
// Sample points of one entity or outline: 375 m of outline at 0.75 mm.
constexpr long long kMaxPointsPerEntity = 500'000;
// Sample points of one whole file.
constexpr long long kMaxPointsPerFile = 2'000'000;
// Shapes one file may make. A shape costs a few kilobytes on the page, in its
// history and in the saved project whatever its points: a file of a million
// two-point lines fits the point budget and would take gigabytes. A hundred
// thousand shapes stay within about 1 GB when imported, saved and opened again,
// and are several times the largest real drawings seen.
constexpr std::size_t kMaxShapesPerFile = 100'000;
// Coordinates, radii and text heights beyond 10 km are taken as garbage.
constexpr double kMaxCoordinateMm = 1e7;
// Characters of one text entity.
constexpr int kMaxTextLength = 10'000;
// Kinds of unsupported elements named one by one in a report.
constexpr std::size_t kMaxNamedKinds = 100;

inline bool isSaneNumber(double value) {
    return std::isfinite(value) && std::abs(value) <= kMaxCoordinateMm;
}

inline bool isSanePoint(QPointF point) {
    return isSaneNumber(point.x()) && isSaneNumber(point.y());
}

}  // namespace import_limits

// The bytes of the drawing file at `path`. Raises a FormatError when it
// cannot be read, is no regular file (a pipe, a device) or is larger than
// `import_limits::kMaxFileBytes`.
inline QByteArray readDrawingBytes(const QString& path) {
    return readRegularFile(path, import_limits::kMaxFileBytes);
}

// Raises a FormatError with `utf16TextReason` for the bytes of a file in a
// 16-bit form (a DXF saved as "Unicode"), which would read as garbage: an
// empty import that never says why.
inline void refuseSixteenBitDrawing(const QByteArray& bytes) {
    if (const std::optional<std::string_view> form =
            utf16FormOf(std::string_view(bytes.constData(), std::size_t(bytes.size())))) {
        throw FormatError(utf16TextReason(*form));
    }
}

// The text of a drawing file's bytes, malformed UTF-8 sequences replaced;
// raises as `refuseSixteenBitDrawing` does.
inline QString drawingText(const QByteArray& bytes) {
    refuseSixteenBitDrawing(bytes);
    return QString::fromUtf8(bytes);
}

// The first characters of a drawing's bytes after its leading blanks (as
// QChar::isSpace tells them), decoded as `drawingText` decodes them: enough
// to tell a drawing by how it starts without its whole text.
inline QString drawingTextAfterBlanks(const QByteArray& bytes) {
    constexpr qsizetype kPiece = 64;
    const auto continuation = [&bytes](qsizetype i) {
        return (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80;
    };
    for (qsizetype pos = 0; pos < bytes.size();) {
        qsizetype end = std::min(pos + kPiece, bytes.size());
        // Never inside a sequence: each piece decodes as it does inside the
        // whole.
        for (int back = 0; back < 3 && end < bytes.size() && continuation(end); ++back) {
            --end;
        }
        const QString piece = QString::fromUtf8(bytes.constData() + pos, end - pos);
        qsizetype blank = 0;
        while (blank < piece.size() && piece[blank].isSpace()) {
            ++blank;
        }
        if (blank < piece.size()) {
            return piece.mid(blank) +
                   QString::fromUtf8(bytes.constData() + end, std::min(kPiece, bytes.size() - end));
        }
        pos = end;
    }
    return QString();
}

// The text of the drawing file at `path`; raises as `readDrawingBytes` and
// `drawingText` do.
inline QString readDrawingText(const QString& path) {
    return drawingText(readDrawingBytes(path));
}

// What a reader left out of a file.
struct ImportReport {
    // Elements over the bounds above, or with numbers that are not finite;
    // those left out because the file's point budget was spent, or because
    // it had made its shapes, included.
    int skippedElements = 0;
    // Elements left out because the file's point budget was spent: the
    // drawing was cut short, each of them alone would have fitted.
    int cutElements = 0;
    // Elements left out because the file had made the most shapes one file
    // may make: the drawing was cut short there too.
    int shapeCutElements = 0;
    // Elements of kinds the reader does not read ("SPLINE"), counted by kind
    // in the order each kind first appears.
    // Beyond `import_limits::kMaxNamedKinds` of them, the elements of
    // further kinds are counted together in `otherKindElements`: a file
    // of millions of made-up kinds would otherwise be named in full.
    std::vector<std::pair<QString, int>> unsupportedKinds;
    int otherKindElements = 0;

    void countUnsupported(const QString& kind) {
        for (auto& [known, count] : unsupportedKinds) {
            if (known == kind) {
                ++count;
                return;
            }
        }
        if (unsupportedKinds.size() >= import_limits::kMaxNamedKinds) {
            ++otherKindElements;
            return;
        }
        unsupportedKinds.emplace_back(kind, 1);
    }
};

// The running count of sample points of one file.
class ImportBudget {
  public:
    // Takes `points` from the file's budget when one entity may have that
    // many; false (and nothing taken) otherwise. A refusal only for what the
    // file has left is counted in `cutElements`.
    bool take(double points) {
        if (!(points >= 0) || points > import_limits::kMaxPointsPerEntity) {
            return false;
        }
        if (points > static_cast<double>(import_limits::kMaxPointsPerFile - used_)) {
            ++cutElements_;
            return false;
        }
        used_ += static_cast<long long>(std::ceil(points));
        return true;
    }
    long long used() const { return used_; }
    // Points the file has left.
    long long left() const { return import_limits::kMaxPointsPerFile - used_; }
    // How many takes were refused because the file's budget was spent.
    int cutElements() const { return cutElements_; }

    // True when `more` shapes fit beside the `made` ones within the bound on
    // shapes of one file; false otherwise, the element that would make them
    // counted as cut. Asked before an element is sampled, so that what the
    // bound refuses costs neither points nor time.
    bool roomForShapes(std::size_t made, std::size_t more = 1) {
        if (more >
            import_limits::kMaxShapesPerFile - std::min(made, import_limits::kMaxShapesPerFile)) {
            ++shapeCutElements_;
            return false;
        }
        return true;
    }
    // How many elements were left out because the file had made its shapes.
    int shapeCutElements() const { return shapeCutElements_; }

    // Adds what the budget left out to `report`, once the file is read.
    void addTo(ImportReport& report) const {
        report.cutElements += cutElements_;
        report.shapeCutElements += shapeCutElements_;
    }

  private:
    long long used_ = 0;
    int cutElements_ = 0;
    int shapeCutElements_ = 0;
};

}  // namespace quarv
