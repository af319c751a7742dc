// The news of deeds, the news and ranking bulletins, the roster orders and
// the scrolls of events, against files in a scratch directory and a
// scripted caller.

#include "store/News.h"

#include <functional>

#include "RealmFixture.h"
#include "TestSupport.h"
#include "files/Files.h"
#include "files/RunError.h"
#include "store/CallState.h"
#include "store/Store.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

// The bulletins' colour sequences, spelt out.
const std::string Y = "\x1b[0;1;33;40m";   // yellow
const std::string W = "\x1b[0;1;37;40m";   // white
const std::string T = "\x1b[0;1;37;44m";   // white on blue
const std::string C = "\x1b[0;1;36;40m";   // light cyan
const std::string G = "\x1b[0;1;32;40m";   // light green
const std::string R = "\x1b[5;1;31;40m";   // blinking light red
const std::string YB = "\x1b[5;1;33;40m";  // blinking yellow

// Ten blanks begin every frame line and bulletin row in both the plain and the ANSI files.
const std::string Indent(10, ' ');
// The top edge is one corner byte, 50 fill bytes and another corner, so the frame's inside is the
// same 50 columns the title is centred in.
const std::string Top = "\xDA" + std::string(50, '\xC4') + "\xB7";
const std::string Bottom = "\xD4" + std::string(50, '\xCD') + "\xBC";

// The three frame lines of a bulletin; before and after are the blanks
// that centre the title in 50 columns.
std::string PlainFrame(const std::string& title, int before, int after) {
  // The blank counts plus the title length should give 50. "Ye Knightly News" has 16 letters, so
  // 17 + 16 + 17 = 50. "Ye Kingdom's Knightly Rankings" has 30, so 10 + 30 + 10 = 50.
  return Indent + Top + "\r\n" + Indent + "\xB3" + std::string(before, ' ') + title +
         std::string(after, ' ') + "\xBA\r\n" + Indent + Bottom + "\r\n";
}
// These are the same bytes as the plain frame, with yellow before each edge, white on blue for the
// title, and yellow again before the right edge.
std::string AnsiFrame(const std::string& title, int before, int after) {
  return Indent + Y + Top + "\r\n" + Indent + Y + "\xB3" + T + std::string(before, ' ') + title +
         std::string(after, ' ') + Y + "\xBA\r\n" + Indent + Y + Bottom + "\r\n";
}

// Gives each test a fixed clock, a king's name and a knight's name. It also has helpers that write
// the knight and news files in the scratch directory and read them back.
class NewsTest : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    // The sysop's name differs from the knight's so that AddNews writes its records; a matching
    // name would suppress them.
    Config.SysopName = "Lord Gareth";
    Knight.Name = "Sir Aldric";
    SetFixedNow({2026, 12, 10, 9, 30, 0, 0});
    // This is read after SetFixedNow, so Today is the day number of 10 December 2026 that the
    // bulletins' dates come from.
    Today = TodayJulian();
  }

  // Level is narrowed to a byte and hit points to 16 bits. A knight with 0 or fewer hit points is
  // treated as dead by the sorts and the rank bulletin.
  static KnightRecord MakeKnight(const std::string& name, int level, int hitPoints, bool deleted = false) {
    KnightRecord k;
    k.Name = name;
    k.Level = static_cast<std::uint8_t>(level);
    k.HitPoints = static_cast<std::int16_t>(hitPoints);
    k.Deleted = deleted ? 1 : 0;
    k.Guild = 1;
    return k;
  }
  // The file must be written before LoadRoster so that Lists.Roster is filled from these records.
  void LoadKnights(const std::vector<KnightRecord>& knights) {
    WriteRecords(Dir / "PLAYERS.VR", knights, EncodeKnight);
    LoadRoster();
  }
  // An empty vector leaves an empty news file, which the bulletin treats differently from a
  // missing one.
  void WriteNews(const std::vector<NewsRecord>& news) { WriteRecords(Dir / "VRPLAYS.VR", news, EncodeNews); }
  std::vector<NewsRecord> ReadNews() {
    auto bytes = ReadBytes(Dir / "VRPLAYS.VR");
    // A size that is not a whole number of records flags a partial record at the end; the loop
    // below stops before it.
    EXPECT_EQ(bytes.size() % NewsRecordSize, 0u);
    std::vector<NewsRecord> news;
    for (std::size_t at = 0; at + NewsRecordSize <= bytes.size(); at += NewsRecordSize)
      news.push_back(
          DecodeNews(std::span<const std::uint8_t, NewsRecordSize>(bytes.data() + at, NewsRecordSize)));
    return news;
  }
  std::vector<std::string> RosterNames() {
    std::vector<std::string> names;
    // Roster names are stored padded to 35 columns, so the padding is stripped here to compare
    // plain names.
    for (const KnightEntry& e : Lists.Roster) names.push_back(Strip(e.Name, 'B', ' '));
    return names;
  }
  DayNumber Today = 0;
};

