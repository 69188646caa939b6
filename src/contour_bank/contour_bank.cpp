#include "contour_bank/contour_bank.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "contour_bank/json_cursor.h"
#include "document/project_writer.h"
#include "utils/atomic_file.h"
#include "utils/bounded_read.h"
#include "utils/enum_names.h"
#include "utils/format_error.h"
#include "utils/value_excerpt.h"
#include "utils/gzip.h"
#include "utils/heap_bytes.h"
#include "utils/number_format.h"
#include "utils/utf8_text.h"

namespace quarv {

namespace {

constexpr EnumNameTable<ContourBankFieldType, 3> kFieldTypeNames{{
    {ContourBankFieldType::text, "text"},
    {ContourBankFieldType::checkbox, "checkbox"},
    {ContourBankFieldType::number, "number"},
}};

const QString kPayloadPrefix = QStringLiteral("BQV1:");
const QString kPayloadError = QStringLiteral("Invalid encrypted contour bank payload: ");

// The scrambler's constants. Changing either makes every existing bank file
// unreadable.
constexpr quint32 kScramblerSeed = 0x51A7C0DEu;
constexpr char kScramblerKey[] = "Quarv contour bank: saved traces, not locks";
static_assert(sizeof kScramblerKey - 1 == 43, "the key phrase has 43 bytes");

// Tolerant readers of the bank document.

// Text form of any JSON value: a string as it stands, a number or flag as its
// JSON text.
QString textOf(const Json& value) {
    if (value.is_string()) {
        return QString::fromStdString(value.get_ref<const std::string&>());
    }
    return QString::fromStdString(encodeJson(value, false));
}

// Missing, null or blank: the fallback; otherwise the text, untrimmed.
QString readString(const Json* value, const QString& fallback) {
    if (value == nullptr || value->is_null()) {
        return fallback;
    }
    const QString text = textOf(*value);
    return text.trimmed().isEmpty() ? fallback : text;
}

// A number; a text with "," read as "."; 0 for anything else and for values
// that are not finite.
double readNumber(const Json* value) {
    double number = 0.0;
    if (value != nullptr && value->is_number()) {
        number = value->get<double>();
    } else if (value != nullptr && value->is_string()) {
        QString text = textOf(*value).trimmed();
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        number = text.toDouble(&ok);
        if (!ok) {
            number = 0.0;
        }
    }
    return std::isfinite(number) ? number : 0.0;
}

// A flag; a number other than 0; a text "true", "1" or "oui" (any case,
// blanks around). Everything else is false.
bool readFlag(const Json* value) {
    if (value == nullptr) {
        return false;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    if (value->is_number()) {
        return value->get<double>() != 0.0;
    }
    if (value->is_string()) {
        const QString text = textOf(*value).trimmed().toLower();
        return text == QLatin1String("true") || text == QLatin1String("1") ||
               text == QLatin1String("oui");
    }
    return false;
}

MicroTime readTime(const Json* value, MicroTime fallback, LocalTimeMemo& memo) {
    if (value == nullptr || !value->is_string()) {
        return fallback;
    }
    return parseIsoDateTime(value->get_ref<const std::string&>(), memo).value_or(fallback);
}

// normalizeContourBankFolderPath, remembered by the thread: the entries of a
// bank share a few folders.
QString normalizedFolderPath(const QString& path) {
    constexpr qsizetype kRemembered = 256;
    thread_local QHash<QString, QString> normalized;
    const auto known = normalized.constFind(path);
    if (known != normalized.cend()) {
        return *known;
    }
    if (normalized.size() >= kRemembered) {
        normalized.clear();
    }
    return *normalized.insert(path, normalizeContourBankFolderPath(path));
}

const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The object elements of a member that is an array; nothing otherwise.
std::vector<const Json*> objectElements(const Json& object, const char* key) {
    std::vector<const Json*> elements;
    const Json* list = member(object, key);
    if (list != nullptr && list->is_array()) {
        for (const Json& element : *list) {
            if (element.is_object()) {
                elements.push_back(&element);
            }
        }
    }
    return elements;
}

Json timeJson(MicroTime time) {
    return formatSavedAt(time).toStdString();
}

Json textJson(const QString& text) {
    return text.toStdString();
}

// Hands text pieces from a writing thread to a compressing one through two
// buffers that go back and forth, so no piece is allocated anew.
class PieceRelay {
  public:
    // Writer: a copy of the piece, once a buffer is free.
    void put(const std::string& piece) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !free_.empty(); });
        std::string* buffer = free_.back();
        free_.pop_back();
        lock.unlock();
        buffer->assign(piece);
        lock.lock();
        full_.push_back(buffer);
        changed_.notify_all();
    }
    void close() {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    // Reader: the next piece, or null once every piece has been taken; the
    // piece stays valid until `giveBack`.
    const std::string* take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !full_.empty() || closed_; });
        if (full_.empty()) {
            return nullptr;
        }
        taken_ = full_.front();
        full_.pop_front();
        return taken_;
    }
    void giveBack() {
        const std::lock_guard lock(mutex_);
        free_.push_back(taken_);
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<std::string, 2> buffers_;
    std::vector<std::string*> free_{&buffers_[0], &buffers_[1]};
    std::deque<std::string*> full_;
    std::string* taken_ = nullptr;
    bool closed_ = false;
};

// The stored form around the gzip of a document.
QByteArray storagePayloadOfGzip(const QByteArray& gzip) {
    const QByteArray scrambled = xorScrambleBytes(gzip, kScramblerSeed, QByteArray(kScramblerKey));
    return kPayloadPrefix.toLatin1() + scrambled.toBase64() + '\n';
}

// A bank refused for its size: never read again the general way, which
// would build all of it.
class ContourBankTooLarge : public FormatError {
  public:
    explicit ContourBankTooLarge(const QString& bound)
        : FormatError(QStringLiteral("Contour bank too large to read: more than ") + bound +
                      QLatin1Char('.')) {}
};

[[noreturn]] void refuseCount(std::size_t limit, const char* what) {
    throw ContourBankTooLarge(QStringLiteral("%1 %2").arg(limit).arg(QLatin1String(what)));
}

[[noreturn]] void refuseMemberText() {
    refuseCount(contour_bank_limits::kMaxMemberTextBytes, "bytes of text in one member");
}

// Counts an element of a list against its bound.
void countElement(std::size_t& count, std::size_t limit, const char* what) {
    if (++count > limit) {
        refuseCount(limit, what);
    }
}

}  // namespace

// The memory a bank being read keeps, estimated from its records; shared by
// the threads that read its entries.
class ContourBankReadBudget {
  public:
    // `used`: what the reading takes already (a document's tree).
    explicit ContourBankReadBudget(std::int64_t limit = contour_bank_limits::kMaxBankBytes,
                                   std::int64_t used = 0)
        : limit_(limit), used_(used) {}

    void take(std::int64_t bytes) {
        if (used_.fetch_add(bytes, std::memory_order_relaxed) + bytes > limit_) {
            refuse(limit_);
        }
    }

