#pragma once
// Random encounters with monsters of ENEMIES.VR and the usual battle preset.

#include <string_view>

// First strike and range left to the engine, flee and move allowed, foes of
// the foe kind in the narrow level window.
void ResetBattleOptions();
// May start a fight with a random fitting foe; forced skips the charisma
// check. The caller reads the battle's results afterwards.
void RandomEncounter(std::string_view banner, bool forced);
