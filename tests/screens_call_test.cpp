// The realm's screens of a death and a promotion (VRDEATH, VRLEVEL): each
// file rendered in a terminal emulator as a caller's terminal would show it,
// and whole calls on a pseudo-terminal in an installation made by vredit,
// where a knight dies or is promoted and sees the screen of his display mode,
// then the pause after it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Process.h"
#include "SessionDriver.h"
#include "TestSupport.h"
#include "VTermScreen.h"
#include "files/Files.h"
#include "quest/Compiler.h"
#include "quest/QuestFiles.h"
#include "records/Records.h"
#include "text/Dates.h"

namespace {

std::string ScreenFile(const std::string& name) { return ReadText(VR_SOURCE_DIR "/world/screens/" + name); }

// The rows of a file as they are sent: split at its CR LF line ends.
std::vector<std::string> FileLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// What a screen looks like, file by file.
struct Look {
  const char* File;
  bool Ansi;
  std::vector<std::string> Texts;  // sentences the caller reads
  char32_t Corner;                 // the frame's top left, also shown in the plain version
  int FrameFg;                     // the frame's colour in the ANSI version
  const char* Marked;              // a text in its own colours in the ANSI version
  VTermCellColours MarkedColours;
};

const std::vector<std::string> DeathTexts = {"HERE LIETH", "Thou hast fallen in the service of thy King!",
                                             "thine arms, thy gold and thy coffers at the bank shall abide,"};
const std::vector<std::string> LevelTexts = {"ALL THY QUESTS ARE DONE",
                                             "Sound the trumpets, Sir Knight! Thou art PROMOTED!"};

const Look Looks[] = {
    {"VRDEATH.ANS", true, DeathTexts, U'╔', 8, "HERE LIETH", {0, 7, false}},
    {"VRDEATH.ASC", false, DeathTexts, U'╔', -1, nullptr, {}},
    {"VRLEVEL.ANS", true, LevelTexts, U'╔', 14, "ALL THY QUESTS ARE DONE", {15, 1, false}},
    {"VRLEVEL.ASC", false, LevelTexts, U'╔', -1, nullptr, {}},
};

// The game pauses a shown file after 23 rows and writes its own pause on the
// row after the file: a screen of 22 rows at most shows whole with its pause
// below it, on 80 x 25 and with the sysop's two-row status bar below.
constexpr int MostRows = 22;

TEST(ShippedScreens, EachFitsEightyColumnsAndShowsItsFrameAndWords) {
  for (const Look& look : Looks) {
    SCOPED_TRACE(look.File);
    const std::string text = ScreenFile(look.File);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n") << "the last row ends too";
    const std::vector<std::string> lines = FileLines(text.substr(0, text.size() - 2));
    EXPECT_LE(static_cast<int>(lines.size()), MostRows);
    for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << "CR LF line ends only";
    if (!look.Ansi) {
      for (char c : text)
        EXPECT_TRUE(c == '\r' || c == '\n' || static_cast<unsigned char>(c) >= 32)
            << "a plain caller's file holds no control codes: " << static_cast<int>(c);
    }

    // A terminal far wider and taller than the caller's: nothing may stand
    // past column 79 (a full 80th column wraps on many terminals), and every
    // row shows where the file puts it.
    EmulatedTerminal wide(40, 132);
    wide.Feed(Cp437ForTheEmulator(text));
    for (int row = 1; row <= 40; ++row)
      for (int col = 80; col <= 132; ++col)
        ASSERT_EQ(wide.CharAt(col, row), U' ') << "row " << row << " column " << col;
    EXPECT_EQ(wide.CursorRow(), static_cast<int>(lines.size()) + 1) << "one screen row for each line";

    EmulatedTerminal screen(25, 80);
    screen.Feed(Cp437ForTheEmulator(text));
    const int last = static_cast<int>(lines.size());
    EXPECT_EQ(screen.CharAt(1, 1), look.Corner);
    EXPECT_EQ(screen.CharAt(79, 1), U'╗');
    EXPECT_EQ(screen.CharAt(1, last), U'╚');
    EXPECT_EQ(screen.CharAt(79, last), U'╝');
    for (int row = 2; row < last; ++row) {
      EXPECT_EQ(screen.CharAt(1, row), U'║') << "row " << row;
      EXPECT_EQ(screen.CharAt(79, row), U'║') << "row " << row;
    }
    for (const std::string& words : look.Texts) EXPECT_TRUE(screen.Shows(words)) << words;
    if (look.Ansi) {
      for (auto [col, row] : {std::pair{1, 1}, {79, last}, {1, last / 2}})
        EXPECT_EQ(screen.ColoursAt(col, row).Fg, look.FrameFg) << "frame at " << col << "," << row;
      const auto at = screen.Find(look.Marked);
      ASSERT_TRUE(at.has_value());
      const VTermCellColours c = screen.ColoursAt(at->first, at->second);
      EXPECT_EQ(c.Fg, look.MarkedColours.Fg);
      EXPECT_EQ(c.Bg, look.MarkedColours.Bg);
      EXPECT_FALSE(c.Blink);
      // The file ends with its colours reset, so the game's own text after
      // it starts afresh.
      screen.Feed("x");
      const VTermCellColours after = screen.ColoursAt(screen.CursorCol() - 1, screen.CursorRow());
      EXPECT_EQ(after.Fg, -1);
      EXPECT_EQ(after.Bg, -1);
    } else {
      for (int row = 1; row <= last; ++row)
        for (int col = 1; col <= 80; ++col)
          ASSERT_EQ(screen.ColoursAt(col, row).Fg, -1) << "no colours in the plain version";
    }
  }
}

// The two versions of a screen say the same words on the same rows.
TEST(ShippedScreens, ThePlainVersionSaysWhatTheAnsiOneSays) {
  for (const char* name : {"VRDEATH", "VRLEVEL"}) {
    SCOPED_TRACE(name);
    EmulatedTerminal ansi, plain;
    ansi.Feed(Cp437ForTheEmulator(ScreenFile(std::string(name) + ".ANS")));
    plain.Feed(Cp437ForTheEmulator(ScreenFile(std::string(name) + ".ASC")));
    for (const std::string& words : std::string(name) == "VRDEATH" ? DeathTexts : LevelTexts)
      EXPECT_EQ(ansi.Find(words), plain.Find(words)) << words;
  }
}

// vredit init puts the screens into every new installation as they are.
TEST(ShippedScreens, InitInstallsThem) {
  ScratchDir dir;
  const std::string game = dir.Path + "game/";
  ASSERT_TRUE(MakeInstallation(game));
  for (const char* name : {"VRDEATH.ANS", "VRDEATH.ASC", "VRLEVEL.ANS", "VRLEVEL.ASC"})
    EXPECT_EQ(ReadText(game + name), ScreenFile(name)) << name;
}

// A quest level of this test's own, far above the shipped ones: its first
// quest kills, its second ends at once.
constexpr int TestLevel = 30;
constexpr const char* TestQuests =
    "-TITLE The Fall at Gallows Crag\r\n"
    ":START\r\n"
    "-RITEJ The crag gives way beneath thee.\r\n"
    "-HP - 30000\r\n"
    ":FINISH\r\n"
    "-TITLE The Crowning Feast\r\n"
    ":START\r\n"
    "-RITEJ The hall rings with thy name.\r\n"
    ":FINISH\r\n";

struct Moment {
  const char* What;
  Channel Line;
  DisplayMode Display;
  int Quest;                  // the quest left on offer
  std::string FirstWords;  // in both versions of the screen
  std::string PlainOnly;   // shaded where the .ANS has colour: shown by the .ASC only
  VTermCellColours Marked; // FirstWords' colours in the .ANS
};

class ScreensCall : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeInstallation(Game));
    CompileResult compiled = CompileQuestScript(TestQuests);
    ASSERT_TRUE(compiled.Errors.empty());
    WriteWholeFile(Game + QuestFileName(TestLevel, ".DAT"), compiled.Dat);
    WriteWholeFile(Game + QuestFileName(TestLevel, ".IDX"), EncodeQuestIndexFile(compiled.Index));
  }
  // Sir Wren of the test's level, with only quest `left` undone, last seen
  // yesterday.
  void SaveWren(int left) {
    KnightRecord k;
    k.Name = "Sir Wren";
    k.UserName = "Wren Ashby";
    k.Level = TestLevel;
    k.HitPoints = k.MaxHitPoints = 500;
    k.GoldInHand = 100;
    k.LastPlayed = static_cast<std::uint16_t>(TodayJulian() - 1);
    k.Guild = 1;
    k.Fatigue = 10;
    for (AttributeTriple* a : {&k.Strength, &k.Dexterity, &k.Wisdom, &k.Constitution, &k.Charisma})
      *a = {12, 0, 0};
    k.QuestsDone[left == 1 ? 2 : 1] = 1;
    k.QuestKeys[3] = 7;
    WriteRecords(Game + "PLAYERS.VR", std::vector<KnightRecord>{k}, EncodeKnight);
  }
  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
};

