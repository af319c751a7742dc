// Challenges between knights: where a challenge is stored, the roster's list,
// issuing and revoking, answering at entry, and the fight's outcomes.

#include "challenge/Challenges.h"

#include <regex>

#include "RealmFixture.h"
#include "TestSupport.h"
#include "random/Random.h"
#include "store/Store.h"

namespace {

// Each test starts from the base realm setup, then sets DisplayMode to 0 and calls
// EnsureChallengeFile, so Stored() can be called before any challenge is written and finds none.
class ChallengeTest : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    Door.DisplayMode = 0;
    EnsureChallengeFile();
  }
  // A living level-1 knight with full hit points (250 of 250), whose name and user name are the
  // same; tests that need a dead knight set HitPoints to 0 on the copy.
  static KnightRecord Someone(const std::string& name) {
    KnightRecord k;
    k.Name = name;
    k.UserName = name;
    k.HitPoints = k.MaxHitPoints = 250;
    k.Fatigue = 10;
    k.Level = 1;
    return k;
  }
  // The knights of the realm; the first is the caller's.
  void Realm(const std::vector<KnightRecord>& knights) {
    // The file is written before LoadRoster so the roster reads these knights; Knight is only a
    // copy of the first, so whatever a call saves must be read back with StoredKnight.
    WriteRecords(Dir / "PLAYERS.VR", knights, EncodeKnight);
    LoadRoster();
    Knight = knights.front();
  }
  void Challenges(const std::vector<ChallengeRecord>& records) {
    // Replaces the whole challenge file, record 1 first, so each case of a table starts from its
    // own records.
    WriteRecords(Dir / "VRCHALL.VR", records, EncodeChallenge);
  }
  // The fourth field is Closed and the fifth Outcome, as the tests read them back; with both at 0
  // the challenge is outstanding.
  static ChallengeRecord Open(const std::string& challenger, const std::string& defender) {
    return {challenger, defender, 46360, 0, 0};
  }
  // Records are numbered from 1 up to ChallengeCount(), so an empty file gives an empty vector and
  // index 0 of the vector is record 1.
  std::vector<ChallengeRecord> Stored() {
    std::vector<ChallengeRecord> all;
    for (int n = 1; n <= ChallengeCount(); ++n) all.push_back(ReadChallenge(n));
    return all;
  }
  KnightRecord StoredKnight(const std::string& name) {
    // Goes from the name to its roster entry, then reads that record number from the file, so it
    // shows what was saved rather than the in-memory Knight.
    return ReadKnight(RosterEntry(FindKnightByName(name)).RecordNumber);
  }
};

// The cases fix the order of choice. A record with the same challenger name is reused even when a
// closed record comes earlier (index 3 wins over Dunstan's closed index 1). Otherwise the first
// closed record is reused (A3 at index 2 before A5 at index 4), and otherwise the record is
// appended. "bors " does not match "Bors", so that case appends.
TEST_F(ChallengeTest, SaveChallengePlacesARecord) {
  struct Case {
    const char* What;
    std::vector<ChallengeRecord> Before;
    ChallengeRecord Saved;
    std::size_t At;  // 0-based
  } cases[] = {
      {"into an empty file", {}, Open("Bors", "Cedric"), 0},
      {"over the same challenger's record, even a closed one after an earlier closed slot",
       {Open("Ann", "X"), {"Dunstan", "Y", 1, 1, 0}, Open("Edgar", "Z"), {"Bors", "Old", 1, 1, 0}},
       Open("Bors", "Cedric"),
       3},
      {"over the first closed record",
       {Open("A1", "X"),
        Open("A2", "X"),
        {"A3", "X", 1, 1, 1},
        Open("A4", "X"),
        {"A5", "X", 1, 1, 0},
        Open("A6", "X"),
        Open("A7", "X"),
        Open("A8", "X"),
        Open("A9", "X"),
        Open("A10", "X")},
       Open("Bors", "Cedric"),
       2},
      {"appended when no record is closed",
       {Open("Ann", "X"), Open("Edgar", "Z")},
       Open("Bors", "Cedric"),
       2},
      {"the challenger's name is compared exactly", {Open("bors ", "X")}, Open("Bors", "Cedric"), 1},
  };
  for (const Case& c : cases) {
    // Each case rewrites the file, so nothing from the previous case is left.
    Challenges(c.Before);
    SaveChallenge(c.Saved);
    std::vector<ChallengeRecord> after = Stored();
    std::vector<ChallengeRecord> expected = c.Before;
    // An At equal to the record count means a new record at the end; any smaller At names the one
    // record overwritten, with all the others unchanged.
    if (c.At == expected.size())
      expected.push_back(c.Saved);
    else
      expected[c.At] = c.Saved;
    EXPECT_EQ(after, expected) << c.What;
  }
}

