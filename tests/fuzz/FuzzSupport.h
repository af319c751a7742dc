#pragma once
// What the fuzz targets share: a scratch data directory for the whole run,
// a fresh realm and scripted caller for each input, and the splitting of one
// input into the several files or parts a target needs.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "combat/Battle.h"
#include "door/Channel.h"
#include "door/Door.h"
#include "files/RunError.h"
#include "random/Random.h"
#include "screen/LocalScreen.h"
#include "store/CallState.h"
#include "store/Store.h"
#include "text/Dates.h"

namespace fuzz {

// The run's scratch directory, with a trailing '/', made on first use (on a
// memory file system when there is one, since every input rewrites files) and
// removed when the process exits normally.
inline const std::string& ScratchPath() {
  static const std::string path = [] {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/vrfuzz.XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    static std::string removeAtExit;
    removeAtExit = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removeAtExit, ignored);
    });
    return pattern + "/";
  }();
  return path;
}

inline void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(ScratchPath() + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Empties the scratch directory.
inline void ClearFiles() {
  for (const auto& entry : std::filesystem::directory_iterator(ScratchPath())) std::filesystem::remove_all(entry);
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The parts of an input cut at each occurrence of the separator line
// "\n--8<--\n": easy for the fuzzer to keep, and any input is some split.
inline std::vector<std::string_view> SplitParts(std::string_view input, std::size_t want) {
  constexpr std::string_view Cut = "\n--8<--\n";
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < want) {
    std::size_t at = input.find(Cut);
    if (at == std::string_view::npos) break;
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + Cut.size());
  }
  parts.push_back(input);
  parts.resize(want);
  return parts;
}

// A fresh realm whose data files live in the scratch directory, today fixed,
// the random draws fixed, and a scripted caller who types keys (each one
// arrival) and hangs up when they run out, which ends the call by throwing
// ProgramExit.
struct Realm {
  ScriptedCaller Script;

  explicit Realm(const std::vector<std::string>& keys = {}) {
    ResetLocalScreen();
    ResetStore();
    Battle = BattleState{};
    Call = CallState{};
    Call.ProgramDir = ScratchPath();
    Config = ConfigRecord{};
    Config.DataPath = ScratchPath();
    SetFixedNow({2026, 12, 12, 10, 0, 0, 0});
    SeedRandom(1);
    for (const std::string& k : keys) Script.Input.push_back(k);
    Door.Clock = ScriptClockMs;
    DoorOpen(OpenScriptChannel(&Script));
    Door.EndOfCallHook = [](int reason) { throw ProgramExit{reason}; };
    Ended = false;
  }
  ~Realm() {
    Door.Caller.reset();
    Door.Clock = SystemClockMs;
    ClearFixedNow();
  }
  Realm(const Realm&) = delete;
  Realm& operator=(const Realm&) = delete;

  // Runs a piece of the game; its run-time errors and the end of the call
  // are the game's ordinary answers to a bad file or a silent caller. Once
  // the call has ended nothing more runs, as the program would have left.
  template <class Action>
  static void Run(Action action) {
    if (Ended) return;
    try {
      action();
    } catch (const RunError&) {
    } catch (const ProgramExit&) {
      Ended = true;
    }
  }
  static inline bool Ended = false;
};

}  // namespace fuzz

namespace fuzz {

// A caller's keys from the bytes of an input's last part, each one arrival;
// a caller types at most limit of them before he hangs up.
inline std::vector<std::string> Keys(std::string_view bytes, std::size_t limit = 48) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) keys.emplace_back(1, bytes[i]);
  return keys;
}

// The knight of the call: a plain one of level 1 in the first guild.
inline void PlainKnight() {
  Knight = KnightRecord{};
  Knight.Name = "Sir Fuzz";
  Knight.UserName = "Fuzz Caller";
  Knight.Level = 1;
  Knight.Guild = 1;
  Knight.HitPoints = 20;
  Knight.MaxHitPoints = 20;
  Knight.TurnsLeft = 20;
}

}  // namespace fuzz