TEST_F(ScreensCall, ADeathAndAPromotionShowTheScreenOfTheCallersModeAndPauseAfterIt) {
  const Moment moments[] = {
      {"death, ANSI door", Channel::PtyDoor, DisplayMode::Ansi, 1, "HERE LIETH", "░HERE LIETH░", {0, 7, false}},
      {"death, plain local", Channel::Local, DisplayMode::Plain, 1, "HERE LIETH", "░HERE LIETH░", {}},
      {"promotion, ANSI local", Channel::Local, DisplayMode::Ansi, 2, "ALL THY QUESTS ARE DONE", "░████░",
       {15, 1, false}},
      {"promotion, plain door", Channel::PtyDoor, DisplayMode::Plain, 2, "ALL THY QUESTS ARE DONE", "░████░",
       {}},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.What);
    SaveWren(m.Quest);
    SessionOptions options;
    options.Line = m.Line;
    options.Display = m.Display;
    options.Environment = {{"VRREALM_TEST_SEED", "5"}};
    SessionDriver call(Game, options);
    ASSERT_TRUE(call.Step("Press ENTER/RETURN to Enter the Realm", "\r"));
    ASSERT_TRUE(call.PlayUntil("Thy Knightly Command?")) << call.ScreenText();
    call.Answer("q");
    ASSERT_TRUE(call.WaitForPromptOn("Thy Choice?", "Ye Unfinished Quests")) << call.ScreenText();
    call.Answer(std::to_string(m.Quest));

    // The screen, whole, with the game's pause on the row below it.
    ASSERT_TRUE(call.WaitForPrompt("Press RETURN to Continue")) << call.ScreenText();
    const auto words = call.Find(m.FirstWords);
    ASSERT_TRUE(words.has_value()) << call.ScreenText();
    EXPECT_EQ(call.CharAt(1, 1), U'╔') << "the top row stays on the screen\n" << call.ScreenText();
    int bottom = 2;
    while (bottom < 25 && call.CharAt(1, bottom) != U'╚') ++bottom;
    ASSERT_LT(bottom, 25) << call.ScreenText();
    EXPECT_EQ(call.CharAt(79, bottom), U'╝');
    EXPECT_NE(call.Screen()[static_cast<std::size_t>(bottom)].find("Press RETURN to Continue"), std::string::npos)
        << "the pause follows the screen\n"
        << call.ScreenText();
    if (m.Display == DisplayMode::Ansi) {
      const VTermCellColours c = call.ColoursAt(words->first, words->second);
      EXPECT_EQ(c.Fg, m.Marked.Fg) << "the colours of the .ANS";
      EXPECT_EQ(c.Bg, m.Marked.Bg);
    }
    EXPECT_EQ(call.Shows(m.PlainOnly), m.Display == DisplayMode::Plain) << "the version of the caller's mode\n"
                                                                         << call.ScreenText();
    EXPECT_FALSE(call.Shows("Thou hast died in the course of serving thy King!!"));
    EXPECT_FALSE(call.Shows("ALL Quests this Level COMPLETED!!"));

    call.Answer("\r");
    const KnightRecord wren = StoredKnights(Game).at(0);
    if (m.Quest == 1) {
      ASSERT_TRUE(call.Ended(10000)) << "death ends the call";
      EXPECT_EQ(call.ExitCode(), 0);
      EXPECT_LT(wren.HitPoints, 1);
      EXPECT_EQ(wren.Level, TestLevel);
      EXPECT_EQ(StoredNews(Game).back().Text, "Sir Wren dies in battle!");
    } else {
      ASSERT_TRUE(call.WaitForPrompt("Thy Knightly Command?")) << "back in the courtyard\n" << call.ScreenText();
      EXPECT_EQ(wren.Level, TestLevel + 1);
      EXPECT_EQ(wren.QuestKeys, (Slots<std::uint8_t, 100>{}));
      bool told = false;
      for (const NewsRecord& n : StoredNews(Game))
        told |= n.Text == "  Sir Wren is PROMOTED to Level " + std::to_string(TestLevel + 1) + " !!!";
      EXPECT_TRUE(told);
    }
  }
}

}  // namespace
