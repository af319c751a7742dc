// Whole sessions of one knight, end to end, through each caller channel and
// display mode: a new knight's first day (creation, the blacksmith's, a
// quest with its battle, the tavern, the bank, leaving in the courtyard),
// the daily run between days, and the second day (entry, yesterday's news,
// the rankings, the day's turns); and a silent caller ended by the
// inactivity limit. Everything is checked on the screen the caller's
// terminal shows and in the realm's files afterwards.
//
// The matrix keeps the file short under the sanitizers on two cores (each
// day's session takes a few seconds, most of it the game's own pauses): both
// days in ANSI on every channel, in plain text on the local terminal and the
// telnet socket, and in the local terminal's code page 437 encoding; the
// silent caller in ANSI on each channel.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "SessionDriver.h"
#include "files/Files.h"
#include "records/Records.h"
#include "text/Dates.h"

namespace {

struct Case {
  Channel Line;
  DisplayMode Display;
  LocalEncoding Encoding = LocalEncoding::Utf8;
  DropFile Drop = DropFile::Usual;
};

std::string CaseName(const Case& c) {
  std::string name = std::string(NameOf(c.Line)) + NameOf(c.Display);
  if (c.Line == Channel::Local) name += NameOf(c.Encoding);
  if (c.Drop == DropFile::LocalLine) name += "LocalLineDropFile";
  return name;
}

void PrintTo(const Case& c, std::ostream* out) { *out << CaseName(c); }

constexpr const char* Courtyard = "Thy Knightly Command?";

// The first of the battle keys wanted that the prompt on line offers.
std::string BattleKey(const std::string& line, std::string_view wanted) {
  for (char key : wanted)
    if (line.find(std::string("(") + key + ",") != std::string::npos ||
        line.find(std::string(",") + key + ",") != std::string::npos)
      return std::string(1, static_cast<char>(key - 'A' + 'a'));
  return "p";
}

// Answers whatever comes until text shows (on the cursor's row when
// atCursor): a fight's choices (the first of battleKeys offered, else
// parry), pauses, and questions (no). A fight is fought to its end.
::testing::AssertionResult PlayUntil(SessionDriver& c, std::string_view text, bool atCursor,
                                     std::string_view battleKeys, bool* fought = nullptr) {
  for (int step = 0; step < 400 && !c.LineClosed(); ++step) {
    c.Pump(40);
    const std::string line = c.CursorLine();
    if (atCursor ? line.find(text) != std::string::npos : c.Shows(text)) return ::testing::AssertionSuccess();
    if (line.find("Thy Battle Choice?") != std::string::npos) {
      if (fought) *fought = true;
      c.Answer(BattleKey(line, battleKeys));
    } else if (line.find("RETURN") != std::string::npos) {
      c.Answer("\r");
    } else if (line.find("(Y/n)") != std::string::npos || line.find("(y/N)") != std::string::npos) {
      c.Answer("n");
    }
  }
  return ::testing::AssertionFailure() << "never came: " << text << "\n" << c.ScreenText();
}

// Back to the courtyard's prompt. A street attack may come on any pass
// through the courtyard: the new knight flees it when he can.
::testing::AssertionResult ToTheCourtyard(SessionDriver& c, bool* fought = nullptr) {
  return PlayUntil(c, Courtyard, true, "F", fought);
}

class Session : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ASSERT_TRUE(MakeInstallation(Game)); }

  // A call of the caller Wren Ashby; it lives until the end of the test.
  SessionDriver& Call(std::vector<std::pair<std::string, std::string>> environment = {}) {
    auto& call = Calls.emplace_back(std::make_unique<SessionDriver>(Game));
    SessionOptions options;
    options.Line = GetParam().Line;
    options.Display = GetParam().Display;
    options.Encoding = GetParam().Encoding;
    options.Drop = GetParam().Drop;
    options.Environment = std::move(environment);
    options.Environment.emplace_back("VRREALM_TEST_SEED", "1");
    call->Start(options);
    return *call;
  }

  void TearDown() override {
    // SESSION_TRANSCRIPT names a file for what the failing call's terminal was sent.
    if (HasFailure() && !Calls.empty() && std::getenv("SESSION_TRANSCRIPT")) {
      const std::string& sent = Calls.back()->Transcript();
      WriteBytes(std::getenv("SESSION_TRANSCRIPT"), std::vector<std::uint8_t>(sent.begin(), sent.end()));
    }
  }

  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
  std::vector<std::unique_ptr<SessionDriver>> Calls;
};