    [[noreturn]] static void refuse(std::int64_t limit) {
        throw ContourBankTooLarge(QStringLiteral("%1 MiB in memory").arg(limit >> 20));
    }

  private:
    std::int64_t limit_;
    std::atomic<std::int64_t> used_;
};

QString toString(ContourBankFieldType type) {
    return enumName(kFieldTypeNames, type);
}

std::optional<ContourBankFieldType> contourBankFieldTypeFromString(const QString& name) {
    return enumFromName(kFieldTypeNames, name);
}

QString normalizeContourBankFolderPath(const QString& path) {
    QString text = path.trimmed();
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList kept;
    for (const QString& part : text.split(QLatin1Char('/'))) {
        const QString segment = part.trimmed();
        if (!segment.isEmpty() && segment != QLatin1String(".") && segment != QLatin1String("..")) {
            kept.push_back(segment);
        }
    }
    return kept.join(QLatin1Char('/'));
}

QString contourBankFolderName(const QString& path) {
    const QString normalized = normalizeContourBankFolderPath(path);
    if (normalized.isEmpty()) {
        return QStringLiteral("Racine");
    }
    return normalized.mid(normalized.lastIndexOf(QLatin1Char('/')) + 1);
}

QString contourBankParentPath(const QString& path) {
    const QString normalized = normalizeContourBankFolderPath(path);
    const qsizetype slash = normalized.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : normalized.left(slash);
}

Json ContourBankFolder::toJson() const {
    Json object = Json::object();
    object["path"] = textJson(path);
    object["name"] = textJson(name());
    object["parentPath"] = textJson(parentPath());
    object["createdAt"] = timeJson(createdAt);
    object["updatedAt"] = timeJson(updatedAt);
    return object;
}

ContourBankFolder ContourBankFolder::fromJson(const Json& object, MicroTime now) {
    LocalTimeMemo memo;
    const Json* path = member(object, "path");
    return ContourBankFolder{
        .path = normalizeContourBankFolderPath(path != nullptr && !path->is_null() ? textOf(*path)
                                                                                   : QString()),
        .createdAt = readTime(member(object, "createdAt"), now, memo),
        .updatedAt = readTime(member(object, "updatedAt"), now, memo),
    };
}

QString ContourBankCustomField::displayValue() const {
    switch (type) {
        case ContourBankFieldType::number: {
            const bool whole = std::isfinite(numberValue) && std::trunc(numberValue) == numberValue;
            return QString::fromStdString(formatFixed(numberValue, whole ? 0 : 2));
        }
        case ContourBankFieldType::checkbox:
            return boolValue ? QStringLiteral("Oui") : QStringLiteral("Non");
        case ContourBankFieldType::text:
            break;
    }
    return textValue;
}

Json ContourBankCustomField::toJson() const {
    Json object = Json::object();
    object["name"] = textJson(name);
    object["type"] = textJson(toString(type));
    object["textValue"] = textJson(textValue);
    object["boolValue"] = boolValue;
    object["numberValue"] = numberValue;
    return object;
}

ContourBankCustomField ContourBankCustomField::fromJson(const Json& object) {
    const QString typeName = readString(member(object, "type"), QStringLiteral("text"));
    return ContourBankCustomField{
        .name = readString(member(object, "name"), QStringLiteral("Champ")),
        .type = contourBankFieldTypeFromString(typeName).value_or(ContourBankFieldType::text),
        .textValue = readString(member(object, "textValue"), QString()),
        .boolValue = readFlag(member(object, "boolValue")),
        .numberValue = readNumber(member(object, "numberValue")),
    };
}

Json ContourBankPreviewContour::toJson() const {
    Json object = Json::object();
    object["closed"] = closed;
    object["points"] = jsonArrayOf(points, [](QPointF point) {
        Json xy = Json::object();
        xy["x"] = point.x();
        xy["y"] = point.y();
        return xy;
    });
    return object;
}

ContourBankPreviewContour ContourBankPreviewContour::fromJson(const Json& object) {
    ContourBankPreviewContour contour;
    contour.closed = readFlag(member(object, "closed"));
    for (const Json* point : objectElements(object, "points")) {
        contour.points.emplace_back(readNumber(member(*point, "x")),
                                    readNumber(member(*point, "y")));
    }
    return contour;
}

struct ContourBankShapes::Held {
    // The list's text while the shapes are not built; the shapes otherwise.
    std::string text;
    std::size_t count = 0;
    std::optional<int> indentedDepth;
    bool fromText = false;
    mutable std::once_flag built;
    mutable std::vector<Json> values;
};

ContourBankShapes::ContourBankShapes(std::vector<Json> shapes) {
    if (!shapes.empty()) {
        auto held = std::make_shared<Held>();
        held->count = shapes.size();
        held->values = std::move(shapes);
        held_ = std::move(held);
    }
}

ContourBankShapes::ContourBankShapes(std::initializer_list<Json> shapes)
    : ContourBankShapes(std::vector<Json>(shapes)) {}

ContourBankShapes ContourBankShapes::ofText(std::string text, std::size_t count,
                                            std::optional<int> indentedDepth) {
    ContourBankShapes shapes;
    if (count > 0) {
        auto held = std::make_shared<Held>();
        held->text = std::move(text);
        held->count = count;
        held->indentedDepth = indentedDepth;
        held->fromText = true;
        shapes.held_ = std::move(held);
    }
    return shapes;
}

std::size_t ContourBankShapes::size() const {
    return held_ ? held_->count : 0;
}

const std::vector<Json>& ContourBankShapes::values() const {
    static const std::vector<Json> kNone;
    if (!held_) {
        return kNone;
    }
    if (held_->fromText) {
        std::call_once(held_->built, [held = held_.get()] {
            // The text stood in an entry of a bank document: three levels down.
            JsonCursor in(held->text, 3);
            held->values.reserve(held->count);
            in.enterArray();
            bool first = true;
            while (in.nextElement(first)) {
                Json element = in.value();
                if (element.is_object()) {
                    held->values.push_back(std::move(element));
                }
            }
        });
    }
    return held_->values;
}

void ContourBankShapes::push_back(Json shape) {
    std::vector<Json> shapes = values();
    shapes.push_back(std::move(shape));
    *this = ContourBankShapes(std::move(shapes));
}

const std::string* ContourBankShapes::indentedText(int depth) const {
    if (held_ && held_->fromText && held_->indentedDepth == depth) {
        return &held_->text;
    }
    return nullptr;
}

bool ContourBankShapes::operator==(const ContourBankShapes& other) const {
    if (held_ == other.held_) {
        return true;
    }
    if (size() != other.size()) {
        return false;
    }
    if (held_ && other.held_ && held_->fromText && other.held_->fromText &&
        held_->text == other.held_->text) {
        return true;
    }
    return values() == other.values();
}

