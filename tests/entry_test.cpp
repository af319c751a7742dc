// The knight's entry and creation, turns, poison and death, through a
// scripted caller against a small realm in a scratch directory.

#include "knight/Entry.h"

#include "RealmFixture.h"
#include "TestSupport.h"
#include "knight/Death.h"
#include "store/CallState.h"
#include "store/Store.h"
#include "text/Dates.h"

namespace {

constexpr std::uint16_t Today = 46366;  // 12 December 2026

// Each test starts from one entry in each of the weapon, armour, magic and guild catalogues and an
// empty knight file. The caller and sysop names differ, so GameOp stays 0 unless a test swaps the
// caller's name. The catalogues are loaded into the game's lists after they are written, so
// creation can equip item 1 and join guild 1.
class EntryTest : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    Door.DisplayMode = 0;
    Call.CallerName = "Aldric Marsh";
    Config.SysopName = "Edmund";
    Config.MaxKnights = 255;
    // The 50 turns that the tests expect after entry come from this setting.
    Config.TurnsPerDay = 50;
    // The weapon's last field, 120, reappears as a new knight's WeaponUses[1], and the armour's 90
    // as its ArmourRounds[1].
    WriteRecords(Dir / "WEAPONS.VR",
                 std::vector<WeaponRecord>{{"Squire's Shortsword", 0, 0, 0, 12, 8, 0, 1, 120}}, EncodeWeapon);
    WriteRecords(Dir / "ARMOURS.VR", std::vector<ArmourRecord>{{"Quilted Gambeson", 0, 20, 0, 6, 0, 0, 90}},
                 EncodeArmour);
    WriteRecords(Dir / "MAGICAL.VR", std::vector<MagicRecord>{{"Healing Draught", 1, 20, 41, 0, 0, 1}},
                 EncodeMagic);
    WriteRecords(Dir / "GUILDED.VR", std::vector<GuildRecord>{{"Order of the Hearth", "", 0, 0, 100, 0, {}}},
                 EncodeGuild);
    // An empty knight file makes KnightsInFile() count 0, so the caller finds no knight unless a
    // test writes one.
    WriteBytes(Dir / "PLAYERS.VR", {});
    LoadWeapons();
    LoadArmours();
    LoadMagics();
    LoadGuilds();
  }
  // Record numbers count from 0 here: Stored(0) is the first knight in PLAYERS.VR.
  KnightRecord Stored(int recordNumber) { return ReadKnight(recordNumber); }
  // The size is divided by KnightRecordSize, so a trailing partial record is not counted.
  std::size_t KnightsInFile() { return ReadBytes(Dir / "PLAYERS.VR").size() / KnightRecordSize; }
  // A living knight with 250 hit points, 20 turns and guild 1, last played the day before Today,
  // so entry treats its owner as returning on a new day.
  KnightRecord Veteran(const std::string& name, const std::string& user) {
    KnightRecord k;
    k.Name = name;
    k.UserName = user;
    k.HitPoints = k.MaxHitPoints = 250;
    k.TurnsLeft = 20;
    k.LastPlayed = Today - 1;
    k.Guild = 1;
    return k;
  }
};

// The traits of a new knight: 75 draws of gold, one of health, five of attributes.
std::vector<int> Rolls(int gold, int health, std::vector<int> attributes) {
  // The draws are taken in this order, so the gold value fills the first 75 places and health and
  // the attributes follow.
  std::vector<int> draws(75, gold);
  draws.push_back(health);
  draws.insert(draws.end(), attributes.begin(), attributes.end());
  return draws;
}

// The first roll is refused, and the second gives each attribute 10 plus its draw: 8 becomes 18
// strength and 1 becomes 11 dexterity. Seventy-five draws of 4 make the 300 gold in hand.
TEST_F(EntryTest, ANewCallerRollsNamesAndConfirmsHisKnight) {
  std::vector<int> draws = Rolls(0, 0, {0, 0, 0, 0, 0});  // a poor first roll, refused
  auto second = Rolls(4, 50, {8, 1, 2, 3, 4});
  draws.insert(draws.end(), second.begin(), second.end());
  ScriptRandom(draws);
  WriteRecords(Dir / "PLAYERS.VR", std::vector<KnightRecord>{Veteran("Dame Wren", "Wren")}, EncodeKnight);
  // The keys are: n refuses the first roll, y keeps the second, " DAME wren " is refused as taken
  // despite its case and spaces, a bare return follows, the name is given, and y confirms it.
  Type({"n", "y", " DAME wren \r", "\r", "Sir Aldric\r", "y"});
  EnterRealm();

  std::string shown = Sent();
  EXPECT_NE(shown.find(" Creating Knight for: Aldric Marsh"), std::string::npos);
  EXPECT_NE(shown.find("That name be taken already by another Knight!"), std::string::npos);
  EXPECT_NE(shown.find(" Thou hast entered Sir Aldric as thy Knight's Name.."), std::string::npos);
  // The veteran stays at record 0 and the new knight is appended as record 1.
  ASSERT_EQ(KnightsInFile(), 2u);

  KnightRecord k = Stored(1);
  // After entry, the in-memory knight matches what was stored.
  EXPECT_EQ(k, Knight);
  KnightRecord expected;
  expected.Name = "Sir Aldric";
  expected.UserName = "Aldric Marsh";
  expected.LastPlayed = Today;
  expected.TurnsLeft = 50;
  expected.Fatigue = 10;
  expected.GoldInHand = 300;
  expected.GoldInBank = 200;
  expected.HitPoints = expected.MaxHitPoints = 250;
  expected.Guild = 1;
  expected.Whereabouts = 1;
  expected.Strength = {18, 0, 0};
  expected.Dexterity = {11, 0, 0};
  expected.Wisdom = {12, 0, 0};
  expected.Constitution = {13, 0, 0};
  expected.Charisma = {14, 0, 0};
  expected.Offense = 18 + 11 + 12;
  expected.Defense = 11 + 13 + 12;
  expected.LeftHand = 1;
  expected.ArmourWorn = 1;
  expected.MagicReady1 = 1;
  expected.Weapons[1] = 1;
  expected.Armours[1] = 1;
  expected.Magics[1] = 1;
  expected.MagicCount[1] = 3;
  expected.WeaponUses[1] = 120;
  expected.ArmourRounds[1] = 90;
  expected.MagicUses[1] = 1;
  EXPECT_EQ(k, expected);
  EXPECT_EQ(ReadGuild(1).MemberCount, 1) << "the new knight joins guild 1";
  EXPECT_EQ(News(), (std::vector<std::string>{"Sir Aldric becomes a Knight of the Realm...",
                                              "Sir Aldric re-enters the Realm..."}))
      << "a knight made today has been here today";
}

// Quitting at the traits ends the call with reason 0 and sets NoSave. Even an explicit SaveKnight
// afterwards then adds no record.
TEST_F(EntryTest, QuittingAtTheTraitsWritesNothing) {
  SeedRandom(3);
  Type({"q"});
  EXPECT_EQ(EndReasonOf([] { EnterRealm(); }), 0);
  EXPECT_EQ(KnightsInFile(), 0u);
  EXPECT_TRUE(Call.NoSave);
  SaveKnight(Knight);
  EXPECT_EQ(KnightsInFile(), 0u);
}

// The loop covers a file where the caller's knight is the only record and one where it is the
// last, so the search must reach the end of the file. The upper-case user name still matches the
// caller's name.
TEST_F(EntryTest, AReturningCallerFindsHisKnight) {
  for (bool onlyOne : {true, false}) {
    SCOPED_TRACE(onlyOne ? "the only record" : "the last record");
    std::vector<KnightRecord> knights;
    if (!onlyOne) knights.push_back(Veteran("Dame Wren", "Wren"));
    knights.push_back(Veteran("Sir Aldric", "ALDRIC MARSH"));
    WriteRecords(Dir / "PLAYERS.VR", knights, EncodeKnight);
    // Removed before each pass so the second pass does not start with the file the first one left.
    std::remove((Dir / "VRPLAYS.VR").c_str());
    EnterRealm();
    EXPECT_EQ(Knight.Name, "Sir Aldric");
    EXPECT_EQ(Knight.TurnsLeft, 50) << "a new day's turns";
    EXPECT_EQ(Knight.LastPlayed, Today);
    // PreviousLastPlayed keeps the stored day that entry then overwrote with Today.
    EXPECT_EQ(Call.PreviousLastPlayed, Today - 1);
    EXPECT_EQ(KnightsInFile(), knights.size()) << "no second knight";
    EXPECT_EQ(News(), std::vector<std::string>{"Sir Aldric enters the Realm..."});
  }
}

// A knight with 70 turns left on the same day is cut back to the daily 50.
TEST_F(EntryTest, TurnsGameOpAndSecondVisits) {
  KnightRecord k = Veteran("Sir Aldric", "Aldric Marsh");
  k.LastPlayed = Today;
  k.TurnsLeft = 70;
  WriteRecords(Dir / "PLAYERS.VR", std::vector<KnightRecord>{k}, EncodeKnight);
  EnterRealm();
  EXPECT_EQ(Knight.TurnsLeft, 50) << "never more than the day's turns";
  EXPECT_EQ(Knight.GameOp, 0);
  EXPECT_EQ(News().back(), "Sir Aldric re-enters the Realm...");

  // The caller's name and the record's user name change together, so the knight is still found,
  // now under the sysop's name.
  Call.CallerName = "Edmund";
  k.UserName = "Edmund";
  WriteRecords(Dir / "PLAYERS.VR", std::vector<KnightRecord>{k}, EncodeKnight);
  EnterRealm();
  EXPECT_EQ(Knight.GameOp, 1) << "the sysop's caller name";

  // With no turns left, the call ends with reason 0 after the caller presses return.
  k.TurnsLeft = 0;
  WriteRecords(Dir / "PLAYERS.VR", std::vector<KnightRecord>{k}, EncodeKnight);
  Type({"\r"});
  EXPECT_EQ(EndReasonOf([] { EnterRealm(); }), 0);
  EXPECT_NE(Sent().find("  Thou hast used up thy turns for this day... "), std::string::npos);
}

// A dead knight last played today cannot be raised, and the call ends.
TEST_F(EntryTest, TheDeadWaitForTheNextDayToRise) {
  KnightRecord k = Veteran("Sir Aldric", "Aldric Marsh");
  k.HitPoints = -5;
  k.MaxHitPoints = 260;
  k.Poisoned = 1;
  k.PoisonLevel = 4;
  k.LastPlayed = Today;
  WriteRecords(Dir / "PLAYERS.VR", std::vector<KnightRecord>{k}, EncodeKnight);
  Type({"\r"});
  EXPECT_EQ(EndReasonOf([] { EnterRealm(); }), 0);
  EXPECT_NE(Sent().find("  Return again tomorrow that thou may have him ressurrected..."), std::string::npos);

  // The fixed clock moves on one day, so the dead knight's LastPlayed is now the day before.
  SetFixedNow({2026, 12, 13, 10, 0, 0, 0});
  // The single draw of 7 is the loss: 260 - 7 = 253, and hit points are restored to the new
  // maximum with the poison cleared.
  ScriptRandom({7});
  Type({"1", "\r"});
  EnterRealm();
  EXPECT_NE(Sent().find(" RESURRECT! "), std::string::npos);
  KnightRecord raised = Stored(0);
  EXPECT_EQ(raised.MaxHitPoints, 253) << "a marginal loss of Random(10)";
  EXPECT_EQ(raised.HitPoints, 253);
  EXPECT_EQ(raised.Poisoned, 0);
  EXPECT_EQ(raised.PoisonLevel, 0);
  EXPECT_EQ(News().back(), "Sir Aldric enters the Realm...");
}

// With 2 knights and a cap of 2, choosing to begin anew overwrites record 1 in place instead of
// appending. The old name is accepted even though it matches the knight's own earlier name.
TEST_F(EntryTest, BeginningAnewReusesTheRecordEvenInAFullRealm) {
  Config.MaxKnights = 2;
  KnightRecord dead = Veteran("Sir Aldric", "Aldric Marsh");
  dead.HitPoints = 0;
  WriteRecords(Dir / "PLAYERS.VR", std::vector<KnightRecord>{Veteran("Dame Wren", "Wren"), dead},
               EncodeKnight);
  // The traits here are unscripted, so only living hit points are checked.
  SeedRandom(11);
  Type({"2", "y", "sir aldric\r", "y"});
  EnterRealm();
  EXPECT_EQ(KnightsInFile(), 2u);
  EXPECT_EQ(Stored(1).Name, "sir aldric") << "the old name may be kept";
  EXPECT_GT(Stored(1).HitPoints, 0);
  EXPECT_EQ(Stored(0).Name, "Dame Wren");
}

TEST_F(EntryTest, AFullRealmTurnsNewCallersAway) {
  Config.MaxKnights = 1;
  WriteRecords(Dir / "PLAYERS.VR", std::vector<KnightRecord>{Veteran("Dame Wren", "Wren")}, EncodeKnight);
  Type({"\r"});
  EXPECT_EQ(EndReasonOf([] { EnterRealm(); }), 0);
  EXPECT_NE(Sent().find("This Realm houses a maximum of 1 knights."), std::string::npos);
  EXPECT_EQ(KnightsInFile(), 1u);

  // Record numbers are bytes: 256 knights fill the realm whatever the setting.
  Config.MaxKnights = 1000;
  // None of the 256 identical records belongs to the caller, so he is a new caller facing a file
  // at the byte limit.
  WriteRecords(Dir / "PLAYERS.VR", std::vector<KnightRecord>(256, Veteran("Filler", "Filler")), EncodeKnight);
  Type({"\r"});
  EXPECT_EQ(EndReasonOf([] { EnterRealm(); }), 0);
  EXPECT_NE(Sent().find("This Realm houses a maximum of 1000 knights."), std::string::npos);
}

