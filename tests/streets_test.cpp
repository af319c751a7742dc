// Street fights against knights left in the courtyard: the choice of an
// opponent, the knight as a foe, the settling of a fight on the opponent's
// stored record, and whole fights and the courtyard list played by a scripted
// caller with scripted draws in a scratch realm.

#include "tavern/Streets.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <limits>
#include <string>
#include <vector>

#include "RealmFixture.h"
#include "TestSupport.h"
#include "combat/Battle.h"
#include "door/Door.h"
#include "files/Files.h"
#include "prompts/Prompts.h"
#include "random/Random.h"
#include "store/Store.h"
#include "text/Text.h"

namespace {

// Item numbers count from 1, in the order SetUp writes the weapon and armour files.
constexpr int Longsword = 1, Greatsword = 2, Dagger = 3;
constexpr int ChainMail = 1, KiteShield = 2;

// Both whereabouts fields take the same value. In these tests 255 marks a knight left in the
// courtyard and 0 one who is not, and attributes of 5 give a street foe offense and defense of 15.
KnightRecord MakeKnight(const std::string& name, int whereabouts, int hitPoints) {
  KnightRecord k;
  k.Name = name;
  k.UserName = name;
  k.Whereabouts = k.Whereabouts2 = static_cast<std::uint8_t>(whereabouts);
  k.HitPoints = static_cast<std::int16_t>(hitPoints);
  k.MaxHitPoints = 40;
  k.Fatigue = 10;
  k.Guild = 1;
  for (AttributeTriple* a : {&k.Strength, &k.Dexterity, &k.Wisdom, &k.Constitution, &k.Charisma})
    *a = {5, 0, 0};
  return k;
}

// Builds a realm of three weapons, two armours and six knights. The caller plays Sir Wren, record
// 0 and ordinal 1; Sir Mallory is record 1 and ordinal 2, the usual opponent.
class StreetsTest : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    Blink = false;
    Door.DisplayMode = 0;
    // name, two-handed, enchantment, reserved, price, damage, level, range, max uses
    WriteRecords(Dir / "WEAPONS.VR",
                 std::vector<WeaponRecord>{{"Longsword", 0, 0, 0, 100, 20, 0, 0, 100},
                                           {"Greatsword", 1, 0, 0, 100, 30, 0, 0, 80},
                                           {"Dagger", 0, 0, 0, 10, 8, 0, 1, 30}},
                 EncodeWeapon);
    // name, shield, price, reserved, absorb, level, reserved, rounds
    WriteRecords(Dir / "ARMOURS.VR",
                 std::vector<ArmourRecord>{{"Chain Mail", 0, 100, 0, 0, 0, 0, 90},
                                           {"Kite Shield", 1, 100, 0, 0, 0, 0, 60}},
                 EncodeArmour);
    LoadWeapons();
    LoadArmours();

    // Sir Wren is the caller: a Longsword in slot 1 with LeftHand pointing at it, 100 gold and 10
    // turns.
    KnightRecord wren = MakeKnight("Sir Wren", 1, 100);
    wren.Level = 1;
    wren.MaxHitPoints = 100;
    for (AttributeTriple* a : {&wren.Strength, &wren.Dexterity, &wren.Wisdom, &wren.Constitution})
      *a = {10, 0, 0};
    wren.Weapons[1] = Longsword;
    wren.WeaponUses[1] = 50;
    wren.LeftHand = 1;
    wren.GoldInHand = 100;
    wren.TurnsLeft = 10;

    // Sir Mallory wanders with a readied Longsword and Chain Mail, a Dagger
    // and a Kite Shield in his pack, and 1000 gold.
    KnightRecord mallory = MakeKnight("Sir Mallory", 255, 1);
    mallory.Weapons[1] = Longsword;
    mallory.WeaponUses[1] = 60;
    mallory.LeftHand = 1;
    mallory.Weapons[2] = Dagger;
    mallory.Armours[1] = ChainMail;
    mallory.ArmourRounds[1] = 70;
    mallory.ArmourWorn = 1;
    mallory.Armours[2] = KiteShield;
    mallory.GoldInHand = 1000;