ContourBankEntry ContourBankEntry::copyWith(MicroTime updated,
                                            const ContourBankEntryChanges& changes) const {
    ContourBankEntry copy = *this;
    copy.updatedAt = updated;
    copy.name = changes.name.value_or(name);
    copy.reference = changes.reference.value_or(reference);
    copy.description = changes.description.value_or(description);
    copy.folderPath = normalizeContourBankFolderPath(changes.folderPath.value_or(folderPath));
    copy.customFields = changes.customFields.value_or(customFields);
    return copy;
}

Json ContourBankEntry::fieldsToJson() const {
    Json bounds = Json::object();
    bounds["left"] = boundsMm.left();
    bounds["top"] = boundsMm.top();
    bounds["width"] = boundsMm.width();
    bounds["height"] = boundsMm.height();

    Json object = Json::object();
    object["id"] = textJson(id);
    object["name"] = textJson(name);
    object["reference"] = textJson(reference);
    object["description"] = textJson(description);
    object["createdAt"] = timeJson(createdAt);
    object["updatedAt"] = timeJson(updatedAt);
    object["folderPath"] = textJson(folderPath);
    object["customFields"] = jsonArrayOf(customFields);
    object["previewContours"] = jsonArrayOf(previewContours);
    object["shapeCount"] = static_cast<std::int64_t>(shapes.size());
    object["boundsMm"] = std::move(bounds);
    return object;
}

Json ContourBankEntry::toJson() const {
    Json object = fieldsToJson();
    object["shapes"] = Json(shapes.values());
    return object;
}

ContourBankEntry ContourBankEntry::fieldsFromJson(const Json& object, MicroTime now,
                                                  LocalTimeMemo& memo) {
    ContourBankEntry entry;
    entry.id = readString(member(object, "id"), QString());
    if (entry.id.isEmpty()) {
        // Unique even for entries read in the same microsecond: edits and
        // deletions act on every entry with an id.
        entry.id = QStringLiteral("bank_%1").arg(uniqueEpochMicroseconds());
    }
    entry.name = readString(member(object, "name"), QStringLiteral("Trace"));
    entry.reference = readString(member(object, "reference"), QString());
    entry.description = readString(member(object, "description"), QString());
    entry.createdAt = readTime(member(object, "createdAt"), now, memo);
    entry.updatedAt = readTime(member(object, "updatedAt"), now, memo);
    entry.folderPath = normalizedFolderPath(readString(member(object, "folderPath"), {}));
    for (const Json* field : objectElements(object, "customFields")) {
        entry.customFields.push_back(ContourBankCustomField::fromJson(*field));
    }
    for (const Json* preview : objectElements(object, "previewContours")) {
        ContourBankPreviewContour contour = ContourBankPreviewContour::fromJson(*preview);
        if (contour.points.size() >= 2) {
            entry.previewContours.push_back(std::move(contour));
        }
    }
    const Json* bounds = member(object, "boundsMm");
    if (bounds != nullptr && bounds->is_object()) {
        const double left = readNumber(member(*bounds, "left"));
        const double top = readNumber(member(*bounds, "top"));
        entry.boundsMm =
            QRectF(QPointF(left, top), QPointF(left + readNumber(member(*bounds, "width")),
                                               top + readNumber(member(*bounds, "height"))));
    }
    return entry;
}

ContourBankEntry ContourBankEntry::fromJson(const Json& object, MicroTime now) {
    LocalTimeMemo memo;
    ContourBankEntry entry = fieldsFromJson(object, now, memo);
    std::vector<Json> shapes;
    for (const Json* shape : objectElements(object, "shapes")) {
        shapes.push_back(*shape);
    }
    const Json* stored = member(object, "shapes");
    entry.skippedShapes =
        stored != nullptr && stored->is_array() ? stored->size() - shapes.size() : 0;
    entry.shapes = std::move(shapes);
    return entry;
}

ContourBankEntry ContourBankEntry::fromJson(Json&& object, MicroTime now) {
    LocalTimeMemo memo;
    ContourBankEntry entry = fieldsFromJson(object, now, memo);
    std::vector<Json> kept;
    const auto shapes = object.find("shapes");
    if (shapes != object.end() && shapes->is_array()) {
        for (Json& shape : *shapes) {
            if (shape.is_object()) {
                kept.push_back(std::move(shape));
            }
        }
        entry.skippedShapes = shapes->size() - kept.size();
    }
    entry.shapes = std::move(kept);
    return entry;
}

QString newContourBankEntryId() {
    return QStringLiteral("bank_%1_%2")
        .arg(uniqueEpochMicroseconds())
        .arg(QRandomGenerator::global()->bounded(1048576));
}

const ContourBankFile& ContourBankFile::empty() {
    static const ContourBankFile bank;
    return bank;
}

ContourBankFile ContourBankFile::copyWith(std::optional<MicroTime> updated,
                                          const ContourBankFileChanges& changes) const {
    ContourBankFile copy;
    copy.entries = changes.entries.value_or(entries);
    copy.folders = changes.folders.value_or(folders);
    copy.updatedAt = updated;
    return copy;
}

Json ContourBankFile::toJson() const {
    Json root = Json::object();
    root["format"] = "bqv";
    root["version"] = 3;
    root["updatedAt"] = timeJson(updatedAt.value_or(currentMicroTime()));
    root["folders"] = jsonArrayOf(folders);
    root["entries"] = jsonArrayOf(entries);
    return root;
}

namespace {

void checkFormat(const Json& root) {
    const QString format = readString(member(root, "format"), QString());
    if (!format.isEmpty() && format != QLatin1String("bqv")) {
        throw FormatError(QStringLiteral("Unsupported contour bank format: ") +
                          valueExcerpt(format));
    }
}

}  // namespace

namespace {

// Approximate bytes a record keeps in memory beyond its texts, for the read
// budget. An entry is held twice while it is read (where it is read, then
// in the bank's list) and keeps its id, often made on reading.
constexpr std::int64_t kFolderBytes = 128;
constexpr std::int64_t kEntryBytes = 512;
constexpr std::int64_t kFieldBytes = 128;
constexpr std::int64_t kPreviewBytes = 48;
constexpr std::int64_t kPointBytes = std::int64_t(sizeof(QPointF));
// The shapes of an entry kept as their text, beside it.
constexpr std::int64_t kShapesBytes = 128;
// A list's or object's own vector, and a string's own object, of the values
// built from the shapes' text.
constexpr std::int64_t kContainerBytes = 32;
constexpr std::int64_t kTextBytes = 48;

std::int64_t fieldTextBytes(const ContourBankCustomField& field) {
    return heapTextBytes(field.name) + heapTextBytes(field.textValue);
}

// What an entry read keeps of its texts (and of its shapes' text), beyond
// its fixed size.
std::int64_t entryTextBytes(const ContourBankEntry& entry, std::size_t shapesText) {
    return heapTextBytes(entry.id) + heapTextBytes(entry.name) + heapTextBytes(entry.reference) +
           heapTextBytes(entry.description) + heapTextBytes(entry.folderPath) +
           (shapesText > 0 ? kShapesBytes + heapBlockBytes(shapesText + 1) : 0);
}

// What the shapes of a list make once built, beyond their text (the
// characters of their strings): each value a slot in a vector that grows by
// doubling, each member its key's slot too, each list and object its own
// vector, each string its own object.
std::int64_t shapesTreeBytes(const JsonCursor::ListText& list) {
    return 2 * (std::int64_t(list.values) * std::int64_t(sizeof(Json)) +
                std::int64_t(list.members) * std::int64_t(sizeof(Json::string_t))) +
           std::int64_t(list.lists) * kContainerBytes + std::int64_t(list.texts) * kTextBytes;
}

// All that an entry built from a tree keeps; its shapes are the tree's own
// values, moved over.
std::int64_t heldBytes(const ContourBankEntry& entry) {
    std::int64_t bytes =
        kEntryBytes + entryTextBytes(entry, 0) + std::int64_t(entry.shapes.size() * sizeof(Json));
    for (const ContourBankCustomField& field : entry.customFields) {
        bytes += kFieldBytes + fieldTextBytes(field);
    }
    for (const ContourBankPreviewContour& preview : entry.previewContours) {
        bytes += kPreviewBytes + kPointBytes * std::int64_t(preview.points.size());
    }
    return bytes;
}

}  // namespace

