// The game operators' editor: which values it takes and which it refuses,
// the lines of VRGAMEOP.LOG, and scripted sessions through the list of
// knights and the edit screen.

#include "gameop/GameOp.h"

#include <sys/stat.h>

#include "RealmFixture.h"
#include "TestSupport.h"
#include "files/Files.h"
#include "store/Store.h"

namespace {

constexpr std::uint16_t Today = 46366;  // 12 December 2026
// The heading GameOpLog writes when it creates the file: a title line, a rule of 50 dashes and
// three blank line breaks, all with CR LF endings. Every expected log below begins with it.
const std::string Heading = "\r\n      Game-Op Activity Log\r\n" + std::string(50, '-') + "\r\n\r\n\r\n";

// A realm of three knights, stored in PLAYERS.VR and loaded into the roster. The caller plays a
// copy of the first knight, and GameOp is set only on that in-memory copy, never on the stored
// record.
class GameOpTest : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    Door.DisplayMode = 0;
    std::vector<KnightRecord> knights;
    for (const char* name : {"Sir Aldric", "Sir Bors", "Sir Cedric"}) knights.push_back(Someone(name));
    WriteRecords(Dir / "PLAYERS.VR", knights, EncodeKnight);
    // The roster is loaded after the file is written, so the editor's list holds these three names
    // in file order.
    LoadRoster();
    // Edits of the operator's own knight go to this copy and are then written back to record 0;
    // see TheOperatorsOwnKnightIsEditedAsItStandsInPlay.
    Knight = knights[0];
    Knight.GameOp = 1;
  }
  // Gives every edit key a known start value: HP 100 of 100, level 3, gold 1000, 20 turns. The
  // user name drops the first four characters and adds " Marsh", so "Sir Bors" gives "Bors Marsh".
  // The nonzero quest slots make the quest reset visible.
  static KnightRecord Someone(const std::string& name) {
    KnightRecord k;
    k.Name = name;
    k.UserName = name.substr(4) + " Marsh";
    k.HitPoints = k.MaxHitPoints = 100;
    k.Level = 3;
    k.GoldInHand = 1000;
    k.TurnsLeft = 20;
    k.LastPlayed = Today;
    k.QuestKeys[7] = 9;
    k.QuestsDone[2] = 1;
    return k;
  }
  // The record number is zero-based, so Stored(1) is Sir Bors.
  KnightRecord Stored(int recordNumber) { return ReadKnight(recordNumber); }
  std::string Log() { return ReadText(Dir / "VRGAMEOP.LOG"); }
};

