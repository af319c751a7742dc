// The realm's last quest as a board's caller plays it: vrrealm a stdio door
// on a pseudo-terminal, the caller's screen rendered by libvterm. A knight of
// level 9 who has done every other quest of his level ends "The Black Knight
// of Hollowmere", is promoted to level 10 before the promotion screen of his
// mode (the .ANS in colour, the .ASC plain), and the news hails him.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SessionDriver.h"
#include "TestSupport.h"
#include "records/Records.h"

namespace {

class TheLastQuest : public ::testing::TestWithParam<DisplayMode> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeInstallation(Game));
    KnightRecord k;
    k.Name = "Sir Wren";
    k.UserName = "Wren Ashby";
    k.HitPoints = k.MaxHitPoints = 30000;
    k.Offense = k.Defense = 400;
    k.LastPlayed = 40000;
    k.Guild = 1;
    k.Level = 9;
    k.TurnsLeft = 50;
    k.Weapons[1] = 42;  // an enchanted blade: the hollow fiend is magical
    k.WeaponUses[1] = 255;
    k.RightHand = 1;
    k.Armours[1] = 25;  // the realm's best plate and shield
    k.ArmourRounds[1] = 250;
    k.ArmourWorn = 1;
    k.Armours[2] = 26;
    k.ArmourRounds[2] = 250;
    k.ShieldHeld = 2;
    for (AttributeTriple* a : {&k.Strength, &k.Dexterity, &k.Wisdom, &k.Constitution, &k.Charisma})
      *a = AttributeTriple{18, 0, 0};
    for (int q = 1; q <= 3; ++q) k.QuestsDone[q] = 1;
    k.QuestKeys[1] = k.QuestKeys[3] = k.QuestKeys[4] = 1;  // the drake, the hydra, the name
    k.QuestKeys[99] = 20;  // the days of the last watch kept
    WriteBytes(Game + "PLAYERS.VR", EncodeKnight(k));
  }

  // Sir Wren's call: a stdio door on a pseudo-terminal in the mode tested.
  SessionOptions DoorCall() const {
    SessionOptions options;
    options.Line = Channel::PtyDoor;
    options.Display = GetParam();
    options.Environment = {{"VRREALM_TEST_SEED", "3"}};
    return options;
  }
  // From the title through the courtyard to the quest menu.
  static ::testing::AssertionResult ToTheQuestMenu(SessionDriver& call) {
    if (auto r = call.Step("Press ENTER/RETURN to Enter the Realm", "\r"); !r) return r;
    if (auto r = call.PlayUntil("Thy Knightly Command?"); !r) return r;
    call.Answer("q");
    return call.PlayUntil("Thy Choice?");
  }

  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
};

// Plays the quest on, as a caller would (attacking, going on at each pause,
// parrying the champion's sword), until done() holds; false when it never does.
bool PlayOn(SessionDriver& call, const std::function<bool()>& done) {
  for (int step = 0; step < 2400; ++step) {
    call.Pump(50);
    const std::string line = call.CursorLine();
    if (done()) return true;
    if (line.find("Thy Battle Choice? (A,") != std::string::npos) call.Answer("a");
    else if (line.find("Thy Battle Choice?") != std::string::npos) call.Answer("p");
    else if (line.find("[T]ry the champion's sword") != std::string::npos) call.Answer("p");
    else if (line.find("ENTER/RETURN key to continue") != std::string::npos ||
             line.find("Press RETURN to Continue") != std::string::npos)
      call.Answer("\r");
    else if (line.find("(Y/n)") != std::string::npos || line.find("(y/N)") != std::string::npos)
      call.Answer("n");
  }
  return false;
}

