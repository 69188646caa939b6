#include "document/project_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <new>
#include <optional>
#include <streambuf>
#include <utility>
#include <vector>

#include "document/document_limits.h"
#include "utils/bounded_read.h"
#include "utils/format_error.h"
#include "utils/json_values.h"
#include "utils/math.h"
#include "utils/utf8_text.h"

namespace quarv {

namespace {

QString tooLargeToOpen(const QString& why) {
    return QStringLiteral("Project too large to open: ") + why;
}

[[noreturn]] void failWithSystemReason(int error) {
    throw FormatError(QString::fromLocal8Bit(std::strerror(error)));
}

// The bytes of a UTF-8 sequence its first byte announces; 1 for a byte that
// starts none, which the check then refuses.
std::size_t sequenceBytes(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) {
        return 4;
    }
    if (lead >= 0xE0) {
        return lead <= 0xEF ? 3 : 1;
    }
    return lead >= 0xC0 ? 2 : 1;
}

// What the quick reading of a text (QuickProjectParser) leaves to the
// parser: a text it does not read, or not as the parser would. The text is
// then read again by the parser, which reads it or names its fault.
struct LeftToParser {};

// Table of the bytes of a kind, for loops that pass over the others.
constexpr std::array<bool, 256> byteTable(std::string_view bytes) {
    std::array<bool, 256> table{};
    for (const char c : bytes) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}
constexpr std::array<bool, 256> kBlanks = byteTable(" \t\n\r");
// What ends the plain run of a string: its quote, a backslash, a control
// character (which a JSON string never holds as it is).
constexpr std::array<bool, 256> kStringStops = [] {
    std::array<bool, 256> stops = byteTable("\"\\");
    for (int c = 0; c < 0x20; ++c) {
        stops[static_cast<std::size_t>(c)] = true;
    }
    return stops;
}();
// What a number is written with.
constexpr std::array<bool, 256> kNumberBytes = byteTable("0123456789+-.eE");
constexpr std::uint64_t kEightSpaces = 0x2020202020202020ull;

// The bytes passOverOpenValue stops at outside strings.
constexpr std::array<bool, 256> kPassOverStops = byteTable("\"[{]}");

// The file's bytes a part at a time, for the JSON parser. Every part is
// checked as it comes: strict UTF-8 (a sequence cut by the part's end is
// checked with the next part), and the length of every string as written,
// so that the parser never builds a string beyond the bound.
class ProjectFileBuffer : public std::streambuf {
  public:
    using Progress = std::function<void(std::int64_t, std::int64_t)>;

    ProjectFileBuffer(const QString& path, Progress progress) : progress_(std::move(progress)) {
        if (const std::optional<QString> reason = irregularFileReason(path)) {
            throw FormatError(*reason);
        }
        const QByteArray name = QFile::encodeName(path);
        // Not blocking: should a pipe take the file's place after the check,
        // the opening returns at once and the next check refuses it.
        fd_.fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_.fd < 0) {
            failWithSystemReason(errno);
        }
        struct stat status {};
        if (::fstat(fd_.fd, &status) != 0) {
            failWithSystemReason(errno);
        }
        if (!S_ISREG(status.st_mode)) {
            throw FormatError(notRegularFileReason());
        }
        // Said before anything is read, with the file's own size.
        if (status.st_size > kMaxProjectFileBytes) {
            throw FormatError(projectFileTooLargeReason(status.st_size));
        }
        const int flags = ::fcntl(fd_.fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd_.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            failWithSystemReason(errno);
        }
        total_ = status.st_size;
    }
    ProjectFileBuffer(const ProjectFileBuffer&) = delete;
    ProjectFileBuffer& operator=(const ProjectFileBuffer&) = delete;

    // Passes over the rest of a list or object whose opening bracket the
    // parser has just read, up to its closing bracket, which is left for the
    // parser: the bytes are only looked at for brackets and strings, and
    // checked as every part is.
    void passOverOpenValue() {
        int depth = 1;
        bool inString = false;
        bool escaped = false;
        while (true) {
            if (gptr() == egptr() && traits_type::eq_int_type(underflow(), traits_type::eof())) {
                return;
            }
            const char* const start = gptr();
            const char* at = start;
            const char* const end = egptr();
            for (; at < end; ++at) {
                if (inString) {
                    if (escaped) {
                        escaped = false;
                        continue;
                    }
                    while (at < end && *at != '"' && *at != '\\') {
                        ++at;
                    }
                    if (at == end) {
                        break;
                    }
                    if (*at == '\\') {
                        escaped = true;
                    } else {
                        inString = false;
                    }
                    continue;
                }
                while (at < end && !kPassOverStops[static_cast<unsigned char>(*at)]) {
                    ++at;
                }
                if (at == end) {
                    break;
                }
                const char c = *at;
                if (c == '"') {
                    inString = true;
                } else if (c == '[' || c == '{') {
                    ++depth;
                } else if ((c == ']' || c == '}') && --depth == 0) {
                    passedOver_ += at - start;
                    setg(eback(), const_cast<char*>(at), egptr());
                    return;
                }
            }
            passedOver_ += end - start;
            setg(eback(), egptr(), egptr());
        }
    }

    // The bytes read and not taken yet, the next part read when none is
    // left: empty at the end of the file.
    std::string_view unread() {
        if (gptr() == egptr()) {
            underflow();
        }
        return {gptr(), static_cast<std::size_t>(egptr() - gptr())};
    }
    // Takes `bytes` of the unread ones (at most those unread() gave).
    void take(std::size_t bytes) { gbump(static_cast<int>(bytes)); }

    // The line (from 1) and column (from 0) of the byte the parser stopped
    // at, `parsed` bytes into what it read: the bytes passed over above are
    // added back, and the file's lines counted again from its start (only
    // ever for a refusal).
    std::pair<std::int64_t, std::int64_t> placeOf(std::int64_t parsed) const {
        // The parser counts the end of the text as a character read.
        const std::int64_t offset = parsed + passedOver_;
        const std::int64_t counted = std::min(offset, read_);
        std::int64_t line = 1;
        std::int64_t lineStart = 0;
        std::vector<char> part(part_.size());
        for (std::int64_t at = 0; at < counted;) {
            const ssize_t got = ::pread(fd_.fd, part.data(),
                                        static_cast<std::size_t>(std::min<std::int64_t>(
                                            counted - at, std::int64_t(part.size()))),
                                        at);
            if (got <= 0) {
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                break;
            }
            for (ssize_t i = 0; i < got; ++i) {
                if (part[static_cast<std::size_t>(i)] == '\n') {
                    ++line;
                    lineStart = at + i + 1;
                }
            }
            at += got;
        }
        return {line, offset - lineStart};
    }

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        std::size_t size = 0;
        while (size == 0) {
            const ssize_t got = ::read(fd_.fd, part_.data(), part_.size());
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                failWithSystemReason(errno);
            }
            if (got == 0) {
                if (!pending_.empty()) {
                    throw FormatError(QStringLiteral("Invalid UTF-8 text."));
                }
                return traits_type::eof();
            }
            size = static_cast<std::size_t>(got);
        }
        read_ += static_cast<std::int64_t>(size);
        // A file that grew past the bound since it was looked at.
        if (read_ > kMaxProjectFileBytes) {
            throw FormatError(projectFileTooLargeReason(read_));
        }
        check(std::string_view(part_.data(), size));
        setg(part_.data(), part_.data(), part_.data() + size);
        if (progress_) {
            progress_(read_, total_);
        }
        return traits_type::to_int_type(*gptr());
    }

  private:
    void check(std::string_view part) {
        checkUtf8(part);
        checkStrings(part);
    }

    void checkUtf8(std::string_view part) {
        std::size_t start = 0;
        if (!pending_.empty()) {
            const std::size_t missing =
                sequenceBytes(static_cast<unsigned char>(pending_[0])) - pending_.size();
            const std::size_t taken = std::min(missing, part.size());
            pending_.append(part.substr(0, taken));
            if (taken < missing) {
                return;
            }
            if (!isValidUtf8(pending_)) {
                throw FormatError(QStringLiteral("Invalid UTF-8 text."));
            }
            pending_.clear();
            start = taken;
        }
        // A sequence the part's end cuts waits for the next part.
        std::size_t end = part.size();
        for (std::size_t back = 1; back <= 3 && back <= end - start; ++back) {
            const auto byte = static_cast<unsigned char>(part[end - back]);
            if (byte >= 0xC0) {
                if (sequenceBytes(byte) > back) {
                    pending_.assign(part.substr(end - back));
                    end -= back;
                }
                break;
            }
            if (byte < 0x80) {
                break;
            }
        }
        if (!isValidUtf8(part.substr(start, end - start))) {
            throw FormatError(QStringLiteral("Invalid UTF-8 text."));
        }
    }

    // Blanks between values: the parser keeps those it passes until the next
    // value, so a long run of them costs as much memory as a string. Runs
    // within a part are shorter than the bound: only those that go on from
    // part to part are counted.
    void countBlanks(std::string_view outside) {
        std::size_t first = 0;
        while (first < outside.size() && isJsonBlank(outside[first])) {
            ++first;
        }
        blankRun_ += first;
        if (blankRun_ > kMaxProjectBlankRun) {
            throw FormatError(tooLargeToOpen(QStringLiteral("more than %1 MiB of blanks in a row.")
                                                 .arg(kMaxProjectBlankRun >> 20)));
        }
        if (first < outside.size()) {
            std::size_t last = outside.size();
            while (isJsonBlank(outside[last - 1])) {
                --last;
            }
            blankRun_ = outside.size() - last;
        }
    }

    static bool isJsonBlank(char c) { return kBlanks[static_cast<unsigned char>(c)]; }

    void checkStrings(std::string_view part) {
        std::size_t pos = 0;
        while (pos < part.size()) {
            if (!inString_) {
                const std::size_t quote = part.find('"', pos);
                countBlanks(part.substr(
                    pos, quote == std::string_view::npos ? std::string_view::npos : quote - pos));
                if (quote == std::string_view::npos) {
                    return;
                }
                blankRun_ = 0;
                inString_ = true;
                stringBytes_ = 0;
                pos = quote + 1;
                continue;
            }
            if (escaped_) {
                escaped_ = false;
                ++stringBytes_;
                ++pos;
                continue;
            }
            // To the next quote or backslash: the run between is the string's.
            std::size_t stop = pos;
            while (stop < part.size() && part[stop] != '"' && part[stop] != '\\') {
                ++stop;
            }
            stringBytes_ += stop - pos;
            if (stringBytes_ > kMaxProjectStringBytes) {
                throw FormatError(tooLargeToOpen(QStringLiteral("a string of more than %1 MiB.")
                                                     .arg(kMaxProjectStringBytes >> 20)));
            }
            if (stop == part.size()) {
                return;
            }
            if (part[stop] == '\\') {
                escaped_ = true;
                ++stringBytes_;
            } else {
                inString_ = false;
            }
            pos = stop + 1;
        }
    }

    // Closed however the reading ends, a refusal of the constructor included.
    struct Descriptor {
        int fd = -1;
        Descriptor() = default;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    };

    Descriptor fd_;
    Progress progress_;
    std::vector<char> part_ = std::vector<char>(std::size_t(1) << 20);
    std::int64_t read_ = 0;
    std::int64_t total_ = 0;
    // Bytes passOverOpenValue took past the parser.
    std::int64_t passedOver_ = 0;
    std::string pending_;
    bool inString_ = false;
    bool escaped_ = false;
    std::size_t blankRun_ = 0;
    std::size_t stringBytes_ = 0;
};