// ApplyGameOpEdit is driven directly. Current and maximum HP refuse zero, negatives and
// non-numbers. Level refuses values past 255 but takes -1 as 255 and non-numbers or empty input as
// 0. Gold takes any number, negatives included, and treats non-numbers as 0. Turns refuse 0,
// negatives, values past 255 and non-numbers.
TEST_F(GameOpTest, WhichValuesTheEditTakes) {
  struct Case {
    char Key;
    const char* Typed;
    std::int32_t Expected;  // the field afterwards (a refusal leaves the start value)
    const char* Log;        // nullptr: refused, no log line
  } cases[] = {
      {'1', "25", 25, "   Current HP from 100 to 25"},
      {'1', "9999", 9999, "   Current HP from 100 to 9999"},
      {'1', "0", 100, nullptr},
      {'1', "-5", 100, nullptr},
      {'1', "ten", 100, nullptr},
      {'1', "", 100, nullptr},
      {'2', "120", 120, "   Maximum HP from 100 to 120"},
      {'2', "0", 100, nullptr},
      {'2', "x1", 100, nullptr},
      {'3', "4", 4, "   Player Lvl from 3 to 4"},
      {'3', "255", 255, "   Player Lvl from 3 to 255"},
      {'3', "300", 3, nullptr},
      {'3', "256", 3, nullptr},
      {'3', "-1", 255, "   Player Lvl from 3 to 255"},
      {'3', "abc", 0, "   Player Lvl from 3 to 0"},
      {'3', "", 0, "   Player Lvl from 3 to 0"},
      {'4', "2500", 2500, "   Gold from 1000 to 2500"},
      {'4', "-500", -500, "   Gold from 1000 to -500"},
      {'4', "99999999", 99999999, "   Gold from 1000 to 99999999"},
      {'4', "lots", 0, "   Gold from 1000 to 0"},
      {'4', "", 0, "   Gold from 1000 to 0"},
      {'5', "12", 12, "   Turns from 20 to 12"},
      {'5', "255", 255, "   Turns from 20 to 255"},
      {'5', "256", 20, nullptr},
      {'5', "300", 20, nullptr},
      {'5', "0", 20, nullptr},
      {'5', "-3", 20, nullptr},
      {'5', "many", 20, nullptr},
  };
  // Each case starts from a fresh knight, so no earlier edit leaks into the next case.
  for (const Case& c : cases) {
    KnightRecord k = Someone("Sir Bors");
    const KnightRecord before = k;
    std::optional<std::string> line = ApplyGameOpEdit(k, c.Key, c.Typed);
    // Key 1 is current HP, 2 maximum HP, 3 level and 4 gold; any other key, here only 5, is turns.
    const std::int32_t value = c.Key == '1'   ? k.HitPoints
                               : c.Key == '2' ? k.MaxHitPoints
                               : c.Key == '3' ? k.Level
                               : c.Key == '4' ? k.GoldInHand
                                              : k.TurnsLeft;
    const std::string what = std::string(1, c.Key) + " \"" + c.Typed + "\"";
    EXPECT_EQ(value, c.Expected) << what;
    if (c.Log) {
      EXPECT_EQ(line, std::optional<std::string>(c.Log)) << what;
    } else {
      EXPECT_EQ(line, std::nullopt) << what;
      // A refusal must leave the whole encoded record byte for byte as it was, not just the edited
      // field.
      EXPECT_EQ(EncodeKnight(k), EncodeKnight(before)) << what << ": a refusal changes nothing";
    }
  }
}

// The first call creates VRGAMEOP.LOG with the heading, and later calls append one CR LF line
// each. A lone space is the line the editor writes after each edited knight.
TEST_F(GameOpTest, TheLogIsMadeWithItsHeadingThenAppendedTo) {
  GameOpLog("first");
  EXPECT_EQ(Log(), Heading + "first\r\n");
  GameOpLog(" ");
  GameOpLog("   Reset Player's Quests");
  EXPECT_EQ(Log(), Heading + "first\r\n \r\n   Reset Player's Quests\r\n");

  // A data path naming a directory that does not exist makes the log unwritable, and GameOpLog
  // must then raise an error rather than return.
  Config.DataPath = Dir / "missing/";
  EXPECT_NE(ErrorCodeOf([] { GameOpLog("lost"); }), 0) << "an edit that cannot be logged is no silent edit";
}

