#pragma once
// A fresh realm for each test: the store, the call and the battle options
// reset, the data files in a scratch directory, today fixed on 12 December
// 2026, and a scripted caller (DoorHarness).

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "DoorHarness.h"
#include "TestSupport.h"
#include "combat/Battle.h"
#include "random/Random.h"
#include "records/Records.h"
#include "store/CallState.h"
#include "store/Store.h"
#include "text/Dates.h"

class RealmTest : public DoorHarness {
 protected:
  void SetUp() override {
    DoorHarness::SetUp();
    ResetStore();
    Battle = BattleState{};
    Call = CallState{};
    Call.ProgramDir = Dir.Path;
    Config = ConfigRecord{};
    Config.DataPath = Dir.Path;
    SetFixedNow({2026, 12, 12, 10, 0, 0, 0});
  }
  void TearDown() override {
    ClearFixedNow();
    DoorHarness::TearDown();
  }
  // The lines of the realm's news file, in the order stored.
  std::vector<std::string> News() {
    std::vector<std::string> lines;
    auto bytes = ReadBytes(Dir / "VRPLAYS.VR");
    for (std::size_t at = 0; at + NewsRecordSize <= bytes.size(); at += NewsRecordSize)
      lines.push_back(
          DecodeNews(std::span<const std::uint8_t, NewsRecordSize>(bytes.data() + at, NewsRecordSize)).Text);
    return lines;
  }

  ScratchDir Dir;
};

// Scripts these draws followed by one spare: a rule or a run that drew
// exactly the draws scripted leaves the spare, one that drew fewer or more
// does not.
inline void ScriptExactly(std::vector<int> draws, int spare = 299) {
  draws.push_back(spare);
  ScriptRandom(std::move(draws));
}
inline bool DrewExactly() { return ScriptedDrawsLeft() == 1; }

// The draws of several steps, one after the other.
inline std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
