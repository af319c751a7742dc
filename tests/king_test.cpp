// The King's audience and the sysop's keys on a scripted caller: the page
// with and without an answer, the chat's line breaking, the hot keys and the
// status pages they show, and the shell's interpreter search.

#include "king/King.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <tuple>

#include "RealmFixture.h"
#include "knight/KnightMenu.h"
#include "prompts/Prompts.h"
#include "records/Records.h"
#include "screen/Colours.h"
#include "start/Shell.h"
#include "start/SysopKeys.h"
#include "text/Text.h"

namespace {

DoorKey Plain(char c) { return DoorKey{static_cast<std::uint8_t>(c), false}; }
DoorKey Ext(std::uint8_t code) { return DoorKey{code, true}; }

class KingTest : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    Script.HangUpWhenEmpty = false;
    Knight = KnightRecord{};
    Knight.Name = "Sir Wren";
    Config.SysopName = "Edmund";
  }
  // Keys already typed, in order: the caller's and the sysop's.
  void Caller(std::string_view text) {
    for (char c : text) Door.Keys.emplace_back(Plain(c), false);
  }
  void Sysop(DoorKey key) { Door.Keys.emplace_back(key, true); }
  void Sysop(std::string_view text) {
    for (char c : text) Sysop(Plain(c));
  }
  // The screen row that holds text, 0 when none does.
  int RowOf(const std::string& text) {
    for (int row = 1; row <= 25; ++row)
      if (ScreenRowText(row).find(text) != std::string::npos) return row;
    return 0;
  }
};

// The dots of the messenger's search as the caller receives them: 26, in
// fading colours (after the light cyan of the line), with only what changes
// sent on each change: a reset only where bold goes off.
const std::string Dots =
    "\x1b[37m....."
    "\x1b[36m....."
    "\x1b[0;37;40m....."
    "\x1b[36m....."
    "\x1b[1;30m......";

TEST_F(KingTest, AnUnansweredPageShowsTwentySixDotsAndTheKingIsAbsent) {
  for (const char* sysop : {"", "a"}) {  // no answer, and the sysop's silent abort
    SCOPED_TRACE(std::string("sysop typed: ") + sysop);
    Sent();
    Caller("yA note for thee\r");
    Sysop(std::string_view(sysop));
    Script.Input = {"\r"};  // the pause at the end
    PageKing();
    std::string out = Sent();
    EXPECT_NE(out.find("He departs to locate the King " + Dots + "\x1b"), std::string::npos) << out;
    EXPECT_NE(out.find(" \" The King be not in his Chambers... \" "), std::string::npos);
    EXPECT_EQ(out.find("The King approaches"), std::string::npos);
    EXPECT_EQ(out.find("A-Abort"), std::string::npos) << "the window is the sysop's alone";
    EXPECT_TRUE(LocalScreen.Windows.empty());
  }
}

TEST_F(KingTest, NoOrAnyOtherKeyAtTheFirstQuestionReturnsAtOnce) {
  Caller("n");
  PageKing();
  std::string out = Sent();
  EXPECT_EQ(out.find("messanger"), std::string::npos);
}

TEST_F(KingTest, TheSysopsCOpensTheAudienceAndHisEscapeEndsIt) {
  Caller("yhelp\r");
  Sysop("c");
  Caller("hi\x1b");  // the caller's Escape is an ordinary key
  Sysop("ok");
  Sysop(Plain(27));
  PageKing();
  std::string out = Sent();
  EXPECT_NE(out.find("He departs to locate the King \x1b[37m.\x1b"), std::string::npos) << "one dot";
  EXPECT_NE(out.find("Thy messenger best not be a reflection of thyself as a Knight!!"), std::string::npos);
  EXPECT_NE(out.find("\x1b[36mhi\x1b[33mok"), std::string::npos) << out;
  EXPECT_NE(out.find("  The King departs . . . "), std::string::npos);
  EXPECT_EQ(out.find("The King be not in his Chambers"), std::string::npos);
}

TEST_F(KingTest, WhileTheMessengerSearchesTheSysopSeesTheWindow) {
  Caller("yA note\r");
  Script.Input = {"\r"};
  // The sysop looks at the screen while the first dot is written.
  std::string seen;
  struct Peek : CallerChannel {
    std::string* Seen;
    std::unique_ptr<CallerChannel> Inner;
    bool Send(std::string_view b) override {
      if (Seen->empty() && b == ".")
        for (int row = 3; row <= 11; ++row) *Seen += ScreenRowText(row) + "\n";
      return Inner->Send(b);
    }
    bool Receive(std::string& out, int ms, bool k) override { return Inner->Receive(out, ms, k); }
  };
  auto peek = std::make_unique<Peek>();
  peek->Seen = &seen;
  peek->Inner = std::move(Door.Caller);
  Door.Caller = std::move(peek);
  PageKing();
  EXPECT_NE(seen.find("     Sir Wren requests a chat... "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" \"A note\" "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" [C]-Chat with the player"), std::string::npos);
  EXPECT_NE(seen.find(" [A]-Abort Chat (without player knowing) "), std::string::npos);
}