// Spending 5 turns with 3 left stops at 0. The third entry of an attribute counts down once per
// turn, and when it reaches 0 the bonus in the second entry is dropped: {12,4,1} and {12,2,3} both
// end at {12,0,0}, while {12,4,3} after one turn is {12,4,2}.
TEST_F(EntryTest, SpendingTurnsPoisonAndWearOff) {
  Knight = Veteran("Sir Aldric", "Aldric Marsh");
  Knight.TurnsLeft = 3;
  Knight.Fatigue = 2;
  Knight.Strength = {12, 4, 1};
  Knight.Wisdom = {12, 2, 3};
  Type({"\r"});
  SpendTurns(5);
  EXPECT_EQ(Knight.TurnsLeft, 0);
  EXPECT_EQ(Knight.Fatigue, 10);
  EXPECT_EQ(Knight.Strength, (AttributeTriple{12, 0, 0}));
  EXPECT_EQ(Knight.Wisdom, (AttributeTriple{12, 0, 0}));
  Type({"\r"});
  Knight.Strength = {12, 4, 3};
  SpendTurns(1);
  EXPECT_EQ(Knight.Strength, (AttributeTriple{12, 4, 2}));
  EXPECT_NE(Sent().find("Some Magic has left thy body, just as magic seems to do in time."),
            std::string::npos);

  // Damage grows with level + 1. At poison 1, level 0 loses 20 and level 2 loses 60. At poison 10,
  // level 0 loses 950 and level 10 loses 11 × 950 = 10450, leaving hit points far below zero.
  const struct {
    int Level, Poison, HitPointsBefore, HitPointsAfter;
  } poison[] = {{0, 1, 250, 230}, {2, 1, 250, 190}, {0, 10, 2000, 1050}, {10, 10, 250, 250 - 10450}};
  for (const auto& c : poison) {
    Knight.Level = static_cast<std::uint8_t>(c.Level);
    Knight.HitPoints = static_cast<std::int16_t>(c.HitPointsBefore);
    PoisonDamage(c.Poison);
    EXPECT_EQ(Knight.HitPoints, c.HitPointsAfter) << "level " << c.Level << " poison " << c.Poison;
  }
}

// The word is chosen from the poison relative to MaxHitPoints. Poison of 10 out of 250 is slight,
// 15 out of 100 mild, and 94 out of 100 critical. Poison at or above the maximum is fatal, and so
// is any poison when the maximum is 0.
TEST_F(EntryTest, PoisonWords) {
  const struct {
    int Max, Poison;
    const char* Word;
  } cases[] = {{250, 10, "slightly poisoned."}, {100, 15, "mildly poisoned."},
               {10, 10, "fatally poisoned!!"},  {5, 10, "fatally poisoned!!"},
               {0, 3, "fatally poisoned!!"},    {100, 94, "critically poisoned!"}};
  for (const auto& c : cases) {
    Knight.MaxHitPoints = static_cast<std::int16_t>(c.Max);
    EXPECT_EQ(PoisonWord(c.Poison), c.Word) << c.Poison << " of " << c.Max;
  }
}

TEST_F(EntryTest, DeathEndsTheCallAndStoresTheKnightDead) {
  WriteRecords(Dir / "PLAYERS.VR", std::vector<KnightRecord>{Veteran("Sir Aldric", "Aldric Marsh")},
               EncodeKnight);
  // DeathCheck is called directly here, so the config and roster that entry would have loaded are
  // set up by hand before the knight is read.
  WriteBytes(Dir / "VRREALM.CFG", EncodeConfig(Config));
  ReadConfig();
  LoadRoster();
  Knight = Stored(0);
  Knight.HitPoints = 1;
  // One hit point counts as alive; 0 counts as dead.
  DeathCheck();  // alive: nothing happens
  Knight.HitPoints = 0;
  Type({"\r"});
  EXPECT_EQ(EndReasonOf([] { DeathCheck(); }), 0);
  EXPECT_NE(Sent().find("Thou hast died in the course of serving thy King!!"), std::string::npos);
  EXPECT_EQ(Stored(0).HitPoints, 0);
  EXPECT_EQ(News().back(), "Sir Aldric dies in battle!");
}

}  // namespace
