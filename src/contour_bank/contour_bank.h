#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/iso_date_time.h"
#include "utils/json_text.h"

namespace quarv {

class JsonCursor;
struct ContourBankFile;
class ContourBankReadBudget;

// What reading one bank file may build. A file of a few hundred kilobytes
// can inflate to hundreds of megabytes of lists the format has no use for
// (a folder list of a hundred million zeros): the reader steps over what it
// does not use, and refuses a bank beyond these bounds, saying so, rather
// than building it. They lie far beyond any bank the program writes (its
// previews hold at most 80 polylines of 80 points).
namespace contour_bank_limits {
// Elements of a list, counted whether they are read or skipped.
constexpr std::size_t kMaxFolders = 100'000;
constexpr std::size_t kMaxEntries = 1'000'000;
constexpr std::size_t kMaxCustomFields = 1'000;     // of one entry
constexpr std::size_t kMaxPreviewContours = 1'000;  // of one entry
constexpr std::size_t kMaxPreviewPoints = 100'000;  // of one preview
// Values in one member read whole (a name, a date, the bounds), and the
// bytes of their texts.
constexpr std::size_t kMaxMemberValues = 4'096;
constexpr std::size_t kMaxMemberTextBytes = std::size_t(16) << 20;
// The bank in memory, estimated from what it keeps (its records and their
// texts, and the values its entries' shapes make once built): 512 MiB.
constexpr std::int64_t kMaxBankBytes = std::int64_t(512) << 20;
// A document that has to be read as a whole tree (one the one-pass reader
// does not take) shares that memory: its tree may take half of it (see
// parseJsonText), the bank read from the tree the rest.
constexpr std::int64_t kMaxTreeBytes = kMaxBankBytes / 2;
}  // namespace contour_bank_limits

// The contour bank: the user's library of saved traces, one file (".bqv")
// holding folders and entries. Everything here is plain data: the page holds
// the current bank and makes every change by building a new value.

enum class ContourBankFieldType { text, checkbox, number };
QString toString(ContourBankFieldType type);
std::optional<ContourBankFieldType> contourBankFieldTypeFromString(const QString& name);

// Folder paths. The root is ""; any other path is its named segments joined
// with "/": blanks around the text and its segments, backslashes, doubled
// separators and "." and ".." segments are dropped ("Moules\ Gabarits /./../Bas/"
// gives "Moules/Gabarits/Bas"). Letter case is kept and matters.
QString normalizeContourBankFolderPath(const QString& path);
// "Racine" for the root, else the last segment.
QString contourBankFolderName(const QString& path);
// The path before the last segment; the root for a top-level folder.
QString contourBankParentPath(const QString& path);

struct ContourBankFolder {
    QString path{};  // normalised, never the root
    MicroTime createdAt{};
    MicroTime updatedAt{};

    QString name() const { return contourBankFolderName(path); }
    QString parentPath() const { return contourBankParentPath(path); }

    Json toJson() const;
    // Unreadable dates become `now`.
    static ContourBankFolder fromJson(const Json& object, MicroTime now);

    bool operator==(const ContourBankFolder&) const = default;
};

// A user-defined field of an entry. All three values are kept whatever the
// type; only the one of the type is shown.
struct ContourBankCustomField {
    QString name{};
    ContourBankFieldType type = ContourBankFieldType::text;
    QString textValue{};
    bool boolValue = false;
    double numberValue = 0.0;

    // number: no decimals when whole, else exactly two ("12", "2.50");
    // checkbox: "Oui" or "Non"; text: the text.
    QString displayValue() const;

    Json toJson() const;
    static ContourBankCustomField fromJson(const Json& object);

    bool operator==(const ContourBankCustomField&) const = default;
};

// A polyline of the panel's preview, in world millimetres.
struct ContourBankPreviewContour {
    std::vector<QPointF> points{};
    bool closed = false;

    Json toJson() const;
    static ContourBankPreviewContour fromJson(const Json& object);

    bool operator==(const ContourBankPreviewContour&) const = default;
};

// The shapes of an entry, in the project file's single-shape form. Shapes
// read from a bank file are kept as the text they were read from and built
// on first use: a bank holds thousands of entries and only the ones inserted
// onto the page need theirs. Copies share the shapes, which never change
// once built.
class ContourBankShapes {
  public:
    ContourBankShapes() = default;
    // Implicit: shapes are handed over as lists of values.
    ContourBankShapes(std::vector<Json> shapes);  // NOLINT(google-explicit-constructor)
    ContourBankShapes(std::initializer_list<Json> shapes);
    // The object elements of the JSON list `text`, `count` of them, read
    // when first used. `text` has been checked to read as a list. When
    // `indentedDepth` is given, `text` is what encodeJson writes, indented,
    // for the list of those objects standing that many levels down.
    static ContourBankShapes ofText(std::string text, std::size_t count,
                                    std::optional<int> indentedDepth);

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    const std::vector<Json>& values() const;
    std::vector<Json>::const_iterator begin() const { return values().begin(); }
    std::vector<Json>::const_iterator end() const { return values().end(); }
    const Json& operator[](std::size_t index) const { return values()[index]; }
    void push_back(Json shape);
    // The indented text of the shapes' list at `depth` levels down, when it
    // is at hand as it was read.
    const std::string* indentedText(int depth) const;

    bool operator==(const ContourBankShapes& other) const;

  private:
    struct Held;
    std::shared_ptr<const Held> held_;
};

// The values an entry's `copyWith` may change; absent ones carry over.
struct ContourBankEntryChanges {
    std::optional<QString> name{};
    std::optional<QString> reference{};
    std::optional<QString> description{};
    std::optional<QString> folderPath{};
    std::optional<std::vector<ContourBankCustomField>> customFields{};
};

// One saved trace.
struct ContourBankEntry {
    QString id{};
    QString name{};
    QString reference{};
    QString description{};
    MicroTime createdAt{};
    MicroTime updatedAt{};
    // Shapes exactly as saved; never interpreted here.
    ContourBankShapes shapes{};
    // Joint world bounds of the shapes when saved; the zero rectangle when
    // not known.
    QRectF boundsMm{};
    QString folderPath{};  // normalised, "" for the root
    std::vector<ContourBankCustomField> customFields{};
    std::vector<ContourBankPreviewContour> previewContours{};
    // Elements of the stored shape list that were no objects, left out on
    // reading: the entry lost them and the page says so once.
    std::size_t skippedShapes = 0;

    // A copy with the changes and the new update time; the folder path is
    // normalised again.
    ContourBankEntry copyWith(MicroTime updatedAt,
                              const ContourBankEntryChanges& changes = {}) const;

    Json toJson() const;
    // Unreadable dates become `now`; a missing id becomes a fresh one. The
    // second form takes the shapes out of `object` instead of copying them.
    static ContourBankEntry fromJson(const Json& object, MicroTime now);
    static ContourBankEntry fromJson(Json&& object, MicroTime now);

    bool operator==(const ContourBankEntry&) const = default;

  private:
    friend struct ContourBankFile;
    friend void writeContourBankText(const ContourBankFile& bank, MicroTime updatedAt,
                                     const std::function<void(const std::string&)>& sink);
    // Everything but the shapes.
    static ContourBankEntry fieldsFromJson(const Json& object, MicroTime now, LocalTimeMemo& memo);
    Json fieldsToJson() const;
};

// A fresh entry id: "bank_", microseconds since the epoch, "_" and a random
// number from 0 to 1048575. The microseconds never repeat within a run, so two
// ids made in the same microsecond still differ.
QString newContourBankEntryId();

// The lists a bank's `copyWith` may change; absent ones carry over.
struct ContourBankFileChanges {
    std::optional<std::vector<ContourBankEntry>> entries{};
    std::optional<std::vector<ContourBankFolder>> folders{};
};

// The bank document.
struct ContourBankFile {
    std::vector<ContourBankEntry> entries{};  // document order, newest first
    // Complete (every ancestor has a record) and sorted by lower-case path
    // after reading.
    std::vector<ContourBankFolder> folders{};
    std::optional<MicroTime> updatedAt{};

    // The empty bank: no entries, no folders, no update time. Used for a
    // missing file, a blank file and a failed load.
    static const ContourBankFile& empty();

    // A copy with the changes; the update time passed is always taken.
    ContourBankFile copyWith(std::optional<MicroTime> updatedAt,
                             const ContourBankFileChanges& changes = {}) const;

    // "updatedAt" is the update time, or the current time when there is none.
    Json toJson() const;
    // Tolerant: malformed folders, entries and values are skipped or take
    // their defaults; the folder tree is completed and sorted. The second
    // form takes the entries' shapes out of `root` instead of copying them.
    // A bank beyond `contour_bank_limits::kMaxBankBytes` is refused.
    static ContourBankFile fromJson(const Json& root);
    static ContourBankFile fromJson(Json&& root);
    // What `fromJson` gives for the parsed text (valid UTF-8), read in one
    // pass without building the document's tree: a large bank is mostly
    // preview points. Nothing when the text is no JSON object this reader
    // takes exactly (see JsonCursor); the caller then parses it in full.
    static std::optional<ContourBankFile> fromJsonText(
        std::string_view text, std::int64_t maxBankBytes = contour_bank_limits::kMaxBankBytes);
    // The same for a text handed over a piece at a time by `more`, which
    // appends the next piece to its buffer and is false once the text has
    // ended: only the piece being read is held.
    static std::optional<ContourBankFile> fromJsonText(
        const std::function<bool(std::string& buffer)>& more,
        std::int64_t maxBankBytes = contour_bank_limits::kMaxBankBytes);

