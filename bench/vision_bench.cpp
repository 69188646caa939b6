// The contour vectorisers on a 4000 x 3000 photo of a template on the bed,
// with the capture dialog's starting settings (analysis at 1400 pixels).

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <random>

#include "vision/contour_vectorizer.h"

namespace quarv {
namespace {

// Draws the picture on the first call and keeps it for the rest of the process, so all the runs
// read the same pixels. `vectorize` calls it ahead of its loop, which keeps the drawing out of the
// times.
const QImage& photo() {
    static const QImage image = [] {
        QImage out(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&out);
        QLinearGradient light(0, 0, 4000, 3000);
        light.setColorAt(0, QColor(235, 232, 228));
        light.setColorAt(1, QColor(175, 172, 168));
        // A new QImage holds undefined pixels, so the background has to cover all of it first. Its
        // darkest channel value, 168, stays well above the shapes' lightest, 55, even with noise
        // of 12 either way: 156 against 67.
        painter.fillRect(out.rect(), light);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(50, 50, 55));
        painter.drawRoundedRect(QRectF(500, 400, 1300, 900), 120, 120);
        painter.drawEllipse(QPointF(2800, 900), 550, 550);
        painter.drawPolygon(
            QPolygonF({QPointF(700, 1900), QPointF(2600, 2700), QPointF(600, 2750)}));
        // The painter must let go of the image before its pixels are written directly and it is
        // returned.
        painter.end();
        // Sensor noise.
        std::mt19937 random(3);
        std::uniform_int_distribution<int> noise(-12, 12);
        for (int y = 0; y < out.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x) {
                const int n = noise(random);
                // One offset for all three channels changes the brightness only. The clamp matters
                // for lighter colours: qRgb keeps the low eight bits, so 260 would turn into 4.
                line[x] = qRgb(std::clamp(qRed(line[x]) + n, 0, 255),
                               std::clamp(qGreen(line[x]) + n, 0, 255),
                               std::clamp(qBlue(line[x]) + n, 0, 255));
            }
        }
        return out;
    }();
    return image;
}

void vectorize(benchmark::State& state, ContourDetectionAlgorithm algorithm) {
    ContourVectorizerSettings settings;
    settings.algorithm = algorithm;
    const QImage& image = photo();
    std::size_t contours = 0;
    for (auto _ : state) {
        const ContourVectorizationResult result =
            ContourVectorizer().vectorizeImage(image, settings);
        contours = result.contoursPx.size();
        benchmark::DoNotOptimize(result.shapes.data());
    }
    state.counters["contours"] = static_cast<double>(contours);
}

// The second argument only names the run, as in `vectorize/quarv`; the third is what the function
// receives.
BENCHMARK_CAPTURE(vectorize, quarv, ContourDetectionAlgorithm::quarv)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vectorize, pythonLike, ContourDetectionAlgorithm::pythonLike)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vectorize, openCv, ContourDetectionAlgorithm::openCv)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv
