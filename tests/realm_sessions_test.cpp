// Whole sessions between callers, each call vrrealm as a process of its own
// on a pseudo-terminal: one caller plays at the local terminal, the other as
// a stdio door from the door32.sys of his own node. Between calls the tests
// read the stored records back through the codecs, and each caller is shown
// on his next call what the other did: a street attack and a challenge, a
// guild vote and a guild scroll, a promotion through the realm's own quests.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Process.h"
#include "SessionDriver.h"
#include "TestSupport.h"
#include "files/Files.h"
#include "records/Records.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

// How a caller reaches the game.
enum class Line {
  LocalTerminal,  // vrrealm LOCAL, the caller named in VRLOCAL.SYS
  StdioDoor,      // a stdio door on a pty, from the door32.sys of his node
};

// A prompt and the keys that answer it. A reply is given whenever the row of
// the cursor holds its prompt; a reply marked Once answers a question shown
// anywhere on the screen, the first time only (a quest asks and waits with
// the cursor below its question).
struct Reply {
  std::string Prompt;
  std::string Keys;
  bool Once = false;
};

// One call, and the game's ways through it: entering, answering whatever
// comes, reading the news, leaving.
class Call : public SessionDriver {
 public:
  // A call of the board user on his node, in ANSI or plain text.
  Call(const std::string& game, Line line, const std::string& user, int node,
       DisplayMode display = DisplayMode::Ansi)
      : SessionDriver(game) {
    SessionOptions options;
    options.Line = line == Line::LocalTerminal ? Channel::Local : Channel::PtyDoor;
    options.Display = display;
    options.Caller = user;
    options.Node = node;
    options.Environment = {{"VRREALM_TEST_SEED", "5"}};
    Start(options);
  }

  // Waits for prompt on the row of the cursor, on a screen that shows
  // screenText when one is given, then answers it.
  ::testing::AssertionResult Step(const std::string& prompt, const std::string& keys,
                                  const std::string& screenText = "") {
    if (!WaitForPromptOn(prompt, screenText, 10000))
      return ::testing::AssertionFailure() << "never asked: " << prompt << " / " << screenText << "\n"
                                           << ScreenText();
    Answer(keys);
    return ::testing::AssertionSuccess();
  }
  struct StepSpec {
    std::string Prompt, Keys;
    std::string ScreenText = "";
  };
  ::testing::AssertionResult Steps(const std::vector<StepSpec>& steps) {
    for (const StepSpec& step : steps)
      if (auto r = Step(step.Prompt, step.Keys, step.ScreenText); !r) return r;
    return ::testing::AssertionSuccess();
  }
  // Answers what comes (fights, pauses, yes/no questions and the replies
  // given) until the cursor's row holds prompt.
  ::testing::AssertionResult PlayUntil(const std::string& prompt, std::vector<Reply> replies = {},
                                       int ms = 60000) {
    replies.insert(replies.end(), {{"Thy Battle Choice?", BattleKey},
                                   {"Press RETURN to Continue", "\r"},
                                   {"(Y/n)", "y"},
                                   {"(y/N)", "n"}});
    std::set<std::string> answered;
    for (auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
      Pump(50);
      if (Shows("Thou art challenged in the street!!")) Seen.insert("street attack");
      const std::string line = CursorLine();
      if (line.find(prompt) != std::string::npos) return ::testing::AssertionSuccess();
      for (const Reply& r : replies) {
        if (r.Once ? answered.count(r.Prompt) == 0 && Shows(r.Prompt) : line.find(r.Prompt) != std::string::npos) {
          answered.insert(r.Prompt);
          Answer(r.Keys);
          break;
        }
      }
    }
    return ::testing::AssertionFailure() << "never asked: " << prompt << "\n" << ScreenText();
  }
  // From the title to the courtyard; replies answer the greetings on the way.
  ::testing::AssertionResult Enter(std::vector<Reply> replies = {}) {
    replies.push_back({"Press ENTER/RETURN to Enter the Realm", "\r"});
    return PlayUntil("Thy Knightly Command?", replies);
  }
  // Leaves the knight in the courtyard, which ends the call.
  ::testing::AssertionResult Leave() {
    if (auto r = PlayUntil("Thy Knightly Command?"); !r) return r;
    Answer("r");
    if (auto r = Step("Dost thou leave thy Knight in the Courtyard? (y/N)", "y"); !r) return r;
    if (!Ended(10000)) return ::testing::AssertionFailure() << "the call did not end";
    if (ExitCode() != 0) return ::testing::AssertionFailure() << "exit code " << ExitCode();
    return ::testing::AssertionSuccess();
  }
  // From the courtyard through the news of the kingdom (V, N) back to the
  // menu of the Scrolls of Events.
  ::testing::AssertionResult ReadTheNews() {
    if (auto r = PlayUntil("Thy Knightly Command?"); !r) return r;
    Answer("v");
    if (auto r = Step("Thy Choice?", "n", "Ye Scrolls of Events"); !r) return r;
    return PlayUntil("Thy Choice?", {{"Continue? (Y/n/=)", "y"}}, 20000);
  }

