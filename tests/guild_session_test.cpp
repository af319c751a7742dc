// The guilds played in vrrealm as a whole process on a pseudo-terminal, in an
// installation made by vredit: from the courtyard's G a knight views the
// guilds, changes his allegiance, votes in his new guild, takes mercenary
// work and a border march, and rests there overnight, which ends the call.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "Process.h"
#include "SessionDriver.h"
#include "TestSupport.h"
#include "files/Files.h"
#include "records/Records.h"
#include "text/Text.h"

namespace {

// One call at the local terminal, of the sysop.
class Session : public SessionDriver {
 public:
  explicit Session(const std::string& game)
      : SessionDriver(game, {.Caller = "", .Environment = {{"VRREALM_TEST_SEED", "11"}}}) {}

  // Answers the questions of guild work and its fights until the guild
  // hall's menu asks again.
  bool WorkUntilTheHall() {
    const std::pair<const char*, const char*> answers[] = {
        {"Dost thou Accept the offer? (y/N)", "y"},
        {"Thy Battle Choice?", "p"},
        {"Press RETURN to Continue", "\r"},
        {"(Y/n)", "n"},
    };
    for (auto end = Clock::now() + std::chrono::seconds(60); Clock::now() < end;) {
      Pump(60);
      const std::string line = CursorLine();
      if (line.find("Thy Choice?") != std::string::npos && Shows("uit to the HALL of KNIGHTS")) return true;
      for (const auto& [prompt, key] : answers)
        if (line.find(prompt) != std::string::npos) {
          Answer(key);
          break;
        }
    }
    return false;
  }
};

class GuildSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeInstallation(Game));
    // The sysop's own knight, of level 2 with gold for a fee, strong enough
    // to come through any fight of his level; charisma 1 finds work nearly
    // every time.
    KnightRecord k;
    k.Name = "Sir Edmund";
    k.UserName = "Edmund";
    k.Level = 2;
    k.HitPoints = k.MaxHitPoints = 30000;
    k.GoldInHand = 1000;
    k.LastPlayed = 40000;
    k.Guild = 1;
    for (AttributeTriple* a : {&k.Strength, &k.Dexterity, &k.Wisdom, &k.Constitution}) *a = {200, 0, 0};
    k.Charisma = {1, 0, 0};
    k.Weapons[1] = 44;  // the world's Starfall Glaive: damage 140 at any range
    k.WeaponUses[1] = 250;
    k.OffenseSkill[1] = k.OffenseSkill[2] = 100;
    k.LeftHand = 1;
    auto image = EncodeKnight(k);
    WriteBytes(Game + "PLAYERS.VR", image);
  }
  KnightRecord SavedKnight() {
    return DecodeKnight(std::span<const std::uint8_t, KnightRecordSize>(ReadBytes(Game + "PLAYERS.VR")));
  }
  GuildRecord SavedGuild(int n) {
    auto bytes = ReadBytes(Game + "GUILDED.VR");
    return DecodeGuild(std::span<const std::uint8_t, GuildRecordSize>(
        bytes.data() + static_cast<std::size_t>(n - 1) * GuildRecordSize, GuildRecordSize));
  }

  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
};