template <typename Root>
ContourBankFile ContourBankFile::readDocument(Root& root, ContourBankReadBudget& budget) {
    checkFormat(root);
    const MicroTime now = currentMicroTime();
    // A document handed over gives its entries' shapes away instead of
    // copying them: they are most of its size.
    std::vector<ContourBankEntry> entries;
    const auto list = root.find("entries");
    if (list != root.end() && list->is_array()) {
        std::size_t count = 0;
        for (auto& entry : *list) {
            countElement(count, contour_bank_limits::kMaxEntries, "entries");
            if (entry.is_object()) {
                ContourBankEntry read = ContourBankEntry::fromJson(std::move(entry), now);
                budget.take(heldBytes(read));
                entries.push_back(std::move(read));
            }
        }
    }
    std::vector<ContourBankFolder> folders;
    std::size_t count = 0;
    for (const Json* folder : objectElements(root, "folders")) {
        countElement(count, contour_bank_limits::kMaxFolders, "folders");
        ContourBankFolder read = ContourBankFolder::fromJson(*folder, now);
        if (!read.path.isEmpty()) {
            budget.take(kFolderBytes + heapTextBytes(read.path));
            folders.push_back(std::move(read));
        }
    }
    return assemble(root, std::move(entries), std::move(folders), now);
}

ContourBankFile ContourBankFile::assemble(const Json& root, std::vector<ContourBankEntry>&& entries,
                                          std::vector<ContourBankFolder>&& folders, MicroTime now) {
    checkFormat(root);
    ContourBankFile bank;
    const Json* updated = member(root, "updatedAt");
    if (updated != nullptr && updated->is_string()) {
        bank.updatedAt = parseIsoDateTime(textOf(*updated));
    }
    bank.entries = std::move(entries);
    bank.folders = completeFolderTree(folders, bank.entries, now);
    return bank;
}

namespace {

// Reading the document straight from its text. The members of an entry
// other than its previews and shapes are few and small: they are gathered
// into an object and read by the same tolerant readers as a parsed document.

// A member read whole, within its bound.
Json memberValue(JsonCursor& in) {
    return in.boundedValue(contour_bank_limits::kMaxMemberValues,
                           contour_bank_limits::kMaxMemberTextBytes);
}

// A preview's points; nothing when the value is no list.
std::vector<QPointF> readPreviewPoints(JsonCursor& in) {
    if (!in.enterArray()) {
        in.skip();
        return {};
    }
    // Gathered in a list kept by the thread, then copied once at their count.
    thread_local std::vector<QPointF> points;
    points.clear();
    bool first = true;
    std::string key;
    std::size_t count = 0;
    while (in.nextElement(first)) {
        countElement(count, contour_bank_limits::kMaxPreviewPoints, "points in a preview");
        if (!in.enterObject()) {
            in.skip();
            continue;
        }
        Json x;
        Json y;
        // Points are saved as exactly these two members.
        if (!in.readXY(x, y)) {
            bool firstMember = true;
            while (in.nextMember(firstMember, key)) {
                if (key == "x") {
                    x = memberValue(in);
                } else if (key == "y") {
                    y = memberValue(in);
                } else {
                    in.skip();
                }
            }
        }
        // A missing coordinate reads as 0, as a null one does.
        points.emplace_back(readNumber(&x), readNumber(&y));
    }
    return std::vector<QPointF>(points.begin(), points.end());
}

std::vector<ContourBankPreviewContour> readPreviewList(JsonCursor& in,
                                                       ContourBankReadBudget& budget) {
    std::vector<ContourBankPreviewContour> previews;
    if (!in.enterArray()) {
        in.skip();
        return previews;
    }
    bool first = true;
    std::string key;
    std::size_t count = 0;
    while (in.nextElement(first)) {
        countElement(count, contour_bank_limits::kMaxPreviewContours, "previews in an entry");
        if (!in.enterObject()) {
            in.skip();
            continue;
        }
        ContourBankPreviewContour contour;
        Json closed;
        bool hasClosed = false;
        bool firstMember = true;
        while (in.nextMember(firstMember, key)) {
            if (key == "closed") {
                closed = memberValue(in);
                hasClosed = true;
            } else if (key == "points") {
                contour.points = readPreviewPoints(in);
                budget.take(kPointBytes * std::int64_t(contour.points.size()));
            } else {
                in.skip();
            }
        }
        contour.closed = readFlag(hasClosed ? &closed : nullptr);
        if (contour.points.size() >= 2) {
            budget.take(kPreviewBytes);
            previews.push_back(std::move(contour));
        }
    }
    return previews;
}

// Reads a list of objects one element at a time, each with only the members
// `keys` names, and hands each object to `take`; an element that is no
// object is stepped over, and every element counts against `limit`.
template <typename Take>
void readObjectList(JsonCursor& in, std::size_t limit, const char* what,
                    std::initializer_list<std::string_view> keys, Take take) {
    if (!in.enterArray()) {
        in.skip();
        return;
    }
    bool first = true;
    std::string key;
    std::size_t count = 0;
    while (in.nextElement(first)) {
        countElement(count, limit, what);
        if (!in.enterObject()) {
            in.skip();
            continue;
        }
        Json object = Json::object();
        bool firstMember = true;
        while (in.nextMember(firstMember, key)) {
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
                object[key] = memberValue(in);
            } else {
                in.skip();
            }
        }
        take(std::move(object));
    }
}

std::vector<ContourBankCustomField> readCustomFields(JsonCursor& in,
                                                     ContourBankReadBudget& budget) {
    std::vector<ContourBankCustomField> fields;
    readObjectList(in, contour_bank_limits::kMaxCustomFields, "custom fields in an entry",
                   {"name", "type", "textValue", "boolValue", "numberValue"},
                   [&](const Json& object) {
                       ContourBankCustomField field = ContourBankCustomField::fromJson(object);
                       budget.take(kFieldBytes + fieldTextBytes(field));
                       fields.push_back(std::move(field));
                   });
    return fields;
}

