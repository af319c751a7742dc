// The game operators' editor played in vrrealm as a whole process on a
// pseudo-terminal, in an installation made by vredit: the sysop's own knight,
// a game operator in local play, presses E in the courtyard and edits another
// knight and his own; a knight who is no game operator gets nothing from E.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Process.h"
#include "SessionDriver.h"
#include "TestSupport.h"
#include "files/Files.h"
#include "records/Records.h"
#include "text/Dates.h"

namespace {

using Clock = std::chrono::steady_clock;

// One call at the local terminal, of whoever VRLOCAL.SYS names, else the sysop.
class Session : public SessionDriver {
 public:
  explicit Session(const std::string& game)
      : SessionDriver(game, {.Caller = "", .Environment = {{"VRREALM_TEST_SEED", "11"}}}) {}

  // Answers whatever a street attack asks until the courtyard's prompt is back.
  bool BackToTheCourtyard(const char* battleChoice) {
    for (auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
      Pump(60);
      const std::string line = CursorLine();
      if (line.find("Thy Knightly Command?") != std::string::npos) return true;
      if (line.find("Thy Battle Choice?") != std::string::npos) Answer(battleChoice);
      if (line.find("Press RETURN to Continue") != std::string::npos) Answer("\r");
      if (line.find("(Y/n)") != std::string::npos) Answer("n");
    }
    return false;
  }
  // Leaves the knight in the courtyard, which ends the call; answers the exit code.
  int Leave() {
    Answer("r");
    if (!WaitFor("Dost thou leave thy Knight in the Courtyard? (y/N)")) return -1;
    Type("y");
    return Wait(8000);
  }
};

class GameOpSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeInstallation(Game));
    // Two hardy knights, whom no street attacker fells; neither is stored as
    // a game operator: the sysop's becomes one when the sysop plays.
    std::vector<KnightRecord> knights;
    for (const auto& [name, user] : {std::pair{"Sir Edmund", "Edmund"}, std::pair{"Sir Bors", "Bors Hale"}}) {
      KnightRecord k;
      k.Name = name;
      k.UserName = user;
      k.HitPoints = k.MaxHitPoints = 30000;
      k.GoldInHand = 1000;
      k.LastPlayed = 40000;
      k.Guild = 1;
      k.Weapons[1] = 1;
      k.LeftHand = 1;
      knights.push_back(k);
    }
    WriteRecords(Game + "PLAYERS.VR", knights, EncodeKnight);
  }
  KnightRecord Stored(int recordNumber) {
    auto bytes = ReadBytes(Game + "PLAYERS.VR");
    return DecodeKnight(std::span<const std::uint8_t, KnightRecordSize>(
        bytes.data() + static_cast<std::size_t>(recordNumber) * KnightRecordSize, KnightRecordSize));
  }
  ::testing::AssertionResult IntoTheCourtyard(Session& call) {
    if (!call.WaitFor("Press ENTER/RETURN to Enter the Realm")) return ::testing::AssertionFailure() << "no title";
    call.Answer("\r");
    if (!call.WaitFor("Thou hast no outstanding challenges...")) return ::testing::AssertionFailure() << call.ScreenText();
    call.Answer("\r");
    if (!call.WaitForPrompt("Thy Knightly Command?")) return ::testing::AssertionFailure() << call.ScreenText();
    return ::testing::AssertionSuccess();
  }

  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
};

