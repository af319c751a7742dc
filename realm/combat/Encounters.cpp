#include "combat/Encounters.h"

#include <algorithm>
#include <vector>

#include "combat/Appraisal.h"
#include "combat/Battle.h"
#include "door/Door.h"
#include "random/Random.h"
#include "screen/Colours.h"
#include "store/Store.h"
#include "text/Text.h"

namespace {

bool KindFits(const FoeRecord& foe) {
  if (Battle.FoeKindWanted) return foe.FoeKind != 0;
  if (Battle.MonsterWanted) return foe.FoeKind == 0;
  return true;
}

// Levels are bytes; the windows are compared as signed numbers so that a
// knight of level 0 or 1 still has a window reaching below him.
bool LevelFits(int foeLevel, int knightLevel) {
  if (Battle.NarrowFoeLevels) return knightLevel - 2 < foeLevel && foeLevel <= knightLevel;
  return knightLevel - 10 < foeLevel && foeLevel <= knightLevel + 1;
}

bool FoeFits(const FoeRecord& foe) { return KindFits(foe) && LevelFits(foe.Level, Knight.Level); }

// Spared by charisma: both draws are made even for a forced encounter, so the
// draws that follow are the same either way.
bool CharismaAvoids(bool forced) {
  const AttributeTriple& charisma = Knight.Charisma;
  int avoid = Random(charisma.Value) + (charisma.Value + charisma.Bonus + 1) / 2;
  int chance = Random(charisma.Value);
  return avoid >= chance && !forced;
}

}  // namespace

void ResetBattleOptions() {
  Battle.BattleFirstStrike = 0;
  Battle.BattleRange = 0;
  Battle.FoeKindWanted = 1;
  Battle.MonsterWanted = 0;
  Battle.BattleMayFlee = 1;
  Battle.BattleMayMove = 1;
  Battle.NarrowFoeLevels = 1;
}

void RandomEncounter(std::string_view banner, bool forced) {
  Battle.BattleVsKnight = 0;
  if (CharismaAvoids(forced)) return;

  const int count = static_cast<int>(Lists.Foes.size());
  std::vector<int> fitting;  // item numbers, from the whole catalogue, last record included
  for (int n = 1; n <= count; ++n)
    if (FoeFits(ReadFoe(n))) fitting.push_back(n);

  // Draw among all foes until a fitting one comes up. Only the foes found
  // fitting above are read again; one that no longer fits (the catalogue was
  // changed meanwhile) is dropped, so the loop ends even then.
  FoeRecord foe;
  for (;;) {
    if (fitting.empty()) return;
    int n = Random(count) + 1;
    auto at = std::find(fitting.begin(), fitting.end(), n);
    if (at == fitting.end()) continue;
    foe = ReadFoe(n);
    if (FoeFits(foe)) break;
    fitting.erase(at);
  }

  DoorClearScreen();
  DoorNewLine();
  DoorWrite(0, White, true, CentreLine(banner, 61));
  DoorNewLine();
  ShowFoeStatistics(foe, true);
  FightBattle(foe);
}