std::vector<ContourBankFolder> readFolderList(JsonCursor& in, MicroTime now,
                                              ContourBankReadBudget& budget) {
    std::vector<ContourBankFolder> folders;
    readObjectList(in, contour_bank_limits::kMaxFolders, "folders",
                   {"path", "createdAt", "updatedAt"}, [&](const Json& object) {
                       ContourBankFolder folder = ContourBankFolder::fromJson(object, now);
                       if (!folder.path.isEmpty()) {
                           budget.take(kFolderBytes + heapTextBytes(folder.path));
                           folders.push_back(std::move(folder));
                       }
                   });
    return folders;
}

}  // namespace

std::optional<ContourBankFile> ContourBankFile::fromJsonText(std::string_view text,
                                                             std::int64_t maxBankBytes) {
    JsonCursor in(text);
    return readText(in, maxBankBytes);
}

std::optional<ContourBankFile> ContourBankFile::fromJsonText(
    const std::function<bool(std::string& buffer)>& more, std::int64_t maxBankBytes) {
    JsonCursor in(more);
    return readText(in, maxBankBytes);
}

namespace {

// Entries are built on worker threads, a batch of about a megabyte of their
// text at a time, while the calling thread goes on through the document:
// building them is most of the reading of a large bank. A text of one batch
// is read on the calling thread alone.
class EntryBatches {
  public:
    using Reader = std::function<ContourBankEntry(JsonCursor& in, LocalTimeMemo& memo)>;
    // The text of an entry stands two levels down: in the root and its list.
    static constexpr int kEntryDepth = 2;
    static constexpr std::size_t kBatchBytes = std::size_t(1) << 20;

    explicit EntryBatches(Reader reader) : reader_(std::move(reader)) {}
    ~EntryBatches() {
        {
            const std::lock_guard lock(mutex_);
            next_ = batches_.size();
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& worker : workers_) {
            worker.join();
        }
    }
    EntryBatches(const EntryBatches&) = delete;
    EntryBatches& operator=(const EntryBatches&) = delete;

    // The text of `count` entry objects one after the other, separated by
    // commas (and blanks). Waits while many batches are still to be read,
    // so that only a few are held.
    void add(std::string&& text, std::size_t count) { add(Batch{.text = std::move(text)}, count); }
    // The same, within a text that outlives the reading.
    void add(std::string_view text, std::size_t count) { add(Batch{.view = text}, count); }
    bool failed() {
        const std::lock_guard lock(mutex_);
        return failed_;
    }
    // Every entry added since the last call, in order. Raises Unreadable
    // when any batch was.
    std::vector<ContourBankEntry> take() {
        std::unique_lock lock(mutex_);
        if (workers_.empty()) {
            while (next_ < batches_.size()) {
                Batch& batch = batches_[next_++];
                lock.unlock();
                read(batch);
                lock.lock();
                ++done_;
            }
        }
        changed_.wait(lock, [&] { return done_ == batches_.size(); });
        std::deque<Batch> batches;
        batches.swap(batches_);
        next_ = 0;
        done_ = 0;
        lock.unlock();
        std::vector<ContourBankEntry> entries;
        std::size_t count = 0;
        for (const Batch& batch : batches) {
            if (batch.error) {
                std::rethrow_exception(batch.error);
            }
            if (batch.unreadable) {
                throw JsonCursor::Unreadable{};
            }
            count += batch.entries.size();
        }
        entries.reserve(count);
        for (Batch& batch : batches) {
            std::move(batch.entries.begin(), batch.entries.end(), std::back_inserter(entries));
            // Let go at once: the entries are not held twice over.
            std::vector<ContourBankEntry>().swap(batch.entries);
        }
        return entries;
    }

  private:
    struct Batch {
        std::string text{};       // held for the batch, or empty
        std::string_view view{};  // its text, held or not
        std::size_t count = 0;
        std::vector<ContourBankEntry> entries{};
        bool unreadable = false;
        std::exception_ptr error{};
    };

    void add(Batch&& batch, std::size_t count) {
        std::unique_lock lock(mutex_);
        if (batches_.size() == 1 && workers_.empty()) {
            const unsigned cores = std::max(2u, std::min(std::thread::hardware_concurrency(), 8u));
            for (unsigned i = 0; i + 1 < cores; ++i) {
                workers_.emplace_back([this] { work(); });
            }
        }
        changed_.wait(lock, [&] { return batches_.size() - done_ < 2 * workers_.size() + 1; });
        batch.count = count;
        batches_.push_back(std::move(batch));
        if (batches_.back().view.empty()) {
            batches_.back().view = batches_.back().text;
        }
        changed_.notify_all();
    }

    void read(Batch& batch) {
        try {
            JsonCursor in(batch.view, kEntryDepth);
            LocalTimeMemo memo;
            batch.entries.reserve(batch.count);
            bool first = true;
            for (std::size_t i = 0; i < batch.count; ++i) {
                if (!in.nextElement(first) || !in.enterObject()) {
                    throw JsonCursor::Unreadable{};
                }
                batch.entries.push_back(reader_(in, memo));
            }
            in.finish();
        } catch (const JsonCursor::Unreadable&) {
            batch.unreadable = true;
        } catch (...) {
            batch.error = std::current_exception();
        }
        std::string().swap(batch.text);
        batch.view = {};
    }

    void work() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [&] { return stopping_ || next_ < batches_.size(); });
            if (next_ >= batches_.size()) {
                return;
            }
            Batch& batch = batches_[next_++];
            lock.unlock();
            read(batch);
            lock.lock();
            failed_ = failed_ || batch.unreadable || batch.error;
            ++done_;
            changed_.notify_all();
        }
    }

    Reader reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Batches added since the last `take`; references stay valid as more
    // are added.
    std::deque<Batch> batches_;
    std::size_t next_ = 0;  // the first batch no one reads yet
    std::size_t done_ = 0;
    bool failed_ = false;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace

ContourBankEntry ContourBankFile::readEntry(JsonCursor& in, MicroTime now, LocalTimeMemo& memo,
                                            ContourBankReadBudget& budget) {
    // The shapes stand three levels down: in the root, the entries' list
    // and the entry.
    constexpr int kShapesDepth = 3;
    // Room for the members an entry is saved with.
    constexpr std::size_t kSavedMembers = 12;
    Json fields = Json::object();
    fields.get_ref<Json::object_t&>().reserve(kSavedMembers);
    std::vector<ContourBankPreviewContour> previews;
    std::vector<ContourBankCustomField> customFields;
    ContourBankShapes shapes;
    std::size_t shapesText = 0;
    std::size_t skippedShapes = 0;
    bool firstMember = true;
    std::string name;
    budget.take(kEntryBytes);
    while (in.nextMember(firstMember, name)) {
        if (name == "previewContours") {
            previews = readPreviewList(in, budget);
        } else if (name == "customFields") {
            customFields = readCustomFields(in, budget);
        } else if (name == "shapes") {
            const std::optional<JsonCursor::ListText> list = in.skipList(kShapesDepth);
            if (!list) {
                // No list: nothing of it is kept, nor built.
                in.skip();
                shapes = {};
                shapesText = 0;
                skippedShapes = 0;
            } else {
                shapesText = list->objects > 0 ? list->text.size() : 0;
                skippedShapes = list->elements - list->objects;
                // Counted now: the shapes are built when first used, and
                // a short text may make gigabytes of values.
                if (list->objects > 0) {
                    budget.take(shapesTreeBytes(*list));
                }
                // A list of no objects makes no shapes: its text is not kept.
                shapes = list->objects == 0 ? ContourBankShapes()
                                            : ContourBankShapes::ofText(
                                                  std::string(list->text), list->objects,
                                                  list->indented ? std::optional<int>(kShapesDepth)
                                                                 : std::nullopt);
            }
        } else if (name == "id" || name == "name" || name == "reference" || name == "description" ||
                   name == "createdAt" || name == "updatedAt" || name == "folderPath" ||
                   name == "boundsMm") {
            fields[name] = memberValue(in);
        } else {
            // "shapeCount" and members of no use here.
            in.skip();
        }
    }
    ContourBankEntry entry = ContourBankEntry::fieldsFromJson(fields, now, memo);
    budget.take(entryTextBytes(entry, shapesText));
    entry.customFields = std::move(customFields);
    entry.previewContours = std::move(previews);
    entry.shapes = std::move(shapes);
    entry.skippedShapes = skippedShapes;
    return entry;
}

std::optional<ContourBankFile> ContourBankFile::readText(JsonCursor& in,
                                                         std::int64_t maxBankBytes) {
    try {
        if (!in.enterObject()) {
            return std::nullopt;
        }
        const MicroTime now = currentMicroTime();
        // Only the members the format reads are kept, and each only as far
        // as it is used: a list's elements one at a time, none as a tree.
        Json root = Json::object();
        ContourBankReadBudget budget(maxBankBytes);
        EntryBatches batches([now, &budget](JsonCursor& entry, LocalTimeMemo& memo) {
            return readEntry(entry, now, memo, budget);
        });
        std::vector<ContourBankFolder> folders;
        bool first = true;
        std::string key;
        std::string batch;
        while (in.nextMember(first, key)) {
            if (key == "format" || key == "updatedAt") {
                root[key] = memberValue(in);
                continue;
            }
            if (key == "folders") {
                // A later list replaces the earlier one.
                folders = readFolderList(in, now, budget);
                continue;
            }
            if (key != "entries") {
                in.skip();
                continue;
            }
            // A later list replaces the earlier one.
            batches.take();
            if (!in.enterArray()) {
                in.skip();
                continue;
            }
            bool firstEntry = true;
            std::size_t count = 0;
            std::size_t elements = 0;
            // A text held whole gives its batches as they stand in it: a run
            // of entries and the commas between them, never copied. One
            // handed over in pieces gives copies.
            std::string_view run;
            const auto flush = [&] {
                if (count == 0) {
                    return;
                }
                if (in.heldWhole()) {
                    batches.add(std::exchange(run, {}), std::exchange(count, 0));
                } else {
                    batches.add(std::move(batch), std::exchange(count, 0));
                    batch = std::string();
                    batch.reserve(EntryBatches::kBatchBytes + EntryBatches::kBatchBytes / 4);
                }
            };
            while (in.nextElement(firstEntry)) {
                countElement(elements, contour_bank_limits::kMaxEntries, "entries");
                std::size_t held = 0;
                if (in.heldWhole()) {
                    const std::optional<std::string_view> object = in.objectText();
                    if (!object) {
                        // A run holds entries alone.
                        flush();
                        in.skip();
                        continue;
                    }
                    run = run.empty()
                              ? *object
                              : std::string_view(
                                    run.data(),
                                    std::size_t(object->data() + object->size() - run.data()));
                    held = run.size();
                } else {
                    const std::size_t mark = batch.size();
                    if (count > 0) {
                        batch += ',';
                    }
                    if (!in.copyObject(batch)) {
                        batch.resize(mark);
                        in.skip();
                        continue;
                    }
                    held = batch.size();
                }
                if (++count, held >= EntryBatches::kBatchBytes) {
                    flush();
                    if (batches.failed()) {
                        // Raises what failed: a refusal, or Unreadable.
                        batches.take();
                        return std::nullopt;
                    }
                }
            }
            flush();
        }
        in.finish();
        return assemble(root, batches.take(), std::move(folders), now);
    } catch (const JsonCursor::Unreadable&) {
        return std::nullopt;
    } catch (const JsonCursor::TooLarge& tooLarge) {
        if (tooLarge.text) {
            refuseMemberText();
        }
        refuseCount(contour_bank_limits::kMaxMemberValues, "values in one member");
    }
}

ContourBankFile ContourBankFile::fromJson(const Json& root) {
    ContourBankReadBudget budget;
    return readDocument(root, budget);
}

ContourBankFile ContourBankFile::fromJson(Json&& root) {
    ContourBankReadBudget budget;
    return readDocument(root, budget);
}