TEST_F(ChallengeTest, IssuingRefusesTheKnightHimselfAndTheDead) {
  KnightRecord dead = Someone("Sir Cedric");
  dead.HitPoints = 0;
  Realm({Someone("Sir Aldric"), Someone("Sir Bors"), dead});
  // Five tries, each an "e" and an index: 1 is the knight himself, 3 the dead knight, 9 no listed
  // knight, then a bare Return, and only then 2 for Sir Bors.
  Type({"e", "1\r", "e", "3\r", "e", "9\r", "e", "\r", "e", "2\r"});
  IssueChallenge();
  std::string shown = Sent();
  EXPECT_NE(shown.find("   2: Sir Bors"), std::string::npos);
  EXPECT_EQ(shown.find("Sir Cedric"), std::string::npos) << "the dead are not offered";
  EXPECT_EQ(shown.find("   1: Sir Aldric"), std::string::npos) << "nor the knight himself";
  EXPECT_EQ(Stored(), (std::vector<ChallengeRecord>{{"Sir Aldric", "Sir Bors", 46366, 0, 0}}))
      << "only the last index issued a challenge";
  // The challenge shows in three places, each checked here: the in-memory knight, his stored
  // record and one news line.
  EXPECT_EQ(Knight.Challenged, "Sir Bors");
  EXPECT_EQ(StoredKnight("Sir Aldric").Challenged, "Sir Bors");
  EXPECT_EQ(News(), std::vector<std::string>{"Sir Aldric CHALLENGES Sir Bors!!"});
}

TEST_F(ChallengeTest, RevokingClosesTheChallengeAndTheDefenderIsNoLongerAsked) {
  KnightRecord aldric = Someone("Sir Aldric");
  aldric.Challenged = "Sir Bors";
  Realm({aldric, Someone("Sir Bors")});
  Challenges({Open("Sir Aldric", "Sir Bors")});

  // A knight who already has a challenge is asked about it first; "n" leaves the record open and
  // his Challenged name set.
  Type({"n"});
  IssueChallenge();
  EXPECT_NE(Sent().find("Thou hast already challenged"), std::string::npos);
  EXPECT_EQ(Stored()[0].Closed, 0) << "not revoked";
  EXPECT_EQ(Knight.Challenged, "Sir Bors");

  // After "y" the record is closed in place, not removed, so Stored()[0] still exists.
  Type({"y", "d"});
  IssueChallenge();
  EXPECT_EQ(Stored()[0].Closed, 1);
  EXPECT_TRUE(Knight.Challenged.empty());
  EXPECT_EQ(News(), std::vector<std::string>{"Sir Aldric revokes challenge to Sir Bors!!"});
  EXPECT_TRUE(StoredKnight("Sir Aldric").Challenged.empty());

  // Seen from the defender's side, a closed challenge no longer counts for IsChallenged.
  Knight = StoredKnight("Sir Bors");
  EXPECT_FALSE(IsChallenged());
}

