#include "ui/kept_coverage.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace quarv {
namespace {

// Every kept coverage together within this many bytes; a coverage is laid
// down again where the painter's origin lies within this fraction of a
// pixel of where it was made: far below the rasterizer's grain, so that the
// pixels are those a paint there would give.
constexpr std::size_t kBudgetBytes = std::size_t{96} << 20;
constexpr double kSamePhase = 1e-9;
// Origins farther than this from the device's are painted as they are.
constexpr double kMaxCoordinate = 1 << 24;

std::atomic<std::size_t>& keptCoverageBytes() {
    static std::atomic<std::size_t> bytes{0};
    return bytes;
}

// What a kept coverage takes: its pixels and a few hundred bytes for the
// image and the record around them.
std::size_t bytesOf(const QImage& alpha) {
    return static_cast<std::size_t>(alpha.sizeInBytes()) + 256;
}

// `rgba` (premultiplied) times `coverage` / 255 on each channel, rounded as
// the painter's blending rounds it.
QRgb byteMultiplied(QRgb rgba, uint coverage) {
    quint64 t = ((quint64{rgba} | (quint64{rgba} << 24)) & 0x00ff00ff00ff00ffULL) * coverage;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return static_cast<QRgb>(t) | static_cast<QRgb>(t >> 24);
}

// The image `p` paints on, when a coverage can be blended straight into
// its pixels: premultiplied ARGB whose pixels are the painter's device
// pixels, not shared with another image, and no clip. A faded plateau's
// thousands of small outlines are laid down so, each without an image of
// its colours and a drawImage of its own.
QImage* blendTarget(QPainter& p) {
    QPaintDevice* device = p.device();
    if (device == nullptr || device->devType() != QInternal::Image || p.hasClipping() ||
        p.combinedTransform() != p.deviceTransform()) {
        return nullptr;
    }
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied || image->devicePixelRatio() != 1 ||
        !image->isDetached()) {
        return nullptr;
    }
    return image;
}

// Blends `rgba` (opaque) at the coverage `alpha` over the pixels of
// `target` under `at` (device pixels, `alpha`'s size), those past its edges
// left out: source over, rounded as the painter's drawImage of the
// coloured coverage rounds it, so the pixels are the ones that road gives.
void blendInto(QImage& target, QRgb rgba, const QImage& alpha, const QRect& at) {
    const QRect shown = at & target.rect();
    if (shown.isEmpty()) {
        return;
    }
    const qsizetype fromStride = alpha.bytesPerLine();
    const qsizetype toStride = target.bytesPerLine();
    const uchar* fromRow =
        alpha.constBits() + (shown.top() - at.top()) * fromStride + (shown.left() - at.left());
    // Detached, checked by blendTarget: no copy is made here.
    uchar* toRow = target.bits() + shown.top() * toStride + shown.left() * qsizetype{4};
    for (int y = 0; y < shown.height(); ++y) {
        auto* to = reinterpret_cast<QRgb*>(toRow);
        for (int x = 0; x < shown.width(); ++x) {
            const uint coverage = fromRow[x];
            if (coverage == 0) {
                continue;
            }
            const QRgb source = byteMultiplied(rgba, coverage);
            const uint opacity = qAlpha(source);
            to[x] = opacity == 255 ? source : source + byteMultiplied(to[x], 255 - opacity);
        }
        fromRow += fromStride;
        toRow += toStride;
    }
}

}  // namespace

bool KeptCoverage::Place::operator==(const Place& other) const {
    return tag == other.tag && linear == other.linear &&
           std::abs(phase.x() - other.phase.x()) <= kSamePhase &&
           std::abs(phase.y() - other.phase.y()) <= kSamePhase;
}

bool KeptCoverage::laysDownOn(const QPainter& p, const QColor& color) {
    const QPaintEngine* engine = p.paintEngine();
    return engine != nullptr && engine->type() == QPaintEngine::Raster && color.alpha() == 255 &&
           p.opacity() == 1 && p.compositionMode() == QPainter::CompositionMode_SourceOver &&
           p.testRenderHint(QPainter::Antialiasing) && p.combinedTransform().isAffine();
}

KeptCoverage::~KeptCoverage() {
    keptCoverageBytes().fetch_sub(bytes_);
}

std::size_t KeptCoverage::keptBytes() {
    return keptCoverageBytes().load();
}