TEST_F(GameOpSession, TheSysopsKnightEditsAKnightAndHimself) {
  const std::string dayBefore = JulianToDate(TodayJulian(), 1);
  Session call(Game);
  ASSERT_TRUE(IntoTheCourtyard(call));
  EXPECT_TRUE(call.Shows("[E]dit thy Knight (Only Game-Ops see this)")) << call.ScreenText();
  call.Answer("e");

  // Sir Bors's gold.
  ASSERT_TRUE(call.WaitForPrompt("Enter the Number of the Player to Edit (0 or RETURN to Exit):")) << call.ScreenText();
  EXPECT_TRUE(call.Shows("  1: Sir Edmund"));
  EXPECT_TRUE(call.Shows("  2: Sir Bors"));
  call.Answer("2\r");
  ASSERT_TRUE(call.WaitForPrompt("Thy GameOp Choice?")) << call.ScreenText();
  EXPECT_TRUE(call.Shows("TRUE NAME: Bors Hale"));
  EXPECT_TRUE(call.Shows("PLAYER:    Sir Bors"));
  call.Answer("4");
  ASSERT_TRUE(call.WaitForPrompt("  New Gold:")) << call.ScreenText();
  EXPECT_TRUE(call.Shows("  Old Gold:     1000"));
  call.Answer("5000\r");
  ASSERT_TRUE(call.WaitForPrompt("Thy GameOp Choice?")) << call.ScreenText();
  EXPECT_TRUE(call.Shows("GOLD:   5000")) << call.ScreenText();
  call.Answer("q");

  // His own knight's most hit points.
  ASSERT_TRUE(call.WaitForPrompt("Enter the Number of the Player to Edit")) << call.ScreenText();
  call.Answer("1\r");
  ASSERT_TRUE(call.WaitForPrompt("Thy GameOp Choice?")) << call.ScreenText();
  EXPECT_TRUE(call.Shows("PLAYER:    Sir Edmund"));
  call.Answer("2");
  ASSERT_TRUE(call.WaitForPrompt("  New HP Max:")) << call.ScreenText();
  call.Answer("9999\r");
  ASSERT_TRUE(call.WaitForPrompt("Thy GameOp Choice?")) << call.ScreenText();
  call.Answer("q");
  ASSERT_TRUE(call.WaitForPrompt("Enter the Number of the Player to Edit")) << call.ScreenText();
  call.Answer("\r");

  ASSERT_TRUE(call.BackToTheCourtyard("q")) << call.ScreenText();
  EXPECT_EQ(call.Leave(), 0);

  EXPECT_EQ(Stored(1).GoldInHand, 5000);
  EXPECT_EQ(Stored(0).MaxHitPoints, 9999) << "the knight in play carried the edit home";
  const std::string log = ReadText(Game + "VRGAMEOP.LOG");
  const std::string dayAfter = JulianToDate(TodayJulian(), 1);
  std::string expected;
  for (const std::string& day : {dayBefore, dayAfter}) {
    expected = "\r\n      Game-Op Activity Log\r\n" + std::string(50, '-') + "\r\n\r\n\r\n" + day +
               "  Sir Edmund edited Sir Bors\r\n   Gold from 1000 to 5000\r\n \r\n" + day +
               "  Sir Edmund edited Sir Edmund\r\n   Maximum HP from 30000 to 9999\r\n \r\n";
    if (log == expected) break;
  }
  EXPECT_EQ(log, expected);
}

TEST_F(GameOpSession, AKnightWhoIsNoGameOperatorGetsNoEditor) {
  WriteBytes(Game + "VRLOCAL.SYS", std::vector<std::uint8_t>{'B', 'o', 'r', 's', ' ', 'H', 'a', 'l', 'e', '\r',
                                                             '\n', '6', '0', ' ', '1', '\r', '\n'});
  Session call(Game);
  ASSERT_TRUE(IntoTheCourtyard(call));
  EXPECT_FALSE(call.Shows("dit thy Knight")) << call.ScreenText();
  call.Answer("e");
  bool editor = false;
  for (auto end = Clock::now() + std::chrono::seconds(2); Clock::now() < end;) {
    call.Pump(50);
    editor = editor || call.Shows("Press S to stop listing") || call.Shows("Enter the Number of the Player");
  }
  EXPECT_FALSE(editor) << call.ScreenText();
  ASSERT_TRUE(call.BackToTheCourtyard("p")) << call.ScreenText();
  EXPECT_EQ(call.Leave(), 0);
  EXPECT_FALSE(FileExists(Game + "VRGAMEOP.LOG"));
  EXPECT_EQ(Stored(1).GameOp, 0);
}

}  // namespace