// The realm's files as they would stand a day later: every day stored in
// the knights and the news moves one day back.
void OneDayPasses(const std::string& game) {
  std::vector<KnightRecord> knights = StoredKnights(game);
  for (KnightRecord& k : knights)
    if (k.LastPlayed > 0) --k.LastPlayed;
  WriteRecords(game + "PLAYERS.VR", knights, EncodeKnight);
  std::vector<NewsRecord> news = StoredNews(game);
  for (NewsRecord& n : news)
    if (n.Day > 0) --n.Day;
  WriteRecords(game + "VRPLAYS.VR", news, EncodeNews);
}

// From the title through a new knight's creation to the courtyard.
::testing::AssertionResult Create(SessionDriver& c, const std::string& name) {
  if (!c.WaitFor("Press ENTER/RETURN to Enter the Realm"))
    return ::testing::AssertionFailure() << "no title\n" << c.ScreenText();
  c.Answer("\r");
  for (const auto& [prompt, keys] : {std::pair{"Are these traits acceptable?", std::string("y")},
                                     std::pair{"Enter thy Knights Name:", name + "\r"},
                                     std::pair{"Be this thy chosen name? (y/N)", std::string("y")}})
    if (auto r = c.Step(prompt, keys); !r) return r;
  if (!c.WaitFor("Thou hast no outstanding challenges..."))
    return ::testing::AssertionFailure() << "no greeting\n" << c.ScreenText();
  c.Answer("\r");
  return ToTheCourtyard(c);
}

// At the blacksmith's front: buys the item of that index in the weapons
// (W) or armour (A) area and goes back to the front.
::testing::AssertionResult Buy(SessionDriver& c, const char* area, const std::string& index,
                               const std::string& question, const std::string& placed) {
  const std::pair<std::string, std::string> steps[] = {
      {"Thy Choice?", area}, {"Press RETURN to Continue", "\r"}, {"Thy Choice?", "b"},
      {"Thy Choice?", "b"},  {"Enter the Index Number:", index + "\r"}, {question, "y"},
  };
  for (const auto& [prompt, keys] : steps)
    if (auto r = c.Step(prompt, keys); !r) return r;
  if (!c.WaitFor(placed)) return ::testing::AssertionFailure() << "never placed\n" << c.ScreenText();
  for (const auto& [prompt, keys] : {std::pair{"Press RETURN to Continue", "\r"}, std::pair{"Thy Choice?", "q"},
                                     std::pair{"Thy Choice?", "q"}})
    if (auto r = c.Step(prompt, keys); !r) return r;
  return ::testing::AssertionSuccess();
}

