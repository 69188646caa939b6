#include "fuzz_entries.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <string>
#include <vector>

#include "shapes/shape_item.h"

namespace quarv::fuzz {
namespace {

// Every file of a harness's seed corpus, and every kept reproducer of a fault
// the harnesses once found, fed to the harness's own entry function: each
// must come back (a refusal is fine), so a fixed case stays fixed. The
// sanitizers are not needed here; `make sanitize` adds them.
class FuzzReplayTest : public ::testing::TestWithParam<FuzzEntry> {
  protected:
    long long savedCounter = IdGenerator::current();
    void TearDown() override { IdGenerator::resetForTesting(savedCounter); }

    // The number of files replayed from `folder` (none when it is missing).
    int replayFolder(const QString& folder) {
        int count = 0;
        const QDir dir(folder);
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
    EXPECT_GT(replayFolder(fuzzDir + QStringLiteral("/corpus/") + name), 0)
        << "no seed corpus for " << GetParam().name;
    replayFolder(fuzzDir + QStringLiteral("/reproducers/") + name);
}

// `element` `count` times between `head` and `tail`, joined by `separator`.
QByteArray repeated(const QByteArray& head, const QByteArray& element, int count,
                    const QByteArray& tail, const QByteArray& separator = ",") {
    QByteArray text = head;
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

// Files of megabytes, beyond what the fuzzers make, that repeat one small
// value: each builds far more in memory than its size, where a reader builds
// what it reads without a bound. The reader of each kind of file must refuse
// them, or read them within its bounds, and come back.
std::vector<QByteArray> valueBombs(const std::string& reader) {
    if (reader == "dxf") {
        return {repeated("0\nSECTION\n2\nENTITIES\n", "0\nX\n", 2'000'000, "0\nENDSEC\n", ""),
                repeated("0\nSECTION\n2\nENTITIES\n", "0\nLINE\n11\n1\n", 300'000,
                         "0\nENDSEC\n", ""),
                repeated("0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n", "0\nVERTEX\n10\n1\n",
                         2'100'000, "", "")};
    }
    if (reader == "svg") {
        return {repeated("<svg>", "<g>", 300'000, "", ""),
                repeated("<svg>", "<rect width='1' height='1'/>", 300'000, "</svg>", "")};
    }
    if (reader == "project") {
        return {repeated(R"({"shapes": [)", "{}", 1'000'000, "]}"),
                repeated(R"({"shapes": [], "x": )", "[", 200'000, "", "")};
    }
    if (reader == "bank") {
        return {repeated(R"({"entries": [{"shapes": [{"a": [)", "[]", 9'000'000, "]}]}]}"),
                R"({"entries": [{"name": ")" + QByteArray(3'000'000, 'n') + R"("}]})",
                repeated(R"({"folders": )", "{}", 3'000'000, "}")};
    }
    if (reader == "tutorials") {
        return {repeated(R"({"tutorials": [)", "{}", 3'000'000, "]}"),
                repeated("[", "[]", 3'000'000, "]")};
    }
    if (reader == "calibration") {
        return {repeated(R"({"dist_coeffs": [)", "0", 8'000'000, "]}"),
                repeated(R"({"camera_matrix": [)", "[]", 3'000'000, "]}")};
    }
    if (reader == "preferences") {
        return {repeated("[General]\n", "k=", 1'000'000, "\n", "\n"),
                "[General]\nk=" + QByteArray(30'000'000, ',') + "\n",
                repeated(R"([General]
quarv_tool_library_v1="[)", "{}", 2'800'000, "]\"\n")};
    }
    if (reader == "shortcuts") {
        return {repeated(R"({"bindings": [)", "{}", 300'000, "]}")};
    }
    return {};
}

TEST_P(FuzzReplayTest, ValueBombsComeBack) {
    const std::vector<QByteArray> bombs = valueBombs(GetParam().name);
    EXPECT_FALSE(bombs.empty()) << "no value bombs for " << GetParam().name;
    for (const QByteArray& bomb : bombs) {
        EXPECT_NO_THROW(GetParam().run(bomb)) << bomb.left(60).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzReplayTest, ::testing::ValuesIn(fuzzEntries()),
                         [](const ::testing::TestParamInfo<FuzzEntry>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quarv::fuzz
