#include "fuzz_entries.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(Readers, FuzzReplayTest, ::testing::ValuesIn(fuzzEntries()),
                         [](const ::testing::TestParamInfo<FuzzEntry>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quarv::fuzz