TEST_P(Session, ANewKnightsFirstDayAndSecondDay) {
  const bool ansi = GetParam().Display == DisplayMode::Ansi;
  bool streetFight = false;
  KnightRecord dayOne;
  {
    SessionDriver& c = Call();
    ASSERT_TRUE(Create(c, "Sir Wren"));
    const KnightRecord created = c.Knights().at(0);
    EXPECT_EQ(created.Name, "Sir Wren");
    EXPECT_EQ(created.TurnsLeft, 50);

    // The blacksmith's: a skinning knife and a wicker buckler.
    c.Answer("a");
    ASSERT_TRUE(c.WaitFor("A burly man sits across the chamber behind a massive anvil.")) << c.ScreenText();
    ASSERT_TRUE(c.Step("Press RETURN to Continue", "\r"));
    ASSERT_TRUE(c.WaitFor("Ye Blacksmithe's Shoppe"));
    ASSERT_TRUE(Buy(c, "w", "2", "Do you purchase the weapon? (y/N)", "You place the Skinning Knife in your pack.."));
    ASSERT_TRUE(Buy(c, "a", "2", "Do you purchase the armour? (y/N)", "You place the Wicker Buckler in your pack.."));
    ASSERT_TRUE(c.Step("Thy Choice?", "q"));
    ASSERT_TRUE(ToTheCourtyard(c, &streetFight));

    // The first quest of level 0, with its fight against the granary's rat.
    c.Answer("q");
    ASSERT_TRUE(c.WaitFor("Ye Unfinished Quests")) << c.ScreenText();
    // Its frame is drawn in box characters on every channel, and its title
    // in white on blue when the caller takes colours (local play always
    // shows the local screen in colour, whatever the caller's display).
    std::string top = "\u250C";
    for (int i = 0; i < 54; ++i) top += "\u2500";
    EXPECT_TRUE(c.Shows(top + "\u2510")) << c.ScreenText();
    const auto title = c.Find("Ye Unfinished Quests");
    ASSERT_TRUE(title);
    const VTermCellColours colours = c.ColoursAt(title->first, title->second);
    const bool coloured = ansi || GetParam().Line == Channel::Local;
    EXPECT_EQ(colours.Fg, coloured ? 15 : -1);
    EXPECT_EQ(colours.Bg, coloured ? 1 : -1);
    ASSERT_TRUE(c.WaitFor("The Miller's Granary"));
    c.Answer("1");
    ASSERT_TRUE(c.WaitFor("ccept the miller's plea")) << c.ScreenText();
    c.Answer("a");
    bool fought = false;
    ASSERT_TRUE(PlayUntil(c, "eave it for the miller's broom?", false, "A", &fought));
    ASSERT_TRUE(fought) << "the granary's rat" << c.ScreenText();
    c.Answer("l");
    ASSERT_TRUE(PlayUntil(c, "The miller gives thee 25 gold pieces.", false, "A"));
    ASSERT_TRUE(PlayUntil(c, "Ye Unfinished Quests", false, "A"));
    ASSERT_TRUE(c.Step("Thy Choice?", "q"));
    ASSERT_TRUE(ToTheCourtyard(c, &streetFight));

    // The tavern: bread.
    c.Answer("t");
    ASSERT_TRUE(c.WaitFor("Ye Ol' TAVERN")) << c.ScreenText();
    ASSERT_TRUE(c.Step("Thy Choice?", "f"));
    ASSERT_TRUE(c.WaitFor("Ye Tavern's Grub")) << c.ScreenText();
    const auto bread = c.Find("[1]Bread");
    ASSERT_TRUE(bread);
    const std::string breadRow = c.Screen()[static_cast<std::size_t>(bread->second - 1)];
    const int breadPrice = std::atoi(breadRow.substr(breadRow.find("Bread") + 5).c_str());
    ASSERT_GT(breadPrice, 0) << breadRow;
    ASSERT_TRUE(c.Step("Thy Choice?", "1"));
    ASSERT_TRUE(c.WaitFor("Thou dost pay the gold and consume thy Bread")) << c.ScreenText();
    ASSERT_TRUE(c.Step("Press RETURN to Continue", "\r"));
    ASSERT_TRUE(c.Step("Thy Choice?", "q"));
    // A drunken foe may challenge him on the way back to the tavern's menu.
    ASSERT_TRUE(PlayUntil(c, "Ye Ol' TAVERN", false, "F"));
    ASSERT_TRUE(c.Step("Thy Choice?", "q"));
    ASSERT_TRUE(ToTheCourtyard(c, &streetFight));

    // The bank: ten gold deposited.
    c.Answer("b");
    ASSERT_TRUE(c.WaitFor("A small gnome of a man sits before a desk piled high")) << c.ScreenText();
    ASSERT_TRUE(c.Step("Press RETURN to Continue", "\r"));
    ASSERT_TRUE(c.Step("Thy Choice?", "d"));
    ASSERT_TRUE(c.Step("Amount to Deposit in Bank?", "10\r"));
    ASSERT_TRUE(c.WaitFor("Thanks to Thee for this transaction!")) << c.ScreenText();
    ASSERT_TRUE(c.Step("Press RETURN to Continue", "\r"));
    ASSERT_TRUE(c.Step("Thy Choice?", "q"));
    ASSERT_TRUE(ToTheCourtyard(c, &streetFight));

    // Leaving the knight in the courtyard ends the call.
    c.Answer("r");
    ASSERT_TRUE(c.Step("Dost thou leave thy Knight in the Courtyard? (y/N)", "y"));
    ASSERT_TRUE(c.Ended(8000)) << c.ScreenText();
    EXPECT_EQ(c.ExitCode(), 0) << c.Errors();

    const std::vector<KnightRecord> knights = c.Knights();
    ASSERT_EQ(knights.size(), 1u);
    const KnightRecord& k = knights[0];
    EXPECT_EQ(k.Name, "Sir Wren");
    EXPECT_EQ(k.UserName, "Wren Ashby");
    EXPECT_EQ(k.Weapons[2], 2) << "the skinning knife";
    EXPECT_EQ(k.Armours[2], 2) << "the wicker buckler";
    EXPECT_EQ(k.GoldInBank, created.GoldInBank + 10);
    if (!streetFight) {
      EXPECT_EQ(k.GoldInHand, created.GoldInHand - 18 - 12 + 25 - breadPrice - 10);
    }
    EXPECT_LT(k.TurnsLeft, 50) << "the day's deeds cost turns";
    EXPECT_EQ(k.LastPlayed, TodayJulian());
    EXPECT_EQ(k.QuestsDone[1], 1) << "the miller's granary";
    EXPECT_EQ(k.Whereabouts, 255) << "left in the courtyard";
    EXPECT_FALSE(FileExists(Game + "VRUSERON.VR")) << "the lock is gone";
    dayOne = k;
  }

  // The night: the daily run on the realm a day older.
  OneDayPasses(Game);
  auto run = RunProcess({Game + "vrrealm", "MAINTAIN"}, {Game, "", -1, -1, 20000});
  ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  ASSERT_EQ(StoredKnights(Game).size(), 1u) << "a knight seen yesterday stays";

  {
    SessionDriver& c = Call();
    ASSERT_TRUE(c.WaitFor("Press ENTER/RETURN to Enter the Realm")) << c.ScreenText();
    c.Answer("\r");
    ASSERT_TRUE(c.WaitFor("Thou hast no outstanding challenges...")) << c.ScreenText();
    EXPECT_FALSE(c.Shows("Are these traits acceptable?")) << "his own knight, not a new one";
    c.Answer("\r");
    ASSERT_TRUE(ToTheCourtyard(c));

    // Yesterday's news, under yesterday's date.
    c.Answer("v");
    ASSERT_TRUE(c.Step("Thy Choice?", "n"));
    ASSERT_TRUE(c.WaitFor("Sir Wren becomes a Knight of the Realm...")) << c.ScreenText();
    ASSERT_TRUE(c.WaitFor("Press RETURN to Continue")) << c.ScreenText();
    // Yesterday's deeds under yesterday's date, today's entry under today's.
    const std::uint16_t today = TodayJulian();
    const auto yesterdayHeading = c.Find("For the day: " + JulianToDate(static_cast<std::uint16_t>(today - 1), 2));
    const auto todayHeading = c.Find("For the day: " + JulianToDate(today, 2));
    const auto became = c.Find("Sir Wren becomes a Knight of the Realm...");
    const auto entered = c.Find("Sir Wren enters the Realm...");
    ASSERT_TRUE(yesterdayHeading && todayHeading && became && entered) << c.ScreenText();
    EXPECT_LT(yesterdayHeading->second, became->second);
    EXPECT_LT(became->second, todayHeading->second);
    EXPECT_LT(todayHeading->second, entered->second);
    // The ANSI bulletin in its colours for an ANSI caller, local play
    // included; the plain one for the others.
    const int headingColour = c.ColoursAt(yesterdayHeading->first, yesterdayHeading->second).Fg;
    if (ansi) {
      EXPECT_EQ(headingColour, 14);
    } else if (GetParam().Line != Channel::Local) {
      EXPECT_EQ(headingColour, -1);
    }
    ASSERT_TRUE(c.Step("Press RETURN to Continue", "\r"));
    ASSERT_TRUE(c.Step("Thy Choice?", "r"));
    ASSERT_TRUE(c.WaitFor("Ye Kingdom's Knightly Rankings")) << c.ScreenText();
    EXPECT_TRUE(c.WaitFor("Sir Wren")) << c.ScreenText();
    ASSERT_TRUE(c.Step("Press RETURN to Continue", "\r"));
    ASSERT_TRUE(c.Step("Thy Choice?", "q"));
    ASSERT_TRUE(ToTheCourtyard(c));
    c.Answer("r");
    ASSERT_TRUE(c.Step("Dost thou leave thy Knight in the Courtyard? (y/N)", "y"));
    ASSERT_TRUE(c.Ended(8000)) << c.ScreenText();
    EXPECT_EQ(c.ExitCode(), 0) << c.Errors();
  }
  const KnightRecord k = StoredKnights(Game).at(0);
  EXPECT_EQ(k.TurnsLeft, 50) << "the new day's turns";
  EXPECT_EQ(k.LastPlayed, TodayJulian());
  EXPECT_EQ(k.GoldInBank, dayOne.GoldInBank);
  EXPECT_EQ(k.Weapons[2], 2);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

// One case per channel and drop file: a caller who stops typing in the courtyard (his host missed the hang-up)
// is ended by the inactivity limit on every channel: the knight saved with
// the day's turns and date that his entry gave him, the lock freed.
class SilentCaller : public Session {};

TEST_P(SilentCaller, IsEndedByTheInactivityLimit) {
  KnightRecord k;
  k.Name = "Sir Wren";
  k.UserName = "Wren Ashby";
  k.HitPoints = k.MaxHitPoints = 250;
  k.TurnsLeft = 3;
  k.LastPlayed = 40000;
  k.Guild = 1;
  k.Strength = k.Dexterity = k.Wisdom = k.Constitution = k.Charisma = AttributeTriple{12, 0, 0};
  k.Weapons[1] = 1;
  k.LeftHand = 1;
  WriteRecords(Game + "PLAYERS.VR", std::vector<KnightRecord>{k}, EncodeKnight);

  SessionDriver& c = Call({{"VRREALM_TEST_INACTIVITY_MS", "1500"}});
  ASSERT_TRUE(c.WaitFor("Press ENTER/RETURN to Enter the Realm")) << c.ScreenText();
  c.Answer("\r");
  ASSERT_TRUE(c.WaitFor("Thou hast no outstanding challenges...")) << c.ScreenText();
  c.Answer("\r");
  ASSERT_TRUE(ToTheCourtyard(c));
  const auto silentFrom = std::chrono::steady_clock::now();
  ASSERT_TRUE(c.Ended(10000)) << "the limit never ended the call\n" << c.ScreenText();
  EXPECT_GE(std::chrono::steady_clock::now() - silentFrom, std::chrono::milliseconds(1000));
  EXPECT_EQ(c.ExitCode(), 0) << c.Errors();
  EXPECT_TRUE(c.WaitFor("Thou hast kept thy King waiting long enough...", 1000)) << c.ScreenText();
  const KnightRecord saved = c.Knights().at(0);
  EXPECT_EQ(saved.TurnsLeft, 50);
  EXPECT_EQ(saved.LastPlayed, TodayJulian());
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

INSTANTIATE_TEST_SUITE_P(Sessions, Session,
                         ::testing::Values(Case{Channel::Local, DisplayMode::Ansi, LocalEncoding::Utf8},
                                           Case{Channel::Local, DisplayMode::Ansi, LocalEncoding::Cp437},
                                           Case{Channel::Local, DisplayMode::Plain, LocalEncoding::Utf8},
                                           Case{Channel::PtyDoor, DisplayMode::Ansi},
                                           Case{Channel::Pipes, DisplayMode::Ansi},
                                           Case{Channel::Telnet, DisplayMode::Ansi},
                                           Case{Channel::Telnet, DisplayMode::Plain}),
                         [](const auto& info) { return CaseName(info.param); });

INSTANTIATE_TEST_SUITE_P(Sessions, SilentCaller,
                         ::testing::Values(Case{Channel::Local, DisplayMode::Ansi},
                                           Case{Channel::PtyDoor, DisplayMode::Ansi},
                                           Case{Channel::PtyDoor, DisplayMode::Ansi, LocalEncoding::Utf8,
                                                DropFile::LocalLine},
                                           Case{Channel::Pipes, DisplayMode::Ansi},
                                           Case{Channel::Pipes, DisplayMode::Ansi, LocalEncoding::Utf8,
                                                DropFile::LocalLine},
                                           Case{Channel::Telnet, DisplayMode::Ansi}),
                         [](const auto& info) { return CaseName(info.param); });

}  // namespace