// Knight 2 is picked and given HP 55. Level 300 is refused, gold "lots" is taken as 0, and turns 0
// is refused. Key 6 resets the quests, q leaves the edit screen and RETURN leaves the list. The
// log holds one line naming editor and edited knight, then only the accepted changes and the
// reset, in the order they were made.
TEST_F(GameOpTest, AnotherKnightEditedThroughTheScreens) {
  Knight.HitPoints = 77;
  Type({"2\r", "1", "55\r", "3", "300\r", "4", "lots\r", "5", "0\r", "6", "q", "\r"});
  GameOpEditor();
  const std::string shown = Sent();
  for (const char* text : {"    Press S to stop listing ... ", "  1: Sir Aldric", "  2: Sir Bors", "  3: Sir Cedric",
                           " Enter the Number of the Player to Edit (0 or RETURN to Exit): ",
                           "TRUE NAME: Bors Marsh", "PLAYER:    Sir Bors", "Thy GameOp Choice? ",
                           "  Old HP Cur:  100", "  New HP Cur: 55", "  Old Level:    3",
                           "  Old Gold:     1000", "  Old Turns:   20"})
    EXPECT_NE(shown.find(text), std::string::npos) << text;

  const KnightRecord bors = Stored(1);
  EXPECT_EQ(bors.HitPoints, 55);
  EXPECT_EQ(bors.Level, 3) << "300 is no level";
  EXPECT_EQ(bors.GoldInHand, 0);
  EXPECT_EQ(bors.TurnsLeft, 20);
  // Key 6 cleared these quest slots, which Someone set to nonzero values.
  EXPECT_EQ(bors.QuestKeys[7], 0);
  EXPECT_EQ(bors.QuestsDone[2], 0);
  EXPECT_EQ(Knight.HitPoints, 77) << "the operator's own knight is untouched";
  EXPECT_EQ(Stored(0).HitPoints, 100);
  EXPECT_EQ(Log(), Heading +
                       "12/12/26  Sir Aldric edited Sir Bors\r\n"
                       "   Current HP from 100 to 55\r\n"
                       "   Gold from 1000 to 0\r\n"
                       "   Reset Player's Quests\r\n"
                       " \r\n");
}

// A knight whose caller plays on another node is left alone: his node would
// save its own copy of him over the edit.
TEST_F(GameOpTest, AKnightInPlayOnAnotherNodeIsNotEdited) {
  // The editor reads VRUSERON.VR from the working directory, so the test moves there and moves
  // back before its checks.
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(Dir.Path);  // where the list of callers lives
  // The list names Bors Marsh's user name beside the id of a running process, the test's parent,
  // so the editor counts that caller as in play.
  const std::string list = "2\r\n" + std::to_string(::getppid()) + "\r\nBors Marsh\r\n";
  WriteBytes(Dir / "VRUSERON.VR", std::vector<std::uint8_t>(list.begin(), list.end()));
  const auto before = ReadBytes(Dir / "PLAYERS.VR");
  Type({"2\r", "\r", "0\r"});
  GameOpEditor();
  std::filesystem::current_path(home);
  EXPECT_TRUE(Has(Sent(), " Sir Bors is within the Realm right now: edit him when he hath left.")) << Sent();
  // Refusing the edit leaves PLAYERS.VR unchanged down to the byte.
  EXPECT_EQ(ReadBytes(Dir / "PLAYERS.VR"), before);
  EXPECT_FALSE(Has(Log(), "edited Sir Bors"));
}

TEST_F(GameOpTest, TheOperatorsOwnKnightIsEditedAsItStandsInPlay) {
  // Turns are changed only on the in-memory knight. The editor must show and edit this live value
  // of 7, then save the result so record 0 also holds 40.
  Knight.TurnsLeft = 7;  // the live value; the stored record still says 20
  Type({"1\r", "5", "40\r", "q", "0\r"});
  GameOpEditor();
  EXPECT_NE(Sent().find("  Old Turns:    7"), std::string::npos) << "the live value is shown";
  EXPECT_EQ(Knight.TurnsLeft, 40) << "the knight in play carries the edit";
  EXPECT_EQ(Stored(0).TurnsLeft, 40);
  EXPECT_EQ(Log(), Heading + "12/12/26  Sir Aldric edited Sir Aldric\r\n   Turns from 7 to 40\r\n \r\n");
}

TEST_F(GameOpTest, ANumberOutsideTheListLeavesTheEditor) {
  // Each input leaves the list without opening an edit screen: empty, zero, a number past the
  // three knights, a negative and a non-number. So no log file is ever created.
  for (const char* typed : {"\r", "0\r", "4\r", "-1\r", "abc\r"}) {
    Type({typed});
    GameOpEditor();
    EXPECT_FALSE(FileExists(Dir / "VRGAMEOP.LOG")) << typed;
  }
}

