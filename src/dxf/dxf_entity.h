#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quarv {

// One record of a DXF file's ENTITIES section: its type (the value of its
// group 0, such as LINE) and every later group up to the next group 0.
// Values keep their leading blanks and lose their trailing ones.
struct DxfEntity {
    QString type;
    // Every group in file order, so that a value's place among the other
    // groups can be told (which vertex a bulge follows). A record holds a
    // few groups, or those of one polyline's vertices: looked through in
    // order, they take no more memory than their values.
    std::vector<std::pair<int, QString>> groups;

    void add(int code, const QString& value);
    // The values of every group, in all.
    std::size_t valueCount() const { return groups.size(); }
    // The last value of the code, or none.
    std::optional<QString> getString(int code) const;
    std::optional<QString> getFirstString(int code) const;
    std::vector<QString> getStrings(int code) const;
    // The last value read as a number; none when absent or not a number
    // (NaN or an infinity for the spellings of those).
    std::optional<double> getDouble(int code) const;
    // Every value read as a number, 0 for a value that is not one (NaN or an
    // infinity for the spellings of those).
    std::vector<double> getDoubles(int code) const;
};

// A decimal number with optional sign, point and exponent, blanks around it
// allowed; none for any other text. A number too large for a double reads as
// an infinity of its sign, and a spelling of a value that is no finite number
// ("nan", "inf", "-Infinity", "1.#QNAN") as NaN or an infinity, so that
// callers refuse it instead of taking a default.
std::optional<double> parseDxfNumber(const QString& text);

// The records of the ENTITIES section in file order (VERTEX and SEQEND
// records included as records of their own), each handed to `onEntity` as
// soon as it is complete, so that a reader need not keep them all. Lines end
// at a line feed, a carriage return before it going with it; an unreadable
// group code (also one outside the integer range) becomes -1. Never fails,
// save when the long task open on this thread is stopped at one of the beats
// the reading gives at each record (PlanningCancelled, see PlanningProgress).
void readDxfEntities(const QString& text, const std::function<void(DxfEntity&&)>& onEntity);
// The same for the bytes of a file read as UTF-8, malformed sequences
// replaced, as QString::fromUtf8 reads them: one line is decoded at a time,
// never the whole text beside the bytes.
void readDxfEntitiesFromBytes(const QByteArray& bytes,
                              const std::function<void(DxfEntity&&)>& onEntity);
// The same records in a list.
std::vector<DxfEntity> parseDxfEntities(const QString& text);

}  // namespace quarv