// Colour 14 on 0 is the yellow Y sequence. Blink puts 5 where the reset 0 goes. Foregrounds from 8
// up add ";1": 14 and 6 both give 33, but only 14 is bold. Backgrounds 1, 4, 6 and 7 give 44, 41,
// 43 and 47.
TEST(AnsiColourTest, SequencesForForegroundBackgroundAndBlink) {
  EXPECT_EQ(AnsiColour(14, 0, false), "\x1b[0;1;33;40m");
  EXPECT_EQ(AnsiColour(12, 0, true), "\x1b[5;1;31;40m") << "blinking takes the place of the reset";
  EXPECT_EQ(AnsiColour(15, 1, false), "\x1b[0;1;37;44m");
  EXPECT_EQ(AnsiColour(0, 7, false), "\x1b[0;30;47m") << "dark colours have no bold";
  EXPECT_EQ(AnsiColour(6, 4, false), "\x1b[0;33;41m");
  EXPECT_EQ(AnsiColour(9, 6, false), "\x1b[0;1;34;43m");
}

// ------------------------------------------------------------------- news --

TEST_F(NewsTest, AddNewsAppendsTodaysDeedsCutTo70) {
  // Eighty letters go in and only the first 70 are kept.
  const std::string longText(80, 'x');
  AddNews("Sir Aldric slew the wyrm of Farrow Fen!");
  AddNews(longText);
  auto news = ReadNews();
  ASSERT_EQ(news.size(), 2u) << "the file is created when missing, then appended to";
  // AddNews stamps each deed with Today and writes 0 in the last field. A 1 there hides the deed
  // from the bulletin.
  EXPECT_EQ(news[0], (NewsRecord{Today, "Sir Aldric slew the wyrm of Farrow Fen!", 0}));
  EXPECT_EQ(news[1].Text, std::string(70, 'x'));
}

