#pragma once
// The guild's work: mercenary jobs, border marches and resting overnight.
//
// Part of the guild folder, a place of the realm.

#include <cstdint>
#include <optional>

// The hall's S: strangers offer gold for slaying a foe.
void MercenaryWork();
// The hall's J: a paid patrol of several fights; fleeing costs five turns.
void BorderMarch();
// The hall's R: full health and no more turns today; on yes the knight is
// saved and the call ends.
void RestInGuild();

// Whether a job is offered: a = Random(C), b = Random(C + B) and
// d = Random(255) - Level, with C and B the knight's charisma and its bonus;
// offered when a + b < d (so never from level 254 up).
bool JobOffered();
// The foe of a job: foes are drawn by Random(count - 1) + 1 (the last foe of
// two or more is never drawn) until one of the foe kind at or below the
// knight's level comes; nothing when no drawable foe fits, so that no job is
// offered then.
std::optional<int> ChooseWorkFoe();

// Gold in hand after a change, kept within its 32 bits.
std::int32_t GoldPlus(std::int32_t gold, std::int64_t change);
