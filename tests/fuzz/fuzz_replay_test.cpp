/*
 * Feeds stored files and generated oversized inputs to the entry function of each fuzz harness and
 * fails if one throws; a crash or an endless read stops the run itself. Both tests run once per
 * entry of fuzzEntries(), and the entry's name ties the parts together: it names the corpus and
 * reproducer folders, picks the branch of valueBombs() and labels the test. A new entry therefore
 * needs a seed file and a branch, or a test fails.
 */
#include "fuzz_entries.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <string>
#include <vector>

#include "contour_bank/contour_bank.h"
#include "shapes/shape_item.h"

namespace quarv::fuzz {
namespace {

// Every file of a harness's seed corpus, and every kept reproducer of a fault
// the harnesses once found, fed to the harness's own entry function: each
// must come back (a refusal is fine), so a fixed case stays fixed. The
// sanitizers are not needed here; `make sanitize` adds them.
class FuzzReplayTest : public ::testing::TestWithParam<FuzzEntry> {
  protected:
    // Taken when the test object is built and put back in TearDown(), so that ids used up by a
    // replay do not shift those of later tests.
    long long savedCounter = IdGenerator::current();
    void TearDown() override { IdGenerator::resetForTesting(savedCounter); }

    // The number of files replayed from `folder` (none when it is missing).
    int replayFolder(const QString& folder) {
        int count = 0;
        const QDir dir(folder);
        // Sorted by name for a fixed order, and without subfolders. A missing folder gives an
        // empty list and so a count of 0, which the caller judges.
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray bytes = file.readAll();
            EXPECT_NO_THROW(GetParam().run(bytes)) << dir.filePath(name).toStdString();
            ++count;
        }
        return count;
    }
};

TEST_P(FuzzReplayTest, SeedsAndReproducersComeBack) {
    const QString name = QString::fromLatin1(GetParam().name);
    const QString fuzzDir = QStringLiteral(QUARV_FUZZ_DIR);
    // The corpus must hold at least one file. The reproducers folder may be missing or empty, so
    // its count is dropped.
    EXPECT_GT(replayFolder(fuzzDir + QStringLiteral("/corpus/") + name), 0)
        << "no seed corpus for " << GetParam().name;
    replayFolder(fuzzDir + QStringLiteral("/reproducers/") + name);
}

// `element` `count` times between `head` and `tail`, joined by `separator`.
QByteArray repeated(const QByteArray& head, const QByteArray& element, int count,
                    const QByteArray& tail, const QByteArray& separator = ",") {
    QByteArray text = head;
    // The count is widened before it is multiplied, so the product is not bound to int. Head "[",
    // element "[]", count 3 and tail "]" give [[],[],[]]; an empty tail leaves the structure open.
    text.reserve(head.size() + qsizetype(count) * (element.size() + separator.size()) +
                 tail.size());
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += separator;
        }
        text += element;
    }
    return text + tail;
}

// `count` bytes `c`.
QByteArray run(qsizetype count, char c) {
    return QByteArray(count, c);
}

// The ASCII text `text` in the 16-bit form an editor saves "Unicode" in:
// little-endian, after its byte order mark.
QByteArray sixteenBit(const QByteArray& text) {
    QByteArray out("\xFF\xFE");
    out.reserve(2 + 2 * text.size());
    for (const char c : text) {
        out += c;
        // The zero is appended as a char, because a string literal holding it would end at once
        // and add nothing. The letter A becomes the bytes 41 00 in hex.
        out += '\0';
    }
    return out;
}

// `count` members "k0": 0, "k1": 0 ... of one object, after `head`.
QByteArray manyKeys(const QByteArray& head, int count, const QByteArray& tail) {
    QByteArray text = head;
    // A member takes six bytes besides its number, so 14 leaves room for eight digits; the largest
    // count used here, two million, needs seven. The numbers make the keys distinct, so a reader
    // cannot fold them into one.
    text.reserve(head.size() + qsizetype(count) * 14 + tail.size());
    for (int i = 0; i < count; ++i) {
        text += (i > 0 ? ",\"k" : "\"k") + QByteArray::number(i) + "\":0";
    }
    return text + tail;
}

// A file built to cost far more than its size, beyond what the fuzzers make.
struct ValueBomb {
    const char* what;
    QByteArray bytes;
};