std::vector<ContourBankFolder> ContourBankFile::completeFolderTree(
    const std::vector<ContourBankFolder>& folders, const std::vector<ContourBankEntry>& entries,
    MicroTime now) {
    // Path to folder, in first-seen order; a later record of a path replaces
    // the earlier one in its place.
    std::vector<ContourBankFolder> ordered;
    std::map<QString, std::size_t> indexOf;
    const auto put = [&](const ContourBankFolder& folder, bool replace) {
        const auto [it, inserted] = indexOf.emplace(folder.path, ordered.size());
        if (inserted) {
            ordered.push_back(folder);
        } else if (replace) {
            ordered[it->second] = folder;
        }
    };
    for (const ContourBankFolder& folder : folders) {
        put(folder, true);
    }
    const auto addAncestry = [&](const QString& path) {
        for (QString current = normalizeContourBankFolderPath(path); !current.isEmpty();
             current = contourBankParentPath(current)) {
            put(ContourBankFolder{current, now, now}, false);
        }
    };
    for (const ContourBankFolder& folder : folders) {
        addAncestry(folder.path);
    }
    // Entries share a few folders: each path's ancestry is added once.
    QSet<QString> entryFolders;
    for (const ContourBankEntry& entry : entries) {
        const qsizetype before = entryFolders.size();
        entryFolders.insert(entry.folderPath);
        if (entryFolders.size() != before) {
            addAncestry(entry.folderPath);
        }
    }
    std::vector<std::pair<QString, ContourBankFolder>> keyed;
    keyed.reserve(ordered.size());
    for (ContourBankFolder& folder : ordered) {
        keyed.emplace_back(folder.path.toLower(), std::move(folder));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ContourBankFolder> sorted;
    sorted.reserve(keyed.size());
    for (auto& [key, folder] : keyed) {
        sorted.push_back(std::move(folder));
    }
    return sorted;
}

void writeContourBankText(const ContourBankFile& bank, MicroTime updatedAt,
                          const std::function<void(const std::string&)>& sink) {
    // What a whole text piece may grow to before it is handed on.
    constexpr std::size_t kPieceBytes = std::size_t(1) << 20;
    Json head = Json::object();
    head["format"] = "bqv";
    head["version"] = 3;
    head["updatedAt"] = timeJson(updatedAt);
    head["folders"] = jsonArrayOf(bank.folders);
    std::string text = encodeJson(head, true);
    // The head without its closing "\n}", then the entries as the last
    // member, one at a time.
    text.resize(text.size() - 2);
    text += ",\n  \"entries\": ";
    if (bank.entries.empty()) {
        text += "[]";
    } else {
        text += '[';
        bool first = true;
        for (const ContourBankEntry& entry : bank.entries) {
            text += first ? "\n    " : ",\n    ";
            first = false;
            if (const std::string* shapes = entry.shapes.indentedText(3)) {
                // The shapes as they were read: the entry's last member.
                appendIndentedJson(entry.fieldsToJson(), 2, text);
                text.resize(text.size() - std::string_view("\n    }").size());
                text += ",\n      \"shapes\": ";
                text += *shapes;
                text += "\n    }";
            } else {
                appendIndentedJson(entry.toJson(), 2, text);
            }
            if (text.size() >= kPieceBytes) {
                sink(text);
                text.clear();
            }
        }
        text += "\n  ]";
    }
    text += "\n}";
    sink(text);
}

QByteArray xorScrambleBytes(const QByteArray& bytes, quint32 seed, const QByteArray& key) {
    quint32 s = seed;
    const auto step = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
    };
    for (const char k : key) {
        s ^= static_cast<quint8>(k);
        step();
    }
    QByteArray out(bytes.size(), Qt::Uninitialized);
    const qsizetype keyLength = key.size();
    const auto* const in = reinterpret_cast<const quint8*>(bytes.constData());
    const auto* const keyBytes = reinterpret_cast<const quint8*>(key.constData());
    char* const scrambled = out.data();
    qsizetype keyAt = 0;  // j modulo the key's length
    for (qsizetype j = 0; j < bytes.size(); ++j) {
        const quint8 k = keyLength > 0 ? keyBytes[keyAt] : 0;
        keyAt = keyAt + 1 == keyLength ? 0 : keyAt + 1;
        s += static_cast<quint32>(j) + k;
        step();
        scrambled[j] = static_cast<char>(in[j] ^ static_cast<quint8>(s & 0xFF));
    }
    return out;
}

QByteArray ContourBankStore::encodeStoragePayload(const QByteArray& jsonUtf8) const {
    return storagePayloadOfGzip(gzipCompress(jsonUtf8));
}

QByteArray ContourBankStore::decodeStoragePayload(const QString& text) const {
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(kPayloadPrefix)) {
        return trimmed.toUtf8();
    }
    const QString base64 = trimmed.mid(kPayloadPrefix.size()).trimmed();
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        throw FormatError(kPayloadError + QStringLiteral("invalid Base64 text"));
    }
    QString error;
    const std::optional<QByteArray> inflated =
        gzipDecompress(xorScrambleBytes(*decoded, kScramblerSeed, QByteArray(kScramblerKey)),
                       maxDocumentBytes_, &error);
    if (!inflated) {
        throw FormatError(kPayloadError + error);
    }
    if (!isValidUtf8(
            std::string_view(inflated->constData(), static_cast<std::size_t>(inflated->size())))) {
        throw FormatError(kPayloadError + QStringLiteral("invalid UTF-8 text"));
    }
    return *inflated;
}

namespace {

bool isAsciiBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trimmedAscii(std::string_view text) {
    while (!text.empty() && isAsciiBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isAsciiBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

ContourBankFile ContourBankStore::decode(const QString& text) const {
    if (text.trimmed().isEmpty()) {
        return ContourBankFile::empty();
    }
    const QByteArray json = decodeStoragePayload(text);
    // Valid UTF-8 either way: checked after inflating, or made from the text.
    return decodeJson(std::string_view(json.constData(), static_cast<std::size_t>(json.size())));
}

ContourBankFile ContourBankStore::decodeJson(std::string_view json) const {
    if (std::optional<ContourBankFile> bank = ContourBankFile::fromJsonText(json, maxBankBytes_)) {
        return *std::move(bank);
    }
    // The general reader builds the whole tree: only within its bound, and
    // the bank read from it within the rest of the bank's.
    const std::int64_t treeBytes = maxBankBytes_ / 2;
    // Its texts are bounded as the members read whole are, before any is
    // built (the shapes' too, which the one-pass reader keeps as text).
    if (longestJsonString(json) > contour_bank_limits::kMaxMemberTextBytes) {
        refuseMemberText();
    }
    Json root;
    try {
        root = parseJsonDocument(QByteArray::fromRawData(json.data(), qsizetype(json.size())),
                                 treeBytes);
    } catch (const JsonTextError& error) {
        if (!error.tooLarge()) {
            throw;
        }
        ContourBankReadBudget::refuse(maxBankBytes_);
    }
    const JsonTreeRelease release(root);
    if (!root.is_object()) {
        throw FormatError(QStringLiteral("Invalid contour bank root."));
    }
    ContourBankReadBudget budget(maxBankBytes_, treeBytes);
    return ContourBankFile::readDocument(root, budget);
}

ContourBankFile ContourBankStore::load(const QString& path) const {
    if (pathNamesNothing(path)) {
        return ContourBankFile::empty();
    }
    const QByteArray bytes = readRegularFile(path, maxDocumentBytes_);
    if (std::optional<ContourBankFile> bank = readStoredForm(bytes)) {
        return *std::move(bank);
    }
    const std::string_view file(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!isValidUtf8(file)) {
        throw FormatError(QStringLiteral("Invalid UTF-8 text."));
    }
    // A JSON text is read where it stands, never copied into a wider text:
    // a bank refused for its size must not take several times its file. It
    // is trimmed as the reading of the whole text below trims it (whose
    // decoder skips a byte order mark at the start) while its ends are ASCII.
    std::string_view text = file;
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    text = trimmedAscii(text);
    const QByteArray prefix = kPayloadPrefix.toLatin1();
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (text.empty()) {
        return ContourBankFile::empty();
    }
    if (ascii(text.front()) && ascii(text.back()) &&
        !text.starts_with(std::string_view(prefix.constData(), std::size_t(prefix.size())))) {
        return decodeJson(text);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decode(utf8.decode(bytes));
}

namespace {

// The bytes of Base64 text in the form QByteArray::toBase64 writes it
// (groups of four, "=" only to pad the last, unused bits zero); nothing for
// any other text, which QByteArray then reads for its exact outcome.
std::optional<QByteArray> fromWrittenBase64(std::string_view text) {
    static constexpr auto kValues = [] {
        std::array<std::int8_t, 256> values{};
        values.fill(-1);
        const std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < alphabet.size(); ++i) {
            values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
        }
        return values;
    }();
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    const std::size_t digits = text.size() - padding;
    QByteArray bytes(qsizetype(digits * 3 / 4), Qt::Uninitialized);
    char* out = bytes.data();
    std::uint32_t bits = 0;
    int invalid = 0;
    std::size_t i = 0;
    for (; i + 4 <= digits; i += 4) {
        const int a = kValues[static_cast<unsigned char>(text[i])];
        const int b = kValues[static_cast<unsigned char>(text[i + 1])];
        const int c = kValues[static_cast<unsigned char>(text[i + 2])];
        const int d = kValues[static_cast<unsigned char>(text[i + 3])];
        invalid |= a | b | c | d;
        bits = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 |
               std::uint32_t(d);
        *out++ = static_cast<char>(bits >> 16);
        *out++ = static_cast<char>(bits >> 8);
        *out++ = static_cast<char>(bits);
    }
    if (invalid < 0) {
        return std::nullopt;
    }
    // The last group: two or three digits before the padding.
    std::uint32_t last = 0;
    for (std::size_t k = i; k < digits; ++k) {
        const int value = kValues[static_cast<unsigned char>(text[k])];
        if (value < 0) {
            return std::nullopt;
        }
        last = last << 6 | std::uint32_t(value);
    }
    if (padding == 2) {
        if (last & 0xF) {
            return std::nullopt;
        }
        *out++ = static_cast<char>(last >> 4);
    } else if (padding == 1) {
        if (last & 0x3) {
            return std::nullopt;
        }
        *out++ = static_cast<char>(last >> 10);
        *out++ = static_cast<char>(last >> 2);
    }
    return bytes;
}

// Where the last whole UTF-8 sequence of `text` ends: before a lead byte
// whose sequence runs past the end.
std::size_t wholeUtf8End(std::string_view text) {
    for (std::size_t back = 1; back <= std::min<std::size_t>(4, text.size()); ++back) {
        const auto c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80) {
            continue;
        }
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? text.size() - back : text.size();
    }
    return text.size();
}

}  // namespace

namespace {

// The pieces of a text made by `more` (see JsonCursor::Supply) on a thread
// of its own, a few ahead of the reader. Once it is destroyed, `more` is
// called no more.
class PieceQueue {
  public:
    explicit PieceQueue(std::function<bool(std::string& buffer)> more)
        : more_(std::move(more)), maker_([this] { make(); }) {}
    ~PieceQueue() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        maker_.join();
    }
    PieceQueue(const PieceQueue&) = delete;
    PieceQueue& operator=(const PieceQueue&) = delete;

    // Appends the next piece to `buffer`; false once the text has ended.
    bool take(std::string& buffer) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !pieces_.empty() || ended_; });
        if (pieces_.empty()) {
            if (failure_) {
                std::rethrow_exception(failure_);
            }
            return false;
        }
        const bool more = pieces_.front().second;
        buffer += pieces_.front().first;
        pieces_.pop_front();
        changed_.notify_all();
        return more;
    }

  private:
    static constexpr std::size_t kAhead = 4;

    void make() {
        try {
            bool going = true;
            while (going) {
                std::string piece;
                going = more_(piece);
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return pieces_.size() < kAhead || stopping_; });
                if (stopping_) {
                    break;
                }
                pieces_.emplace_back(std::move(piece), going);
                changed_.notify_all();
            }
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        }
        const std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    std::function<bool(std::string& buffer)> more_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<std::string, bool>> pieces_;
    bool ended_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread maker_;  // last: started once the rest is ready
};

}  // namespace

