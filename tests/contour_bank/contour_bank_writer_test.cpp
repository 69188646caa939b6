/*
 * Saves small banks through ContourBankWriter into a temporary folder and loads them back through
 * ContourBankStore, so the checks rest on what reached the disk. A bank is recognised only by how
 * many folders it holds, which tells one write from another in the same file. Callbacks add a
 * write's number and error text to a list in the fixture, and the order of that list is the order
 * of reporting. A test must call wait(), run the event loop or destroy the writer before it looks
 * at the results.
 */
#include "contour_bank/contour_bank_writer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

#include "file_bytes.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

// A bank told apart by its number of folders.
std::shared_ptr<const ContourBankFile> bankOf(int folders) {
    // Filled through a pointer to a mutable bank, which becomes a pointer to const on return, as
    // the writer takes it.
    auto bank = std::make_shared<ContourBankFile>();
    for (int i = 0; i < folders; ++i) {
        bank->folders.push_back(ContourBankFolder{QStringLiteral("dossier %1").arg(i), {}, {}});
    }
    return bank;
}

std::size_t foldersIn(const QString& file) {
    return ContourBankStore().load(file).folders.size();
}

class ContourBankWriterTest : public ::testing::Test {
  protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Records the outcome of write `number`: "" for success, else the error.
    ContourBankWriter::Outcome record(int number) {
        // The callback holds the fixture by pointer, so the fixture must outlive the writer. It
        // does: the tests make their writer as a local of the test body.
        return [this, number](std::exception_ptr error) {
            QString text;
            if (error) {
                // An exception_ptr can be read only by rethrowing it. Something not derived from
                // std::exception would leave the callback uncaught.
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& caught) {
                    text = errorMessage(caught);
                }
            }
            outcomes.emplace_back(number, text);
        };
    }

    QTemporaryDir dir;
    std::vector<std::pair<int, QString>> outcomes;
};

TEST_F(ContourBankWriterTest, OutcomesComeFromTheEventLoopOrFromWaitOnlyOnce) {
    ContourBankWriter writer;
    writer.write(path("a.bqv"), bankOf(1), record(1));
    // Never from the call itself.
    EXPECT_TRUE(outcomes.empty());
    writer.wait();
    EXPECT_EQ(outcomes, (std::vector<std::pair<int, QString>>{{1, QString()}}));
    EXPECT_EQ(foldersIn(path("a.bqv")), 1u);
    // Had wait() left a queued event behind, this would deliver the first outcome a second time.
    QCoreApplication::processEvents();
    EXPECT_EQ(outcomes.size(), 1u);

    writer.write(path("a.bqv"), bankOf(2), record(2));
    // The event loop hands it over by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 2; }, 30000));
    EXPECT_EQ(outcomes.back(), std::make_pair(2, QString()));
    writer.wait();
    EXPECT_EQ(outcomes.size(), 2u);
}

TEST_F(ContourBankWriterTest, LastWriteToAFileWinsAndOtherFilesKeepTheirTurn) {
    ContourBankWriter writer;
    for (int i = 1; i <= 20; ++i) {
        writer.write(path("same.bqv"), bankOf(i), record(i));
        if (i == 10) {
            writer.write(path("other.bqv"), bankOf(100), record(100));
        }
    }
    writer.wait();
    EXPECT_EQ(foldersIn(path("same.bqv")), 20u);
    EXPECT_EQ(foldersIn(path("other.bqv")), 100u);
    // Writes replaced while waiting never report; the rest report in order.
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.back().first, 20);
    EXPECT_TRUE(std::any_of(outcomes.begin(), outcomes.end(),
                            [](const auto& outcome) { return outcome.first == 100; }));
    // The other file's write was asked for between the 10th and the 11th.
    const auto turn = [](int number) { return number == 100 ? 10.5 : double(number); };
    // The strict comparison also rules out a write that reports twice. Number 100 counts as 10.5,
    // so it may follow 10 but not 11.
    for (std::size_t i = 1; i < outcomes.size(); ++i) {
        EXPECT_LT(turn(outcomes[i - 1].first), turn(outcomes[i].first));
    }
}

TEST_F(ContourBankWriterTest, AFailedWriteReportsTheStoresErrorAndLeavesTheFile) {
    // A plain file takes the name that the write below needs for its folder, so creating that
    // folder has to fail.
    ASSERT_TRUE(testing::writeFileBytes(path("blocker"), "a file, not a folder"));
    ContourBankWriter writer;
    writer.write(path("blocker/bank.bqv"), bankOf(1), record(1));
    writer.wait();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].second, QStringLiteral("Cannot create the folder ") + path("blocker"));
    EXPECT_EQ(testing::readFileBytes(path("blocker")), QByteArray("a file, not a folder"));
}

TEST_F(ContourBankWriterTest, WritesAskedForBeforeTheEndAreNotLost) {
    {
        // The inner scope ends without wait(), so the load after it finds 5 folders only if the
        // destructor finishes the last write.
        ContourBankWriter writer;
        for (int i = 1; i <= 5; ++i) {
            writer.write(path("end.bqv"), bankOf(i), record(i));
        }
    }
    EXPECT_EQ(foldersIn(path("end.bqv")), 5u);
}

}  // namespace
}  // namespace quarv
