#include "ui/label_text.h"

#include <QColor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHashFunctions>
#include <QPainter>
#include <QTextLayout>
#include <QThreadStorage>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace quarv {
namespace {

// The pixel size of the font of a label `sizeMm` high.
int labelPixelSize(double sizeMm) {
    return std::max(1, static_cast<int>(std::lround(sizeMm * kLabelTextScale)));
}

// Every label's box is measured for every new frame, and laying a text out
// costs more than drawing its label: the sizes of the shapes' labels, and
// their glyphs once drawn, are kept per text and font size, up to the
// labels of a few ten thousand shapes.
constexpr std::size_t kKeptLabelSizes = 1 << 16;

std::atomic<std::uint64_t> keptGeneration{0};

// Set when the application's set of fonts changes, from the interface
// thread.
std::atomic<bool>& fontsChanged() {
    static std::atomic<bool> changed{false};
    return changed;
}

// Counts the kept texts ever made: each one's serial.
std::atomic<std::uint64_t> keptTexts{0};

// The glyphs a thread laid out, by the serial of their kept text, for the
// texts kept since the generation of kept texts `generation` began. Touched
// by that thread alone.
struct ThreadGlyphs {
    std::uint64_t generation = 0;
    std::unordered_map<std::uint64_t, QList<QGlyphRun>> glyphs;
};

// Each thread's glyphs, dropped as the thread ends. Qt ends a thread's
// storages the latest made first: this one is made once a text was measured
// (a kept text is measured as it is made), after the storages of the font
// system, and so drops the glyphs before the fonts they are of. Never
// destroyed: the interface thread's glyphs stay until the process ends.
QThreadStorage<ThreadGlyphs*>& threadGlyphs() {
    static auto* const storage = new QThreadStorage<ThreadGlyphs*>;
    return *storage;
}

// Draws `text` as drawTextAt does, from its laid out glyphs.
void drawGlyphsAt(QPainter& p, QPointF topLeftMm, const QList<QGlyphRun>& glyphs,
                  const QColor& color) {
    p.save();
    p.translate(topLeftMm);
    p.scale(1 / kLabelTextScale, 1 / kLabelTextScale);
    p.setPen(color);
    for (const QGlyphRun& run : glyphs) {
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    p.restore();
}

// Whether `text` is drawn on one line exactly as its laid out glyphs are:
// no breaks, tabs or other control characters.
bool drawsAsOneLine(const QString& text) {
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

QList<QGlyphRun> laidOutGlyphs(const QString& text, double sizeMm) {
    QTextLayout layout(text, labelFont(sizeMm));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    return layout.glyphRuns();
}

}  // namespace

QFont labelFont(double sizeMm) {
    QFont font;
    font.setPixelSize(labelPixelSize(sizeMm));
    font.setWeight(QFont::DemiBold);
    return font;
}

QSizeF measuredTextSizeMm(const QString& text, double sizeMm) {
    const QFontMetricsF metrics(labelFont(sizeMm));
    return QSizeF(metrics.horizontalAdvance(text) / kLabelTextScale,
                  metrics.height() / kLabelTextScale);
}

void drawTextAt(QPainter& p, QPointF topLeftMm, const QString& text, double sizeMm,
                const QColor& color) {
    p.save();
    p.translate(topLeftMm);
    p.scale(1 / kLabelTextScale, 1 / kLabelTextScale);
    const QFont font = labelFont(sizeMm);
    p.setFont(font);
    p.setPen(color);
    const QFontMetricsF metrics(font);
    p.drawText(QPointF(0, metrics.ascent()), text);
    p.restore();
}

KeptLabelText::KeptLabelText(QString text, double fontSizeMm)
    : sizeMm(measuredTextSizeMm(text, fontSizeMm)),
      text_(std::move(text)),
      fontSizeMm_(fontSizeMm),
      serial_(++keptTexts) {}

void KeptLabelText::draw(QPainter& p, QPointF topLeftMm, const QColor& color) const {
    if (!drawsAsOneLine(text_)) {
        drawTextAt(p, topLeftMm, text_, fontSizeMm_, color);
        return;
    }
    drawGlyphsAt(p, topLeftMm, glyphsOfThisThread(), color);
}

QList<QGlyphRun> KeptLabelText::glyphsOfThisThread() const {
    ThreadGlyphs*& kept = threadGlyphs().localData();
    if (kept == nullptr) {
        kept = new ThreadGlyphs;
    }
    // The texts kept before the last change of fonts are gone, and so are
    // their glyphs.
    if (const std::uint64_t generation = LabelTextFinder::generation();
        kept->generation != generation || kept->glyphs.size() >= kKeptLabelSizes) {
        kept->glyphs.clear();
        kept->generation = generation;
    }
    auto [it, added] = kept->glyphs.try_emplace(serial_);
    if (added) {
        it->second = laidOutGlyphs(text_, fontSizeMm_);
    }
    return it->second;
}

LabelTextFinder::LabelTextFinder() : lock_(mutex()) {
    static const bool watching = [] {
        if (qGuiApp == nullptr) {
            return false;
        }
        QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp,
                         [] { fontsChanged().store(true); });
        return true;
    }();
    // The application's font the kept sizes were measured in; never
    // destroyed, as a font must not outlive the font system.
    static auto* const keptFor = new QFont;
    if (const QFont application; !watching || fontsChanged().exchange(false) ||
                                 !(*keptFor == application) || kept().size() >= kKeptLabelSizes) {
        kept().clear();
        *keptFor = application;
        ++keptGeneration;
    }
}

std::shared_ptr<const KeptLabelText> LabelTextFinder::find(const QString& text, double sizeMm) {
    auto [it, added] = kept().try_emplace(Key{text, labelPixelSize(sizeMm)});
    if (added) {
        it->second = std::make_shared<const KeptLabelText>(text, sizeMm);
    }
    return it->second;
}

std::shared_ptr<const KeptLabelText> LabelTextFinder::found(const QString& text,
                                                            double sizeMm) const {
    const auto it = kept().find(Key{text, labelPixelSize(sizeMm)});
    return it == kept().end() ? nullptr : it->second;
}

std::uint64_t LabelTextFinder::generation() {
    return keptGeneration.load();
}

std::size_t LabelTextFinder::KeyHash::operator()(const Key& k) const {
    return qHashMulti(0, k.text, k.pixelSize);
}

std::mutex& LabelTextFinder::mutex() {
    static std::mutex m;
    return m;
}

LabelTextFinder::Kept& LabelTextFinder::kept() {
    // Never destroyed: it holds glyphs of the font system's fonts.
    static auto* const texts = new Kept;
    return *texts;
}

std::shared_ptr<const KeptLabelText> keptLabelText(const QString& text, double sizeMm) {
    return LabelTextFinder().find(text, sizeMm);
}

}  // namespace quarv