    // Sir Corwin is in the courtyard with 0 hit points, and Dame Odile and the first Sir Ash are
    // not in it. The last name differs from Sir Ash only by letter case and a trailing blank.
    Knights = {wren,
               mallory,
               MakeKnight("Dame Odile", 0, 40),
               MakeKnight("Sir Corwin", 255, 0),
               MakeKnight("Sir Ash", 0, 40),
               MakeKnight("SIR ASH ", 255, 40)};
    // Save writes the records and reloads the roster; tests that change Knights call it again
    // before playing.
    Save();
    // Knight is the copy in play, and fights change it without writing record 0.
    Knight = Knights[0];
  }
  void TearDown() override {
    // Clears any scripted draws, so leftovers from one test cannot feed the next.
    ScriptRandom({});
    RealmTest::TearDown();
  }
  void Save() {
    WriteRecords(Dir / "PLAYERS.VR", Knights, EncodeKnight);
    LoadRoster();
  }

  // Plays the screen with the given keys and returns everything sent to the caller.
  template <class Screen>
  std::string Play(const std::vector<std::string>& keys, Screen screen) {
    DoorHarness::Play(keys, screen);
    return Sent();
  }

  std::vector<KnightRecord> Knights;
};

// ChooseStreetOpponent returns either an ordinal with no refusal or ordinal 0 with the refusal
// text. Names fold case and trim blanks, but a prefix such as SIR MALLOR is no match.
TEST_F(StreetsTest, ChoosingAnOpponent) {
  struct Case {
    const char* Typed;
    int Ordinal;
    const char* Refusal;
  };
  const Case cases[] = {
      {"SIR WREN", 0, " Thou canst not fight thyself!! "},
      {"  sir wren ", 0, " Thou canst not fight thyself!! "},
      {"SIR NOBODY", 0, " That Knight is not within this kingdom!! "},
      {"", 0, " That Knight is not within this kingdom!! "},
      {"SIR MALLOR", 0, " That Knight is not within this kingdom!! "},
      {"DAME ODILE", 0, " That Knight is not in the Courtyard!!"},
      {"SIR CORWIN", 0, " That Knight is not among the living!!"},
      {"SIR MALLORY", 2, nullptr},
      {"SIR ASH", 6, nullptr},  // of two equal names, the later
  };
  for (const Case& c : cases) {
    StreetChoice choice = ChooseStreetOpponent(c.Typed);
    EXPECT_EQ(choice.Ordinal, c.Ordinal) << c.Typed;
    EXPECT_EQ(std::string(choice.Refusal ? choice.Refusal : ""), std::string(c.Refusal ? c.Refusal : ""))
        << c.Typed;
  }
}

// A knight whose caller is in the realm on another node is in play, not left
// in the courtyard, whatever his record still says: the courtyard's list
// leaves him out and a fight against him is refused. A node killed outright
// leaves an entry that names a dead process: its knight is fair game again.
TEST_F(StreetsTest, AKnightInPlayOnAnotherNodeIsNoStreetFoe) {
  // The in-realm list is matched on user name, written there in capitals, so the knight needs a
  // user name of his own.
  Knights[1].UserName = "Mallory Quinn";
  Save();
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(Dir.Path);  // where the list of callers lives
  // Writes a list naming one caller, with the given process id, under Sir Mallory's user name.
  auto inRealm = [&](long pid) {
    const std::string list = "4\r\n" + std::to_string(pid) + "\r\nMALLORY QUINN\r\n";
    WriteBytes(Dir / "VRUSERON.VR", std::vector<std::uint8_t>(list.begin(), list.end()));
  };
  inRealm(::getppid());  // a living process other than this one
  StreetChoice choice = ChooseStreetOpponent("Sir Mallory");
  EXPECT_EQ(choice.Ordinal, 0);
  EXPECT_EQ(std::string(choice.Refusal ? choice.Refusal : ""),
            " That Knight is within the Realm right now, not idling in the Courtyard!!");
  std::string shown = Play({"D"}, [] { ListCourtyardKnights(); });
  EXPECT_EQ(shown.find("Sir Mallory"), std::string::npos) << "he is not listed while he plays";

  // The child exits at once and is reaped, so its id names no living process.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  inRealm(gone);
  EXPECT_EQ(ChooseStreetOpponent("Sir Mallory").Ordinal, 2) << "his node was killed: he is in the courtyard";
  shown = Play({"D"}, [] { ListCourtyardKnights(); });
  EXPECT_NE(shown.find("Sir Mallory"), std::string::npos);
  // Returns to the starting directory so later tests resolve paths as before.
  std::filesystem::current_path(home);
}