TEST_P(TheLastQuest, EndsWithThePromotionToLevelTen) {
  SessionDriver call(Game, DoorCall());
  ASSERT_TRUE(ToTheQuestMenu(call)) << call.ScreenText();
  ASSERT_TRUE(call.Shows("[4]The Black Knight of Hollowmere")) << call.ScreenText();
  call.Watched.push_back("The realm of Veldrun sings thy name for ever!");
  call.Answer("4");
  const bool promoted = PlayOn(call, [&] { return call.Shows("Thou art PROMOTED!"); });
  ASSERT_TRUE(promoted) << call.Transcript().substr(call.Transcript().size() > 3000 ? call.Transcript().size() - 3000 : 0);
  EXPECT_TRUE(call.Shows("ALL THY QUESTS ARE DONE")) << call.ScreenText();
  // Only the plain screen shades its banners; only the ANSI one colours them.
  EXPECT_EQ(call.Shows("\u2591\u2588\u2588\u2588\u2588\u2591"), GetParam() == DisplayMode::Plain) << call.ScreenText();
  EXPECT_FALSE(call.Shows("Thou art Promoted to Level: 10")) << "the screen stands for the built-in lines";
  EXPECT_TRUE(call.Saw("The realm of Veldrun sings thy name for ever!"));
  ASSERT_TRUE(call.PlayUntil("Thy Knightly Command?"));
  call.HangUp();

  const std::vector<KnightRecord> knights = StoredKnights(Game);
  ASSERT_EQ(knights.size(), 1u);
  EXPECT_EQ(knights[0].Level, 10);
  EXPECT_EQ(knights[0].QuestKeys[4], 0) << "the keys are cleared on promotion";
  std::string news;
  const auto bytes = ReadBytes(Game + "VRPLAYS.VR");
  for (std::size_t at = 0; at + NewsRecordSize <= bytes.size(); at += NewsRecordSize)
    news += DecodeNews(std::span<const std::uint8_t, NewsRecordSize>(bytes.data() + at, NewsRecordSize)).Text + "\n";
  EXPECT_NE(news.find("  Sir Wren is PROMOTED to Level 10 !!!\n"), std::string::npos) << news;
  EXPECT_NE(news.find("  Long may Sir Wren keep the realm!\n"), std::string::npos) << news;
}

// A day short of the last watch's twenty, the last quest is a day's march
// instead: the campaign's words, a battle, the evening, and the quest still
// on offer for the morrow, a day nearer.
TEST_P(TheLastQuest, WaitsOnTheDaysOfTheLastWatch) {
  KnightRecord k = StoredKnights(Game).at(0);
  k.QuestKeys[99] = 19;
  WriteBytes(Game + "PLAYERS.VR", EncodeKnight(k));
  SessionDriver call(Game, DoorCall());
  ASSERT_TRUE(ToTheQuestMenu(call)) << call.ScreenText();
  call.Watched = {"The black knight rides only when the old watch-fires", "Thou dost join in battle!",
                  "Ride on tomorrow."};
  call.Answer("4");
  ASSERT_TRUE(PlayOn(call, [&] { return call.Shows("Ye Unfinished Quests"); }))
      << call.Transcript().substr(call.Transcript().size() > 3000 ? call.Transcript().size() - 3000 : 0);
  for (const std::string& seen : call.Watched) EXPECT_TRUE(call.Saw(seen)) << seen;
  EXPECT_TRUE(call.Shows("[4]The Black Knight of Hollowmere")) << call.ScreenText();
  EXPECT_FALSE(call.Saw("Thou art PROMOTED!"));
  call.HangUp();
  call.Wait(10000);  // the dropped call saves the knight as it ends

  const KnightRecord stored = StoredKnights(Game).at(0);
  EXPECT_EQ(stored.Level, 9);
  EXPECT_EQ(stored.QuestKeys[99], 20) << "a day of the watch kept";
  EXPECT_EQ(stored.QuestKeys[98], 0);
  EXPECT_EQ(stored.QuestsDone[4], 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, TheLastQuest, ::testing::Values(DisplayMode::Ansi, DisplayMode::Plain));

}  // namespace