std::optional<ContourBankFile> ContourBankStore::readStoredForm(const QByteArray& bytes) const {
    // A byte beyond ASCII anywhere is refused on the way: by the prefix or
    // by the Base64 reader.
    const std::string_view file(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const std::string_view text = trimmedAscii(file);
    const QByteArray prefix = kPayloadPrefix.toLatin1();
    if (!text.starts_with(std::string_view(prefix.constData(), std::size_t(prefix.size())))) {
        return std::nullopt;
    }
    const std::optional<QByteArray> decoded =
        fromWrittenBase64(trimmedAscii(text.substr(std::size_t(prefix.size()))));
    if (!decoded) {
        return std::nullopt;
    }
    const QByteArray gzip = xorScrambleBytes(*decoded, kScramblerSeed, QByteArray(kScramblerKey));
    // The text is inflated a piece at a time and checked as UTF-8 up to its
    // last whole sequence; the rest of that sequence comes with the next piece.
    constexpr qint64 kPieceBytes = qint64(1) << 20;
    GzipInflater inflater(gzip, maxDocumentBytes_);
    std::string carried;
    bool unreadable = false;
    const auto more = [&](std::string& buffer) {
        if (unreadable || inflater.ended()) {
            return false;
        }
        const std::size_t start = buffer.size();
        buffer += carried;
        const std::size_t at = buffer.size();
        buffer.resize(at + std::size_t(kPieceBytes));
        const qint64 got = inflater.next(buffer.data() + at, kPieceBytes);
        buffer.resize(at + std::size_t(got));
        const std::string_view piece = std::string_view(buffer).substr(start);
        const std::size_t whole = inflater.ended() ? piece.size() : wholeUtf8End(piece);
        if (inflater.error() || !isValidUtf8(piece.substr(0, whole))) {
            unreadable = true;
            return false;
        }
        carried.assign(piece.substr(whole));
        buffer.resize(start + whole);
        return !inflater.ended();
    };
    const auto readCleanly = [&] { return !unreadable && inflater.ended() && carried.empty(); };
    try {
        std::optional<ContourBankFile> bank;
        {
            // Inflated on a thread of its own, while this one reads.
            PieceQueue pieces(more);
            bank = ContourBankFile::fromJsonText(
                [&pieces](std::string& buffer) { return pieces.take(buffer); }, maxBankBytes_);
        }
        return readCleanly() ? std::move(bank) : std::nullopt;
    } catch (const ContourBankTooLarge&) {
        // Refused before the rest is read: reading it the general way would
        // build what the bound keeps out.
        throw;
    } catch (const FormatError&) {
        // A format refused: only when the text around it read cleanly.
        if (readCleanly()) {
            throw;
        }
        return std::nullopt;
    }
}

void ContourBankStore::save(const QString& path, const ContourBankFile& bank) const {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw FormatError(QStringLiteral("Cannot create the folder ") + folder);
    }
    // The text goes to the compressor a piece at a time, so a large bank is
    // never held as one text nor as one JSON tree beside the bank itself.
    // It is written on a thread of its own while this one compresses the
    // pieces written so far: the two take about as long.
    GzipCompressor gzip;
    PieceRelay relay;
    std::exception_ptr failure;
    std::thread writer([&] {
        try {
            writeContourBankText(bank, currentMicroTime(),
                                 [&relay](const std::string& piece) { relay.put(piece); });
        } catch (...) {
            failure = std::current_exception();
        }
        relay.close();
    });
    while (const std::string* piece = relay.take()) {
        gzip.append(*piece);
        relay.giveBack();
    }
    writer.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (const auto error = writeFileAtomically(path, storagePayloadOfGzip(gzip.finish()))) {
        throw FormatError(*error);
    }
}

}  // namespace quarv