TEST_F(StreetsTest, AKnightAsAFoe) {
  // The knight's readied items become the foe's: the weapon in the LeftHand slot and the armour in
  // the ArmourWorn slot. The Dagger and Kite Shield that are only carried stay out, and 15 for
  // offense and defense is three attributes of 5 summed.
  FoeRecord foe = StreetFoe(Knights[1]);
  FoeRecord expected;
  expected.Name = "Sir Mallory";
  expected.Weapon1 = Longsword;
  expected.Armour1 = ChainMail;
  expected.Gold = 1000;
  expected.HitPoints = 1;
  expected.Offense = expected.Defense = 15;
  expected.WeaponsTakeable = expected.ArmoursTakeable = 1;
  EXPECT_EQ(foe, expected);

  struct Case {
    const char* What;
    int Left, Right, Worn, Shield;
    std::int32_t Gold;
    int Weapon1, Weapon2, Armour1, Armour2, FoeGold;
  };
  // Gold keeps its low 16 bits as a signed number: 70000 − 65536 = 4464, and 40000 lies above
  // 32767, so it becomes 40000 − 65536 = −25536. Slots outside 1 to 10 give no item.
  const Case cases[] = {
      {"a weapon in each hand and a shield", 1, 2, 1, 2, 5, Longsword, Dagger, ChainMail, KiteShield, 5},
      {"a two-handed weapon is one weapon", 3, 3, 0, 0, 5, Greatsword, 0, 0, 0, 5},
      {"gold beyond 16 bits: its low 16", 0, 0, 0, 0, 70000, 0, 0, 0, 0, 4464},
      {"whose low 16 bits are negative", 0, 0, 0, 0, 40000, 0, 0, 0, 0, -25536},
      {"slots a damaged record names outside 1..10", 12, -1, 11, 40, 5, 0, 0, 0, 0, 5},
  };
  // Slot 3 holds the Greatsword; when both hands name that slot it becomes Weapon1 only.
  for (const Case& c : cases) {
    KnightRecord k = Knights[1];
    k.Weapons[2] = Dagger;
    k.Weapons[3] = Greatsword;
    k.Armours[2] = KiteShield;
    k.LeftHand = static_cast<std::int16_t>(c.Left);
    k.RightHand = static_cast<std::int16_t>(c.Right);
    k.ArmourWorn = static_cast<std::int16_t>(c.Worn);
    k.ShieldHeld = static_cast<std::int16_t>(c.Shield);
    k.GoldInHand = c.Gold;
    FoeRecord f = StreetFoe(k);
    EXPECT_EQ(f.Weapon1, c.Weapon1) << c.What;
    EXPECT_EQ(f.Weapon2, c.Weapon2) << c.What;
    EXPECT_EQ(f.Armour1, c.Armour1) << c.What;
    EXPECT_EQ(f.Armour2, c.Armour2) << c.What;
    EXPECT_EQ(f.Gold, c.FoeGold) << c.What;
  }
}

