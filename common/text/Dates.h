// Day-number calendar: whole days counted from 1 January 1900 (day 0) up to
// 6 June 2079 (day 65535), with the text layouts the game shows and reads.
//
// Formats (day and month always two digits):
//   1 mm/dd/yy   2 mm/dd/yyyy   3 mm/yy   4 mm/yyyy   5 dd/mm/yy   6 dd/mm/yyyy
// A two-digit year is the year's last two digits; read back, 78-99 mean
// 1978-1999 and 00-77 mean 2000-2077.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using DayNumber = std::uint16_t;

// The day as text in the format. Day 0 stands for "no date" and gives blanks
// in the layout's shape ("  /  /  " for format 1). An unknown format gives
// the empty string.
std::string JulianToDate(DayNumber day, int format);

// Day number of a date text. The digits of the text are taken in order,
// whatever separates them, and read by position for the format; digits past
// those the format needs are ignored.
// Returns 0 (the "no date" day) when the text holds too few digits, the month
// is not 1-12, the day of the month is not 1-31, the format is unknown, or
// the date lies outside day 0 .. day 65535. Days past a short month's end
// roll into the next month (02/30/26 is 2 March 2026).
DayNumber DateToJulian(std::string_view text, int format);

// The date n days after the text's date, in the same format. A text that
// does not read as a date (see DateToJulian) or a result outside day 0 ..
// day 65535 gives the blank layout of day 0.
std::string AddDays(std::string_view text, int format, int n);

// Local wall-clock time. WeekDay 0 is Sunday.
struct LocalTime {
  int Year, Month, Day, Hour, Minute, Second, WeekDay;
};

// The system's local time, or the fixed time set by SetFixedNow.
LocalTime Now();
// Fixes what Now() returns until ClearFixedNow(); used by tests and scripted
// runs. WeekDay is worked out from the date; the given one is ignored.
void SetFixedNow(const LocalTime& t);
void ClearFixedNow();

// Today's day number, read through the format-1 text of Now()'s date.
DayNumber TodayJulian();

// Today as "Thursday December 10, 2026".
std::string DateText();