TEST_F(GuildSession, AKnightJoinsAGuildVotesWorksAndRestsThere) {
  Session s(Game);
  s.Watched = {"No one else approaches thee...",
               "No one seems to be hiring today.",
               "*>> VICTORY! <<*",
               "Thou art paid the ",
               "There is no current march scheduled.",
               "Thou dost patrol the Kingdom's Border...",
               "Thou art shunned as a coward"};
  ASSERT_TRUE(s.WaitFor("Press ENTER/RETURN to Enter the Realm"));
  s.Answer("\r");
  ASSERT_TRUE(s.WaitFor("Thou hast no outstanding challenges..."));
  s.Answer("\r");
  ASSERT_TRUE(s.WaitForPrompt("Thy Knightly Command?"));

  // The Hall of Knights and its list of guilds.
  s.Answer("g");
  ASSERT_TRUE(s.WaitFor("guilds to meet on equal footing."));
  s.Answer("\r");
  ASSERT_TRUE(s.WaitForPrompt("Thy Choice?"));
  EXPECT_TRUE(s.Shows("Ye Kingdom's HALL of KNIGHTS"));
  s.Answer("v");
  ASSERT_TRUE(s.WaitFor("Ye Kingdom Guilds"));
  EXPECT_TRUE(s.WaitFor("Brotherhood of the Long Road"));
  EXPECT_FALSE(s.Shows("Circle of the Hidden Rose")) << "the last guild is never listed";
  s.Answer("d");

  // A change of allegiance, with its fee.
  ASSERT_TRUE(s.WaitForPrompt("Thy Choice?"));
  s.Answer("a");
  ASSERT_TRUE(s.WaitForPrompt("Art thou sure thou wouldst change thy allegiance? (y/N)"));
  s.Answer("y");
  ASSERT_TRUE(s.WaitForPrompt("Thy Choice?"));
  EXPECT_TRUE(s.Shows("Changing Guilds?"));
  s.Answer("e");
  ASSERT_TRUE(s.WaitForPrompt("ENTER the NAME of the Guild:"));
  s.Answer("brotherhood of the long road\r");
  ASSERT_TRUE(s.WaitForPrompt("Dost thou pay the fee? (y/N)"));
  EXPECT_TRUE(s.Shows("The Membership Fee to join the guild is 200 gold.."));
  s.Answer("y");
  ASSERT_TRUE(s.WaitForPrompt("Press RETURN to Continue"));
  EXPECT_TRUE(s.Shows("DONE!"));
  s.Answer("\r");

  // The new guild's hall and its voting booth.
  ASSERT_TRUE(s.WaitForPrompt("Thy Choice?"));
  s.Answer("e");
  ASSERT_TRUE(s.WaitFor("GUILD:    Brotherhood of the Long Road"));
  ASSERT_TRUE(s.WaitForPrompt("Thy Choice?"));
  s.Answer("v");
  ASSERT_TRUE(s.WaitFor("Ye Guild's Voting Booth"));
  ASSERT_TRUE(s.WaitForPrompt("Thy Choice?"));
  s.Answer("e");
  ASSERT_TRUE(s.WaitForPrompt("ENTER the NAME of the Knight:"));
  s.Answer("Sir Edmund\r");
  ASSERT_TRUE(s.WaitFor("SUCCESS!!"));
  ASSERT_TRUE(s.WaitForPrompt("Press RETURN to Continue"));
  s.Answer("\r");
  ASSERT_TRUE(s.WaitForPromptOn("Thy Choice?", "Ye Guild's Voting Booth")) << "the booth asks again";
  s.Answer("q");
  ASSERT_TRUE(s.WaitFor("LEADER:   Sir Edmund")) << "the hall shows the new leader";

  // The guild's scroll room, and back to the hall.
  ASSERT_TRUE(s.WaitForPrompt("Thy Choice?"));
  s.Answer("g");
  ASSERT_TRUE(s.WaitFor("The Scrolls of Thy Guild"));
  ASSERT_TRUE(s.WaitForPrompt("Thy Choice?"));
  s.Answer("q");
  ASSERT_TRUE(s.WaitFor("LEADER:   Sir Edmund")) << "Q goes back to the hall";

  // Mercenary work, then a border march.
  ASSERT_TRUE(s.WaitForPrompt("Thy Choice?"));
  s.Answer("s");
  ASSERT_TRUE(s.WaitFor("Thou makest thy readiness for work known..."));
  ASSERT_TRUE(s.WorkUntilTheHall()) << s.ScreenText();
  EXPECT_TRUE(s.Saw("No one else approaches thee...") || s.Saw("No one seems to be hiring today."));
  EXPECT_TRUE(s.Saw("*>> VICTORY! <<*")) << "a charismatic knight is hired, and wins";
  s.Answer("j");
  ASSERT_TRUE(s.WaitFor("Thou dost inquire of the Border Marches..."));
  ASSERT_TRUE(s.WorkUntilTheHall()) << s.ScreenText();
  EXPECT_TRUE(s.Saw("Thou art paid the ") || s.Saw("There is no current march scheduled.") ||
              s.Saw("Thou art shunned as a coward"));

  // Resting overnight ends the call.
  s.Answer("r");
  ASSERT_TRUE(s.WaitForPrompt("Dost thou remain in thy guild overnight? (y/N)"));
  s.Answer("y");
  EXPECT_EQ(s.Wait(8000), 0);

  KnightRecord k = SavedKnight();
  EXPECT_EQ(k.Guild, 2);
  EXPECT_EQ(k.VotedFor, PadRight("Sir Edmund", 35));
  EXPECT_GE(k.GoldInHand, 800) << "the fee paid, the work's pay and loot kept";
  EXPECT_EQ(k.TurnsLeft, 0);
  EXPECT_EQ(k.HitPoints, k.MaxHitPoints);
  EXPECT_EQ(k.Whereabouts, 0);
  EXPECT_EQ(k.Whereabouts2, 0);
  EXPECT_NE(k.LastPlayed, 40000);
  GuildRecord brotherhood = SavedGuild(2);
  EXPECT_EQ(brotherhood.Leader, PadRight("Sir Edmund", 35));
  EXPECT_EQ(brotherhood.MemberCount, 1);
  std::string news = ReadText(Game + "VRPLAYS.VR");
  for (const char* line :
       {"Sir Edmund changes Guild Allegiance", "and joins the Brotherhood of the Long Road",
        "A VOTE is tallied for the Brotherhood of the Long Road",
        "Sir Edmund seeks refuge within his guild..."})
    EXPECT_NE(news.find(line), std::string::npos) << line;
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR")) << "the lock is gone";
  EXPECT_TRUE(FileExists(Game + "VRNEWS.ASC")) << "the end of the call wrote the bulletins";
}

}  // namespace