  std::string BattleKey = "p";  // parry: both hands strike, however tired
};

// A knight of the prepared realm: strong, with the world's Starfall Glaive
// (140 damage at any range) readied, last seen yesterday.
KnightRecord Champion(const std::string& name, const std::string& user) {
  KnightRecord k;
  k.Name = name;
  k.UserName = user;
  k.HitPoints = k.MaxHitPoints = 30000;
  k.GoldInHand = 100;
  k.LastPlayed = static_cast<std::uint16_t>(TodayJulian() - 1);
  k.Guild = 1;
  k.Fatigue = 10;
  for (AttributeTriple* a : {&k.Strength, &k.Dexterity, &k.Wisdom, &k.Constitution, &k.Charisma}) *a = {18, 0, 0};
  k.Weapons[1] = 44;
  k.WeaponUses[1] = 250;
  k.OffenseSkill[1] = k.OffenseSkill[2] = 100;
  k.LeftHand = 1;
  return k;
}

template <class Record, std::size_t Size>
std::vector<Record> ReadRecords(const std::string& path, Record (*decode)(std::span<const std::uint8_t, Size>)) {
  std::vector<Record> all;
  const auto bytes = ReadBytes(path);
  for (std::size_t at = 0; at + Size <= bytes.size(); at += Size)
    all.push_back(decode(std::span<const std::uint8_t, Size>(bytes.data() + at, Size)));
  return all;
}

class RealmSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeInstallation(Game));
  }
  std::vector<KnightRecord> Knights() { return StoredKnights(Game); }
  KnightRecord Knight(const std::string& name) {
    for (const KnightRecord& k : Knights())
      if (k.Name == name) return k;
    ADD_FAILURE() << "no knight " << name;
    return {};
  }
  void SaveKnights(const std::vector<KnightRecord>& knights) {
    WriteRecords(Game + "PLAYERS.VR", knights, EncodeKnight);
  }
  std::vector<std::string> News() {
    std::vector<std::string> lines;
    for (const NewsRecord& n : StoredNews(Game)) lines.push_back(n.Text);
    return lines;
  }
  bool NewsHas(const std::string& line) {
    const auto all = News();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  // The body of a scroll, as stored in MESSAGE.VR; empty when its offsets
  // lie outside the file.
  std::string Body(const ScrollIndexRecord& scroll) {
    const std::string bodies = ReadText(Game + "MESSAGE.VR");
    if (scroll.BodyStart < 0 || scroll.BodyStart > scroll.BodyEnd ||
        static_cast<std::size_t>(scroll.BodyEnd) > bodies.size())
      return {};
    return bodies.substr(static_cast<std::size_t>(scroll.BodyStart),
                         static_cast<std::size_t>(scroll.BodyEnd - scroll.BodyStart));
  }
  // A night passes. The clock cannot be moved, so every day stamp of the
  // realm moves a day back (knights, news, scrolls, challenges); then the
  // daily run ages the realm.
  void NextDay() {
    auto knights = Knights();
    for (KnightRecord& k : knights) --k.LastPlayed;
    SaveKnights(knights);
    auto news = ReadRecords(Game + "VRPLAYS.VR", DecodeNews);
    for (NewsRecord& n : news) --n.Day;
    WriteRecords(Game + "VRPLAYS.VR", news, EncodeNews);
    auto scrolls = ReadRecords(Game + "MSGSIDX.VR", DecodeScrollIndex);
    for (ScrollIndexRecord& s : scrolls) --s.WrittenOn;
    WriteRecords(Game + "MSGSIDX.VR", scrolls, EncodeScrollIndex);
    auto challenges = ReadRecords(Game + "VRCHALL.VR", DecodeChallenge);
    for (ChallengeRecord& c : challenges) --c.IssuedOn;
    WriteRecords(Game + "VRCHALL.VR", challenges, EncodeChallenge);
    // The night is a new day the clock does not show: the run is forced.
    auto run = RunProcess({Game + "vrrealm", "MAINTAIN", "--force"}, {Game, "", -1, -1, 30000});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  }

  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
};