TEST_F(ChallengeTest, TheRosterPagesNineOutstandingChallengesAtATime) {
  std::vector<ChallengeRecord> records;
  for (int n = 1; n <= 24; ++n) {
    ChallengeRecord c = Open("Knight " + std::to_string(n), "Sir Bors");
    c.Closed = n % 8 == 0 ? 1 : 0;  // records 8, 16 and 24 are closed: 21 outstanding
    records.push_back(c);
  }
  Challenges(records);
  Realm({Someone("Sir Aldric")});
  // Next on the last page and Previous on the first draw the same page again instead of moving
  // past either end, which is why third and first each appear twice in a row; one more first page
  // is drawn before the list is left.
  Type({"n", "n", "n", "p", "p", "p", "\r", "d"});
  ListChallenges();
  std::string shown = Sent();
  std::vector<std::vector<int>> pages;
  // The captured number is the record's position in the file, so the closed records 8 and 16 leave
  // gaps in the numbering.
  std::regex row(R"( *(\d+):  Knight)");
  // The output is cut at each heading so that rows are grouped by the page that showed them.
  for (std::size_t at = shown.find("The Challenges Outstanding"); at != std::string::npos;) {
    std::size_t next = shown.find("The Challenges Outstanding", at + 1);
    std::string page = shown.substr(at, next == std::string::npos ? std::string::npos : next - at);
    std::vector<int> indexes;
    for (std::sregex_iterator i(page.begin(), page.end(), row), end; i != end; ++i)
      indexes.push_back(std::stoi((*i)[1]));
    pages.push_back(indexes);
    at = next;
  }
  // Nine outstanding records a page: 1 to 10 without 8, then 11 to 20 without 16, then the
  // remaining three, since 24 is closed.
  const std::vector<int> first = {1, 2, 3, 4, 5, 6, 7, 9, 10}, second = {11, 12, 13, 14, 15, 17, 18, 19, 20},
                         third = {21, 22, 23};
  EXPECT_EQ(pages, (std::vector<std::vector<int>>{first, second, third, third, second, first, first, first}));
}

TEST_F(ChallengeTest, AnEmptyRosterSaysSo) {
  Realm({Someone("Sir Aldric")});
  // The only record is closed, so nothing is outstanding and the roster reports itself empty.
  Challenges({{"Sir Bors", "Sir Cedric", 1, 1, 0}});
  Type({"\r"});
  ListChallenges();
  EXPECT_NE(Sent().find("There be not one challenge on the roster..."), std::string::npos);
}

TEST_F(ChallengeTest, OnlyAListedChallengeCanBeAccepted) {
  Realm({Someone("Sir Aldric"), Someone("Sir Bors"), Someone("Sir Cedric"), Someone("Sir Dunstan")});
  // Record 1 is between two other knights, record 2 is closed, and only record 3 is open against
  // Sir Aldric; it is listed under its file number 3.
  Challenges({Open("Sir Cedric", "Sir Dunstan"),
              {"Sir Dunstan", "Sir Aldric", 1, 1, 0},
              Open("Sir Bors", "Sir Aldric")});
  // Accepting 1 (not his), 2 (closed), 7 (no such record) and a bare Return all fail, so
  // AnswerChallenges returns false and no fight, closing or news follows.
  Type({"a", "1\r", "a", "2\r", "a", "7\r", "a", "\r", "d"});
  EXPECT_FALSE(AnswerChallenges());
  std::string shown = Sent();
  EXPECT_NE(shown.find("   3:  Sir Bors"), std::string::npos);
  EXPECT_EQ(shown.find("Sir Cedric"), std::string::npos) << "another knight's challenge is not listed";
  EXPECT_EQ(shown.find("Sir Dunstan"), std::string::npos) << "nor a closed one";
  EXPECT_EQ(shown.find("Thine Foe's Statistics"), std::string::npos) << "no fight took place";
  EXPECT_EQ(Stored()[0].Closed, 0);
  EXPECT_TRUE(News().empty());
}