// Builds the tree of a project text as the parser reads it, as
// `parseJsonText` builds it (a later member with an earlier one's key takes
// its place), with the shapes of the plateaus read on the way and the
// top-level repeat of the first plateau passed over (see StreamedProject).
class ProjectTreeBuilder {
  public:
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;

    ProjectTreeBuilder(StreamedProject& project, ProjectFileBuffer& text)
        : project_(project), text_(text) {}

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(number_integer_t value) { return put(value); }
    bool number_unsigned(number_unsigned_t value) { return put(value); }
    bool number_float(number_float_t value, const string_t&) { return put(value); }
    bool string(string_t& value) {
        if (skipping() || passingOver()) {
            return true;
        }
        charge(kValueBytes + static_cast<std::int64_t>(value.capacity()));
        return put(std::move(value));
    }
    bool binary(binary_t& value) { return put(std::move(value)); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& key) {
        if (skipping()) {
            return true;
        }
        Open& top = open_.back();
        memberKey_ = key;
        if (Json* found = top.members.find(key)) {
            member_ = found;
            return true;
        }
        charge(kMemberBytes + static_cast<std::int64_t>(key.capacity()));
        const std::size_t indexed = top.members.indexed();
        member_ = &top.members.add(std::move(key));
        charge(std::int64_t(top.members.indexed() - indexed) * JsonMemberIndex::kIndexEntryBytes);
        return true;
    }

