/*
 * Converts between text dates in six layouts and 16-bit day numbers counted from 1 January 1900.
 * ReadDay parses the text and does the arithmetic; DateToJulian and AddDays are built on it, and
 * JulianToDate is its inverse. Now returns either the system clock or the FixedNow override set by
 * SetFixedNow. TodayJulian and DateText derive today from Now.
 */
#include "text/Dates.h"

#include <array>
#include <cstddef>
#include <ctime>
#include <optional>

namespace {

constexpr std::array<const char*, 7> WeekDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                     "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> MonthNames = {"January",   "February", "March",    "April",
                                                    "May",       "June",     "July",     "August",
                                                    "September", "October",  "November", "December"};

constexpr std::int32_t LastDay = 65535;

// When set, Now returns this instead of the clock; it is shared by Now, SetFixedNow and
// ClearFixedNow.
std::optional<LocalTime> FixedNow;

struct Layout {
  bool DayFirst;  // dd/mm rather than mm/dd
  bool HasDay;    // false: mm/yy(yy), the day is the 1st
  bool LongYear;  // four-digit year
};

// Format numbers 1-6 map to layouts as listed in the header; any other number yields nullopt,
// which callers turn into an empty or zero result.
std::optional<Layout> LayoutOf(int format) {
  switch (format) {
    case 1:
      return Layout{false, true, false};
    case 2:
      return Layout{false, true, true};
    case 3:
      return Layout{false, false, false};
    case 4:
      return Layout{false, false, true};
    case 5:
      return Layout{true, true, false};
    case 6:
      return Layout{true, true, true};
    default:
      return std::nullopt;
  }
}

// Only the last two digits are written: 2026 / 100 = 20 and 2026 % 100 = 26, and 123 gives "23".
void AppendTwoDigits(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

// Day of the week (0 = Sunday) of a Gregorian date, for any year.
int WeekDayOf(int year, int month, int day) {
  if (month < 1 || month > 12) return 0;
  static constexpr int Offset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  std::int64_t y = year;
  if (month < 3) --y;
  // Floor division keeps the result right for years before 1 AD too.
  auto floorDiv = [](std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); };
  // Example, 1 January 2000: y = 1999, w = 1999 + 499 - 19 + 4 + 0 + 1 = 2484, and 2484 % 7 = 6,
  // which is Saturday.
  const std::int64_t w = y + floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400) + Offset[month - 1] + day;
  return static_cast<int>(((w % 7) + 7) % 7);
}

// Reads a date text as a day number; nullopt when it is not a readable date
// within day 0 .. day 65535.
std::optional<DayNumber> ReadDay(std::string_view text, int format) {
  const std::optional<Layout> layout = LayoutOf(format);
  if (!layout) return std::nullopt;

  int digits[8];
  std::size_t count = 0;
  // Format 2 needs 2 + 2 + 4 = 8 digits, the size of digits[]; the loop stops at needed, so the
  // array cannot overflow.
  const std::size_t needed = (layout->HasDay ? 4 : 2) + (layout->LongYear ? 4 : 2);
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits[count++] = c - '0';
      if (count == needed) break;
    }
  }
  if (count < needed) return std::nullopt;

  auto number = [&](std::size_t at, std::size_t width) {
    std::int32_t v = 0;
    for (std::size_t i = at; i < at + width; ++i) v = v * 10 + digits[i];
    return v;
  };
  std::int32_t month = number(layout->DayFirst ? 2 : 0, 2);
  const std::int32_t day = layout->HasDay ? number(layout->DayFirst ? 0 : 2, 2) : 1;
  const std::size_t yearAt = layout->HasDay ? 4 : 2;
  std::int32_t year;
  if (layout->LongYear) {
    year = number(yearAt, 4);
  } else {
    year = number(yearAt, 2);
    // A two-digit 78 gives 1978 and 77 gives 2077.
    year += year >= 78 ? 1900 : 2000;
  }
  // The check is run before the day count, so 02/31 passes here and simply rolls into March.
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1900) return std::nullopt;

  std::int32_t result;
  // January and February 1900 precede the first March-based cycle, so they are counted directly: 1
  // January is 0 and 1 February is 31.
  if (year == 1900 && month <= 2) {
    result = month == 1 ? day - 1 : day + 30;
  } else {
    // Count from March so the leap day ends each four-year cycle.
    if (month >= 3) {
      month -= 3;
    } else {
      month += 9;
      --year;
    }
    const std::int32_t y = year - 1900;
    // Every fourth year is leap, which holds from March 1900 through 2079 because 2000 is a leap
    // year. Example: 01/01/2000 becomes month 10 of 1999, y = 99, so 36159 + 306 + 1 + 58 = 36524.
    result = y * 1461 / 4 + (month * 153 + 2) / 5 + day + 58;
  }
  // Dates past day 65535 (after 6 June 2079) are rejected rather than wrapped into DayNumber.
  if (result < 0 || result > LastDay) return std::nullopt;
  return static_cast<DayNumber>(result);
}

}  // namespace