TEST_F(ChallengeTest, ADeadChallengerIsReportedAndTheChallengeStaysOutstanding) {
  KnightRecord dead = Someone("Sir Bors");
  dead.HitPoints = 0;
  Realm({Someone("Sir Aldric"), dead});
  // Sir Gone has no roster entry at all; Sir Bors has one, with 0 hit points.
  Challenges({Open("Sir Gone", "Sir Aldric"), Open("Sir Bors", "Sir Aldric")});
  Type({"a", "1\r", "a", "2\r", "\r", "d"});
  EXPECT_FALSE(AnswerChallenges()) << "no fight: the entry lets the knight pass";
  EXPECT_NE(Sent().find("That Knight is not currently among the living..."), std::string::npos);
  EXPECT_EQ(Stored()[0].Closed, 0) << "a challenger gone from the roster is skipped";
  EXPECT_EQ(Stored()[1].Closed, 0);
  EXPECT_TRUE(IsChallenged());
  EXPECT_TRUE(News().empty());
}

// The four ends of a challenge fight, each with scripted draws.
TEST_F(ChallengeTest, TheFightsOutcomes) {
  // One row for each way a fight ends. The draws and keys script the fight, Setup changes both
  // knights before they are written, and the other fields are what the news, the challenge record
  // and the stored knights must show afterwards. Outcome is 0 in the rows where the challenger is
  // slain or backs away, and 1 where the defender is brought down or flees.
  struct Case {
    const char* What;
    std::vector<int> Draws;  // a value repeated stands for "every draw"
    std::initializer_list<std::string> Keys;
    std::function<void(KnightRecord& me, KnightRecord& him)> Setup;
    const char* News;
    std::uint8_t Outcome;
    int MyHitPoints, HisHitPoints;
    std::uint8_t HisWhereabouts;
    bool HisChallengeKept;
  } cases[] = {
      {"the challenger is slain: left at 1 hit point and sheltered",
       std::vector<int>(60, 0),
       {"\r", "\r", "a", "\r", "\r"},
       [](KnightRecord& me, KnightRecord& him) {
         me.Strength.Value = 100;  // offense 100 against defense 0
         me.OffenseSkill[1] = 10;  // 10 damage with bare hands
         him.HitPoints = 5;
         him.Level = 0;
       },
       "    Outcome: Sir Bors is slain!!!",
       0,
       250,
       1,
       0,
       true},
      {"the defender brought down keeps 1 hit point",
       std::vector<int>(60, 4),
       {"\r", "\r", "a", "\r", "\r"},
       [](KnightRecord& me, KnightRecord& him) {
         me.HitPoints = 1;
         him.Dexterity.Value = 50;  // offense and defense 50 against nothing
       },
       "    Outcome: Sir Aldric accepts defeat with head bowed low...",
       1,
       1,
       250,
       255,
       true},
      {"the defender flees",
       {295, 0, 0, 0},
       {"\r", "\r", "f", "\r", "\r"},
       [](KnightRecord& me, KnightRecord&) { me.Dexterity.Value = 50; },
       "    Outcome: Sir Aldric flees the battle in shame!",
       1,
       250,
       250,
       255,
       true},
      {"the challenger, badly hurt, backs away and escapes",
       {6, 6},
       {"\r", "\r", "d", "d", "\r", "\r"},
       [](KnightRecord&, KnightRecord& him) {
         him.HitPoints = 10;
         him.MaxHitPoints = 100;
       },
       "    Outcome: Sir Bors accepts defeat...",
       0,
       250,
       10,
       0,
       false},
  };
  for (const Case& c : cases) {
    // Each row starts from new knights. The challenger, Sir Bors, has 255 in both whereabouts
    // fields, names Sir Aldric as challenged and has weapon slot 1 emptied.
    KnightRecord me = Someone("Sir Aldric"), him = Someone("Sir Bors");
    him.Whereabouts = him.Whereabouts2 = 255;
    him.Challenged = "Sir Aldric";
    him.Weapons[1] = 0;
    c.Setup(me, him);
    Realm({me, him});
    Challenges({Open("Sir Bors", "Sir Aldric")});
    // The news file left by the previous row is removed so that news[0] is this fight's first
    // line.
    std::remove((Dir / "VRPLAYS.VR").c_str());
    ScriptRandom(c.Draws);
    Type(c.Keys);
    // EngageChallenge returns true in every row; Sent() then discards the screens, and the unused
    // keys are cleared so they reach no later row.
    EXPECT_TRUE(EngageChallenge(1)) << c.What;
    Sent();
    Script.Input.clear();
    std::vector<std::string> news = News();
    ASSERT_GE(news.size(), 2u) << c.What;
    EXPECT_EQ(news[0], "Sir Aldric ACCEPTS CHALLENGE!!!!") << c.What;
    EXPECT_EQ(news[1], "    Against: Sir Bors") << c.What;
    EXPECT_EQ(news.back(), c.News) << c.What;
    ChallengeRecord record = Stored()[0];
    EXPECT_EQ(record.Closed, 1) << c.What;
    EXPECT_EQ(record.Outcome, c.Outcome) << c.What;
    KnightRecord storedMe = StoredKnight("Sir Aldric"), storedHim = StoredKnight("Sir Bors");
    EXPECT_EQ(Knight.HitPoints, c.MyHitPoints) << c.What;
    EXPECT_EQ(storedMe.HitPoints, c.MyHitPoints) << c.What;
    EXPECT_EQ(storedHim.HitPoints, c.HisHitPoints) << c.What;
    EXPECT_EQ(storedHim.Whereabouts, c.HisWhereabouts) << c.What;
    EXPECT_EQ(storedHim.Whereabouts2, c.HisWhereabouts) << c.What;
    EXPECT_EQ(storedHim.Challenged.empty(), !c.HisChallengeKept) << c.What;
    // Whatever the end, the record is closed, so the defender is no longer challenged.
    EXPECT_FALSE(IsChallenged()) << c.What;
  }
}