// SettleStreetFight compares the foe before and after the fight and applies the result to the
// opponent record passed in. A foe item set to 0 afterwards counts as taken.
TEST_F(StreetsTest, SettlingAFightOnTheOpponent) {
  KnightRecord armed = Knights[1];
  armed.Weapons[3] = Greatsword;
  armed.Armours[2] = KiteShield;
  armed.ShieldHeld = 2;
  armed.ArmourRounds[2] = 9;
  armed.MaxHitPoints = 40;

  struct Case {
    const char* What;
    int HandsSlot;  // 1: the Longsword in the left hand; 3: the Greatsword in both
    int FoeHitPoints;
    bool Escaped, Fled;
    bool TookWeapon, TookArmour, TookShield;
    std::int64_t GoldTaken;
    StreetOutcome Outcome;
  };
  // Hit points of 0 or less mean Slain whatever was taken. 3 with the escape flag is Escaped, and
  // 30 with neither flag reports None and changes nothing.
  const Case cases[] = {
      {"slain: the weapon and the shield taken", 1, -4, false, false, true, false, true, 250,
       StreetOutcome::Slain},
      {"slain: a two-handed weapon leaves both hands", 3, 0, false, false, true, false, false, 0,
       StreetOutcome::Slain},
      {"slain: nothing taken", 1, -1, false, false, false, false, false, 0, StreetOutcome::Slain},
      {"slain: the armour taken", 1, -1, false, false, false, true, false, 999, StreetOutcome::Slain},
      {"escaped", 1, 3, true, false, false, false, false, 0, StreetOutcome::Escaped},
      {"the knight fled", 1, 30, false, true, false, false, false, 0, StreetOutcome::Fled},
      {"a game operator's quit", 1, 30, false, false, false, false, false, 0, StreetOutcome::None},
  };
  for (const Case& c : cases) {
    KnightRecord opponent = armed;
    opponent.LeftHand = static_cast<std::int16_t>(c.HandsSlot);
    opponent.RightHand = static_cast<std::int16_t>(c.HandsSlot == 3 ? 3 : 0);
    const FoeRecord before = StreetFoe(opponent);
    FoeRecord after = before;
    after.HitPoints = static_cast<std::int16_t>(c.FoeHitPoints);
    if (c.TookWeapon) after.Weapon1 = 0;
    if (c.TookArmour) after.Armour1 = 0;
    if (c.TookShield) after.Armour2 = 0;
    Battle.BattleFoeEscaped = c.Escaped;
    Battle.BattleKnightFled = c.Fled;

    KnightRecord expected = opponent;
    // When slain: hit points 0, both whereabouts 0, gold less what was taken (1000 − 250 = 750),
    // and each taken item's slot and uses or rounds cleared with its pointer. When escaped: hit
    // points back to MaxHitPoints (40) and out of the courtyard.
    switch (c.Outcome) {
      case StreetOutcome::Slain:
        expected.HitPoints = 0;
        expected.Whereabouts = expected.Whereabouts2 = 0;
        expected.GoldInHand = static_cast<std::int32_t>(1000 - c.GoldTaken);
        if (c.TookWeapon) {
          expected.Weapons[c.HandsSlot] = 0;
          expected.WeaponUses[c.HandsSlot] = 0;
          // A taken weapon clears both hands, which the two-handed case needs since both pointed
          // at slot 3.
          expected.LeftHand = expected.RightHand = 0;
        }
        if (c.TookArmour) {
          expected.Armours[1] = 0;
          expected.ArmourRounds[1] = 0;
          expected.ArmourWorn = 0;
        }
        if (c.TookShield) {
          expected.Armours[2] = 0;
          expected.ArmourRounds[2] = 0;
          expected.ShieldHeld = 0;
        }
        break;
      case StreetOutcome::Escaped:
        expected.HitPoints = 40;
        expected.Whereabouts = expected.Whereabouts2 = 0;
        break;
      case StreetOutcome::Fled:
      case StreetOutcome::None:
        break;
    }
    EXPECT_EQ(SettleStreetFight(opponent, before, after, c.GoldTaken), c.Outcome) << c.What;
    EXPECT_EQ(opponent, expected) << c.What;
  }

  // The gold taken never wraps the opponent's purse.
  KnightRecord poor = armed;
  // Taking 10 from a purse 5 above the lowest int32 value would pass below it, so the purse stops
  // at that lowest value.
  poor.GoldInHand = std::numeric_limits<std::int32_t>::min() + 5;
  FoeRecord fallen = StreetFoe(poor);
  fallen.HitPoints = 0;
  Battle.BattleFoeEscaped = Battle.BattleKnightFled = 0;
  SettleStreetFight(poor, StreetFoe(poor), fallen, 10);
  EXPECT_EQ(poor.GoldInHand, std::numeric_limits<std::int32_t>::min());
}

