// The preference file is written again whole on every change of a setting,
// and read whole at each start: these measure both for a file whose tool
// library holds megabytes of text (a hand-made or damaged library of empty
// maps), as the start-up of the window meets it.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QSettings>
#include <QString>

#include "config/ini_text.h"

namespace quarv {
namespace {

// A library text of about `megabytes` MB of empty maps.
QString libraryOf(int megabytes) {
    QByteArray list = "[{}";
    const int maps = megabytes * 1'000'000 / 3;
    list.reserve(maps * 3 + 2);
    for (int i = 1; i < maps; ++i) {
        list += ",{}";
    }
    return QString::fromLatin1(list + "]");
}

void BM_WritePreferenceText(benchmark::State& state) {
    const QSettings::SettingsMap values{
        {QStringLiteral("quarv_tool_library_v1"), libraryOf(static_cast<int>(state.range(0)))},
        {QStringLiteral("quarv_language"), QStringLiteral("fr")}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(writeIniText(values));
    }
}
BENCHMARK(BM_WritePreferenceText)->Arg(8)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_ReadPreferenceText(benchmark::State& state) {
    const QByteArray text = writeIniText(QSettings::SettingsMap{
        {QStringLiteral("quarv_tool_library_v1"), libraryOf(static_cast<int>(state.range(0)))}});
    for (auto _ : state) {
        benchmark::DoNotOptimize(readIniEntries(text));
    }
}
BENCHMARK(BM_ReadPreferenceText)->Arg(8)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv
