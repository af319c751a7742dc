#pragma once
// A fresh realm for each test: the store, the call and the battle options
// reset, the data files in a scratch directory, today fixed on 12 December
// 2026, and a scripted caller (DoorHarness).

#include "DoorHarness.h"
#include "TestSupport.h"
#include "combat/Battle.h"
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

  ScratchDir Dir;
};
