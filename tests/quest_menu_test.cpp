// The quest menu and promotion, with small compiled pairs in a scratch realm.

#include "RealmFixture.h"
#include "TestSupport.h"
#include "quest/Quests.h"
#include "store/CallState.h"
#include "store/Store.h"
#include "text/Dates.h"

namespace {

// Each test starts from one knight with 250 hit points and 50 turns, stored as the only record of
// PLAYERS.VR and loaded into the roster, so a promotion's save can be read back with
// ReadKnight(0).
class QuestMenuTest : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    // Display mode 0 is the plain caller and 1 the ANSI caller, as the promotion-screen test
    // relies on.
    Door.DisplayMode = 0;
    Config.SysopName = "Edmund";
    Knight.Name = "Sir Aldric";
    Knight.UserName = "Aldric";
    Knight.HitPoints = Knight.MaxHitPoints = 250;
    Knight.TurnsLeft = 50;
    // A nonzero quest key gives promotion something to clear.
    Knight.QuestKeys[7] = 9;
    WriteRecords(Dir / "PLAYERS.VR", std::vector<KnightRecord>{Knight}, EncodeKnight);
    LoadRoster();
  }
  // A pair whose quests with a title run the DAT lines given (empty: they end at once).
  void WritePair(int level, const std::vector<std::pair<std::string, std::string>>& quests) {
    // StartPos and FinishPos are byte offsets into the concatenated DAT text. For example, {"A",
    // "-EXIT\r\n"} then {"B", ""} gives A 0..7 and B 7..7, so B has no lines and ends at once.
    QuestIndex index{};
    std::string dat;
    // Only the first quests.size() slots are filled; the rest keep an empty title and are not
    // offered.
    for (std::size_t i = 0; i < quests.size(); ++i) {
      index[i].Title = quests[i].first;
      index[i].StartPos = static_cast<std::int32_t>(dat.size());
      dat += quests[i].second;
      index[i].FinishPos = static_cast<std::int32_t>(dat.size());
    }
    // For level 0 the index is QUEST000.IDX, the name the missing-quests test overwrites with a
    // short file.
    std::string idx = EncodeQuestIndexFile(index);
    WriteBytes(Dir / QuestFileName(level, ".IDX"), std::vector<std::uint8_t>(idx.begin(), idx.end()));
    WriteBytes(Dir / QuestFileName(level, ".DAT"), std::vector<std::uint8_t>(dat.begin(), dat.end()));
  }
};

// The first call has no pair at all. The second has a valid pair whose index is then cut to 5219
// zero bytes, and both must give the same refusal.
TEST_F(QuestMenuTest, NoQuestsForThisLevel) {
  Type({"\r"});
  QuestMenu();
  EXPECT_NE(Sent().find("There are no quests to fit a Knight of thy stature..."), std::string::npos);

  WritePair(0, {{"The Lost Lamb", ""}});
  WriteBytes(Dir / "QUEST000.IDX", std::vector<std::uint8_t>(5219, 0));
  Type({"\r"});
  QuestMenu();
  EXPECT_NE(Sent().find("There are no quests to fit a Knight of thy stature..."), std::string::npos)
      << "an index that is not 5220 bytes counts as missing";
}

TEST_F(QuestMenuTest, OnlyTitledQuestsAreOfferedAndTheLastOnePromotesAtOnce) {
  // The middle slot has no title, so "[2]" never appears. "7" names no quest, and "\r" answers the
  // pause after promotion.
  WritePair(0, {{"The Lost Lamb", ""}, {"", ""}, {"The Mill Fire", ""}});
  Type({"7", "1", "3", "\r"});
  QuestMenu();
  std::string shown = Sent();
  EXPECT_NE(shown.find("[1]The Lost Lamb"), std::string::npos);
  EXPECT_NE(shown.find("[3]The Mill Fire"), std::string::npos);
  EXPECT_EQ(shown.find("[2]"), std::string::npos);
  EXPECT_NE(shown.find("ALL Quests this Level COMPLETED!!"), std::string::npos);
  EXPECT_NE(shown.find("Thou art Promoted to Level: 1"), std::string::npos);
  EXPECT_EQ(Knight.Level, 1);
  EXPECT_EQ(Knight.QuestKeys[7], 0) << "keys are cleared on promotion";
  EXPECT_EQ(Knight.QuestsDone[1], 0);
  EXPECT_EQ(Knight.QuestsDone[3], 0);
  // Two quests done cost 2 × 5 turns, so 50 becomes 40.
  EXPECT_EQ(Knight.TurnsLeft, 40) << "five turns a quest";
  EXPECT_EQ(ReadKnight(0).Level, 1) << "the promoted knight is saved";
}

