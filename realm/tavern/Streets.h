#pragma once
// The courtyard's streets: knights left to wander them, and the fights
// against them.
//
// A place of the realm: it may use the rules, the store, the prompts, the door
// layer and common/, and the other places.

#include <cstdint>
#include <string_view>

#include "records/Records.h"

// The courtyard's R: leave the knight to wander the streets and end the call.
void LeaveInCourtyard();
// The courtyard's F: the menu of street fights.
void StreetFights();
// The paged list of the knights wandering the courtyard.
void ListCourtyardKnights();

// The knight a typed name picks for a street fight: the roster's ordinal, or
// 0 with the refusal to show (oneself, not in the roster, not in the
// courtyard, not living). Names are compared upper-cased and trimmed; of two
// equal names the later entry counts.
struct StreetChoice {
  int Ordinal = 0;
  const char* Refusal = nullptr;
};
StreetChoice ChooseStreetOpponent(std::string_view typed);

// A wandering knight as the foe of a street fight: the knight as a foe
// (KnightAsFoe), all of whose readied items may be taken.
FoeRecord StreetFoe(const KnightRecord& knight);

enum class StreetOutcome { Slain, Escaped, Fled, None };
// Settles a street fight on the opponent's record, from the foe as built
// before the fight, the foe after it and the battle's results: a slain
// opponent is left dead out of the courtyard and loses the items the victor
// took and the gold he found (goldTaken); one who escaped is healed and
// sheltered; otherwise the record is unchanged.
StreetOutcome SettleStreetFight(KnightRecord& opponent, const FoeRecord& before, const FoeRecord& after,
                                std::int64_t goldTaken);