    // Worded as the whole text's reading words it (parseJsonDocument).
    template <typename Exception>
    bool parse_error(std::size_t position, const std::string& lastToken, const Exception& error) {
        const auto [line, column] = text_.placeOf(static_cast<std::int64_t>(position));
        throw FormatError(QStringLiteral("Invalid JSON: ") +
                          jsonSyntaxFault(line, column, lastToken, error.id, error.what()));
    }

  private:
    // What a value, a member and a list's or object's own vector take, as
    // the heap gives it, near enough for a bound.
    static constexpr std::int64_t kValueBytes = 32;
    static constexpr std::int64_t kMemberBytes = 64;
    static constexpr std::int64_t kContainerBytes = 48;
    static constexpr std::size_t kWrittenMembers = 16;
    static constexpr std::size_t kShapeMembers = 32;

    // What a list or object of the tree is to the project.
    enum class Role { other, root, plateauList, plateau, plateauShapes, shape, passedOver };

    struct Open {
        Json* value;
        Role role;
        JsonMemberIndex members;
        // The key it stands under in its object (empty in a list).
        std::string key;
        // The bytes charged when it opened: a shape read gives back what
        // its object took.
        std::int64_t chargedAtOpen;
    };

    bool skipping() const { return skipDepth_ > 0; }
    // Whether the next value is a member of a shape being read.
    bool inShape() const { return !open_.empty() && open_.back().role == Role::shape; }

    void charge(std::int64_t bytes) {
        used_ += bytes;
        if (used_ > kMaxStreamedTreeBytes) {
            throw FormatError(tooLargeToOpen(QStringLiteral("its values take more than %1 MiB "
                                                            "of memory.")
                                                 .arg(kMaxStreamedTreeBytes >> 20)));
        }
    }

    template <typename Value>
    bool put(Value&& value) {
        if (skipping() || passingOver()) {
            return true;
        }
        charge(kValueBytes);
        place() = Json(std::forward<Value>(value));
        return true;
    }

    // Whether the next value is an element of the list passed over.
    bool passingOver() const { return !open_.empty() && open_.back().role == Role::passedOver; }

    Json& place() {
        if (open_.empty()) {
            return project_.root;
        }
        Open& top = open_.back();
        if (top.value->is_array()) {
            return top.value->get_ref<Json::array_t&>().emplace_back();
        }
        return *member_;
    }

    // The role of a list or object about to open where the parser stands.
    Role roleOfNext(Json::value_t type) const {
        if (open_.empty()) {
            return Role::root;
        }
        const Open& top = open_.back();
        const bool list = type == Json::value_t::array;
        switch (top.role) {
            case Role::root:
                if (list && (memberKey_ == "foamPlateaus" || memberKey_ == "oltPlateaus")) {
                    return Role::plateauList;
                }
                // The repeat of the first plateau, for readers of files
                // without plateaus: of no use once the plateaus are read.
                if (list && memberKey_ == "shapes" && hasPlateaus()) {
                    return Role::passedOver;
                }
                return Role::other;
            case Role::plateauList:
                return type == Json::value_t::object ? Role::plateau : Role::other;
            case Role::plateau:
                return list && memberKey_ == "shapes" ? Role::plateauShapes : Role::other;
            case Role::plateauShapes:
                // A shape is read as soon as it ends, with the canvas's
                // label sizes: until the canvas is read it is kept as is.
                return type == Json::value_t::object && labels_ ? Role::shape : Role::other;
            default:
                return Role::other;
        }
    }

    bool hasPlateaus() const {
        const Json& root = project_.root;
        return root.is_object() && (root.contains("foamPlateaus") || root.contains("oltPlateaus"));
    }

