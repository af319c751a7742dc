// Timings of the work that runs most often or on the largest data: loading
// the roster of a full realm, drawing the local screen, decoding keys,
// compiling a quest script and rewriting the bulletins.

#include "EmbeddedFile.h"
#include "door/KeyDecoder.h"
#include "quest/Compiler.h"
#include "records/Records.h"
#include "screen/LocalScreen.h"
#include "store/News.h"
#include "store/Store.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// A full realm (256 knights, a year of news) in a scratch directory.
struct BenchRealm {
  BenchRealm() {
    char pattern[] = "/tmp/vrbench.XXXXXX";
    Dir = std::string(::mkdtemp(pattern)) + "/";
    Config = ConfigRecord{};
    Config.DataPath = Dir;
    std::ofstream players(Dir + "PLAYERS.VR", std::ios::binary);
    for (int i = 0; i < MaxKnightRecords; ++i) {
      KnightRecord k;
      k.Name = "Knight " + std::to_string(i);
      k.UserName = "User " + std::to_string(i);
      k.Level = static_cast<std::uint8_t>(i % 11);
      k.HitPoints = static_cast<std::int16_t>(i % 7 == 0 ? 0 : 250);
      auto image = EncodeKnight(k);
      players.write(reinterpret_cast<const char*>(image.data()), image.size());
    }
    std::ofstream news(Dir + "VRPLAYS.VR", std::ios::binary);
    for (int i = 0; i < 5000; ++i) {
      auto image = EncodeNews(NewsRecord{static_cast<std::uint16_t>(46000 + i / 14), "Knight " + std::to_string(i % 256) + " enters the Realm...", 0});
      news.write(reinterpret_cast<const char*>(image.data()), image.size());
    }
  }
  ~BenchRealm() { std::filesystem::remove_all(Dir); }
  std::string Dir;
};

void LoadRosterOfAFullRealm(benchmark::State& state) {
  BenchRealm realm;
  for (auto _ : state) {
    LoadRoster();
    benchmark::DoNotOptimize(RosterCount());
  }
}
BENCHMARK(LoadRosterOfAFullRealm);

void WriteBulletins(benchmark::State& state) {
  BenchRealm realm;
  LoadRoster();
  for (auto _ : state) {
    WriteNewsBulletin();
    WriteRankBulletin();
  }
}
BENCHMARK(WriteBulletins);

void DrawWholeScreen(benchmark::State& state) {
  ResetLocalScreen();
  for (int row = 1; row <= 23; ++row) LocalWriteAt(1, row, row % 16, row % 8, std::string(80, '\xB1'));
  for (auto _ : state) {
    TerminalRenderer renderer;
    benchmark::DoNotOptimize(RenderScreen(renderer, LocalScreen));
  }
}
BENCHMARK(DrawWholeScreen);

void DrawOneChangedCell(benchmark::State& state) {
  ResetLocalScreen();
  TerminalRenderer renderer;
  RenderScreen(renderer, LocalScreen);
  int n = 0;
  for (auto _ : state) {
    LocalWriteAt(1 + n % 80, 1 + n % 23, 14, 0, "x");
    ++n;
    benchmark::DoNotOptimize(RenderScreen(renderer, LocalScreen));
  }
}
BENCHMARK(DrawOneChangedCell);

void DecodeTypedKeys(benchmark::State& state) {
  const std::string typed = "Sir Aldric\r\x1b[A\x1b[B\x1bOP\x1b[15~q";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size());
  for (auto _ : state) {
    std::size_t at = 0;
    while (at < bytes.size()) at += std::max<std::size_t>(DecodeKey(bytes.subspan(at), false).Length, 1);
    benchmark::DoNotOptimize(at);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * typed.size()));
}
BENCHMARK(DecodeTypedKeys);

void CompileTheRealmsQuests(benchmark::State& state) {
  for (auto _ : state)
    for (std::size_t i = 0; i < DefaultQuestsCount; ++i)
      benchmark::DoNotOptimize(CompileQuestScript(std::string_view(DefaultQuests[i].Data, DefaultQuests[i].Size)));
}
BENCHMARK(CompileTheRealmsQuests);

}  // namespace

BENCHMARK_MAIN();
