#pragma once
// The daily maintenance run (the MAINTAIN word): removes old and deleted
// knights and charges loan interest, recounts guild members, closes stale
// challenges, frees old tales, drops old news and pays the guild leaders.
//
// The daily run sits above the places, whose files it ages: it may use every
// layer below it, never the courtyard or start-up.

#include <cstdint>
#include <optional>
#include <string>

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
// Every call ages the realm again: the once-a-day rule is the MAINTAIN
// word's (DailyRunRefusal). Answers what each step did, for the daily log.
std::string CleanBarracks(Progress progress = Progress::Screen);

// ------------------------------------------------------------ daily log --

// VRDAILY.LOG in the data folder: one line a MAINTAIN run, "YYYY-MM-DD
// HH:MM:SS " and what the run did or why it did nothing. A host's scheduler
// may throw the run's output away; this log stays.
inline constexpr const char* DailyLogFile = "VRDAILY.LOG";
// How a line of a run that aged the realm begins after its time.
inline constexpr const char* AgedMark = "aged the realm";

// Appends one line with the time now. A log that cannot be written loses the
// line and nothing else: the run goes on as if it had been written.
void AppendDailyLog(const std::string& what);

// The day of the last run that aged the realm, as the log's last such line
// dates it (the log's last megabyte is read); nothing when there is none.
std::optional<DayNumber> LastAgedDay();

// Why a run without --force must leave the realm alone today: the realm was
// aged today already, or on a day after today (the clock has gone back since,
// and aging it again would charge the loans twice for one day). Nothing when
// the run may go ahead. The text is one line for the sysop.
std::optional<std::string> DailyRunRefusal(DayNumber today);
