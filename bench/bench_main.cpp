// Timings of the work that runs most often or on the largest data: loading
// the roster of a full realm, drawing the local screen, decoding keys,
// compiling a quest script, rewriting the bulletins, and the daily run over
// growing news files (with its peak heap use).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "EmbeddedFile.h"
#include "door/KeyDecoder.h"
#include "maintain/Maintain.h"
#include "quest/Compiler.h"
#include "records/Records.h"
#include "screen/LocalScreen.h"
#include "store/News.h"
#include "store/Store.h"

// Heap use, counted by the global operator new and delete below: the bytes
// held now (as malloc_usable_size counts them), and the most held at once
// since the last ResetPeak().
namespace {
namespace heap {
std::atomic<std::size_t> Held{0};
std::atomic<std::size_t> Peak{0};

void* Take(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) return nullptr;
  const std::size_t now = Held.fetch_add(::malloc_usable_size(p)) + ::malloc_usable_size(p);
  std::size_t peak = Peak.load();
  while (now > peak && !Peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}
// Kept out of line: inlined where the pointer is known to come from operator
// new, the free() below looks like a mismatched release to the compiler.
[[gnu::noinline]] void Give(void* p) {
  if (!p) return;
  Held.fetch_sub(::malloc_usable_size(p));
  std::free(p);
}
void ResetPeak() { Peak.store(Held.load()); }
}  // namespace heap
}  // namespace

void* operator new(std::size_t n) {
  if (void* p = heap::Take(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return heap::Take(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return heap::Take(n); }
void operator delete(void* p) noexcept { heap::Give(p); }
void operator delete[](void* p) noexcept { heap::Give(p); }
void operator delete(void* p, std::size_t) noexcept { heap::Give(p); }
void operator delete[](void* p, std::size_t) noexcept { heap::Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heap::Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heap::Give(p); }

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
      auto image = EncodeNews(NewsRecord{static_cast<std::uint16_t>(46000 + i / 14),
                                         "Knight " + std::to_string(i % 256) + " enters the Realm...", 0});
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
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(typed.data()),
                                            typed.size());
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
      benchmark::DoNotOptimize(
          CompileQuestScript(std::string_view(DefaultQuests[i].Data, DefaultQuests[i].Size)));
}
BENCHMARK(CompileTheRealmsQuests);

// The daily run over a realm of 256 knights (one in twelve too old to stay)
// and a news file of state.range(0) items, half of them old. Each run starts
// from the same files. Reports the most heap the run held at once above what
// was held before it; that figure must not grow with the news file.
void DailyRunOverNews(benchmark::State& state) {
  BenchRealm realm;
  const DayNumber today = TodayJulian();
  {
    std::ofstream players(realm.Dir + "PLAYERS.ORIG", std::ios::binary);
    for (int i = 0; i < MaxKnightRecords; ++i) {
      KnightRecord k;
      k.Name = "Knight " + std::to_string(i);
      k.UserName = "User " + std::to_string(i);
      k.LastPlayed = static_cast<DayNumber>(today - i % 12);
      k.Loan = 100 * i;
      auto image = EncodeKnight(k);
      players.write(reinterpret_cast<const char*>(image.data()), image.size());
    }
    std::ofstream news(realm.Dir + "VRPLAYS.ORIG", std::ios::binary);
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      auto image = EncodeNews(NewsRecord{static_cast<DayNumber>(today - (i % 2 ? 0 : 20)),
                                         "Knight " + std::to_string(i % 256) + " enters the Realm...", 0});
      news.write(reinterpret_cast<const char*>(image.data()), image.size());
    }
  }
  namespace fs = std::filesystem;
  std::size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(realm.Dir + "PLAYERS.ORIG", realm.Dir + "PLAYERS.VR", fs::copy_options::overwrite_existing);
    fs::copy_file(realm.Dir + "VRPLAYS.ORIG", realm.Dir + "VRPLAYS.VR", fs::copy_options::overwrite_existing);
    LoadRoster();
    ResetLocalScreen();
    const std::size_t before = heap::Held.load();
    heap::ResetPeak();
    state.ResumeTiming();
    CleanBarracks(Progress::Screen);
    peak = std::max(peak, heap::Peak.load() - before);
  }
  state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024;
  state.counters["news_MB"] = static_cast<double>(state.range(0) * NewsRecordSize) / 1e6;
}
BENCHMARK(DailyRunOverNews)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