// The bombs of each reader: a huge number, deep nesting, a long string, many
// keys or elements of one small value, and the forms of each file kind that
// once held the window or took gigabytes. The reader must refuse them, or
// read them within its bounds, and come back.
std::vector<ValueBomb> valueBombs(const std::string& reader) {
    if (reader == "dxf") {
        // DXF text is made of line pairs, a group code and then its value. The unknown entity is
        // one such pair of four bytes, so two million of them make 8 MB.
        const QByteArray entities = "0\nSECTION\n2\nENTITIES\n";
        const QByteArray end = "0\nENDSEC\n0\nEOF\n";
        return {
            {"two million entities of an unknown kind",
             repeated(entities, "0\nX\n", 2'000'000, "0\nENDSEC\n", "")},
            {"lines with no start", repeated(entities, "0\nLINE\n11\n1\n", 300'000, end, "")},
            {"a polyline of 2.1 million vertices",
             repeated(entities + "0\nPOLYLINE\n", "0\nVERTEX\n10\n1\n", 2'100'000, "", "")},
            {"a radius of 8 million digits",
             entities + "0\nCIRCLE\n10\n0\n20\n0\n40\n" + run(8'000'000, '9') + "\n" + end},
            {"a text of 10 million characters",
             entities + "0\nTEXT\n40\n5\n1\n" + run(10'000'000, 'x') + "\n" + end},
            {"one polyline of a million comments",
             repeated(entities + "0\nLWPOLYLINE\n", "999\nc\n", 1'000'000, end, "")},
            {"a million lines in UTF-16",
             sixteenBit(
                 repeated(entities, "0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n", 200'000, end, ""))},
        };
    }
    if (reader == "svg") {
        // The attributes are numbered because XML forbids the same name twice in one element, and
        // a parser could give up at the second. The tag stays open here and is closed in the list
        // below.
        QByteArray attributes = "<svg><rect width='1' height='1'";
        for (int i = 0; i < 200'000; ++i) {
            attributes += " a" + QByteArray::number(i) + "='1'";
        }
        return {
            {"300 000 nested groups", repeated("<svg>", "<g>", 300'000, "", "")},
            {"300 000 self-closing rectangles",
             repeated("<svg>", "<rect width='1' height='1'/>", 300'000, "</svg>", "")},
            {"one element of 200 000 attributes", attributes + "/></svg>"},
            {"path data of 16 MB",
             repeated("<svg><path d='M0 0", " l1 0", 3'200'000, "'/></svg>", "")},
            {"a number of 8 million digits in path data",
             "<svg><path d='M" + run(8'000'000, '9') + " 0 L 1 1'/></svg>"},
            {"an attribute value of 20 MB",
             "<svg><rect width='1' height='1' id='" + run(20'000'000, 'x') + "'/></svg>"},
            {"a transform of a million functions",
             repeated("<svg><rect width='1' height='1' transform='", "scale(1)", 1'000'000,
                      "'/></svg>", " ")},
            {"a million points of a polygon",
             repeated("<svg><polygon points='", "0,0 1,1", 1'000'000, "'/></svg>", " ")},
            {"three million empty tags", repeated("<svg>", "<g/>", 3'000'000, "</svg>", "")},
            {"a comment of 40 MB", "<svg><!--" + run(40'000'000, 'c') + "--></svg>"},
            {"a million declared entities",
             repeated("<!DOCTYPE svg [", "<!ENTITY e 'a'>", 1'000'000, "]><svg/>", "")},
        };
    }
    if (reader == "project") {
        // Apart from the million shapes, the inputs start with an empty shapes list, so the cost
        // lies in the keys beside it. The 200 000 brackets stay unclosed, and a reader that
        // recurses per level would need as many stack frames. JSON allows no bare control
        // character in a string, and this one comes last, behind ten million good characters.
        return {
            {"a million empty shapes", repeated(R"({"shapes": [)", "{}", 1'000'000, "]}")},
            {"lists nested 200 000 deep",
             repeated(R"({"shapes": [], "x": )", "[", 200'000, "", "")},
            {"a number of 8 million digits", R"({"shapes": [], "x": )" + run(8'000'000, '1') + "}"},
            {"a text of 10 MB ending in a control character",
             R"({"shapes": [], "x": ")" + run(10'000'000, 'x') + "\x01\"}"},
            {"two million keys", manyKeys(R"({"shapes": [], )", 2'000'000, "}")},
        };
    }
    if (reader == "bank") {
        // Used twice below, as plain JSON and as encodeStoragePayload() wraps it, so the reader
        // meets the same six million lists in both forms.
        const QByteArray emptyShapes =
            repeated(R"({"entries": [{"name": "e", "shapes": [)", "[]", 6'000'000, "]}]}");
        return {
            {"9 million empty lists in a shape",
             repeated(R"({"entries": [{"shapes": [{"a": [)", "[]", 9'000'000, "]}]}]}")},
            {"a name of 3 MB", R"({"entries": [{"name": ")" + run(3'000'000, 'n') + R"("}]})"},
            {"3 million empty folders", repeated(R"({"folders": )", "{}", 3'000'000, "}")},
            {"shapes of 6 million empty lists", emptyShapes},
            {"shapes of 6 million empty lists, stored",
             ContourBankStore().encodeStoragePayload(emptyShapes)},
            {"bounds of 8 million digits",
             R"({"entries": [{"boundsMm": {"left": )" + run(8'000'000, '1') + "}}]}"},
            {"an entry of a million keys", manyKeys(R"({"entries": [{)", 1'000'000, "}]}")},
        };
    }
    if (reader == "tutorials") {
        // An empty element and its comma are three bytes, so three million make about 9 MB. One
        // input has a list at the top level where the others have an object.
        return {
            {"3 million empty tutorials", repeated(R"({"tutorials": [)", "{}", 3'000'000, "]}")},
            {"3 million empty lists", repeated("[", "[]", 3'000'000, "]")},
            {"a version of 8 million digits", R"({"version": )" + run(8'000'000, '9') + "}"},
            {"a title of 10 MB ending in a control character",
             R"({"tutorials": [{"title": ")" + run(10'000'000, 't') + "\x1f\"}]}"},
            {"two million keys", manyKeys("{", 2'000'000, "}")},
        };
    }
    if (reader == "calibration") {
        // The first input tests length, eight million zeros at two bytes each or about 16 MB; the
        // last tests depth, opening 200 000 lists and closing none.
        return {
            {"8 million coefficients", repeated(R"({"dist_coeffs": [)", "0", 8'000'000, "]}")},
            {"3 million empty rows", repeated(R"({"camera_matrix": [)", "[]", 3'000'000, "]}")},
            {"a scale of 8 million digits", R"({"px_per_mm": )" + run(8'000'000, '7') + "}"},
            {"lists nested 200 000 deep", repeated(R"({"camera_matrix": )", "[", 200'000, "", "")},
        };
    }
    if (reader == "preferences") {
        // INI text: a section line, then key=value lines. The tool library is a list in JSON form
        // inside one quoted value, so its whole length falls on a single line; at three bytes a
        // map, 2.8 million make about 8.4 MB.
        return {
            {"a million empty keys", repeated("[General]\n", "k=", 1'000'000, "\n", "\n")},
            {"a list of 30 million commas", "[General]\nk=" + run(30'000'000, ',') + "\n"},
            {"a tool library of 2.8 million empty maps",
             repeated("[General]\nquarv_tool_library_v1=\"[", "{}", 2'800'000, "]\"\n")},
            {"a tool library of 1.3 million empty maps",
             repeated("[General]\nquarv_tool_library_v1=\"[", "{}", 1'300'000, "]\"\n")},
            {"a width of 8 million digits",
             "[General]\nquarv_machine_width_mm_v1=" + run(8'000'000, '9') + "\n"},
            {"a million keys in UTF-16",
             sixteenBit(repeated("[General]\n", "quarv_ui_language_v1=en", 1'000'000, "\n", "\n"))},
        };
    }
    if (reader == "shortcuts") {
        // The first input uses a bindings list and the others a shortcuts object, so both layouts
        // get an oversized case.
        return {
            {"300 000 empty bindings", repeated(R"({"bindings": [)", "{}", 300'000, "]}")},
            {"a key of 8 million digits",
             R"({"shortcuts": {"trim": )" + run(8'000'000, '9') + "}}"},
            {"a text of 1 MB ending in a control character",
             R"({"shortcuts": {"trim": ")" + run(1'000'000, 'k') + "\x02\"}}"},
            {"lists nested 200 000 deep", repeated(R"({"shortcuts": )", "[", 200'000, "", "")},
            {"two million keys", manyKeys(R"({"shortcuts": {)", 2'000'000, "}}")},
        };
    }
    // A name without a branch gives no bombs, which ValueBombsComeBack counts as a failure, so a
    // new reader cannot go untested unnoticed.
    return {};
}

TEST_P(FuzzReplayTest, ValueBombsComeBack) {
    const std::vector<ValueBomb> bombs = valueBombs(GetParam().name);
    EXPECT_FALSE(bombs.empty()) << "no value bombs for " << GetParam().name;
    for (const ValueBomb& bomb : bombs) {
        SCOPED_TRACE(bomb.what);
        EXPECT_NO_THROW(GetParam().run(bomb.bytes));
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzReplayTest, ::testing::ValuesIn(fuzzEntries()),
                         [](const ::testing::TestParamInfo<FuzzEntry>& info) {
                             // This becomes part of the test's name, where GoogleTest accepts
                             // letters, digits and underscores but no duplicates, so entry names
                             // must keep to that.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quarv::fuzz