TEST_F(GameOpTest, NoOneButAGameOperatorGetsTheEditor) {
  // With GameOp 0, both GameOpEditor and EditKnight return at once. Nothing is sent, none of the
  // five scripted keys is read, and Sir Bors's stored record still matches the one written in
  // SetUp.
  Knight.GameOp = 0;
  Type({"2\r", "1", "5\r", "q", "\r"});
  GameOpEditor();
  KnightRecord bors = Stored(1);
  EditKnight(bors);
  EXPECT_EQ(Sent(), "") << "not even the list";
  EXPECT_EQ(Script.Input.size(), 5u) << "no key was read";
  EXPECT_FALSE(FileExists(Dir / "VRGAMEOP.LOG"));
  EXPECT_EQ(EncodeKnight(Stored(1)), EncodeKnight(Someone("Sir Bors")));
}

// Replaces the three knights with 45, enough to make the list pause twice.
class LongRoster : public GameOpTest {
 protected:
  void SetUp() override {
    GameOpTest::SetUp();
    std::vector<KnightRecord> knights;
    for (int i = 1; i <= 45; ++i) knights.push_back(Someone("Sir Number " + std::to_string(i)));
    WriteRecords(Dir / "PLAYERS.VR", knights, EncodeKnight);
    LoadRoster();
    Knight = knights[0];
    Knight.GameOp = 1;
  }
  // Searches again from one past each hit, so overlapping matches are counted as well.
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// Each answer is typed after an "x", which the pause must ignore. Y lists one more page, N stops
// the list and C lists the rest without asking. So "yy" pauses after 20 and 40 and reaches 45, "c"
// pauses once, "yn" stops at 40 and "n" stops at 20.
TEST_F(LongRoster, TheListPausesEveryTwentyKnights) {
  struct Case {
    const char* Answers;
    int Pauses;
    int Last;  // the last knight listed
  } cases[] = {{"yy", 2, 45}, {"c", 1, 45}, {"yn", 2, 40}, {"n", 1, 20}};
  for (const Case& c : cases) {
    for (const char* a = c.Answers; *a; ++a) Type({"x", std::string(1, *a)});  // other keys are not answers
    // The final RETURN answers the number prompt, which leaves the editor.
    Type({"\r"});
    GameOpEditor();
    const std::string shown = Sent();
    EXPECT_EQ(Count(shown, "Continue? ([Y]es, [N]o, [C]ontinuous) "), c.Pauses) << c.Answers;
    EXPECT_NE(shown.find(" " + std::to_string(c.Last) + ": Sir Number " + std::to_string(c.Last)),
              std::string::npos)
        << c.Answers;
    EXPECT_EQ(shown.find(std::to_string(c.Last + 1) + ": Sir Number"), std::string::npos) << c.Answers;
    std::string erased;
    // The pause question is wiped with 40 backspace, space, backspace triples sent right after it.
    for (int i = 0; i < 40; ++i) erased += "\b \b";
    EXPECT_NE(shown.find("Continue? ([Y]es, [N]o, [C]ontinuous) " + erased), std::string::npos)
        << "the question is erased";
  }
}

TEST_F(LongRoster, STypedDuringTheListStopsItAndIsNoAnswer) {
  // The S arrives while the list is being sent, the number right after it;
  // the script then runs dry at the edit screen, which ends the call.
  Script.TypeAhead = true;
  Type({"s", "3\r"});
  // The call ends when the script runs dry at the edit screen; EndReasonOf lets the test go on
  // after that end.
  EndReasonOf([] { GameOpEditor(); });
  const std::string shown = Sent();
  EXPECT_EQ(shown.find("45: Sir Number 45"), std::string::npos) << "the list stopped";
  EXPECT_EQ(shown.find("Continue?"), std::string::npos);
  EXPECT_NE(shown.find("PLAYER:    Sir Number 3"), std::string::npos) << "the number typed after it counts";
}

}  // namespace