    bool open(Json::value_t type) {
        if (skipping() || passingOver()) {
            ++skipDepth_;
            return true;
        }
        if (open_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
            throw FormatError(QStringLiteral("Invalid JSON: nesting too deep."));
        }
        const Role role = roleOfNext(type);
        const std::int64_t before = used_;
        charge(kContainerBytes);
        const bool inObject = !open_.empty() && open_.back().value->is_object();
        Json& value = place();
        value = Json(type);
        // Room for the members the program writes: an object's members are
        // copied, not moved, when their list grows (their keys are const),
        // and the root's and a plateau's hold the shapes' placeholders.
        if (type == Json::value_t::object && (role == Role::root || role == Role::plateau)) {
            value.get_ref<Json::object_t&>().reserve(kWrittenMembers);
        }
        // A shape and its machining settings take a few dozen members each,
        // which would otherwise be copied (their keys allocated again) at
        // every growth: room for all of them at once.
        if (type == Json::value_t::object &&
            (role == Role::shape || (inShape() && memberKey_ == "machining"))) {
            value.get_ref<Json::object_t&>().reserve(kShapeMembers);
        }
        open_.push_back(Open{&value, role, JsonMemberIndex(value),
                             inObject ? memberKey_ : std::string(), before});
        if (role == Role::passedOver) {
            // Not even parsed: it is half the text of a one-plateau file.
            text_.passOverOpenValue();
        }
        return true;
    }

    bool close() {
        if (skipping()) {
            --skipDepth_;
            return true;
        }
        Open top = std::move(open_.back());
        open_.pop_back();
        if (top.role == Role::shape) {
            readShape(*top.value);
            used_ = top.chargedAtOpen + kContainerBytes;
        } else if (open_.size() == 1 && open_.back().role == Role::root && top.key == "canvas") {
            noteCanvas(*top.value);
        }
        return true;
    }

    void noteCanvas(const Json& canvas) {
        if (!labels_) {
            labels_ = labelDefaultsOfCanvas(canvas);
        }
    }

    // Reads the shape of the object that just ended at `value`, and leaves
    // its placeholder there.
    void readShape(Json& value) {
        StreamedProject::Shape read;
        read.shape = readPlateauShape(value, *labels_, read.clamped);
        releaseJsonTree(value);
        if (read.shape) {
            size_.shapes += 1;
            size_.points += storedPointCount(*read.shape);
            if (const std::optional<QString> reason = documentLimitsReason(
                    size_, [](const QString&, const QString& english) { return english; })) {
                throw FormatError(tooLargeToOpen(*reason));
            }
        }
        Json placeholder = Json::object();
        placeholder[""] = Json::binary({}, project_.shapes.size());
        value = std::move(placeholder);
        project_.shapes.push_back(std::move(read));
    }

    StreamedProject& project_;
    ProjectFileBuffer& text_;
    std::vector<Open> open_;
    Json* member_ = nullptr;
    std::string memberKey_;
    int skipDepth_ = 0;
    std::int64_t used_ = 0;
    std::optional<ShapeLabelDefaults> labels_;
    DocumentSize size_;
};

}  // namespace

ShapeLabelDefaults labelDefaultsOfCanvas(const Json& canvas) {
    ShapeLabelDefaults labels;
    labels.nameLabelTextSizeMm =
        clampDouble(readDouble(jsonMember(canvas, "nameInfoTextSizeMm"), 6), 2, 40);
    labels.depthLabelTextSizeMm =
        clampDouble(readDouble(jsonMember(canvas, "depthInfoTextSizeMm"), 5.5), 2, 40);
    return labels;
}

const StreamedProject::Shape* StreamedProject::placeheld(const Json& value) const {
    if (!value.is_object() || value.size() != 1) {
        return nullptr;
    }
    const auto member = value.begin();
    if (!member.key().empty() || !member.value().is_binary()) {
        return nullptr;
    }
    const std::uint64_t index = member.value().get_binary().subtype();
    return index < shapes.size() ? &shapes[index] : nullptr;
}

namespace {

// Reads a JSON text from the file's buffer into the builder, as the
// parser would, a run of bytes at a time instead of one character at a
// time. It reads the texts the program writes and their like: a string
// with a surrogate escape, a number beyond the reach of its type or any
// fault of syntax is left to the parser (LeftToParser), whose reading of
// those is the rule.
class QuickProjectParser {
  public:
    QuickProjectParser(ProjectFileBuffer& text, ProjectTreeBuilder& builder)
        : text_(text), builder_(builder) {}

    void parse() {
        // Whether each list or object open is an object.
        std::vector<bool> objects;
        bool key = false;
        while (true) {
            if (key) {
                readKey();
            }
            if (readValue(objects)) {
                key = objects.back();
                continue;  // its first element
            }
            // After a value: the next element, or the ends of lists and
            // objects.
            while (!objects.empty()) {
                const int c = next();
                if (c == ',') {
                    text_.take(1);
                    break;
                }
                if (c != (objects.back() ? '}' : ']')) {
                    throw LeftToParser();
                }
                text_.take(1);
                if (objects.back()) {
                    builder_.end_object();
                } else {
                    builder_.end_array();
                }
                objects.pop_back();
            }
            if (objects.empty()) {
                break;
            }
            key = objects.back();
        }
        if (next(true) != kEnd) {
            throw LeftToParser();
        }
    }

