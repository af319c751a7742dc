#pragma once
// The battle options every fight is set up with, and its results: set by
// the caller before a fight, read by the engine; the results are read back
// by the caller afterwards.

#include "records/Records.h"

#include <cstdint>

struct BattleState {
  // Options.
  std::uint8_t BattleFirstStrike = 0;  // 2: the foe acts first; 0 becomes 1 (the knight first)
  std::uint8_t BattleRange = 0;        // 1 close, 2 at a distance; 0 becomes 1
  std::uint8_t BattleMayFlee = 1;
  std::uint8_t BattleMayMove = 1;
  std::uint8_t BattleVsKnight = 0;     // the foe is another knight: no magic in this battle
  std::int16_t BattleFoeMaxHitPoints = 0;
  std::uint8_t BattleNonLethal = 0;
  // Choice of a random foe.
  std::uint8_t FoeKindWanted = 0;
  std::uint8_t MonsterWanted = 0;
  std::uint8_t NarrowFoeLevels = 0;
  // Results.
  std::uint8_t BattleWon = 0;
  std::uint8_t BattleKnightFled = 0;
  std::uint8_t BattleFoeEscaped = 0;
  // Set while a battle runs: armour cannot be changed then.
  bool InBattle = false;
};

extern BattleState Battle;

// Fights the current knight against foe until one falls, flees or escapes.
// The foe's HitPoints and taken items change in foe; the caller saves.
void FightBattle(FoeRecord& foe);
