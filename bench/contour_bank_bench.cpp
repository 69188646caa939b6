// Loading and saving a contour bank of 5000 and 20 000 entries in its stored
// form, and the bank panel's search over 5000.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <memory>

#include "contour_bank/contour_bank.h"
#include "contour_bank/contour_bank_search.h"
#include "document/shape_json.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "utils/format_error.h"

namespace {

using namespace quarv;

// Entries of two shapes each in the project file's form, a 64-point preview,
// three custom fields, spread over 40 folders two levels deep.
ContourBankFile makeBank(int count) {
    // One time is taken for the whole bank, so the creation and update times of all its entries
    // are equal.
    const MicroTime now = currentMicroTime();
    ContourBankFile bank;
    for (int i = 0; i < count; ++i) {
        // The place repeats every 350 entries, the first common multiple of 50 and 70: entry 0 and
        // entry 350 both lie at (20, 30).
        const QPointF at(20 + i % 50, 30 + i % 70);
        const RectItem rect(QStringLiteral("shape_%1a").arg(i), at, 40 + i % 9, 25, 2);
        const CircleItem circle(QStringLiteral("shape_%1b").arg(i), at, 6);
        // The contour is marked closed, so its 64 points don't repeat the first one: the last
        // stands at 63/64 of a turn.
        ContourBankPreviewContour preview{.closed = true};
        for (int k = 0; k < 64; ++k) {
            const double angle = k * 2 * M_PI / 64;
            preview.points.emplace_back(at.x() + 20 * std::cos(angle),
                                        at.y() + 12 * std::sin(angle));
        }
        // The remainders by 8 and by 5 meet in each pair once in 40 entries, which gives the 40
        // folders: entry 43 goes to "Atelier 3/Serie 3". The number field runs from 0 to 9.75 in
        // quarters, also over 40 entries, so one value stays in one folder: 2.5 comes from entries
        // 10, 50, 90 and so on, in "Atelier 2/Serie 0".
        bank.entries.push_back(ContourBankEntry{
            .id = newContourBankEntryId(),
            .name = QStringLiteral("Gabarit %1").arg(i),
            .reference = QStringLiteral("REF-%1").arg(i, 5, 10, QLatin1Char('0')),
            .description = QStringLiteral("Moule de serie %1 pour plateau bas").arg(i % 17),
            .createdAt = now,
            .updatedAt = now,
            .shapes = {serializeShape(rect), serializeShape(circle)},
            .boundsMm = QRectF(at, QSizeF(40, 25)),
            .folderPath = QStringLiteral("Atelier %1/Serie %2").arg(i % 8).arg(i % 5),
            .customFields = {{.name = "Epaisseur",
                              .type = ContourBankFieldType::number,
                              .numberValue = (i % 40) / 4.0},
                             {.name = "Valide",
                              .type = ContourBankFieldType::checkbox,
                              .boolValue = i % 2 == 0},
                             {.name = "Matiere", .textValue = i % 3 ? "EPS" : "XPS"}},
            .previewContours = {std::move(preview)}});
    }
    return bank;
}

// A bank written to its own temporary directory and read back. Members are built in the order they
// are declared, so `dir` must stay before `path`, whose initializer asks it for a file name. The
// directory is removed with the object, which therefore has to outlive every use of its files.
struct StoredBank {
    explicit StoredBank(int count) : path(dir.filePath(QStringLiteral("bank.bqv"))) {
        store.save(path, makeBank(count));
        // The bank kept is the one read back, so the save and search benchmarks work on what a
        // load returns.
        bank = store.load(path);
    }
    QTemporaryDir dir;
    QString path;
    ContourBankStore store;
    ContourBankFile bank;
};

// Banks by entry count, built once each.
StoredBank& storedBank(int count = 5000) {
    // The library may call a benchmark function several times to settle its iteration count; the
    // static map makes the costly build happen once per count. References handed out stay valid,
    // as each bank is held by pointer and none is erased before the program ends.
    static std::map<int, std::unique_ptr<StoredBank>> banks;
    std::unique_ptr<StoredBank>& stored = banks[count];
    if (!stored) {
        stored = std::make_unique<StoredBank>(count);
    }
    return *stored;
}

void BM_LoadBank(benchmark::State& state) {
    // The bank is fetched before the loop, so building it is not timed.
    StoredBank& stored = storedBank(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The loaded bank is a temporary, so freeing it counts in the time too.
        benchmark::DoNotOptimize(stored.store.load(stored.path));
    }
}
BENCHMARK(BM_LoadBank)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_SaveBank(benchmark::State& state) {
    StoredBank& stored = storedBank(static_cast<int>(state.range(0)));
    // Saving goes to a second file, which leaves the one BM_LoadBank reads as it was. From the
    // second iteration on, the file already exists.
    const QString path = stored.dir.filePath(QStringLiteral("copy.bqv"));
    for (auto _ : state) {
        stored.store.save(path, stored.bank);
    }
}
BENCHMARK(BM_SaveBank)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A file of a few hundred kilobytes whose folder list inflates to
// `zeros` zeros (120 million in the report: 240 MB of text): refused once
// the list passes its bound, whatever follows.
void BM_RefuseBankOfZeroFolders(benchmark::State& state) {
    const auto zeros = static_cast<qsizetype>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zeros.bqv"));
    ContourBankStore store;
    {
        QByteArray json = R"({"format": "bqv", "folders": [)";
        // The first zero takes one byte and each other two, with 47 bytes of text around them: 2 *
        // zeros + 46 in all. The room reserved covers that, so the text never has to grow while it
        // is filled.
        json.reserve(2 * zeros + 64);
        for (qsizetype i = 0; i < zeros; ++i) {
            json += i == 0 ? "0" : ",0";
        }
        json += R"(], "entries": []})";
        // The file is closed at the end of this block, before the first load, and the large text
        // is freed there as well.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(store.encodeStoragePayload(json)) < 0) {
            state.SkipWithError("cannot write the bank");
            return;
        }
    }
    for (auto _ : state) {
        // The refusal is the expected outcome, so each timed iteration ends in the catch. A load
        // that returns goes on to the error below, and the benchmark stops instead of timing the
        // wrong thing.
        try {
            benchmark::DoNotOptimize(store.load(path));
        } catch (const FormatError&) {
            continue;
        }
        state.SkipWithError("the bank was read");
        break;
    }
}
BENCHMARK(BM_RefuseBankOfZeroFolders)->Arg(120'000'000)->Unit(benchmark::kMillisecond);

// One panel rebuild: the visible folders and entries for a search text.
void BM_SearchBank5000(benchmark::State& state, const char* query) {
    // The default count shares the 5000-entry bank with the load and save benchmarks.
    const ContourBankFile& bank = storedBank().bank;
    for (auto _ : state) {
        benchmark::DoNotOptimize(visibleContourBankFolders(bank.folders, "Atelier 3", query));
        benchmark::DoNotOptimize(visibleContourBankEntries(bank.entries, "Atelier 3", query));
    }
}
BENCHMARK_CAPTURE(BM_SearchBank5000, current_folder, "")->Unit(benchmark::kMillisecond);
// The stored names begin with a capital: "Gabarit 12", "Gabarit 120" and "Gabarit 1200" are among
// the 111 that begin so, but for the case.
BENCHMARK_CAPTURE(BM_SearchBank5000, name, "gabarit 12")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchBank5000, field_value, "2.50")->Unit(benchmark::kMillisecond);
// This word is in none of the texts makeBank writes.
BENCHMARK_CAPTURE(BM_SearchBank5000, no_match, "introuvable")->Unit(benchmark::kMillisecond);

}  // namespace