  private:
    static constexpr int kEnd = -1;

    // Reads one value; true when it opened a list or an object that holds
    // something (pushed on `objects`), whose first element follows.
    bool readValue(std::vector<bool>& objects) {
        switch (next()) {
            case '{':
                text_.take(1);
                builder_.start_object(kUnknownSize);
                if (next() == '}') {
                    text_.take(1);
                    builder_.end_object();
                    return false;
                }
                objects.push_back(true);
                return true;
            case '[':
                text_.take(1);
                // Which may pass over the list's elements (see
                // ProjectTreeBuilder::open).
                builder_.start_array(kUnknownSize);
                if (next() == ']') {
                    text_.take(1);
                    builder_.end_array();
                    return false;
                }
                objects.push_back(false);
                return true;
            case '"':
                text_.take(1);
                readString();
                builder_.string(token_);
                return false;
            case 't':
                readWord("true");
                builder_.boolean(true);
                return false;
            case 'f':
                readWord("false");
                builder_.boolean(false);
                return false;
            case 'n':
                readWord("null");
                builder_.null();
                return false;
            default:
                readNumber();
                return false;
        }
    }

    void readKey() {
        if (next() != '"') {
            throw LeftToParser();
        }
        text_.take(1);
        readString();
        builder_.key(token_);
        if (next() != ':') {
            throw LeftToParser();
        }
        text_.take(1);
    }

    // The next byte past blanks, not taken; with `endAllowed`, kEnd at the
    // end of the text, else the end is left to the parser.
    int next(bool endAllowed = false) {
        while (true) {
            const std::string_view bytes = text_.unread();
            if (bytes.empty()) {
                if (endAllowed) {
                    return kEnd;
                }
                throw LeftToParser();
            }
            std::size_t at = 0;
            std::uint64_t eight = 0;
            while (at < bytes.size() && kBlanks[static_cast<unsigned char>(bytes[at])]) {
                ++at;
                // Indentation, eight spaces at a time.
                while (bytes.size() - at >= 8 &&
                       (std::memcpy(&eight, bytes.data() + at, 8), eight == kEightSpaces)) {
                    at += 8;
                }
            }
            text_.take(at);
            if (at < bytes.size()) {
                return static_cast<unsigned char>(bytes[at]);
            }
        }
    }

    // The string after its opening quote into token_, its closing quote
    // taken.
    void readString() {
        token_.clear();
        while (true) {
            const std::string_view bytes = text_.unread();
            if (bytes.empty()) {
                throw LeftToParser();
            }
            std::size_t at = 0;
            while (at < bytes.size() && !kStringStops[static_cast<unsigned char>(bytes[at])]) {
                ++at;
            }
            token_.append(bytes.data(), at);
            text_.take(at);
            if (at == bytes.size()) {
                continue;
            }
            const char stop = bytes[at];
            text_.take(1);
            if (stop == '"') {
                return;
            }
            if (stop != '\\') {
                throw LeftToParser();  // a control character
            }
            const char c = nextByte();
            if (c == 'u') {
                appendCodePoint();
            } else {
                token_.push_back(escaped(c));
            }
        }
    }