// Sir Wren's Longsword lands on Sir Mallory (defense 15) at stance 1: the
// sure-hit draw, the two rolls, the shake, then Random(20) for the damage;
// Sir Mallory is of a lower level: no skill chances, no experience.
std::vector<int> WrenHits(int damageDraw) { return {0, 0, 0, 0, damageDraw}; }

// After the five draws of the hit come 250 gold, then the draws deciding the Longsword and the
// Chain Mail. Sir Wren ends with 100 + 250 = 350 gold and the Longsword in his empty slot 2.
TEST_F(StreetsTest, TheSlainOpponentLosesWhatWasTakenAndTheGoldFound) {
  std::vector<int> draws = WrenHits(5);
  draws.insert(draws.end(), {250,     // gold found of Random(1000)
                             50, 40,  // the Longsword is sound: taken with 42 uses
                             1});     // the Chain Mail is beyond repair
  ScriptRandom(draws);
  // The name is typed in lower case, and the prompt echoes it in capitals.
  std::string shown = Play({"E", "sir mallory\r", "\r", "\r", "a", "\r", "\r", "y", "\r", "Q"}, StreetFights);
  EXPECT_EQ(ScriptedDrawsLeft(), 0u);
  EXPECT_TRUE(Has(shown, " ENTER the NAME of the Knight: SIR MALLORY\r\n"));
  EXPECT_TRUE(Has(shown, " Thou dost find 250 gold on the body..."));
  EXPECT_EQ(Knight.GoldInHand, 350);
  EXPECT_EQ(Knight.Weapons[2], Longsword);
  EXPECT_EQ(Knight.TurnsLeft, 10) << "no turn is spent";

  // Only what was taken changes on record 1: the Longsword and its uses, the left hand, and 250 of
  // the 1000 gold.
  KnightRecord stored = ReadKnight(1);
  KnightRecord expected = Knights[1];
  expected.HitPoints = 0;
  expected.Whereabouts = expected.Whereabouts2 = 0;
  expected.Weapons[1] = 0;
  expected.WeaponUses[1] = 0;
  expected.LeftHand = 0;
  expected.GoldInHand = 750;
  EXPECT_EQ(stored, expected) << "the Dagger, the Kite Shield and the Chain Mail stay his";
  EXPECT_EQ(RosterEntry(2).HitPoints, 0);
  EXPECT_EQ(RosterEntry(2).Whereabouts, 0);
  EXPECT_EQ(ReadKnight(0), Knights[0]) << "the caller's own knight is saved by the call, not here";
  EXPECT_EQ(News(),
            (std::vector<std::string>{"Sir Wren engages in street battle!!", "    Against: Sir Mallory",
                                      "Sir Mallory is slain in combat!!!"}));
}