std::string JulianToDate(DayNumber day, int format) {
  const std::optional<Layout> layout = LayoutOf(format);
  if (!layout) return {};

  std::string out;
  if (day == 0) {
    // The blank shape matches the layout's width, for example "  /  /    " for format 2.
    out = layout->HasDay ? "  /  /" : "  /";
    out.append(layout->LongYear ? 4 : 2, ' ');
    return out;
  }

  const std::uint32_t n = day;
  std::uint32_t year, month, dayOfMonth;
  // Days 0-58 are January and February 1900, which the March-based formula below does not cover.
  if (n <= 30) {
    year = 1900, month = 1, dayOfMonth = n + 1;
  } else if (n <= 58) {
    year = 1900, month = 2, dayOfMonth = n - 30;
  } else {
    // Example, n = 36524: c = 145863, year = 99 with remainder 1224, d = 306 * 5 + 2 = 1532, month
    // = 10, day = 1, which turns into January 2000.
    const std::uint32_t c = 4 * n - 233;
    year = c / 1461;
    const std::uint32_t d = (c % 1461) / 4 * 5 + 2;
    month = d / 153;
    dayOfMonth = (d % 153) / 5 + 1;
    year += 1900;
    if (month > 9) {
      month -= 9;
      ++year;
    } else {
      month += 3;
    }
  }

  const int m = static_cast<int>(month);
  const int dm = static_cast<int>(dayOfMonth);
  if (layout->HasDay) {
    AppendTwoDigits(out, layout->DayFirst ? dm : m);
    out += '/';
    AppendTwoDigits(out, layout->DayFirst ? m : dm);
  } else {
    AppendTwoDigits(out, m);
  }
  out += '/';
  const int y = static_cast<int>(year);
  if (layout->LongYear) {
    AppendTwoDigits(out, y / 100);
    AppendTwoDigits(out, y % 100);
  } else {
    AppendTwoDigits(out, y % 100);
  }
  return out;
}

// A date that cannot be read is mapped to 0, the same value as "no date".
DayNumber DateToJulian(std::string_view text, int format) { return ReadDay(text, format).value_or(0); }

std::string AddDays(std::string_view text, int format, int n) {
  const std::optional<DayNumber> start = ReadDay(text, format);
  if (!start) return JulianToDate(0, format);
  // The sum is taken in 64 bits so a large n cannot overflow before the range check.
  const std::int64_t result = static_cast<std::int64_t>(*start) + n;
  if (result < 0 || result > LastDay) return JulianToDate(0, format);
  return JulianToDate(static_cast<DayNumber>(result), format);
}

LocalTime Now() {
  if (FixedNow) return *FixedNow;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     tm.tm_wday};
}

void SetFixedNow(const LocalTime& t) {
  LocalTime fixed = t;
  // The weekday is recomputed so that a fixed time always carries the weekday that matches its
  // date.
  fixed.WeekDay = WeekDayOf(t.Year, t.Month, t.Day);
  FixedNow = fixed;
}

void ClearFixedNow() { FixedNow.reset(); }

DayNumber TodayJulian() {
  const LocalTime t = Now();
  std::string text;
  AppendTwoDigits(text, t.Month);
  text += '/';
  AppendTwoDigits(text, t.Day);
  text += '/';
  AppendTwoDigits(text, t.Year % 100);
  // Goes through the two-digit-year text, so the year is read back through the 78-99 / 00-77
  // window.
  return DateToJulian(text, 1);
}

std::string DateText() {
  const LocalTime t = Now();
  // The weekday is computed from the date rather than taken from WeekDay.
  const int weekDay = WeekDayOf(t.Year, t.Month, t.Day);
  std::string out = WeekDayNames[static_cast<std::size_t>(weekDay)];
  out += ' ';
  if (t.Month >= 1 && t.Month <= 12) out += MonthNames[static_cast<std::size_t>(t.Month - 1)];
  out += ' ';
  out += std::to_string(t.Day);
  out += ", ";
  out += std::to_string(t.Year);
  return out;
}