    // The character of a \u escape, its four digits next, as UTF-8; one of
    // the surrogates, which come in pairs, is left to the parser.
    void appendCodePoint() {
        std::uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = nextByte();
            std::uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                throw LeftToParser();
            }
            code = code * 16 + digit;
        }
        if (code >= 0xD800 && code <= 0xDFFF) {
            throw LeftToParser();
        }
        if (code < 0x80) {
            token_.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            token_.push_back(static_cast<char>(0xC0 | (code >> 6)));
            token_.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            token_.push_back(static_cast<char>(0xE0 | (code >> 12)));
            token_.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            token_.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    // The character a backslash and `c` stand for (but \u); the others are
    // left to the parser.
    static char escaped(char c) {
        switch (c) {
            case '"':
            case '\\':
            case '/':
                return c;
            case 'b':
                return '\b';
            case 'f':
                return '\f';
            case 'n':
                return '\n';
            case 'r':
                return '\r';
            case 't':
                return '\t';
            default:
                throw LeftToParser();
        }
    }

    // The next byte, taken.
    char nextByte() {
        const std::string_view bytes = text_.unread();
        if (bytes.empty()) {
            throw LeftToParser();
        }
        text_.take(1);
        return bytes[0];
    }

    void readWord(std::string_view word) {
        for (const char c : word) {
            if (nextByte() != c) {
                throw LeftToParser();
            }
        }
    }

    // A number as the parser reads it: an integer without sign is unsigned,
    // one with a minus sign signed, one that does not fit its type and any
    // other a double (always finite here).
    void readNumber() {
        token_.clear();
        while (true) {
            const std::string_view bytes = text_.unread();
            std::size_t at = 0;
            while (at < bytes.size() && kNumberBytes[static_cast<unsigned char>(bytes[at])]) {
                ++at;
            }
            token_.append(bytes.data(), at);
            text_.take(at);
            if (at < bytes.size() || bytes.empty()) {
                break;
            }
        }
        bool integer = true;
        if (!isJsonNumber(token_, integer)) {
            throw LeftToParser();
        }
        const char* const first = token_.data();
        const char* const last = first + token_.size();
        if (integer && token_[0] == '-') {
            std::int64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc()) {
                builder_.number_integer(value);
                return;
            }
        } else if (integer) {
            std::uint64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc()) {
                builder_.number_unsigned(value);
                return;
            }
        }
        double value = 0;
        const std::from_chars_result read = std::from_chars(first, last, value);
        if (read.ec != std::errc() || read.ptr != last || !std::isfinite(value)) {
            throw LeftToParser();
        }
        builder_.number_float(value, token_);
    }

    // Whether `text` is a JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?;
    // `integer` when it has neither fraction nor exponent.
    static bool isJsonNumber(std::string_view text, bool& integer) {
        std::size_t at = 0;
        const auto digits = [&] {
            const std::size_t start = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                ++at;
            }
            return at - start;
        };
        if (at < text.size() && text[at] == '-') {
            ++at;
        }
        const std::size_t start = at;
        const std::size_t whole = digits();
        if (whole == 0 || (whole > 1 && text[start] == '0')) {
            return false;
        }
        integer = true;
        if (at < text.size() && text[at] == '.') {
            ++at;
            integer = false;
            if (digits() == 0) {
                return false;
            }
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            integer = false;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
                ++at;
            }
            if (digits() == 0) {
                return false;
            }
        }
        return at == text.size();
    }

    static constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);
    ProjectFileBuffer& text_;
    ProjectTreeBuilder& builder_;
    std::string token_;
};

// One reading of the file, by the quick reading (which may leave it to the
// parser) or by the parser.
void readProjectText(StreamedProject& project, const QString& path,
                     const std::function<void(std::int64_t, std::int64_t)>& readBytes, bool quick) {
    ProjectFileBuffer buffer(path, readBytes);
    ProjectTreeBuilder builder(project, buffer);
    if (quick) {
        QuickProjectParser(buffer, builder).parse();
        return;
    }
    std::istream stream(&buffer);
    Json::sax_parse(stream, &builder);
}

}  // namespace

StreamedProject readProjectStream(
    const QString& path, const std::function<void(std::int64_t, std::int64_t)>& readBytes) {
    StreamedProject project;
    try {
        try {
            // The parser takes close to half the time of an opening, reading
            // every character (indentation included) one at a time.
            readProjectText(project, path, readBytes, true);
        } catch (const LeftToParser&) {
            releaseJsonTree(project.root);
            project = StreamedProject();
            readProjectText(project, path, readBytes, false);
        }
    } catch (const Json::exception& error) {
        releaseJsonTree(project.root);
        throw FormatError(QStringLiteral("Invalid JSON: ") + QString::fromUtf8(error.what()));
    } catch (const std::bad_alloc&) {
        releaseJsonTree(project.root);
        throw FormatError(QStringLiteral("Not enough memory to open this project."));
    } catch (...) {
        releaseJsonTree(project.root);
        throw;
    }
    if (!project.root.is_object()) {
        releaseJsonTree(project.root);
        throw FormatError(QStringLiteral("Invalid project root."));
    }
    return project;
}

}  // namespace quarv
