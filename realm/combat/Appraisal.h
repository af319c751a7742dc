#pragma once
// Sizing up a foe: its statistics box, the Spirits of Battle's advice, and
// the words for health and fatigue.

#include "records/Records.h"

#include <string>

void ShowFoeStatistics(const FoeRecord& foe, bool wait);
// The advice screen at the start of a battle. The knight's readied weapons,
// armour and shield and the foe's are given as loaded by the battle (nullptr
// for an item that is not there).
struct BattleItems {
  const WeaponRecord* KnightWeapons[2] = {nullptr, nullptr};
  const ArmourRecord* KnightArmour = nullptr;
  const ArmourRecord* KnightShield = nullptr;
  const WeaponRecord* FoeWeapons[2] = {nullptr, nullptr};
  const ArmourRecord* FoeArmour = nullptr;
  const ArmourRecord* FoeShield = nullptr;
};
void SpiritsOfBattle(const FoeRecord& foe, const BattleItems& items);
std::string HealthWord(int value, int maximum);
std::string FatigueWord(int fatigue);
