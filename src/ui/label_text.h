#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

class QColor;
class QPainter;

namespace quarv {

// The texts of the board's labels. Label texts are laid out at 100 font
// pixels per millimetre and drawn scaled down, so fractional millimetre
// sizes keep their exact size.
constexpr double kLabelTextScale = 100;

// The font of a label `sizeMm` high, and the size of `text` in it, in
// millimetres.
QFont labelFont(double sizeMm);
QSizeF measuredTextSizeMm(const QString& text, double sizeMm);
// Draws `text` with its top left corner at `topLeftMm`, laid out anew.
void drawTextAt(QPainter& p, QPointF topLeftMm, const QString& text, double sizeMm,
                const QColor& color);

// What is kept of a label text at one font size: its size, and its glyphs
// once drawn.
//
// Thread rule: the painters of several parts of the board, on the pool,
// may draw one text at once. Glyphs laid out on a thread carry that
// thread's font engine, which only that thread may use and which ends with
// it (Qt keeps fonts per thread): each thread draws glyphs it laid out
// itself, kept by the thread (see glyphsOfThisThread) and dropped as it
// ends, before its fonts are.
class KeptLabelText {
  public:
    KeptLabelText(QString text, double fontSizeMm);

    // Draws the text at `topLeftMm` as drawTextAt does.
    void draw(QPainter& p, QPointF topLeftMm, const QColor& color) const;
    // The glyphs this thread draws the text from, laid out by this thread
    // (for a text on one line).
    QList<QGlyphRun> glyphsOfThisThread() const;

    bool isEmpty() const { return text_.isEmpty(); }
    const QString& text() const { return text_; }

    const QSizeF sizeMm;

  private:
    const QString text_;
    const double fontSizeMm_;
    // Names this text among the glyphs a thread keeps, for good.
    const std::uint64_t serial_;
};

// The kept label texts, looked up under one lock, held for the finder's
// life: `find(text, sizeMm)` gives what is kept of `text` at `sizeMm`,
// measuring the text when nothing is. A painter finds the texts of its
// labels once, when it prepares a scene, on the thread that prepares, and
// its part painters draw them without the lock. The texts are kept for as
// long as the application's font and its set of fonts stay the same, up to
// the labels of a few ten thousand shapes.
class LabelTextFinder {
  public:
    LabelTextFinder();

    std::shared_ptr<const KeptLabelText> find(const QString& text, double sizeMm);
    // What is kept of `text` at `sizeMm`, or nothing. It only reads: other
    // threads may ask it while this finder holds the lock and adds nothing.
    std::shared_ptr<const KeptLabelText> found(const QString& text, double sizeMm) const;

    // Counts the times the kept texts were forgotten: pictures of labels
    // painted before are of another font.
    static std::uint64_t generation();

  private:
    struct Key {
        QString text;
        int pixelSize = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    using Kept = std::unordered_map<Key, std::shared_ptr<const KeptLabelText>, KeyHash>;
    static std::mutex& mutex();
    static Kept& kept();

    std::lock_guard<std::mutex> lock_;
};

// What is kept of `text` at `sizeMm`, kept now when it was not.
std::shared_ptr<const KeptLabelText> keptLabelText(const QString& text, double sizeMm);

}  // namespace quarv