TEST_F(StreetsTest, TheEscapedOpponentIsHealedAndSheltered) {
  Knights[1].HitPoints = 20;
  Knights[1].MaxHitPoints = 100;
  Save();
  std::vector<int> draws = WrenHits(19);  // 19 damage: 1 hit point left, 1%
  draws.insert(draws.end(), {5,           // he backs away
                             5});         // and escapes while Sir Wren dodges
  ScriptRandom(draws);
  // Sir Wren attacks, then dodges while the two draws of 5 let Sir Mallory back away and escape.
  std::string shown = Play({"E", "Sir Mallory\r", "\r", "\r", "a", "d", "\r", "Q"}, StreetFights);
  EXPECT_EQ(ScriptedDrawsLeft(), 0u);
  EXPECT_TRUE(Has(shown, " Thy foe escapes the battle..."));
  KnightRecord expected = Knights[1];
  expected.HitPoints = 100;
  expected.Whereabouts = expected.Whereabouts2 = 0;
  // The escaped knight is healed to his MaxHitPoints of 100 and taken out of the courtyard.
  EXPECT_EQ(ReadKnight(1), expected);
  EXPECT_EQ(News().back(), "    Outcome: Sir Mallory is forced to seek refuge...");
}

TEST_F(StreetsTest, TheKnightWhoFleesIsInTheNews) {
  Knights[1].HitPoints = 30;
  Save();
  ScriptRandom({295,        // a lucky break: he flees
                0, 0, 0});  // Sir Mallory's blow misses
  Play({"E", "sir mallory\r", "\r", "\r", "f", "\r", "Q"}, StreetFights);
  EXPECT_EQ(ScriptedDrawsLeft(), 0u);
  EXPECT_EQ(ReadKnight(1), Knights[1]) << "the opponent's record is left as it was";
  // After the two opening lines, only the caller's flight is reported.
  EXPECT_EQ(News(),
            (std::vector<std::string>{"Sir Wren engages in street battle!!", "    Against: Sir Mallory",
                                      "    Outcome: Sir Wren flees the battle in shame!"}));
}

// Four refused choices in one visit: the caller's own knight, one not in the courtyard, a dead one
// and an unknown name.
TEST_F(StreetsTest, RefusalsChangeNothing) {
  const auto before = ReadBytes(Dir / "PLAYERS.VR");
  std::string shown = Play({"E", "Sir Wren\r", "\r", "E", "dame odile\r", "\r", "E", "sir corwin\r", "\r",
                            "E", "nobody\r", "\r", "Q"},
                           StreetFights);
  for (const char* refusal :
       {" Thou canst not fight thyself!! \r\n", " That Knight is not in the Courtyard!!\r\n",
        " That Knight is not among the living!!\r\n", " That Knight is not within this kingdom!! \r\n"})
    EXPECT_TRUE(Has(shown, refusal)) << refusal;
  // Nothing is written and no news file is made. The menu box is 40 wide, with its title centred.
  EXPECT_EQ(ReadBytes(Dir / "PLAYERS.VR"), before);
  EXPECT_FALSE(FileExists(Dir / "VRPLAYS.VR")) << "no news";
  EXPECT_TRUE(Has(shown, "\xB3" + Centre("Fighting Knights in the Courtyard", 40) + "\xB3\xB0\r\n"));
  EXPECT_TRUE(Has(shown, "\xB3  [E]nter the NAME of the Knight" + std::string(8, ' ') + "\xB3\xB0\r\n"));
}

// Two nodes' callers who choose the same idler at once: the second finds him
// claimed and fights nobody; once the claim is gone (the fight settled, or
// its node killed), he may be chosen again.
TEST_F(StreetsTest, AKnightFoughtOnAnotherNodeIsNotFoughtTwice) {
  // KnightClaim takes a record number, and a claim lasts as long as its holder. A second claim on
  // the same record fails while the first is held.
  const auto before = ReadBytes(Dir / "PLAYERS.VR");
  {
    KnightClaim otherNode(1);  // Sir Mallory's record, claimed as another node's fight would
    ASSERT_TRUE(otherNode.Held());
    EXPECT_FALSE(KnightClaim(1).Held()) << "one claim at a time";
    // The temporary claim on record 4 ends with its statement, leaving only record 1 claimed.
    EXPECT_TRUE(KnightClaim(4).Held()) << "claims are per knight";
    // While record 1 is claimed, the fight is refused before anything changes.
    std::string shown = Play({"E", "Sir Mallory\r", "\r", "Q"}, StreetFights);
    EXPECT_TRUE(Has(shown, " That Knight is already battling another in the streets!!\r\n")) << shown;
    EXPECT_EQ(ReadBytes(Dir / "PLAYERS.VR"), before);
    EXPECT_FALSE(FileExists(Dir / "VRPLAYS.VR")) << "no news";
  }
  EXPECT_TRUE(KnightClaim(1).Held()) << "freed with its holder";
}