bool KeptCoverage::paint(QPainter& p, const QColor& color, Tag tag, const QRectF& reach,
                         double mostPixels, const Paint& paint, bool onSecondSight) const {
    if (!laysDownOn(p, color) || !reach.isValid()) {
        return false;
    }
    const QTransform world = p.combinedTransform();
    const double wholeX = std::floor(world.dx());
    const double wholeY = std::floor(world.dy());
    if (!(std::abs(wholeX) < kMaxCoordinate && std::abs(wholeY) < kMaxCoordinate)) {
        return false;
    }
    const Place place{tag, QTransform(world.m11(), world.m12(), world.m21(), world.m22(), 0, 0),
                      QPointF(world.dx() - wholeX, world.dy() - wholeY)};
    std::shared_ptr<const Coverage> coverage;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& kept : coverages_) {
            if (kept && kept->place == place) {
                coverage = kept;
                break;
            }
        }
        if (!coverage && onSecondSight && !(seen_ && *seen_ == place)) {
            seen_ = place;
            return false;
        }
    }
    if (!coverage) {
        coverage = make(place, reach, mostPixels, paint);
        if (!coverage) {
            return false;
        }
        keep(coverage);
    }
    const QRect& rect = coverage->rect;
    if (QImage* target = blendTarget(p)) {
        blendInto(*target, color.rgba(), coverage->alpha,
                  rect.translated(static_cast<int>(wholeX), static_cast<int>(wholeY)));
        return true;
    }
    // The colour at each pixel's coverage, premultiplied, as the paint
    // blends it, on the pixels the painter's clip shows (a strip of the
    // board painted anew shows a bit of a grid line's coverage).
    QRect shown(QPoint(0, 0), rect.size());
    if (p.hasClipping()) {
        const QRect clip = world.mapRect(p.clipBoundingRect()).toAlignedRect();
        shown &= clip.adjusted(-1, -1, 1, 1).translated(-static_cast<int>(wholeX) - rect.left(),
                                                        -static_cast<int>(wholeY) - rect.top());
        if (shown.isEmpty()) {
            return true;
        }
    }
    QImage colored(shown.size(), QImage::Format_ARGB32_Premultiplied);
    if (colored.isNull()) {
        return false;
    }
    const QRgb rgba = color.rgba();
    // Rows found from the first: asking the images for each row costs more
    // than colouring a grid line's few pixels on it.
    const uchar* fromRow = coverage->alpha.constBits() +
                           shown.top() * coverage->alpha.bytesPerLine() + shown.left();
    uchar* toRow = colored.bits();
    for (int y = 0; y < shown.height(); ++y) {
        auto* to = reinterpret_cast<QRgb*>(toRow);
        for (int x = 0; x < shown.width(); ++x) {
            to[x] = byteMultiplied(rgba, fromRow[x]);
        }
        fromRow += coverage->alpha.bytesPerLine();
        toRow += colored.bytesPerLine();
    }
    // Laid down pixel for pixel: the painter's coordinates made its
    // device's pixels.
    const QPointF at(wholeX + rect.left() + shown.left(), wholeY + rect.top() + shown.top());
    if (world == p.worldTransform()) {
        p.setWorldTransform(QTransform());
        p.drawImage(at, colored);
        p.setWorldTransform(world);
    } else {
        p.save();
        p.resetTransform();
        p.setWorldTransform(p.combinedTransform().inverted());
        p.drawImage(at, colored);
        p.restore();
    }
    return true;
}

std::shared_ptr<const KeptCoverage::Coverage> KeptCoverage::make(const Place& place,
                                                                 const QRectF& reach,
                                                                 double mostPixels,
                                                                 const Paint& paint) const {
    // A pixel around for the antialiasing.
    const QRect rect =
        place.linear.mapRect(reach).translated(place.phase).adjusted(-1, -1, 1, 1).toAlignedRect();
    if (!(static_cast<double>(rect.width()) * rect.height() <= mostPixels)) {
        return nullptr;
    }
    // Painted in white on a clear picture: the picture's alpha is the
    // coverage.
    QImage white(rect.size(), QImage::Format_ARGB32_Premultiplied);
    if (white.isNull()) {
        return nullptr;
    }
    white.fill(0);
    {
        QPainter cp(&white);
        cp.setRenderHint(QPainter::Antialiasing, true);
        const QTransform& l = place.linear;
        cp.setWorldTransform(QTransform(l.m11(), l.m12(), l.m21(), l.m22(),
                                        place.phase.x() - rect.left(),
                                        place.phase.y() - rect.top()));
        paint(cp, Qt::white);
    }
    auto made = std::make_shared<Coverage>();
    made->place = place;
    made->rect = rect;
    made->alpha = white.convertToFormat(QImage::Format_Alpha8);
    return made;
}

void KeptCoverage::keep(std::shared_ptr<const Coverage> coverage) const {
    const std::size_t bytes = bytesOf(coverage->alpha);
    if (keptCoverageBytes().fetch_add(bytes) + bytes > kBudgetBytes) {
        keptCoverageBytes().fetch_sub(bytes);
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (coverages_[1]) {
        const std::size_t dropped = bytesOf(coverages_[1]->alpha);
        bytes_ -= dropped;
        keptCoverageBytes().fetch_sub(dropped);
    }
    coverages_[1] = std::move(coverages_[0]);
    coverages_[0] = std::move(coverage);
    bytes_ += bytes;
}

namespace {

// The kept coverages, in shards of their own lock, so that the painters of
// the parts of a scene seldom wait on each other. A shard that grows past
// its share is emptied.
constexpr std::size_t kShards = 16;
constexpr std::size_t kKeptPerShard = (std::size_t{1} << 16) / kShards;

struct Shard {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, std::shared_ptr<const KeptCoverage>> kept;
};

}  // namespace

std::shared_ptr<const KeptCoverage> keptCoverageOf(std::uint64_t key) {
    // Never destroyed: painters may run until the process ends.
    static auto* const shards = new std::array<Shard, kShards>;
    Shard& shard = (*shards)[key % kShards];
    const std::lock_guard<std::mutex> lock(shard.mutex);
    auto it = shard.kept.find(key);
    if (it == shard.kept.end()) {
        if (shard.kept.size() >= kKeptPerShard) {
            shard.kept.clear();
        }
        it = shard.kept.emplace(key, std::make_shared<const KeptCoverage>()).first;
    }
    return it->second;
}

}  // namespace quarv