// The names are compared after trimming blanks at both ends. Letter case and inner blanks still
// count, so those two cases are written.
TEST_F(NewsTest, TheKingsOwnDeedsMakeNoNews) {
  struct Case {
    std::string Knight, Sysop;
    bool Written;
  } cases[] = {
      {"Lord Gareth", "Lord Gareth", false},
      {"  Lord Gareth ", "Lord Gareth   ", false},  // blanks at the ends do not count
      {"lord gareth", "Lord Gareth", true},         // letter case does
      {"Lord Gareth", "Lord  Gareth", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("knight '" + c.Knight + "', sysop '" + c.Sysop + "'");
    // The news file is removed each time, so FileExists reports only this case's call.
    std::remove((Dir / "VRPLAYS.VR").c_str());
    Knight.Name = c.Knight;
    Config.SysopName = c.Sysop;
    AddNews("A deed");
    EXPECT_EQ(FileExists(Dir / "VRPLAYS.VR"), c.Written);
  }
}

// A day counts as outside when it lies after today or more than Window days back. With window 5, 5
// days ago is inside and 6 is outside; window 0 admits only today.
TEST_F(NewsTest, DayWindow) {
  struct Case {
    int DaysAgo, Window;
    bool Outside;
  } cases[] = {
      {-1, 5, true},  // a day still to come
      {0, 5, false},  {5, 5, false}, {6, 5, true}, {10, 10, false},
      {11, 10, true}, {0, 0, false}, {1, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OutsideDayWindow(static_cast<DayNumber>(Today - c.DaysAgo), c.Window), c.Outside)
        << c.DaysAgo << " days ago, window " << c.Window;
}

// With a window of five days, 2 January is 5 days after 28 December and is listed, while the 3rd
// is 6 days after and is not. On the 27th the deed lies a day in the future, so it is dropped too.
TEST_F(NewsTest, ADeedIsInTheBulletinForSixDays) {
  // Written on the 28th of December; listed up to and including the 2nd of
  // January of the next year.
  SetFixedNow({2026, 12, 28, 20, 0, 0, 0});
  AddNews("Dame Ulla crossed the Grey Marches.");
  struct Case {
    int Year, Month, Day;
    bool Listed;
  } cases[] = {
      {2026, 12, 28, true}, {2026, 12, 31, true},  {2027, 1, 2, true},
      {2027, 1, 3, false},  {2026, 12, 27, false},
  };
  for (const Case& c : cases) {
    SetFixedNow({c.Year, c.Month, c.Day, 9, 0, 0, 0});
    WriteNewsBulletin();
    std::string bulletin = ReadText(Dir / "VRNEWS.ASC");
    EXPECT_EQ(bulletin.find("   Dame Ulla crossed the Grey Marches.\r\n") != std::string::npos, c.Listed)
        << c.Month << "/" << c.Day << "/" << c.Year;
    // A day's heading appears only with a deed listed under it, so it comes and goes with the
    // deed.
    EXPECT_EQ(bulletin.find("For the day: 12/28/2026") != std::string::npos, c.Listed);
  }
}

// Records are taken in file order, and a heading is written whenever a shown deed's day differs
// from the last shown one. Hidden and out-of-window records are skipped without changing that day,
// so Sir Brom stays under yesterday's heading.
TEST_F(NewsTest, NewsBulletinGroupsShownDeedsUnderTheirDay) {
  const DayNumber yesterday = Today - 1;
  WriteNews({
      {yesterday, "Sir Abel slew a troll.", 0},
      {yesterday, "A hidden deed.", 1},
      {static_cast<DayNumber>(Today - 6), "An old deed.", 0},  // outside the window: no new heading
      {yesterday, "Sir Brom fled a goblin.", 0},
      {Today, "Dame Ulla joined the Rangers.", 0},
      {yesterday, "Sir Cato found the lost key.", 0},  // the day changed again: a heading again
  });
  WriteNewsBulletin();

  // "For the day: mm/dd/yyyy" centred in 50 columns, after the 10-blank indent.
  const std::string heading = std::string(23, ' ') + "For the day: ";
  const std::string plain = PlainFrame("Ye Knightly News", 17, 17) +   //
                            "\r\n" + heading + "12/09/2026\r\n\r\n" +  //
                            "   Sir Abel slew a troll.\r\n" +          //
                            "   Sir Brom fled a goblin.\r\n" +         //
                            "\r\n" + heading + "12/10/2026\r\n\r\n" +  //
                            "   Dame Ulla joined the Rangers.\r\n" +   //
                            "\r\n" + heading + "12/09/2026\r\n\r\n" +  //
                            "   Sir Cato found the lost key.\r\n";
  EXPECT_EQ(ReadText(Dir / "VRNEWS.ASC"), plain);

  // The ANSI heading puts yellow between the indent and the 13 centring blanks. Each deed turns
  // light cyan after its three leading blanks.
  const std::string ansiHeading = Indent + Y + std::string(13, ' ') + "For the day: ";
  const std::string ansi = AnsiFrame("Ye Knightly News", 17, 17) +            //
                           "\r\n" + ansiHeading + "12/09/2026\r\n\r\n" +      //
                           "   " + C + "Sir Abel slew a troll.\r\n" +         //
                           "   " + C + "Sir Brom fled a goblin.\r\n" +        //
                           "\r\n" + ansiHeading + "12/10/2026\r\n\r\n" +      //
                           "   " + C + "Dame Ulla joined the Rangers.\r\n" +  //
                           "\r\n" + ansiHeading + "12/09/2026\r\n\r\n" +      //
                           "   " + C + "Sir Cato found the lost key.\r\n";
  EXPECT_EQ(ReadText(Dir / "VRNEWS.ANS"), ansi);
}

TEST_F(NewsTest, NewsBulletinWithoutAnyNews) {
  WriteNewsBulletin();
  // The message has 30 letters, so 10 indent blanks plus (50 − 30) / 2 = 10 centring blanks make
  // 20. The ANSI file puts blinking yellow before the same line.
  const std::string none = std::string(20, ' ') + "There be not one item of news!\r\n";
  EXPECT_EQ(ReadText(Dir / "VRNEWS.ASC"), PlainFrame("Ye Knightly News", 17, 17) + none);
  EXPECT_EQ(ReadText(Dir / "VRNEWS.ANS"), AnsiFrame("Ye Knightly News", 17, 17) + YB + none);

  WriteNews({});
  WriteNewsBulletin();
  EXPECT_EQ(ReadText(Dir / "VRNEWS.ASC"), PlainFrame("Ye Knightly News", 17, 17))
      << "an empty news file is news of nothing, not the absence of news";
}

// A stray byte leaves the file one byte past a whole record, and both readers stop with
// ReadPastEnd.
TEST_F(NewsTest, ADamagedNewsFileIsARunError) {
  WriteNews({{Today, "Sir Abel slew a troll.", 0}});
  WriteNewsBulletin();
  const std::string before = ReadText(Dir / "VRNEWS.ASC");

  auto bytes = ReadBytes(Dir / "VRPLAYS.VR");
  bytes.push_back(0);
  WriteBytes(Dir / "VRPLAYS.VR", bytes);
  EXPECT_EQ(ErrorCodeOf(WriteNewsBulletin), ErrorCode::ReadPastEnd);
  // Since the old bulletin survives, the new one is written only after the news reads through.
  EXPECT_EQ(ReadText(Dir / "VRNEWS.ASC"), before) << "the old bulletin stays whole";
  EXPECT_EQ(ErrorCodeOf([] { AddNews("More"); }), ErrorCode::ReadPastEnd);
  // AddNews fails on the read before appending anything.
  EXPECT_EQ(ReadBytes(Dir / "VRPLAYS.VR").size(), NewsRecordSize + 1) << "nothing appended";
}

// --------------------------------------------------------------- rankings --

TEST_F(NewsTest, RosterOrders) {
  // Order 2 puts higher levels first and, at one level, the living by name ahead of the dead.
  // Order 1 sorts by level and then name, ignoring death. Order 3 restores file order.
  LoadKnights({
      MakeKnight("Sir Brom", 2, 10),
      MakeKnight("Dame Ulla", 7, 0),
      MakeKnight("Sir Cato", 2, 5),
      MakeKnight("Sir Yorick", 2, -4),
      MakeKnight("Sir Alder", 2, 0),
      MakeKnight("Sir Abel", 2, 9),
  });
  SortRoster(2);
  EXPECT_EQ(RosterNames(), (std::vector<std::string>{"Dame Ulla", "Sir Abel", "Sir Brom", "Sir Cato",
                                                     "Sir Yorick", "Sir Alder"}))
      << "higher level first; at one level the living by name, then the dead in their old order";
  SortRoster(1);
  EXPECT_EQ(RosterNames(), (std::vector<std::string>{"Dame Ulla", "Sir Abel", "Sir Alder", "Sir Brom",
                                                     "Sir Cato", "Sir Yorick"}));
  SortRoster(3);
  // RosterEntry counts from 1, while RecordNumber is the zero-based place in the file.
  for (int n = 1; n <= RosterCount(); ++n) {
    EXPECT_EQ(RosterEntry(n).RecordNumber, n - 1);
    EXPECT_EQ(RosterEntry(n).Ordinal, n);
  }
  EXPECT_EQ(RosterEntry(2).Name, PadRight("Dame Ulla", 35, ' ')) << "the entries' data moved with them";
  EXPECT_EQ(RosterEntry(2).Level, 7);
}

TEST_F(NewsTest, StandingOrderFollowsTheExchangesOfTheGapSort) {
  // With a gap of two, Sir Zed (level 0) is exchanged with Sir Hew, carrying
  // Sir Hew past Dame Ode; the two dead knights are never compared into
  // order again, so they end up the other way round from the file.
  LoadKnights({
      MakeKnight("Sir Zed", 0, 10),
      MakeKnight("Dame Ode", 1, 0),
      MakeKnight("Sir Hew", 1, -3),
      MakeKnight("Sir Wat", 0, 5),
  });
  SortRoster(2);
  // At level 1 only dead knights remain, and they come out as Sir Hew then Dame Ode, against file
  // order. At level 0, the living Sir Wat and Sir Zed are by name.
  EXPECT_EQ(RosterNames(), (std::vector<std::string>{"Sir Hew", "Dame Ode", "Sir Wat", "Sir Zed"}));
}

// A deleted knight is left out even though its level of 12 would place it second. The rest follow
// the standing order.
TEST_F(NewsTest, RankBulletinListsKnightsByStanding) {
  LoadKnights({
      MakeKnight("Sir Quill", 104, 1),
      MakeKnight("Sir Brom", 2, 10),
      MakeKnight("Dame Ulla", 7, 0),
      MakeKnight("Sir Cato", 12, 5, true),  // deleted: never listed
      MakeKnight("Sir Yorick", 2, -4),
      MakeKnight("Sir Alder", 2, 0),
      MakeKnight("Sir Abel", 2, 9),
  });
  WriteRankBulletin();

  // Names are padded to 36 columns before the level label; levels are right-aligned in three.
  auto name = [](const std::string& n) { return n + std::string(36 - n.size(), ' '); };
  const std::string plain = PlainFrame("Ye Kingdom's Knightly Rankings", 10, 10) + "\r\n" +  //
                            Indent + name("Sir Quill") + "LEVEL: 104\r\n" +                  //
                            Indent + name("Dame Ulla") + "LEVEL:   7  DEAD!\r\n" +           //
                            Indent + name("Sir Abel") + "LEVEL:   2\r\n" +                   //
                            Indent + name("Sir Brom") + "LEVEL:   2\r\n" +                   //
                            Indent + name("Sir Yorick") + "LEVEL:   2  DEAD!\r\n" +          //
                            Indent + name("Sir Alder") + "LEVEL:   2  DEAD!\r\n" +           //
                            "\r\n";
  EXPECT_EQ(ReadText(Dir / "VRRANK.ASC"), plain);

  // The name is white, "LEVEL: " is yellow and the level is white. A living row ends in green
  // before the line break; a dead row adds two blanks and blinking red "DEAD!". Light cyan comes
  // before the closing blank line.
  auto line = [&](const std::string& n, const std::string& level) {
    return Indent + W + name(n) + Y + "LEVEL: " + W + level;
  };
  const std::string ansi = AnsiFrame("Ye Kingdom's Knightly Rankings", 10, 10) + "\r\n" +  //
                           line("Sir Quill", "104") + G + "\r\n" +                         //
                           line("Dame Ulla", "  7") + "  " + R + "DEAD!\r\n" +             //
                           line("Sir Abel", "  2") + G + "\r\n" +                          //
                           line("Sir Brom", "  2") + G + "\r\n" +                          //
                           line("Sir Yorick", "  2") + "  " + R + "DEAD!\r\n" +            //
                           line("Sir Alder", "  2") + "  " + R + "DEAD!\r\n" +             //
                           C + "\r\n";
  EXPECT_EQ(ReadText(Dir / "VRRANK.ANS"), ansi);

  // Writing the rank bulletin re-sorts the roster, and this checks that it is left back in file
  // order afterwards.
  for (int n = 1; n <= RosterCount(); ++n)
    EXPECT_EQ(RosterEntry(n).RecordNumber, n - 1) << "the roster is back in file order";
}

// With no knights, only the frame and the closing blank line remain, with light cyan before it in
// the ANSI file.
TEST_F(NewsTest, RankBulletinOfAnEmptyRealm) {
  WriteRankBulletin();
  EXPECT_EQ(ReadText(Dir / "VRRANK.ASC"), PlainFrame("Ye Kingdom's Knightly Rankings", 10, 10) + "\r\n\r\n");
  EXPECT_EQ(ReadText(Dir / "VRRANK.ANS"),
            AnsiFrame("Ye Kingdom's Knightly Rankings", 10, 10) + "\r\n" + C + "\r\n");
}

// ------------------------------------------------------- scrolls of events --

TEST_F(NewsTest, ScrollsOfEventsDrawsItsMenu) {
  // Mode 0 makes the caller see the plain bulletins and menu.
  Door.DisplayMode = 0;
  // With no scripted keys left at "Thy Choice?", the call ends with CarrierLost, so the menu is
  // drawn exactly once.
  EXPECT_EQ(EndReasonOf(ScrollsOfEvents), EndReason::CarrierLost) << "the script hangs up at the prompt";
  // The shade bytes are the box's shadow: one on each row to the right, and a row of 42
  // underneath.
  const std::string bar = "\xB3", shade = "\xB0", rule = std::string(40, '\xC4');
  const std::string expected =
      "\f" + std::string(15, ' ') + "Searching for the Scribe of Events ...\r\n" +     //
      "\f\r\n" +                                                                       //
      "\xDA" + rule + "\xBF\r\n" +                                                     //
      bar + std::string(10, ' ') + "Ye Scrolls of Events" + std::string(10, ' ') +     //
      bar + shade + "\r\n" +                                                           //
      "\xC3" + rule + "\xB4" + shade + "\r\n" +                                        //
      bar + "  [R]ankings of Knights" + std::string(17, ' ') + bar + shade + "\r\n" +  //
      bar + "  [N]ews of the Kingdom" + std::string(17, ' ') + bar + shade + "\r\n" +  //
      "\xC3" + rule + "\xB4" + shade + "\r\n" +                                        //
      bar + "  [Q]uit to Courtyard" + std::string(19, ' ') + bar + shade + "\r\n" +    //
      "\xC0" + rule + "\xD9" + shade + "\r\n" +                                        //
      " " + std::string(42, '\xB0') + "\r\n" +                                         //
      "\r\n   Thy Choice? ";
  EXPECT_EQ(Sent(), expected);
  // Both bulletins are rewritten on entry, before the menu and any choice.
  EXPECT_TRUE(FileExists(Dir / "VRNEWS.ASC") && FileExists(Dir / "VRRANK.ANS")) << "both bulletins written";
}

// Mode 1 shows the .ANS bulletin and mode 0 the .ASC one. Keys match in either case. Return clears
// the "Press RETURN" wait, and Q leaves.
TEST_F(NewsTest, ScrollsOfEventsShowsTheBulletinOfTheCallersMode) {
  LoadKnights({MakeKnight("Sir Abel", 3, 9), MakeKnight("Dame Ulla", 5, 0)});
  WriteNews({{Today, "Sir Abel slew a troll.", 0}});
  struct Case {
    int Mode;
    std::string Key, Shown, NotShown;
  } cases[] = {
      {1, "r", "VRRANK.ANS", "VRNEWS.ANS"},
      {0, "R", "VRRANK.ASC", "VRNEWS.ASC"},
      {1, "n", "VRNEWS.ANS", "VRRANK.ANS"},
      {0, "n", "VRNEWS.ASC", "VRRANK.ASC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shown);
    Door.DisplayMode = c.Mode;
    Type({c.Key, "\r", "q"});
    ScrollsOfEvents();
    std::string sent = Sent();
    // The shown file's full text must appear in what was sent; the other file's text must not.
    EXPECT_NE(sent.find(ReadText(Dir / c.Shown)), std::string::npos);
    EXPECT_EQ(sent.find(ReadText(Dir / c.NotShown)), std::string::npos);
    EXPECT_NE(sent.find("Press RETURN to Continue"), std::string::npos);
    EXPECT_TRUE(Script.Input.empty()) << "Q went back to the courtyard with every key read";
  }
}

// The first menu plus the redraws for "?" and Return make three. The unknown "x" draws none, and
// no bulletin is shown, so no Return prompt appears.
TEST_F(NewsTest, ScrollsOfEventsRedrawsOnReturnAndQuestionMark) {
  Door.DisplayMode = 0;
  Type({"?", "\r", "x", "q"});
  ScrollsOfEvents();
  std::string sent = Sent();
  std::size_t menus = 0;
  for (std::size_t at = sent.find("Ye Scrolls of Events"); at != std::string::npos;
       at = sent.find("Ye Scrolls of Events", at + 1))
    ++menus;
  EXPECT_EQ(menus, 3u);
  EXPECT_EQ(sent.find("Press RETURN"), std::string::npos);
}

}  // namespace