// A new knight left in the courtyard by a door caller is attacked and slain
// there by a local caller who has challenged him; the slain knight's next
// call, a day later, raises him, shows him the news and makes him answer the
// challenge.
TEST_F(RealmSessions, AKnightLeftInTheCourtyardIsAttackedAndChallenged) {
  SaveKnights({[] {
    KnightRecord bors = Champion("Sir Bors", "Bors Hale");
    bors.GameOp = 1;  // quits any street attacker at once: his gold changes only by the fight he seeks
    return bors;
  }()});

  {  // Aldric's first call, on node 2: a new knight, left in the courtyard.
    Call aldric(Game, Line::StdioDoor, "Aldric Marsh", 2);
    ASSERT_TRUE(aldric.Enter({{"Are these traits acceptable?", "y"},
                              {"Enter thy Knights Name:", "Sir Aldric\r"},
                              {"Be this thy chosen name? (y/N)", "y"}}));
    ASSERT_TRUE(aldric.Leave());
  }
  const KnightRecord aldricBefore = Knight("Sir Aldric");
  ASSERT_EQ(aldricBefore.Whereabouts, 255) << "left to wander the streets";
  ASSERT_GT(aldricBefore.HitPoints, 0);

  {  // Bors at the local terminal challenges him, then attacks him in the streets.
    Call bors(Game, Line::LocalTerminal, "Bors Hale", 1);
    bors.BattleKey = "q";
    ASSERT_TRUE(bors.Enter());
    bors.Answer("c");
    ASSERT_TRUE(bors.Step("Thy Choice? (R,L,C,Q,?)", "c"));
    ASSERT_TRUE(bors.WaitForPrompt("Thy Choice? (N,P,E,D,?)"));
    EXPECT_TRUE(bors.Shows("2: Sir Aldric")) << bors.ScreenText();
    bors.Answer("e");
    ASSERT_TRUE(bors.Step("Enter the Knight's Index Number", "2\r"));
    ASSERT_TRUE(bors.Step("Thy Choice? (R,L,C,Q,?)", "q"));

    ASSERT_TRUE(bors.PlayUntil("Thy Knightly Command?"));
    bors.Answer("f");
    const std::string menu = "nter the NAME of the Knight";
    ASSERT_TRUE(bors.Step("Thy Choice?", "l", menu));
    ASSERT_TRUE(bors.Step("Thy Choice?", "d", "Sir Aldric")) << "the courtyard's list";
    ASSERT_TRUE(bors.Step("Thy Choice?", "e", menu));
    // The fight may begin while the name is still being answered.
    bors.BattleKey = "p";
    bors.Watched = {"*>> VICTORY! <<*", "Thine Foe's Statistics"};
    ASSERT_TRUE(bors.Step("ENTER the NAME of the Knight:", "sir aldric\r"));
    ASSERT_TRUE(bors.PlayUntil("Thy Choice?"));
    EXPECT_TRUE(bors.Saw("Thine Foe's Statistics"));
    EXPECT_TRUE(bors.Saw("*>> VICTORY! <<*"));
    ASSERT_TRUE(bors.Shows("Fighting Knights in the Courtyard"));
    // The slain knight is out of the courtyard.
    bors.Answer("e");
    ASSERT_TRUE(bors.Step("ENTER the NAME of the Knight:", "Sir Aldric\r"));
    EXPECT_TRUE(bors.WaitFor("That Knight is not in the Courtyard!!")) << bors.ScreenText();
    ASSERT_TRUE(bors.Step("Press RETURN to Continue", "\r"));
    ASSERT_TRUE(bors.Step("Thy Choice?", "q", menu));
    bors.BattleKey = "q";
    ASSERT_TRUE(bors.Leave());
  }

  const KnightRecord aldric = Knight("Sir Aldric"), bors = Knight("Sir Bors");
  EXPECT_EQ(aldric.HitPoints, 0);
  EXPECT_EQ(aldric.Whereabouts, 0);
  EXPECT_EQ(aldric.Whereabouts2, 0);
  EXPECT_EQ(aldric.GoldInHand, aldricBefore.GoldInHand - (bors.GoldInHand - 100))
      << "he lost exactly the gold found on him";
  // His readied weapon and armour went to Bors if Bors took them, and only then.
  const std::uint8_t weapon = aldricBefore.Weapons[aldricBefore.LeftHand];
  const bool weaponTaken = std::count(bors.Weapons.Items.begin(), bors.Weapons.Items.end(), weapon) > 0;
  EXPECT_EQ(aldric.Weapons[aldricBefore.LeftHand] == 0, weaponTaken);
  EXPECT_EQ(aldric.LeftHand == 0, weaponTaken);
  const std::uint8_t armour = aldricBefore.Armours[aldricBefore.ArmourWorn];
  const bool armourTaken = std::count(bors.Armours.Items.begin(), bors.Armours.Items.end(), armour) > 0;
  EXPECT_EQ(aldric.Armours[aldricBefore.ArmourWorn] == 0, armourTaken);
  EXPECT_EQ(aldric.Magics, aldricBefore.Magics) << "nothing unreadied is taken";
  EXPECT_EQ(bors.Challenged, "Sir Aldric");
  auto challenges = ReadRecords(Game + "VRCHALL.VR", DecodeChallenge);
  ASSERT_EQ(challenges.size(), 1u);
  EXPECT_EQ(challenges[0].Challenger, "Sir Bors");
  EXPECT_EQ(challenges[0].Defender, "Sir Aldric");
  EXPECT_EQ(challenges[0].Closed, 0);
  for (const char* line : {"Sir Bors CHALLENGES Sir Aldric!!", "Sir Bors engages in street battle!!",
                           "    Against: Sir Aldric", "Sir Aldric is slain in combat!!!"})
    EXPECT_TRUE(NewsHas(line)) << line;

  NextDay();
  {  // Aldric's next call: raised from the dead, he must answer the challenge.
    Call aldricAgain(Game, Line::StdioDoor, "Aldric Marsh", 2);
    aldricAgain.Watched = {"Thou art Challenged!", "Thou art Challenged By:", "Sir Bors"};
    ASSERT_TRUE(aldricAgain.PlayUntil("Thy Choice, Spirit??", {{"Press ENTER/RETURN to Enter the Realm", "\r"}}));
    aldricAgain.Answer("1");
    ASSERT_TRUE(aldricAgain.PlayUntil("Thy Choice? (N,P,A,D,?)"));
    EXPECT_TRUE(aldricAgain.Saw("Thou art Challenged!"));
    EXPECT_TRUE(aldricAgain.Shows("1:  Sir Bors")) << aldricAgain.ScreenText();
    aldricAgain.Answer("a");
    ASSERT_TRUE(aldricAgain.Step("Enter the Challenge Index Number", "1\r"));
    ASSERT_TRUE(aldricAgain.PlayUntil("Thy Knightly Command?"));
    aldricAgain.Watched = {"Sir Bors engages in street battle!!", "Sir Aldric is slain in combat!!!",
                           "Sir Aldric ACCEPTS CHALLENGE!!!!"};
    ASSERT_TRUE(aldricAgain.ReadTheNews());
    aldricAgain.Answer("q");
    for (const std::string& line : aldricAgain.Watched) EXPECT_TRUE(aldricAgain.Saw(line)) << line;
    ASSERT_TRUE(aldricAgain.Leave());
  }
  challenges = ReadRecords(Game + "VRCHALL.VR", DecodeChallenge);
  ASSERT_EQ(challenges.size(), 1u);
  EXPECT_EQ(challenges[0].Closed, 1) << "fought";
  EXPECT_EQ(challenges[0].Outcome, 1) << "the challenger was not beaten";
  EXPECT_EQ(Knight("Sir Aldric").HitPoints, 1) << "beaten, but nobody dies of a challenge";
  EXPECT_TRUE(NewsHas("    Outcome: Sir Aldric accepts defeat with head bowed low..."));
  EXPECT_GE(Knight("Sir Bors").HitPoints, 1);
  EXPECT_EQ(Knight("Sir Bors").Whereabouts, 255) << "still wandering the streets";
  EXPECT_TRUE(NewsHas("Sir Aldric mysteriously appears in the Realm..."));
  EXPECT_TRUE(NewsHas("Sir Aldric ACCEPTS CHALLENGE!!!!"));
  EXPECT_TRUE(NewsHas("    Against: Sir Bors"));
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

// Two knights of one guild: one votes the other its leader and writes him a
// private scroll in the guild's scroll room; the other is offered it at his
// next call, replies, and votes for the first, which ties the vote; each
// sees the guild's result in its hall. The daily run between pays the leader.
TEST_F(RealmSessions, AGuildVoteAndScrollsBetweenTwoKnights) {
  SaveKnights({Champion("Sir Aldric", "Aldric Marsh"), Champion("Sir Bors", "Bors Hale")});
  // From the courtyard to the hall of the knight's own guild.
  const std::string hallOfKnights = "Ye Kingdom's HALL of KNIGHTS", guildHall = "GUILD:    ",
                    scrollRoom = "The Scrolls of Thy Guild";
  const std::vector<Call::StepSpec> toTheHall = {{"Thy Knightly Command?", "g"},
                                                 {"Press RETURN to Continue", "\r", "guilds to meet on equal footing."},
                                                 {"Thy Choice?", "e", hallOfKnights}};
  // From the hall, a vote for the knight named.
  auto vote = [&](const std::string& name) {
    return std::vector<Call::StepSpec>{{"Thy Choice?", "v", guildHall},
                                       {"Thy Choice?", "e", "Ye Guild's Voting Booth"},
                                       {"ENTER the NAME of the Knight:", name + "\r"}};
  };
  // After a vote the booth's menu comes again; Q leads back to the hall.
  const std::vector<Call::StepSpec> leaveTheBooth = {{"Thy Choice?", "q", "Ye Guild's Voting Booth"}};
  // From the hall back to the courtyard.
  const std::vector<Call::StepSpec> toTheCourtyard = {{"Thy Choice?", "q", guildHall},
                                                      {"Thy Choice?", "q", hallOfKnights}};

  {  // Aldric at the local terminal.
    Call aldric(Game, Line::LocalTerminal, "Aldric Marsh", 1);
    aldric.Watched = {"Thou hast no new scrolls in thy Guild.."};
    ASSERT_TRUE(aldric.Enter());
    EXPECT_TRUE(aldric.Saw("Thou hast no new scrolls in thy Guild.."));
    ASSERT_TRUE(aldric.Steps(toTheHall));
    ASSERT_TRUE(aldric.WaitFor("GUILD:    Order of the Hearth")) << aldric.ScreenText();
    ASSERT_TRUE(aldric.Steps(vote("sir bors")));
    ASSERT_TRUE(aldric.WaitFor("SUCCESS!!")) << aldric.ScreenText();
    ASSERT_TRUE(aldric.Step("Press RETURN to Continue", "\r"));
    ASSERT_TRUE(aldric.Steps(leaveTheBooth)) << "the booth asks again after a vote";
    ASSERT_TRUE(aldric.WaitFor("LEADER:   Sir Bors")) << aldric.ScreenText();
    ASSERT_TRUE(aldric.Steps({{"Thy Choice?", "g", guildHall},
                              {"Thy Choice?", "s", scrollRoom},
                              {"(RETURN for ALL KNIGHTS):", "Sir Bors\r"},
                              {"TITLE of SCROLL:", "Of the vote\r"},
                              {"Is this scroll PRIVATE? (Y/n)", "y"},
                              {"01:", "Thou hast my voice, Bors.\r"},
                              {"02:", "\r"},
                              {"urn Scroll ?", "s"},
                              {"Press RETURN to Continue", "\r"},
                              {"Thy Choice?", "q", scrollRoom}}));
    ASSERT_TRUE(aldric.Steps(toTheCourtyard));
    ASSERT_TRUE(aldric.Leave());
  }
  EXPECT_EQ(Knight("Sir Aldric").VotedFor, PadRight("Sir Bors", 35));
  EXPECT_EQ(ReadRecords(Game + "GUILDED.VR", DecodeGuild).at(0).Leader, PadRight("Sir Bors", 35));
  EXPECT_TRUE(NewsHas("A VOTE is tallied for the Order of the Hearth"));
  auto scrolls = ReadRecords(Game + "MSGSIDX.VR", DecodeScrollIndex);
  ASSERT_EQ(scrolls.size(), 1u);
  EXPECT_EQ(scrolls[0].From, "Sir Aldric");
  EXPECT_EQ(scrolls[0].To, "Sir Bors");
  EXPECT_EQ(scrolls[0].Area, 1) << "the scroll room of guild 1";
  EXPECT_EQ(scrolls[0].Private, 1);
  EXPECT_EQ(scrolls[0].Title, "Of the vote");
  const std::string bodies = ReadText(Game + "MESSAGE.VR");
  EXPECT_NE(Body(scrolls[0]).find("Thou hast my voice, Bors."), std::string::npos);

  const std::int32_t borsGold = Knight("Sir Bors").GoldInHand;
  NextDay();
  EXPECT_EQ(Knight("Sir Bors").GoldInHand, borsGold + 100) << "the daily run pays the leader";

  {  // Bors, a stdio door in plain text on node 2: the scroll waits for him at entry.
    Call bors(Game, Line::StdioDoor, "Bors Hale", 2, DisplayMode::Plain);
    ASSERT_TRUE(bors.PlayUntil("Thou hast new scrolls in thy Guild.. Read now? (Y/n):",
                               {{"Press ENTER/RETURN to Enter the Realm", "\r"}}));
    bors.Answer("y");
    ASSERT_TRUE(bors.Step("Thy Choice?", "t", "Thou art Reading Scrolls"));
    ASSERT_TRUE(bors.WaitForPrompt("eply  [S]top?")) << bors.ScreenText();
    for (const char* shown : {"Of the vote", "(PRIVATE)", "Thou hast my voice, Bors.", "Sir Aldric"})
      EXPECT_TRUE(bors.Shows(shown)) << shown << "\n" << bors.ScreenText();
    ASSERT_TRUE(bors.Steps({{"eply  [S]top?", "r"},
                            {"Is this scroll PRIVATE? (Y/n)", "y"},
                            {"01:", "And thou mine, Aldric.\r"},
                            {"02:", "\r"},
                            {"urn Scroll ?", "s"},
                            {"Press RETURN to Continue", "\r"}}));
    ASSERT_TRUE(bors.PlayUntil("Thy Choice?"));
    ASSERT_TRUE(bors.Shows("Thou art Reading Scrolls"));
    bors.Answer("q");
    ASSERT_TRUE(bors.Enter());
    ASSERT_TRUE(bors.Steps(toTheHall));
    ASSERT_TRUE(bors.WaitFor("LEADER:   Sir Bors")) << bors.ScreenText();
    ASSERT_TRUE(bors.Steps(vote("Sir Aldric")));
    ASSERT_TRUE(bors.WaitForPrompt("Press RETURN to Continue"));
    EXPECT_TRUE(bors.Shows("RESULTS: TIE!")) << "one vote each\n" << bors.ScreenText();
    bors.Answer("\r");
    ASSERT_TRUE(bors.Steps(leaveTheBooth));
    EXPECT_TRUE(bors.WaitFor("LEADER:   No Leader")) << bors.ScreenText();
    ASSERT_TRUE(bors.Steps(toTheCourtyard));
    ASSERT_TRUE(bors.Leave());
  }
  EXPECT_EQ(Knight("Sir Bors").VotedFor, PadRight("Sir Aldric", 35));
  EXPECT_TRUE(NewsHas("     The resulting leader: No Leader"));
  EXPECT_EQ(ReadRecords(Game + "GUILDED.VR", DecodeGuild).at(0).Leader, PadRight("No Leader", 35));
  scrolls = ReadRecords(Game + "MSGSIDX.VR", DecodeScrollIndex);
  ASSERT_EQ(scrolls.size(), 2u);
  EXPECT_EQ(scrolls[1].From, "Sir Bors");
  EXPECT_EQ(scrolls[1].To, "Sir Aldric");
  EXPECT_EQ(scrolls[1].Area, 1);
  EXPECT_EQ(scrolls[1].Title, "Of the vote") << "a reply keeps the title";
  EXPECT_EQ(ReadText(Game + "MESSAGE.VR").substr(0, bodies.size()), bodies) << "bodies only grow";
  EXPECT_NE(Body(scrolls[1]).find("And thou mine, Aldric."), std::string::npos);

  const std::int32_t aldricGold = Knight("Sir Aldric").GoldInHand;
  NextDay();
  EXPECT_EQ(Knight("Sir Aldric").GoldInHand, aldricGold) << "a guild without a leader pays nobody";
  {  // Aldric's next call: the reply, and a guild without a leader.
    Call aldric(Game, Line::LocalTerminal, "Aldric Marsh", 1);
    ASSERT_TRUE(aldric.PlayUntil("Thou hast new scrolls in thy Guild.. Read now? (Y/n):",
                                 {{"Press ENTER/RETURN to Enter the Realm", "\r"}}));
    aldric.Answer("y");
    ASSERT_TRUE(aldric.Step("Thy Choice?", "t", "Thou art Reading Scrolls"));
    ASSERT_TRUE(aldric.WaitForPrompt("eply  [S]top?")) << aldric.ScreenText();
    EXPECT_TRUE(aldric.Shows("And thou mine, Aldric.")) << aldric.ScreenText();
    ASSERT_TRUE(aldric.Step("eply  [S]top?", "n"));
    ASSERT_TRUE(aldric.WaitForPrompt("Press RETURN to Continue"));
    EXPECT_TRUE(aldric.Shows("There be not another scroll here..")) << "his own scroll is not to him";
    ASSERT_TRUE(aldric.Steps({{"Press RETURN to Continue", "\r"}, {"Thy Choice?", "q", "Thou art Reading Scrolls"}}));
    ASSERT_TRUE(aldric.Enter());
    ASSERT_TRUE(aldric.Steps(toTheHall));
    EXPECT_TRUE(aldric.WaitFor("LEADER:   No Leader")) << aldric.ScreenText();
    ASSERT_TRUE(aldric.Steps(toTheCourtyard));
    ASSERT_TRUE(aldric.Leave());
  }
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

// A knight of level 0 plays the four shipped quests of his level as a stdio
// door caller, one a day (each is a day's journey), fights what they send
// and is promoted when the last is done; another knight's next call, at the
// local terminal, shows the promotion in the news and the new level in the
// rankings.
TEST_F(RealmSessions, APromotionThroughTheRealmsQuestsOfLevelZero) {
  SaveKnights({Champion("Sir Gawain", "Gawain Reed"), Champion("Sir Bors", "Bors Hale")});
  // The answers of the quests' questions: accept and search at the mill,
  // fight at the bridge, the white root in the glade, walk on past the
  // fortune-teller and wrestle at the fair.
  const std::vector<Reply> answers = {{"ccept the miller's plea", "a", true},
                                      {"[S]earch the spilled grain", "s", true},
                                      {"Thy choice, Sir Knight?", "f"},
                                      {"Which dost thou pick?", "w", true},
                                      {"[P]ay the fortune-teller, or [W]alk on?", "w", true},
                                      {"[W]restle Big Wat, or [D]ecline with a bow?", "w", true},
                                      {"Press Thy ENTER/RETURN key to continue", "\r"}};
  for (const char* quest : {"1", "2", "3", "4"}) {
    SCOPED_TRACE(std::string("quest ") + quest);
    Call gawain(Game, Line::StdioDoor, "Gawain Reed", 3);
    // The installation's promotion screen, in ANSI.
    gawain.Watched = {"ALL THY QUESTS ARE DONE", "Thou art PROMOTED!", "Thou hast not the Turns"};
    ASSERT_TRUE(gawain.Enter());
    gawain.Answer("q");
    ASSERT_TRUE(gawain.PlayUntil("Thy Choice?", answers));
    ASSERT_TRUE(gawain.Shows("Ye Unfinished Quests")) << gawain.ScreenText();
    EXPECT_TRUE(gawain.Shows(std::string("[") + quest + "]")) << "the quest is on offer";
    gawain.Answer(quest);
    if (std::string_view(quest) != "4") {
      // Back in the menu with the day's turns spent on the journey.
      ASSERT_TRUE(gawain.PlayUntil("Thy Choice?", answers));
      ASSERT_TRUE(gawain.Shows("Ye Unfinished Quests")) << gawain.ScreenText();
      EXPECT_FALSE(gawain.Shows(std::string("[") + quest + "]")) << "the quest is done";
      gawain.Answer(std::string(1, static_cast<char>(quest[0] + 1)));
      ASSERT_TRUE(gawain.PlayUntil("Thy Choice?", answers));
      EXPECT_TRUE(gawain.Saw("Thou hast not the Turns")) << "one journey a day";
      gawain.Answer("q");
      ASSERT_TRUE(gawain.PlayUntil("Thy Knightly Command?", answers));
      EXPECT_FALSE(gawain.Saw("Thou art PROMOTED!"));
    } else {
      ASSERT_TRUE(gawain.PlayUntil("Thy Knightly Command?", answers)) << "the last quest promotes and leaves";
      EXPECT_TRUE(gawain.Saw("ALL THY QUESTS ARE DONE"));
      EXPECT_TRUE(gawain.Saw("Thou art PROMOTED!"));
    }
    ASSERT_TRUE(gawain.Leave());
    if (std::string_view(quest) != "4") NextDay();
  }
  const KnightRecord gawain = Knight("Sir Gawain");
  EXPECT_EQ(gawain.Level, 1);
  EXPECT_EQ(gawain.QuestsDone, (Slots<std::uint8_t, 10>{})) << "the new level starts afresh";
  EXPECT_EQ(gawain.QuestKeys, (Slots<std::uint8_t, 100>{}));
  EXPECT_GT(gawain.HitPoints, 0);
  EXPECT_TRUE(NewsHas("  Sir Gawain is PROMOTED to Level 1 !!!"));

  NextDay();
  {
    Call bors(Game, Line::LocalTerminal, "Bors Hale", 1);
    bors.Watched = {"Sir Gawain is PROMOTED to Level 1 !!!"};
    ASSERT_TRUE(bors.Enter());
    ASSERT_TRUE(bors.ReadTheNews());
    EXPECT_TRUE(bors.Saw("Sir Gawain is PROMOTED to Level 1 !!!"));
    ASSERT_TRUE(bors.Step("Thy Choice?", "r"));
    ASSERT_TRUE(bors.WaitForPrompt("Press RETURN to Continue")) << bors.ScreenText();
    EXPECT_TRUE(bors.Shows(PadRight("Sir Gawain", 36) + "LEVEL:   1")) << bors.ScreenText();
    ASSERT_TRUE(bors.PlayUntil("Thy Choice?"));
    bors.Answer("q");
    ASSERT_TRUE(bors.Leave());
  }
}

}  // namespace
