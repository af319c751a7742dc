#pragma once
// The knight's own menu, "Thy Mind, Body, and Sword", and its screens:
// attributes, gold, equipment, skills and magic items. Using a magic item is
// the only thing here that changes the knight; the caller saves.

#include <string_view>

#include "records/Records.h"

// ------------------------------------------------------------ magic rules --

// What an item would do to the knight now.
enum class MagicOutcome {
  TakesEffect,
  NoNeed,          // a heal at full health, a cure without poison
  AlreadyInForce,  // the attribute's bonus is not 0 yet
  NoEffect,        // an Effect outside 1..8: nothing happens, nothing is used
};
MagicOutcome CheckMagic(const KnightRecord& knight, const MagicRecord& item);
// The word of an effect ("heal", "cure", "strength", ...); empty outside 1..8.
std::string_view MagicWord(int effect);
// Applies an effect that CheckMagic allowed. Draws one Random(Power - 1) for
// every effect but the full heal; the amount is that draw + 1.
void ApplyMagicEffect(KnightRecord& knight, const MagicRecord& item);
// Takes one use from magic slot: items of maxUses 0 or 1 are used up whole;
// others lose a use, and with the last one the count falls and the next item
// starts with maxUses. A slot whose count reaches 0 is emptied.
void TakeMagicUse(KnightRecord& knight, int slot, int maxUses);

// --------------------------------------------------------------- screens --

// The menu; returns on Q.
void KnightMenu();
void AttributesScreen();
void GoldScreen();
void SkillsScreen();
// The list of magic items and the choice of one to use; returns on Q.
void UseMagicScreen();
// Uses one item of magic slot (1..10) on the current knight: the effect with
// its animation, or the refusal; a use is taken only when it took effect.
void UseMagic(const MagicRecord& item, int slot);
// The short animation before every effect: the word flickers, then stands.
void MagicTakesEffect(std::string_view word);

// Status page 1 of the sysop's status bar: the knight, his last day, turns
// and standing.
void FillKnightStatusPage();