TEST_F(QuestMenuTest, AQuestLeftByExitStaysOnOffer) {
  // The -EXIT line leaves quest 1 unfinished, so the menu lists it again before "q" leaves.
  WritePair(0, {{"The Lost Lamb", "-EXIT\r\n"}, {"The Mill Fire", ""}});
  Type({"1", "q"});
  QuestMenu();
  EXPECT_EQ(Knight.QuestsDone[1], 0);
  std::string shown = Sent();
  // A first and a last match at different positions prove the title was printed at least twice.
  EXPECT_NE(shown.rfind("[1]The Lost Lamb"), shown.find("[1]The Lost Lamb")) << "offered again";
  EXPECT_EQ(Knight.Level, 0);
}

// The first promotion runs with the plain display and VRLEVEL.ASC present. The second writes a
// level-1 pair and switches to ANSI, where VRLEVEL.ASC alone is not used; two promotions leave the
// knight at level 2.
TEST_F(QuestMenuTest, PromotionScreens) {
  WritePair(0, {{"The Lost Lamb", ""}});
  const std::string level = "A NEW RANK!\r\n";
  WriteBytes(Dir / "VRLEVEL.ASC", std::vector<std::uint8_t>(level.begin(), level.end()));
  Type({"1", "\r"});
  QuestMenu();
  std::string shown = Sent();
  EXPECT_NE(shown.find("A NEW RANK!"), std::string::npos) << "a plain caller sees VRLEVEL.ASC";
  EXPECT_EQ(shown.find("ALL Quests this Level COMPLETED!!"), std::string::npos);

  WritePair(1, {{"The Drowned Bell", ""}});
  Door.DisplayMode = 1;
  Type({"1", "\r"});
  QuestMenu();
  shown = Sent();
  const std::size_t lines = shown.find("ALL Quests this Level COMPLETED!!");
  EXPECT_NE(lines, std::string::npos) << "an ANSI caller with only VRLEVEL.ASC sees the two lines";
  EXPECT_NE(shown.find("Press RETURN to Continue", lines), std::string::npos)
      << "and a pause to read them before the courtyard clears the screen";
  EXPECT_EQ(Knight.Level, 2);
}

TEST_F(QuestMenuTest, ALineLostAtThePromotionsPauseKeepsTheNewLevel) {
  WritePair(0, {{"The Lost Lamb", ""}});
  // Only the quest key is typed, so nothing answers the promotion's pause and the call ends there.
  Type({"1"});
  EndReasonOf([] { QuestMenu(); });
  EXPECT_NE(Sent().find("Thou art Promoted to Level: 1"), std::string::npos);
  const KnightRecord saved = ReadKnight(0);
  EXPECT_EQ(saved.Level, 1) << "saved before the pause";
  EXPECT_EQ(saved.QuestsDone[1], 0);
}

TEST_F(QuestMenuTest, ThePromotionToTheTopLevelIsNewsForTheWholeRealm) {
  // Each case deletes VRPLAYS.VR first, so only that promotion's news records are read. From 9 to
  // 10 adds two extra lines; the promotions on either side add one.
  Knight.Name = std::string(35, 'W');  // the longest name still fits its news line
  struct Case {
    int from;
    std::vector<std::string> news;
  };
  const std::string name = Knight.Name;
  for (const Case& c : std::vector<Case>{
           {8, {"  " + name + " is PROMOTED to Level 9 !!!"}},
           {9,
            {"  " + name + " is PROMOTED to Level 10 !!!",
             "  All the bells of Veldrun ring: there is no higher rank to win!",
             "  Long may " + name + " keep the realm!"}},
           {10, {"  " + name + " is PROMOTED to Level 11 !!!"}},
       }) {
    SCOPED_TRACE(c.from);
    std::remove((Dir / "VRPLAYS.VR").c_str());
    Knight.Level = static_cast<std::uint8_t>(c.from);
    Type({"\r"});
    Promote();
    EXPECT_EQ(Knight.Level, c.from + 1);
    std::vector<std::string> texts;
    const std::vector<std::uint8_t> bytes = ReadBytes(Dir / "VRPLAYS.VR");
    // Records are read in whole NewsRecordSize steps, and a trailing partial record is ignored.
    for (std::size_t at = 0; at + NewsRecordSize <= bytes.size(); at += NewsRecordSize)
      texts.push_back(
          DecodeNews(std::span<const std::uint8_t, NewsRecordSize>(bytes.data() + at, NewsRecordSize)).Text);
    EXPECT_EQ(texts, c.news);
  }
}

TEST_F(QuestMenuTest, PromotionStopsAtTheHighestLevel) {
  // Level 255 is the highest a uint8_t holds. Promote must leave both the level and the quest
  // progress unchanged rather than wrap to 0.
  Knight.Level = 255;
  Knight.QuestsDone[1] = 1;
  Promote();
  EXPECT_EQ(Knight.Level, 255);
  EXPECT_EQ(Knight.QuestsDone[1], 1);
}

}  // namespace
