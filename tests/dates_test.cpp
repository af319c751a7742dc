/*
 * Tests the conversions between dates and day numbers, where day 0 is 1 January 1900 and also
 * means "no date", in six numbered text layouts. It also tests the fixed-clock override that
 * drives Now, TodayJulian and DateText. An independent reference built on std::chrono's calendar
 * checks every day number from 1 to 65535 in every layout. The Clock fixture clears any fixed time
 * after each test, so a fixed time never reaches later tests.
 */
#include "text/Dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <string>

namespace {

// Independent reference: the civil date of a day number, from the standard
// library's calendar.
std::chrono::year_month_day CivilDate(DayNumber day) {
  using namespace std::chrono;
  // Counting days from 1 January 1900 makes day 59 land on 1 March 1900: January's 31 days plus
  // February's 28 days is 59.
  return year_month_day{sys_days{year{1900} / January / 1} + days{day}};
}

std::string Two(unsigned v) {
  // Yields the last two decimal digits, zero-padded; for example, 7 gives "07".
  return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

std::string ExpectedText(DayNumber day, int format) {
  const auto ymd = CivilDate(day);
  const unsigned d = static_cast<unsigned>(ymd.day());
  const unsigned m = static_cast<unsigned>(ymd.month());
  const int y = static_cast<int>(ymd.year());
  const std::string yy = Two(static_cast<unsigned>(y % 100));
  // The year is rebuilt from its century and its last two digits, so 2026 becomes "20" + "26".
  const std::string yyyy = Two(static_cast<unsigned>(y / 100)) + yy;
  // Layouts 1 to 6 are month/day/yy, month/day/yyyy, month/yy, month/yyyy, day/month/yy and
  // day/month/yyyy; any other number yields an empty string.
  switch (format) {
    case 1:
      return Two(m) + "/" + Two(d) + "/" + yy;
    case 2:
      return Two(m) + "/" + Two(d) + "/" + yyyy;
    case 3:
      return Two(m) + "/" + yy;
    case 4:
      return Two(m) + "/" + yyyy;
    case 5:
      return Two(d) + "/" + Two(m) + "/" + yy;
    case 6:
      return Two(d) + "/" + Two(m) + "/" + yyyy;
  }
  return {};
}

// Day 65013 appears as "12/31/77" because two-digit years are read in the 1978-2077 window.
TEST(DayNumbers, KnownDatesInEveryFormat) {
  const struct {
    const char* Text;
    int Format;
    DayNumber Day;
  } cases[] = {
      {"12/10/26", 1, 46364}, {"12/10/2026", 2, 46364}, {"10/12/26", 5, 46364}, {"10/12/2026", 6, 46364},
      {"03/01/00", 1, 36584}, {"02/29/00", 1, 36583},   {"01/01/78", 1, 28489}, {"12/31/77", 1, 65013},
      {"12/31/99", 1, 36523}, {"01/01/00", 1, 36524},   {"12/78", 3, 28823},    {"12/1978", 4, 28823},
      {"01/01/1900", 2, 0},   {"01/31/1900", 2, 30},    {"02/01/1900", 2, 31},  {"28/02/1900", 6, 58},
      {"03/01/1900", 2, 59},  {"06/06/2079", 2, 65535}, {"06/06/79", 1, 29010},  // two-digit 79 is 1979
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateToJulian(c.Text, c.Format), c.Day) << c.Text << " format " << c.Format;
    // Day 0 is skipped here because it is written as blanks rather than as 01/01/1900.
    if (c.Day != 0) {
      EXPECT_EQ(JulianToDate(c.Day, c.Format), c.Text) << c.Day << " format " << c.Format;
    }
  }
}

TEST(DayNumbers, EveryDayMatchesTheCivilCalendarAndReadsBack) {
  // This covers days 1 to 65535; the last of these is 6 June 2079.
  for (unsigned n = 1; n <= 65535; ++n) {
    const auto day = static_cast<DayNumber>(n);
    for (int format = 1; format <= 6; ++format) {
      const std::string text = JulianToDate(day, format);
      ASSERT_EQ(text, ExpectedText(day, format)) << "day " << n << " format " << format;
      const int year = static_cast<int>(CivilDate(day).year());
      // Two-digit years read back only inside the 1978-2077 window;
      // month layouts read back as the 1st of the month.
      const bool twoDigit = format == 1 || format == 3 || format == 5;
      // Outside the 1978-2077 window a two-digit year reads back as a different century, so these
      // cases are not expected to round-trip.
      if (twoDigit && (year < 1978 || year > 2077)) continue;
      DayNumber expected = day;
      if (format == 3 || format == 4)
        expected = static_cast<DayNumber>(n - (static_cast<unsigned>(CivilDate(day).day()) - 1));
      ASSERT_EQ(DateToJulian(text, format), expected) << text << " format " << format;
    }
  }
}

TEST(DayNumbers, DayZeroIsBlankInTheLayoutsShape) {
  // Blank text keeps the layout's separators and width, and it reads back as day 0.
  EXPECT_EQ(JulianToDate(0, 1), "  /  /  ");
  EXPECT_EQ(JulianToDate(0, 2), "  /  /    ");
  EXPECT_EQ(JulianToDate(0, 3), "  /  ");
  EXPECT_EQ(JulianToDate(0, 4), "  /    ");
  EXPECT_EQ(JulianToDate(0, 5), "  /  /  ");
  EXPECT_EQ(JulianToDate(0, 6), "  /  /    ");
  for (int format = 1; format <= 6; ++format)
    EXPECT_EQ(DateToJulian(JulianToDate(0, format), format), 0) << "format " << format;
}

TEST(DayNumbers, TwoDigitYearsOutsideTheWindowAreWrittenAsLastTwoDigits) {
  // 1 January 1950 shows as 50, which reads back as 2050.
  EXPECT_EQ(JulianToDate(18262, 1), "01/01/50");
  // Reading "50" gives 2050, so the round trip moves the date forward a century.
  EXPECT_EQ(JulianToDate(DateToJulian("01/01/50", 1), 2), "01/01/2050");
  // Day 65535 is 6 June 2079, which the month layout writes as "06/79".
  EXPECT_EQ(JulianToDate(65535, 3), "06/79");
}

TEST(DayNumbers, ReadingIgnoresSeparatorsAndExtraDigits) {
  // With no separators the layout's six digits are read in order.
  EXPECT_EQ(DateToJulian("121026", 1), 46364);
  EXPECT_EQ(DateToJulian("12-10-26", 1), 46364);
  EXPECT_EQ(DateToJulian(" 12.10.2026 ", 2), 46364);
  EXPECT_EQ(DateToJulian("12/10/26 13:45", 1), 46364);
  // Only the digits a layout needs are read: a four-digit year in a
  // two-digit layout gives its first two digits.
  EXPECT_EQ(JulianToDate(DateToJulian("12/10/2026", 1), 2), "12/10/2020");
}

// These cases cover empty or short text, layouts outside 1 to 6, month or day 0, day 32, month 13,
// and dates before 1900 or after 6 June 2079; each reads as day 0.
TEST(DayNumbers, UnreadableOrOutOfRangeTextGivesDayZero) {
  const struct {
    const char* Text;
    int Format;
  } cases[] = {
      {"", 1},           {"12/10/2", 1},  {"12/10/26", 2},   {"12", 3},
      {"12/10/26", 0},   {"12/10/26", 7}, {"00/10/26", 1},   {"13/10/26", 1},
      {"12/00/26", 1},   {"12/32/26", 1}, {"32/12/26", 5},   {"12/31/1899", 2},
      {"06/07/2079", 2}, {"07/2079", 4},  {"12/31/9999", 2}, {"abc", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DateToJulian(c.Text, c.Format), 0) << c.Text << " format " << c.Format;
}

TEST(DayNumbers, DaysPastAMonthsEndRollOver) {
  // February 2026 has 28 days, so its "30th" lands two days into March.
  EXPECT_EQ(DateToJulian("02/30/2026", 2), DateToJulian("03/02/2026", 2));
  EXPECT_EQ(DateToJulian("04/31/26", 1), DateToJulian("05/01/26", 1));
  // 1900 was not a leap year: 29 February 1900 is 1 March.
  EXPECT_EQ(DateToJulian("02/29/1900", 2), 59);
}

// A sum below day 1 or above day 65535, including INT_MAX and INT_MIN steps, gives the blank form.
// Unreadable text also gives the blank form, and an unknown layout gives an empty string.
TEST(DayNumbers, AddDays) {
  const struct {
    const char* Text;
    int Format;
    int N;
    const char* Expected;
  } cases[] = {
      {"12/10/26", 1, 21, "12/31/26"},
      {"12/10/26", 1, 22, "01/01/27"},
      {"12/10/26", 1, 0, "12/10/26"},
      {"12/10/26", 1, -365, "12/10/25"},
      {"28/02/2000", 6, 1, "29/02/2000"},
      {"28/02/2001", 6, 1, "01/03/2001"},
      {"12/26", 3, 31, "01/27"},
      {"02/1900", 4, -31, "  /    "},  // reaches day 0
      {"06/05/2079", 2, 1, "06/06/2079"},
      {"06/05/2079", 2, 2, "  /  /    "},
      {"01/02/1900", 2, -2, "  /  /    "},
      {"not a date", 1, 5, "  /  /  "},
      {"12/10/26", 1, INT_MAX, "  /  /  "},
      {"12/10/26", 1, INT_MIN, "  /  /  "},
      {"12/10/26", 9, 1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AddDays(c.Text, c.Format, c.N), c.Expected) << c.Text << " format " << c.Format << " + " << c.N;
}

class Clock : public ::testing::Test {
 protected:
  // Clearing the fixed time here keeps it from leaking into later tests that use the system clock.
  void TearDown() override { ClearFixedNow(); }
};

TEST_F(Clock, FixedNowDrivesTodayAndDateText) {
  SetFixedNow(LocalTime{2026, 12, 10, 23, 59, 58, 0});
  const LocalTime t = Now();
  EXPECT_EQ(t.Year, 2026);
  EXPECT_EQ(t.Month, 12);
  EXPECT_EQ(t.Day, 10);
  EXPECT_EQ(t.Hour, 23);
  EXPECT_EQ(t.Minute, 59);
  EXPECT_EQ(t.Second, 58);
  // Weekdays count from Sunday as 0, the same as tm_wday; the 0 that was passed in is replaced.
  EXPECT_EQ(t.WeekDay, 4) << "the weekday comes from the date, not the caller";
  EXPECT_EQ(TodayJulian(), 46364);
  EXPECT_EQ(DateText(), "Thursday December 10, 2026");
}

TEST_F(Clock, DateTextAcrossTheCalendar) {
  const struct {
    int Year, Month, Day;
    const char* Text;
    DayNumber Today;
  } cases[] = {
      {2000, 2, 29, "Tuesday February 29, 2000", 36583},
      {2000, 3, 1, "Wednesday March 1, 2000", 36584},
      {1999, 12, 31, "Friday December 31, 1999", 36523},
      {2000, 1, 1, "Saturday January 1, 2000", 36524},
      {1978, 1, 1, "Sunday January 1, 1978", 28489},
      {2077, 12, 31, "Friday December 31, 2077", 65013},
      // Today is read through a two-digit year, so past 2077 it falls back
      // into the 1978-1999 window.
      {2079, 6, 6, "Tuesday June 6, 2079", 29010},
      {2030, 9, 15, "Sunday September 15, 2030", 47739},
  };
  for (const auto& c : cases) {
    // Each case passes weekday 6, and the expected text shows that Now recomputes the weekday from
    // the date.
    SetFixedNow(LocalTime{c.Year, c.Month, c.Day, 12, 0, 0, 6});
    EXPECT_EQ(DateText(), c.Text);
    EXPECT_EQ(TodayJulian(), c.Today) << c.Text;
  }
}

TEST_F(Clock, ClearedNowFollowsTheSystemClock) {
  SetFixedNow(LocalTime{2026, 12, 10, 0, 0, 0, 0});
  ClearFixedNow();
  auto localDate = [] {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r is the POSIX reentrant form of localtime.
    localtime_r(&now, &tm);
    return tm;
  };
  const std::tm before = localDate();
  const LocalTime t = Now();
  const std::tm after = localDate();
  auto same = [&t](const std::tm& tm) {
    return t.Year == tm.tm_year + 1900 && t.Month == tm.tm_mon + 1 && t.Day == tm.tm_mday &&
           t.WeekDay == tm.tm_wday;
  };
  // Reading the date both before and after Now tolerates midnight passing between the two calls.
  EXPECT_TRUE(same(before) || same(after));
}

}  // namespace