TEST_F(KingTest, ChatLinesBreakAtColumn71) {
  struct Case {
    const char* What;
    std::string Typed;
    bool BySysop;
    std::string Line1, Line2;
  };
  const Case cases[] = {
      {"no blank: the last 10 characters move on", std::string(75, 'x'), false, std::string(61, 'x'),
       std::string(14, 'x')},
      {"a word crossing the edge moves whole", std::string(66, 'a') + " crossing", true, std::string(66, 'a'),
       "crossing"},
      {"a blank past the edge starts a new line", std::string(70, 'b') + " c", false, std::string(70, 'b'),
       "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    DoorClearScreen();
    if (c.BySysop)
      Sysop(c.Typed);
    else
      Caller(c.Typed);
    Sysop(Plain(27));
    ChatLoop();
    // The chat's lines, read back before the farewell cleared them, are in
    // the bytes sent; the local mirror holds the same screen: replay them.
    std::string out = Sent();
    out = out.substr(0, out.find("  The King departs"));
    for (std::size_t at; (at = out.find('\x1b')) != std::string::npos;) {
      std::size_t end = out.find_first_of("HJm", at);
      out.erase(at, end - at + 1);
    }
    ResetLocalScreen();
    ScreenPut(out);
    int row = RowOf(c.Line1);
    ASSERT_GT(row, 0) << out;
    EXPECT_EQ(Strip(ScreenRowText(row), 'R', ' '), Strip(c.Line1, 'R', ' '));
    EXPECT_EQ(ScreenRowText(row + 1), c.Line2);
  }
}

TEST_F(KingTest, TheCarriedWordIsWrittenAgainInTheTypistsColour) {
  Sysop(std::string(66, 'a') + " crossing");
  Sysop(Plain(27));
  ChatLoop();
  std::string out = Sent();
  // Four characters erased, a new line, and the word again, still in yellow.
  EXPECT_NE(out.find("\x1b[0;1;33;40m" + std::string(66, 'a') + " cros\b \b\b \b\b \b\b \b\r\ncrossing"),
            std::string::npos)
      << out;
}

// ------------------------------------------------------------ sysop keys --

class SysopKeysTest : public KingTest {
 protected:
  void SetUp() override {
    KingTest::SetUp();
    InstallSysopKeys();
  }
  // Presses the sysop's keys; a caller's key ends the wait.
  void Press(std::initializer_list<DoorKey> keys) {
    for (DoorKey k : keys) Sysop(k);
    Caller("z");
    EXPECT_EQ(DoorGetKey().Code, 'z');
  }
  std::string Line(int n, int line) {
    const StatusPageText& p = Door.StatusPages[static_cast<std::size_t>(n)];
    return line == 1 ? p.Line1 : p.Line2;
  }
};

TEST_F(SysopKeysTest, KingChatGreetsTheKnightAndPutsTheScreenBack) {
  WriteColourLn(LightGreen, Black, "The caller's screen");
  Sysop(Ext(ScanCode::AltC));
  Sysop(Plain(27));
  Caller("z");
  EXPECT_EQ(DoorGetKey().Code, 'z');  // the hot key ran inside the wait
  std::string out = Sent();
  EXPECT_NE(out.find("  \" I seek thy audience, \"Sir Wren!\""), std::string::npos);
  EXPECT_GT(RowOf("The caller's screen"), 0);
}

TEST_F(SysopKeysTest, EachHotKeyChangesWhatItShould) {
  struct Case {
    const char* What;
    std::function<void(KnightRecord&)> Before;
    std::vector<DoorKey> Keys;
    std::function<bool(const KnightRecord&)> After;
    int Page;
  };
  using namespace ScanCode;
  const Case cases[] = {
      {"Up adds a turn",
       [](KnightRecord& k) { k.TurnsLeft = 7; },
       {Ext(Up)},
       [](const KnightRecord& k) { return k.TurnsLeft == 8; },
       1},
      {"Up at 255 wraps to 0",
       [](KnightRecord& k) { k.TurnsLeft = 255; },
       {Ext(Up)},
       [](const KnightRecord& k) { return k.TurnsLeft == 0; },
       1},
      {"Down at 0 wraps to 255",
       [](KnightRecord& k) { k.TurnsLeft = 0; },
       {Ext(Down)},
       [](const KnightRecord& k) { return k.TurnsLeft == 255; },
       1},
      {"Left takes a hit point",
       [](KnightRecord& k) { k.HitPoints = 5; },
       {Ext(Left)},
       [](const KnightRecord& k) { return k.HitPoints == 4; },
       4},
      {"Left at 0 keeps 0",
       [](KnightRecord& k) { k.HitPoints = 0; },
       {Ext(Left)},
       [](const KnightRecord& k) { return k.HitPoints == 0; },
       4},
      {"Right stops at 9999",
       [](KnightRecord& k) { k.HitPoints = 9998; },
       {Ext(Right), Ext(Right)},
       [](const KnightRecord& k) { return k.HitPoints == 9999; },
       4},
      {"Alt+D marks the knight deleted",
       [](KnightRecord&) {},
       {Ext(AltD)},
       [](const KnightRecord& k) { return k.Deleted == 1 && k.GameOp == 0; },
       1},
      {"Alt+D twice takes the mark back",
       [](KnightRecord&) {},
       {Ext(AltD), Ext(AltD)},
       [](const KnightRecord& k) { return k.Deleted == 0; },
       1},
      {"Alt+G makes a game operator",
       [](KnightRecord&) {},
       {Ext(AltG)},
       [](const KnightRecord& k) { return k.GameOp == 1 && k.Deleted == 0; },
       1},
      {"Alt+D and Alt+G never touch the sysop's own knight",
       [](KnightRecord& k) { k.Name = "Edmund"; },
       {Ext(AltD), Ext(AltG)},
       [](const KnightRecord& k) { return k.Deleted == 0 && k.GameOp == 0; },
       1},
      {"F2 shows page 2", [](KnightRecord&) {}, {Ext(F2)}, [](const KnightRecord&) { return true; }, 2},
      {"F3 shows page 4", [](KnightRecord&) {}, {Ext(F3)}, [](const KnightRecord&) { return true; }, 4},
      {"F5 shows page 5", [](KnightRecord&) {}, {Ext(F5)}, [](const KnightRecord&) { return true; }, 5},
      {"F7 shows the door's page 7",
       [](KnightRecord&) {},
       {Ext(F7)},
       [](const KnightRecord&) { return true; },
       7},
      {"F9 shows the help", [](KnightRecord&) {}, {Ext(F9)}, [](const KnightRecord&) { return true; }, 9},
      {"F10 switches the bar off",
       [](KnightRecord&) {},
       {Ext(F1), Ext(F10)},
       [](const KnightRecord&) { return true; },
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Knight = KnightRecord{};
    Knight.Name = "Sir Wren";
    c.Before(Knight);
    for (DoorKey k : c.Keys) Sysop(k);
    Caller("z");
    EXPECT_EQ(DoorGetKey().Code, 'z');
    EXPECT_TRUE(c.After(Knight));
    EXPECT_EQ(Door.StatusPage, c.Page);
    EXPECT_EQ(LocalScreen.ScrollBottom, c.Page == 10 ? 25 : 23);
  }
}

TEST_F(SysopKeysTest, AMarkIsSavedAtOnceInTheRealm) {
  KnightRecord other;
  other.Name = "Sir Bors";
  WriteRecords(Dir / "PLAYERS.VR", std::vector<KnightRecord>{other, Knight}, EncodeKnight);
  LoadRoster();
  Knight = ReadKnight(1);
  Call.InRealm = true;
  Press({Ext(ScanCode::AltG)});
  EXPECT_EQ(ReadKnight(1).GameOp, 1);
  Press({Ext(ScanCode::AltD)});
  EXPECT_EQ(ReadKnight(1).Deleted, 1);
  EXPECT_EQ(ReadKnight(0).Deleted, 0);
  EXPECT_EQ(ReadKnight(0).GameOp, 0);
}

TEST_F(SysopKeysTest, AltDAlsoSwitchesTheMirrorOfARemoteCaller) {
  for (bool local : {false, true}) {
    SCOPED_TRACE(local ? "local mode" : "remote caller");
    Door.LocalMode = local;
    Door.MirrorOn = true;
    ResetLocalScreen();
    Press({Ext(ScanCode::AltD)});
    WriteColour(White, Black, "hidden");
    EXPECT_EQ(RowOf("hidden") == 0, !local);
    Press({Ext(ScanCode::AltD)});
    WriteColour(White, Black, "shown");
    EXPECT_GT(RowOf("shown"), 0);
  }
}

TEST_F(SysopKeysTest, TheCallersKeysAreNeverHotKeys) {
  Knight.TurnsLeft = 3;
  for (DoorKey k : {Ext(ScanCode::Up), Ext(ScanCode::AltD), Ext(ScanCode::F1)})
    Door.Keys.emplace_back(k, false);
  EXPECT_EQ(DoorGetKey(), Ext(ScanCode::Up));
  EXPECT_EQ(DoorGetKey(), Ext(ScanCode::AltD));
  EXPECT_EQ(DoorGetKey(), Ext(ScanCode::F1));
  EXPECT_EQ(Knight.TurnsLeft, 3);
  EXPECT_EQ(Knight.Deleted, 0);
  EXPECT_EQ(Door.StatusPage, 10);
}

TEST_F(SysopKeysTest, TheStatusPagesText) {
  GuildRecord wardens;
  wardens.GuildName = "The Wardens";
  WriteRecords(Dir / "GUILDED.VR", std::vector<GuildRecord>{wardens}, EncodeGuild);
  LoadGuilds();
  Knight.Guild = 1;
  Knight.Level = 3;
  Knight.Experience = 1234;
  Knight.VotedFor = "Sir Bors";
  Knight.Strength.Value = 17;
  Knight.Strength.Bonus = 3;  // the base value is shown
  Knight.Constitution.Value = 9;
  Knight.Dexterity.Value = 12;
  Knight.Wisdom.Value = 100;
  Knight.Charisma.Value = 8;
  Knight.HitPoints = 40;
  Knight.MaxHitPoints = 55;
  Knight.GoldInHand = 300;
  Knight.TurnsLeft = 12;
  Knight.GameOp = 1;
  Call.PreviousLastPlayed = DateToJulian("12/01/26", 1);
  const std::string V = "\xB3";
  struct Case {
    DoorKey Key;
    int Page;
    std::string Line1, Line2;
  };
  using namespace ScanCode;
  const Case cases[] = {
      {Ext(F1), 1, V + " KNIGHT: " + PadRight("Sir Wren", 35) + V + " Press F9 for Help ",
       V + " LAST PLAYED:  12/01/26   " + V + " TURNS LEFT: 12  " + V + " STATUS:  [GAME OPERATOR!!] "},
      {Ext(F2), 2, V + " KNIGHT: " + PadRight("Sir Wren", 35) + V + " GUILD:  " + PadRight("The Wardens", 30),
       V + " LEVEL:  3    EXPERIENCE: 1234              "},
      {Ext(F3), 4, "  VOTED FOR: " + PadRight("Sir Bors", 35), "    "},
      {Ext(F4), 4,
       V + "  STR:  17" + V + "  END:   9" + V + "  DEX:  12" + V + "  HitPoints (Cur/Max): 40/55",
       V + "  WIS: 100" + V + "  CHA:   8" + V + "          " + V + "  Gold In Hand:        300"},
      {Ext(F5), 5, V + " Current Weapon(s): " + std::string(58, ' '),
       V + " Current Armour(s): " + std::string(58, ' ')},
      {Ext(F9), 9,
       "ALT + [C]hat    [D]elete   [J]ump to DOS  \xB3 \x18 \x19 = Turns \xB3 F1-F9 = Player Stats ",
       "      [G]ameOp  [H]ang-Up (Return to BBS) \xB3 \x1B \x1A = HP    \xB3  F10  = Status Off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KeyName(c.Key));
    Press({c.Key});
    EXPECT_EQ(Door.StatusPage, c.Page);
    EXPECT_EQ(Line(c.Page, 1), c.Line1.substr(0, 78));  // longer texts are cut
    EXPECT_EQ(Line(c.Page, 2), c.Line2.substr(0, 78));
    EXPECT_EQ(ScreenRowText(24), Strip(c.Line1.substr(0, 78), 'R', ' '));
  }
  // Poison is told at the end of page 4; the status of the sysop's own knight wins over any mark.
  Knight.Poisoned = 1;
  Press({Ext(F4)});
  EXPECT_EQ(Line(4, 2).substr(Line(4, 2).size() - 14), "  [POISONED!] ");
  for (auto [deleted, gameOp, name, status] : {std::tuple{1, 1, "Edmund", " [ !SYSOP PLAYER!] "},
                                               std::tuple{1, 1, "Sir Wren", " [ >> DELETED << ] "},
                                               std::tuple{0, 0, "Sir Wren", " [ NORMAL PLAYER ] "}}) {
    Knight.Deleted = static_cast<std::uint8_t>(deleted);
    Knight.GameOp = static_cast<std::uint8_t>(gameOp);
    Knight.Name = name;
    Press({Ext(F1)});
    EXPECT_NE(Line(1, 2).find(status), std::string::npos) << name;
  }
}

TEST_F(SysopKeysTest, PageFiveNamesTheArmsInUse) {
  WeaponRecord sword, dagger;
  sword.Name = "Short Sword";
  dagger.Name = "Dagger";
  ArmourRecord leather;
  leather.Name = "Leather";
  WriteRecords(Dir / "WEAPONS.VR", std::vector<WeaponRecord>{sword, dagger}, EncodeWeapon);
  WriteRecords(Dir / "ARMOURS.VR", std::vector<ArmourRecord>{leather}, EncodeArmour);
  LoadWeapons();
  LoadArmours();
  Knight.Weapons[1] = 2;
  Knight.Weapons[2] = 9;  // beyond the catalogue: blanks, not an error
  Knight.LeftHand = 1;
  Knight.RightHand = 2;
  Knight.Armours[3] = 1;
  Knight.ArmourWorn = 3;
  Press({Ext(ScanCode::F5)});
  EXPECT_EQ(Line(5, 1), "\xB3 Current Weapon(s): " + PadRight("Dagger", 30) + std::string(27, ' '));
  EXPECT_EQ(Line(5, 2), "\xB3 Current Armour(s): " + PadRight("Leather", 30) + std::string(27, ' '));
}

TEST_F(SysopKeysTest, HangUpEndsTheCallWithoutSavingTheKnight) {
  Knight.TurnsLeft = 1;
  Sysop(Ext(ScanCode::AltH));
  EXPECT_EQ(EndReasonOf([] { DoorGetKey(); }), 0);
  EXPECT_NE(Sent().find(" The Royal Guard \x1b[31m\"escorts\" \x1b[32mthee to the gate.."),
            std::string::npos);
}

// ----------------------------------------------------------------- shell --

TEST(Shell, TheInterpreterIsComspecThenShellThenSh) {
  const char* oldComspec = std::getenv("COMSPEC");
  const char* oldShell = std::getenv("SHELL");
  const char* oldPath = std::getenv("PATH");
  std::string keepPath = oldPath ? oldPath : "";
  std::string keepComspec = oldComspec ? oldComspec : "", keepShell = oldShell ? oldShell : "";
  struct Case {
    const char* Comspec;
    const char* Shell;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {"/bin/sh -i", "/bin/bash", {"/bin/sh", "-i"}}, {"sh", "", {"/usr/bin/sh"}},
      {"/no/such/program", "/bin/sh", {"/bin/sh"}},   {"", "", {"/bin/sh"}},
      {"/etc/passwd", "/no/such", {"/bin/sh"}},  // not runnable
  };
  ::setenv("PATH", "/usr/bin:/bin", 1);
  for (const Case& c : cases) {
    ::setenv("COMSPEC", c.Comspec, 1);
    ::setenv("SHELL", c.Shell, 1);
    EXPECT_EQ(FindInterpreter(), c.Expected) << c.Comspec << " | " << c.Shell;
  }
  ::setenv("COMSPEC", keepComspec.c_str(), 1);
  ::setenv("SHELL", keepShell.c_str(), 1);
  if (!oldComspec) ::unsetenv("COMSPEC");
  if (!oldShell) ::unsetenv("SHELL");
  ::setenv("PATH", keepPath.c_str(), 1);
}

TEST(Shell, TheChildGetsThePromptAndItsExitCodeComesBack) {
  ScratchDir dir;
  std::string script = dir.Path + "probe.sh";
  WriteBytes(script, std::vector<std::uint8_t>{});
  {
    std::string text = "#!/bin/sh\nprintf '%s' \"$PROMPT\" > " + dir.Path + "prompt.txt\nexit 7\n";
    WriteBytes(script, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  ::chmod(script.c_str(), 0755);
  ::setenv("COMSPEC", script.c_str(), 1);
  ::setenv("PROMPT", "$P$G", 1);
  EXPECT_EQ(RunInterpreter(), 7);
  EXPECT_EQ(ReadText(dir.Path + "prompt.txt"), "Type EXIT to return to Veldrun Knights... $_$P$G");
  ::unsetenv("COMSPEC");
  ::unsetenv("PROMPT");
}

}  // namespace