    bool operator==(const ContourBankFile&) const = default;

  private:
    friend class ContourBankStore;
    template <typename Root>
    static ContourBankFile readDocument(Root& root, ContourBankReadBudget& budget);
    // The bank of a document's root, with its entries already read from it.
    static std::optional<ContourBankFile> readText(JsonCursor& in, std::int64_t maxBankBytes);
    // An entry of the text, after its opening brace.
    static ContourBankEntry readEntry(JsonCursor& in, MicroTime now, LocalTimeMemo& memo,
                                      ContourBankReadBudget& budget);
    static ContourBankFile assemble(const Json& root, std::vector<ContourBankEntry>&& entries,
                                    std::vector<ContourBankFolder>&& folders, MicroTime now);
    static std::vector<ContourBankFolder> completeFolderTree(
        const std::vector<ContourBankFolder>& folders, const std::vector<ContourBankEntry>& entries,
        MicroTime now);
};

// The bank's document text, byte for byte `encodeJson(bank.toJson(), true)`
// with `updatedAt` as its update time, handed to `sink` in pieces of whole
// entries of about a megabyte each.
void writeContourBankText(const ContourBankFile& bank, MicroTime updatedAt,
                          const std::function<void(const std::string&)>& sink);

// The byte scrambler of bank files: an xorshift stream seeded by `seed` and
// every byte of `key`, advanced by each byte's position and a key byte. Its
// own inverse; equal input gives equal output.
QByteArray xorScrambleBytes(const QByteArray& bytes, quint32 seed, const QByteArray& key);

// Reads and writes bank files. The stored form is "BQV1:", the Base64 of the
// scrambled gzip of the JSON text, and a line feed. The scrambling only keeps
// the file from being read or edited by hand by accident: it is no
// protection, since its constants ship with every build. Plain JSON in the
// same layout is read too.
//
// Errors are raised as FormatError with the text to show after the caller's
// own prefix: "Invalid contour bank root.", "Unsupported contour bank format: "
// plus the value, "Invalid encrypted contour bank payload: " plus the cause,
// the JSON parser's message, or the file system's. A bank beyond the bounds
// of `contour_bank_limits` raises "Contour bank too large to read: more
// than " and the bound it passed, before it is all built.
class ContourBankStore {
  public:
    // Largest file and largest inflated document accepted.
    static constexpr qint64 kMaxDocumentBytes = qint64(256) << 20;

    // `maxBankBytes`: the memory a bank read may keep
    // (`contour_bank_limits::kMaxBankBytes`, a whole tree taking half).
    explicit ContourBankStore(qint64 maxDocumentBytes = kMaxDocumentBytes,
                              std::int64_t maxBankBytes = contour_bank_limits::kMaxBankBytes)
        : maxDocumentBytes_(maxDocumentBytes), maxBankBytes_(maxBankBytes) {}

    // The empty bank when no file exists at `path`, else the decoded file.
    // Reading never changes the file.
    ContourBankFile load(const QString& path) const;
    // Blank text gives the empty bank.
    ContourBankFile decode(const QString& text) const;
    // Writes the bank with the current time as its update time, creating
    // missing folders. The file is replaced only once the new one is
    // complete, so a failed save leaves the old file as it was.
    void save(const QString& path, const ContourBankFile& bank) const;

    // The stored form of a JSON text, and back (plain text is returned as
    // it stands).
    QByteArray encodeStoragePayload(const QByteArray& jsonUtf8) const;
    QByteArray decodeStoragePayload(const QString& text) const;

  private:
    // A file in the stored form read without ever holding its whole JSON
    // text; nothing for any other file and for one that does not read
    // cleanly, which `decode` then reads for its exact outcome.
    std::optional<ContourBankFile> readStoredForm(const QByteArray& bytes) const;
    // A bank from its JSON text (valid UTF-8).
    ContourBankFile decodeJson(std::string_view json) const;

    qint64 maxDocumentBytes_;
    std::int64_t maxBankBytes_;
};

}  // namespace quarv
