#pragma once
// The daily maintenance run (the MAINTAIN word): removes old and deleted
// knights and charges loan interest, recounts guild members, closes stale
// challenges, frees old tales, drops old news and pays the guild leaders.
//
// The daily run sits above the places, whose files it ages: it may use every
// layer below it, never the courtyard or start-up.

#include <cstdint>
#include <optional>

#include "records/Records.h"
#include "text/Dates.h"

// A day is old when today is not within day .. day + 10; a day still to come
// is old as well.
bool IsOldDay(DayNumber day, DayNumber today);

// A loan after one run's interest: a twentieth more, rounded half up, and
// never past the largest amount of gold a record holds.
std::int32_t LoanWithInterest(std::int32_t loan);

// Gold plus a (possibly negative) amount, kept within a signed 32-bit amount.
std::int32_t AddGold(std::int32_t gold, std::int32_t amount);

// A knight as the run leaves it: nothing when it is removed. listed is true
// when its UserName is in VRNOKILL.LST (kept unchanged, loan included).
std::optional<KnightRecord> KnightAfterRun(const KnightRecord& knight, bool listed, DayNumber today);

// How the run shows its progress: on the local screen only; also drawn on the
// terminal on standard output; or also as one plain line a step on standard
// output (a scheduled run with no terminal, so that its mail shows what ran).
enum class Progress { Screen, Terminal, PlainLines };

// The six steps, in order. Needs the guild list and the roster loaded; leaves
// the roster rebuilt. A missing file skips its step; a file that is no whole
// number of records is the run-time error 100 before anything is changed.
void CleanBarracks(Progress progress = Progress::Screen);