TEST_F(StreetsTest, TheCourtyardList) {
  // Sir Wren stays off the list even at 255, because he is the caller's own knight.
  Knights[0].Whereabouts = 255;  // his own knight is never listed
  Save();
  std::string shown = Play({"L", "D", "Q"}, StreetFights);
  // Rows pad names to 41 characters. A knight with no hit points is marked DEAD!, and the trailing
  // blank of the last name is dropped.
  EXPECT_TRUE(Has(shown, "\xB3 " + PadRight("Sir Corwin", 41) + " DEAD!  \xB3\xB0\r\n"));
  EXPECT_TRUE(Has(shown, "\xB3 " + PadRight("Sir Mallory", 41) + std::string(8, ' ') + "\xB3\xB0\r\n"));
  EXPECT_TRUE(Has(shown, "\xB3 " + PadRight("SIR ASH", 41) + std::string(8, ' ') + "\xB3\xB0\r\n"));
  EXPECT_FALSE(Has(shown, "Sir Wren"));
  EXPECT_FALSE(Has(shown, "Dame Odile"));
  // The first Sir Ash is not in the courtyard, so only the capitalised one appears.
  EXPECT_FALSE(Has(shown, "\xB3 Sir Ash"));
  EXPECT_TRUE(Has(shown, "\xB3 [N]ext  [P]revious     [D]one" + std::string(19, ' ') + " \xB3\xB0\r\n"));
  // The prompt is centred in 51 columns, and the D key echoes DONE.
  EXPECT_TRUE(Has(shown, CentreLine(" Thy Choice? ", 51) + "DONE\r\n"));
}

// The first name of each page of the courtyard list sent.
std::vector<std::string> FirstNames(const std::string& sent) {
  // For each page title, the second line after the title's line holds the first knight. Skipping
  // its border and one blank leaves the 41-character name field, which is stripped.
  std::vector<std::string> names;
  const std::string title = "Knights in the Courtyard  ";
  for (std::size_t at = sent.find(title); at != std::string::npos; at = sent.find(title, at + 1)) {
    std::size_t row = sent.find("\r\n", sent.find("\r\n", at) + 2) + 2;
    names.push_back(Strip(sent.substr(row + 2, 41)));
  }
  return names;
}

TEST_F(StreetsTest, TheCourtyardListPagesAWholePageEitherWay) {
  // Keeps only Sir Wren and adds 25 knights with two-digit numbers. Every fifth has whereabouts 0,
  // so 20 are in the courtyard.
  Knights.resize(1);
  for (int n = 1; n <= 25; ++n)
    Knights.push_back(MakeKnight("Knight " + PadLeft(IntToStr(n), 2, '0'), n % 5 == 0 ? 0 : 255, 10));
  Save();
  // Next on the last page shows that page again, and Previous steps back a whole page at a time.
  // So pages begin at Knight 01, 12 and 23 going forward and in reverse going back.
  std::string shown = Play({"N", "N", "N", "P", "P", "D"}, ListCourtyardKnights);
  EXPECT_EQ(FirstNames(shown), (std::vector<std::string>{"Knight 01", "Knight 12", "Knight 23", "Knight 23",
                                                         "Knight 12", "Knight 01"}));
}

}  // namespace