// The foe's two weapons are the catalogue numbers in the slots that LeftHand and RightHand name
// (slot 2 holds 7, slot 4 holds 9). Its first armour is the number in the ArmourWorn slot (slot 5
// holds 4), and ShieldHeld 0 leaves the second armour at 0.
TEST_F(ChallengeTest, TheChallengerFightsWithHisReadiedThingsAndLosesNone) {
  Lists.Weapons.resize(10);  // catalogues that hold his items
  Lists.Armours.resize(10);
  KnightRecord him = Someone("Sir Bors");
  him.Weapons[2] = 7;
  him.Weapons[4] = 9;
  him.Armours[1] = 3;
  him.Armours[5] = 4;
  him.LeftHand = 2;
  him.RightHand = 4;
  him.ArmourWorn = 5;
  him.ShieldHeld = 0;
  him.GoldInHand = 0x12345;
  him.Strength.Value = 10;
  him.Dexterity.Value = 20;
  him.Wisdom.Value = 5;
  him.Constitution.Value = 7;
  FoeRecord foe = KnightAsFoe(him);
  EXPECT_EQ(foe.Name, "Sir Bors");
  EXPECT_EQ(foe.Weapon1, 7);
  EXPECT_EQ(foe.Weapon2, 9);
  EXPECT_EQ(foe.Armour1, 4);
  EXPECT_EQ(foe.Armour2, 0);
  EXPECT_EQ(foe.Gold, 0x2345) << "the low 16 bits of his gold";
  EXPECT_EQ(foe.Offense, 35);
  EXPECT_EQ(foe.Defense, 32);
  EXPECT_EQ(foe.WeaponsTakeable + foe.ArmoursTakeable + foe.Poisonous + foe.Magical, 0);

  him.LeftHand = 40;  // a slot outside the ten, from a damaged record
  EXPECT_EQ(KnightAsFoe(him).Weapon1, 0);
}

}  // namespace
