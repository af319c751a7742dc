// Sizing up a foe (the words for health and fatigue, the Spirits' advice,
// the statistics box) and random encounters, through a scripted caller in
// plain text against small catalogues in a scratch directory.

#include "combat/Appraisal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RealmFixture.h"
#include "TestSupport.h"
#include "combat/Battle.h"
#include "combat/Encounters.h"
#include "random/Random.h"
#include "store/CallState.h"
#include "store/Store.h"
#include "text/Text.h"

namespace {

// ------------------------------------------------------------------ words --

TEST(HealthWord, TenthsOfTheMaximumRoundedHalfAwayFromZero) {
  struct Case {
    int Value, Maximum;
    const char* Word;
  };
  // Each row walks a word boundary. 179 of 200 is 89.5%, which rounds to 90 and stays "healthy.",
  // while 178 of 200 is 89% and drops to "bruised.". With a maximum of 0 or below, the rows expect
  // only two answers: "unscathed." above 0 and "fatally wounded!!" otherwise.
  const Case cases[] = {
      {100, 100, "unscathed."},
      {94, 100, "healthy."},
      {99, 100, "healthy."},
      {179, 200, "healthy."},  // 89.5% rounds to 90
      {178, 200, "bruised."},  // 89%
      {199, 200, "unscathed."},
      {1, 3, "seriously wounded."},  // 33%
      {2, 3, "wounded."},            // 67%
      {10, 100, "critically wounded!"},
      {9, 100, "fatally wounded!!"},
      {0, 100, "fatally wounded!!"},
      {105, 100, "unscathed."},  // above the maximum
      {32767, 1, "unscathed."},
      // Below 0: fatally wounded.
      {-4, 100, "fatally wounded!!"},
      {-250, 100, "fatally wounded!!"},
      // No maximum: standing is unscathed, 0 or below fatally wounded.
      {5, 0, "unscathed."},
      {0, 0, "fatally wounded!!"},
      {-5, 0, "fatally wounded!!"},
      {7, -10, "unscathed."},
  };
  // The value and the maximum are streamed into each failure, so a failing row can be told apart
  // from the others in this single test.
  for (const Case& c : cases)
    EXPECT_EQ(HealthWord(c.Value, c.Maximum), c.Word) << c.Value << "/" << c.Maximum;
}

TEST(FatigueWord, OneWordForEachLevelAndTheTopAboveTen) {
  // Indexed by fatigue level, 0 to 10. Levels 5 and 6 share "ready.", so the table has eleven
  // entries but only ten distinct words.
  const char* words[] = {"ready to drop!!", "exhausted!",    "sluggish...", "weary.",   "tired.",   "ready.",
                         "ready.",          "battle ready.", "energetic.",  "anxious.", "vigorous."};
  for (int f = 0; f <= 10; ++f) EXPECT_EQ(FatigueWord(f), words[f]) << f;
  // Levels above 10, up to 255, are expected to keep the top word rather than run off the table.
  EXPECT_EQ(FatigueWord(11), "vigorous.");
  EXPECT_EQ(FatigueWord(255), "vigorous.");
  // A negative level is expected to fall to the lowest word, the same as level 0.
  EXPECT_EQ(FatigueWord(-1), "ready to drop!!");
}

// --------------------------------------------------------------- fixture --

FoeRecord Foe(const std::string& name, int level, int kind = 1) {
  // A plain foe with 30 hit points, offense and defense 10, and no items. Level and FoeKind are
  // bytes, so callers pass levels 0-255 and the casts keep them exact.
  FoeRecord f;
  f.Name = name;
  f.Level = static_cast<std::uint8_t>(level);
  f.HitPoints = 30;
  f.Offense = 10;
  f.Defense = 10;
  f.FoeKind = static_cast<std::uint8_t>(kind);
  return f;
}

// Shared base for the Spirits, statistics and encounter fixtures. It uses RealmTest's Dir, Door,
// Knight, Battle and Script.
class AppraisalTest : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    // The expected screens in this file hold no escape sequences, so every test here runs in
    // display mode 0.
    Door.DisplayMode = 0;
    // Every test starts with no scripted draws. Tests that need draws call ScriptRandom again with
    // their own list.
    ScriptRandom({});
  }
  void WriteFoes(const std::vector<FoeRecord>& foes) {
    // The catalogue goes to ENEMIES.VR in the scratch directory. LoadFoes must run after the
    // write, or encounters would still draw from the previous catalogue.
    WriteRecords(Dir / "ENEMIES.VR", foes, EncodeFoe);
    LoadFoes();
  }
};

// The pause line as the screens end with it, centred and ended with CR LF. Several tests compare
// the tail of what was sent against it.
const std::string PressReturnLine = CentreLine(" . . . Press RETURN to Continue . . . ") + "\r\n";

// ------------------------------------------------------ Spirits of Battle --

class SpiritsTest : public AppraisalTest {
 protected:
  // The two lines of advice for these sides, each without its line end.
  std::pair<std::string, std::string> Advise(const FoeRecord& foe, const BattleItems& items = {}) {
    // The Spirits screen ends with a pause, so one Return is queued before the call, or the pause
    // would find no key.
    Type({"\r"});
    SpiritsOfBattle(foe, items);
    std::string shown = Sent();
    // Cuts out the text after a lead up to the next CR LF. A missing lead yields "(missing)"
    // instead of calling substr at npos, so the failure prints readably.
    auto line = [&](const std::string& lead) {
      std::size_t at = shown.find(lead);
      if (at == std::string::npos) return std::string("(missing)");
      at += lead.size();
      // When no CR LF follows, find returns npos and the length wraps, so substr takes the rest of
      // the text.
      return shown.substr(at, shown.find("\r\n", at) - at);
    };
    // Each lead stops one blank short of the quote. The cut text therefore starts with the blank
    // that Says puts first, for example ' "Thou shalt be fairly matched against thy foe." '.
    return {line(" Swords Master:  "), line(" Ancient Healer: ")};
  }
};

// Builds the advice with the blank before the quote and the blank after it, exactly as Advise cuts
// it out.
std::string Says(const std::string& phrase) { return " \"Thou shalt " + phrase + ".\" "; }

TEST_F(SpiritsTest, EachQuotientGivesItsAdviceOnBothSides) {
  // Ours sets both the knight's offense and defense, and Theirs both of the foe's. Attack and
  // defence therefore face the same ratio, and each row expects the matching pair of phrases.
  struct Case {
    int Ours, Theirs;
    const char *Attack, *Defence;
  };
  // The rows read as the larger side divided by the smaller, as an integer. 7 against 2 gives 3
  // ("much damage"), 6 against 3 gives 2, and 5 against 3 gives 1, a fair match. 8 and 9 against 2
  // both give 4, the top row. When the foe is the larger side, the same quotient picks the
  // mirrored phrase.
  const Case cases[] = {
      {9, 2, "greatly overpower thy foe", "return virtually unscathed"},
      {8, 2, "greatly overpower thy foe", "return virtually unscathed"},
      {7, 2, "cause much damage to thy foe", "get but minor scratches"},
      {6, 3, "inflict damage upon thy foe", "spill little of thine own blood"},
      {5, 3, "be fairly matched against thy foe", "be fairly matched against thy foe"},
      {3, 3, "be fairly matched against thy foe", "be fairly matched against thy foe"},
      {2, 9, "be lucky to touch thy foe", "die quickly before thy foe"},
      {2, 8, "be lucky to touch thy foe", "die quickly before thy foe"},
      {2, 7, "barely scratch thy foe", "lose most of thine own blood"},
      {3, 6, "only occasionally strike thy foe", "suffer great wounds"},
      {3, 5, "be fairly matched against thy foe", "be fairly matched against thy foe"},
      // Negative sides never index past the rows.
      {-8, 2, "be fairly matched against thy foe", "be fairly matched against thy foe"},
      {2, -8, "be fairly matched against thy foe", "be fairly matched against thy foe"},
      // A zero divisor: something against nothing is overwhelming, nothing
      // (or less) against nothing is a fair match.
      {5, 0, "greatly overpower thy foe", "return virtually unscathed"},
      {0, 5, "be lucky to touch thy foe", "die quickly before thy foe"},
      {0, 0, "be fairly matched against thy foe", "be fairly matched against thy foe"},
      {-3, 0, "be fairly matched against thy foe", "be fairly matched against thy foe"},
  };
  for (const Case& c : cases) {
    Knight.Offense = static_cast<std::int16_t>(c.Ours);
    Knight.Defense = static_cast<std::int16_t>(c.Ours);
    // A fresh foe for each row, so no value set in one row leaks into the next.
    FoeRecord foe = Foe("Gnoll", 1);
    foe.Defense = static_cast<std::int16_t>(c.Theirs);
    foe.Offense = static_cast<std::int16_t>(c.Theirs);
    auto [attack, defence] = Advise(foe);
    EXPECT_EQ(attack, Says(c.Attack)) << c.Ours << " against " << c.Theirs;
    EXPECT_EQ(defence, Says(c.Defence)) << c.Ours << " against " << c.Theirs;
  }
}

TEST_F(SpiritsTest, EveryReadiedItemCountsOnItsSide) {
  // Attack: 6 + 2 + 4 against 1 + 2 + 1 (quotient 3); defence: 0 + 1 + 3
  // against 4 + 6 + 2 (quotient 3 the other way). Leaving out any one item
  // moves the advice to another row.
  const WeaponRecord dagger{"Dagger", 0, 0, 0, 0, 2, 0, 0, 0}, mace{"Mace", 0, 0, 0, 0, 4, 0, 0, 0};
  // The fifth field of an armour is its absorb, and the sixth field of a weapon is its damage.
  // These are the numbers the sums in the comment above add up.
  const ArmourRecord jerkin{"Jerkin", 0, 0, 0, 1, 0, 0, 0}, targe{"Targe", 1, 0, 0, 3, 0, 0, 0};
  const WeaponRecord claws{"Claws", 0, 0, 0, 0, 6, 0, 0, 0}, horns{"Horns", 0, 0, 0, 0, 2, 0, 0, 0};
  const ArmourRecord scales{"Scales", 0, 0, 0, 2, 0, 0, 0}, shell{"Shell", 1, 0, 0, 1, 0, 0, 0};
  // The order is the knight's two weapons, armour and shield, then the foe's two weapons, armour
  // and shield.
  const BattleItems all{{&dagger, &mace}, &jerkin, &targe, {&claws, &horns}, &scales, &shell};
  Knight.Offense = 6;
  Knight.Defense = 0;
  FoeRecord foe = Foe("Basilisk", 4);
  foe.Offense = 4;
  foe.Defense = 1;

  struct Case {
    const char* Without;
    BattleItems Items;
    const char *Attack, *Defence;
  };
  // Copies the full set and removes one item, so each row differs from "nothing" by exactly that
  // item.
  auto without = [&](auto change) {
    BattleItems items = all;
    change(items);
    return items;
  };
  // Worked: without the foe's claws, defence is 4 against 4 + 2 = 6, quotient 1, a fair match.
  // Without the foe's shield, attack is 12 against 1 + 2 = 3, quotient 4, the top row.
  const Case cases[] = {
      {"nothing", all, "cause much damage to thy foe", "lose most of thine own blood"},
      {"the knight's left weapon", without([](BattleItems& i) { i.KnightWeapons[0] = nullptr; }),
       "inflict damage upon thy foe", "lose most of thine own blood"},
      {"the knight's right weapon", without([](BattleItems& i) { i.KnightWeapons[1] = nullptr; }),
       "inflict damage upon thy foe", "lose most of thine own blood"},
      {"the knight's armour", without([](BattleItems& i) { i.KnightArmour = nullptr; }),
       "cause much damage to thy foe", "die quickly before thy foe"},
      {"the knight's shield", without([](BattleItems& i) { i.KnightShield = nullptr; }),
       "cause much damage to thy foe", "die quickly before thy foe"},
      {"the foe's first weapon", without([](BattleItems& i) { i.FoeWeapons[0] = nullptr; }),
       "cause much damage to thy foe", "be fairly matched against thy foe"},
      {"the foe's second weapon", without([](BattleItems& i) { i.FoeWeapons[1] = nullptr; }),
       "cause much damage to thy foe", "suffer great wounds"},
      {"the foe's armour", without([](BattleItems& i) { i.FoeArmour = nullptr; }),
       "greatly overpower thy foe", "lose most of thine own blood"},
      {"the foe's shield", without([](BattleItems& i) { i.FoeShield = nullptr; }),
       "greatly overpower thy foe", "lose most of thine own blood"},
  };
  for (const Case& c : cases) {
    auto [attack, defence] = Advise(foe, c.Items);
    EXPECT_EQ(attack, Says(c.Attack)) << "without " << c.Without;
    EXPECT_EQ(defence, Says(c.Defence)) << "without " << c.Without;
  }
}

TEST_F(SpiritsTest, TheWholeScreenWithPoisonAndMagic) {
  // 12 against the foe's 10 gives quotient 1 on both sides, so both spirits call it a fair match.
  // The only other lines are then the poison and magic ones.
  Knight.Offense = 12;
  Knight.Defense = 12;
  FoeRecord foe = Foe("Wight", 3);
  foe.Poisonous = 1;
  foe.Magical = 1;
  Type({"x", "\r"});  // only Return goes on
  SpiritsOfBattle(foe, {});
  // The screen opens with a form feed. The poison and shimmer lines sit between the advice and the
  // pause, each block separated by a blank line.
  EXPECT_EQ(Sent(),
            "\f\r\n"
            "  The Spirits of Battle, Kings and Warriors of vanished realms,\r\n"
            "advise you of the battle in which you are faced... \r\n"
            "\r\n"
            " Swords Master:   \"Thou shalt be fairly matched against thy foe.\" \r\n"
            " Ancient Healer:  \"Thou shalt be fairly matched against thy foe.\" \r\n"
            "\r\n"
            "The scent of Poison is in the air...\r\n"
            "An eerie shimmer surrounding thy foe...\r\n"
            "\r\n" +
                PressReturnLine);
  // The "x" was read and passed over, and the Return ended the pause, so no key is left over.
  EXPECT_TRUE(Script.Input.empty());
}

TEST_F(SpiritsTest, AnOrdinaryFoeHasNoScentNorShimmer) {
  Type({"\r"});
  SpiritsOfBattle(Foe("Wolf", 1), {});
  std::string shown = Sent();
  // Without poison or magic, the advice is followed directly by blank lines and the pause. Finding
  // that exact run proves no extra line appears between them.
  EXPECT_NE(shown.find("foe.\" \r\n\r\n\r\n" + PressReturnLine), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Poison"), std::string::npos);
  EXPECT_EQ(shown.find("shimmer"), std::string::npos);
}

// ------------------------------------------------------- statistics box --

class StatisticsTest : public AppraisalTest {
 protected:
  void SetUp() override {
    AppraisalTest::SetUp();
    // Weapon 2 is the unused marker, and weapon 3 is the same marker padded with blanks. Together
    // with armour 3, they let the tests check that unused entries print as blanks.
    WriteRecords(Dir / "WEAPONS.VR",
                 std::vector<WeaponRecord>{{"Notched Cleaver", 0, 0, 0, 40, 7, 2, 1, 60},
                                           {".... Unused ....", 0, 0, 0, 0, 0, 0, 0, 0},
                                           {"  .... Unused ....  ", 0, 0, 0, 0, 0, 0, 0, 0},
                                           {"Hooked Spear", 0, 0, 0, 55, 9, 3, 0, 80}},
                 EncodeWeapon);
    WriteRecords(Dir / "ARMOURS.VR",
                 std::vector<ArmourRecord>{{"Boiled Leather", 0, 30, 0, 4, 1, 0, 90},
                                           {"Hide Buckler", 1, 15, 0, 2, 1, 0, 60},
                                           {".... Unused ....", 0, 0, 0, 0, 0, 0, 0}},
                 EncodeArmour);
    // The catalogues are loaded only after both files are written, so the store reads these
    // records.
    LoadWeapons();
    LoadArmours();
  }
};

// A body row of the 60-wide box: the bars and shade around exactly 60 characters.
std::string BoxRow(const std::string& inside) {
  // A row of the wrong width fails here on its own, pointing at the miscounted expected text
  // rather than at one long mismatch.
  EXPECT_EQ(inside.size(), 60u) << inside;
  return "\xB3" + inside + "\xB3\xB0\r\n";
}

// Assembles the whole expected box. The parts are: top rule, title, separator, name row, two
// weapon rows, two armour rows, bottom rule, a shade row of 62 bytes after one blank, and a blank
// line.
std::string StatisticsBox(const std::string& nameRow, const std::string& weapon1, const std::string& weapon2,
                          const std::string& armour, const std::string& shield) {
  const std::string rule(60, '\xC4');
  return "\xDA" + rule + "\xBF\r\n" +                                                      //
         "\xB3                   Thine Foe's Statistics                   \xB3\xB0\r\n" +  //
         "\xC3" + rule + "\xB4\xB0\r\n" +                                                  //
         BoxRow(nameRow) +                                                                 //
         BoxRow("  WEAPONS: " + weapon1) + BoxRow("           " + weapon2) +               //
         BoxRow("  ARMOURS: " + armour) + BoxRow("           " + shield) +                 //
         "\xC0" + rule + "\xD9\xB0\r\n" +                                                  //
         " " + std::string(62, '\xB0') + "\r\n" +                                          //
         "\r\n";
}

TEST_F(StatisticsTest, TheBoxNamesTheFoeAndItsItems) {
  FoeRecord foe = Foe("Bandit Captain", 12);
  foe.Weapon1 = 1;
  foe.Weapon2 = 4;
  foe.Armour1 = 1;
  foe.Armour2 = 2;
  ShowFoeStatistics(foe, false);
  // Each item name is padded to 49 characters. "  WEAPONS: " is 11 wide, and 11 + 49 fills the 60
  // inside the bars.
  EXPECT_EQ(Sent(), StatisticsBox("  NAME:   Bandit Captain                     LEVEL:  12     ",
                                  "Notched Cleaver                                  ",
                                  "Hooked Spear                                     ",
                                  "Boiled Leather                                   ",
                                  "Hide Buckler                                     "));
}

TEST_F(StatisticsTest, UnusedMissingAndOutOfRangeItemsShowNothing) {
  // Level 255, the largest a byte holds, still fits the LEVEL field.
  FoeRecord foe = Foe("Ghoul", 255);
  foe.Weapon1 = 2;  // ".... Unused ...."
  foe.Weapon2 = 3;  // the same with blanks around it
  // Item number 0 is expected to print as a blank row, the same as an unused entry.
  foe.Armour1 = 0;
  foe.Armour2 = 9;  // beyond ARMOURS.VR
  ShowFoeStatistics(foe, false);
  // With every item blank, each row is 11 blanks of label space plus these 49.
  const std::string blanks49(49, ' ');
  EXPECT_EQ(Sent(), StatisticsBox("  NAME:   Ghoul                              LEVEL:  255    ", blanks49,
                                  blanks49, blanks49, blanks49));

  // The second pass reaches the out-of-range weapon and the unused armour from the other slots.
  foe.Weapon1 = 200;  // beyond WEAPONS.VR
  foe.Weapon2 = 0;
  foe.Armour1 = 3;  // an unused armour
  foe.Armour2 = 0;
  ShowFoeStatistics(foe, false);
  EXPECT_EQ(Sent(), StatisticsBox("  NAME:   Ghoul                              LEVEL:  255    ", blanks49,
                                  blanks49, blanks49, blanks49));
}

TEST_F(StatisticsTest, WithoutCataloguesEveryItemIsBlank) {
  // With the store reset, even item number 1 is expected to print blank, so the box never reads a
  // catalogue that is not loaded.
  ResetStore();
  FoeRecord foe = Foe("Ghoul", 2);
  foe.Weapon1 = foe.Weapon2 = foe.Armour1 = foe.Armour2 = 1;
  ShowFoeStatistics(foe, false);
  const std::string blanks49(49, ' ');
  EXPECT_EQ(Sent(), StatisticsBox("  NAME:   Ghoul                              LEVEL:  2      ", blanks49,
                                  blanks49, blanks49, blanks49));
}

TEST_F(StatisticsTest, TheWaitFlagAsksForReturn) {
  // The "q" is passed over at the pause. Only the Return ends it, and both keys must be consumed.
  Type({"q", "\r"});
  ShowFoeStatistics(Foe("Ghoul", 2), true);
  std::string shown = Sent();
  // Guards the substr below, which would throw if the output were shorter than the pause line.
  ASSERT_GE(shown.size(), PressReturnLine.size());
  EXPECT_EQ(shown.substr(shown.size() - PressReturnLine.size()), PressReturnLine);
  EXPECT_TRUE(Script.Input.empty());
}

// ------------------------------------------------------------- encounters --

TEST_F(AppraisalTest, ResetBattleOptionsSetsTheUsualPreset) {
  // Each field starts at the opposite of the preset, so every check below proves the reset wrote
  // that field.
  Battle.BattleFirstStrike = 2;
  Battle.BattleRange = 2;
  Battle.FoeKindWanted = 0;
  Battle.MonsterWanted = 1;
  Battle.BattleMayFlee = 0;
  Battle.BattleMayMove = 0;
  Battle.NarrowFoeLevels = 0;
  Battle.BattleVsKnight = 1;
  Battle.BattleNonLethal = 1;
  Battle.BattleWon = 1;
  ResetBattleOptions();
  EXPECT_EQ(Battle.BattleFirstStrike, 0);
  EXPECT_EQ(Battle.BattleRange, 0);
  EXPECT_EQ(Battle.FoeKindWanted, 1);
  EXPECT_EQ(Battle.MonsterWanted, 0);
  EXPECT_EQ(Battle.BattleMayFlee, 1);
  EXPECT_EQ(Battle.BattleMayMove, 1);
  EXPECT_EQ(Battle.NarrowFoeLevels, 1);
  // Not part of the preset.
  EXPECT_EQ(Battle.BattleVsKnight, 1);
  EXPECT_EQ(Battle.BattleNonLethal, 1);
  EXPECT_EQ(Battle.BattleWon, 1);
}

class EncounterTest : public AppraisalTest {
 protected:
  void SetUp() override {
    AppraisalTest::SetUp();
    // A game operator may quit a battle at once: the fight after the
    // statistics is one Q, with no draw.
    Knight.Name = "Sir Osric";
    // Fatigue 10 and full hit points give a plain status, and ResetBattleOptions sets
    // NarrowFoeLevels and FoeKindWanted to 1 for every encounter test.
    Knight.GameOp = 1;
    Knight.HitPoints = Knight.MaxHitPoints = 80;
    Knight.Fatigue = 10;
    // Charisma 10 with bonus 0. In the rows of CharismaMaySpareTheKnightUnlessForced, half of
    // value plus bonus, rounded up, adds 5 to the avoid draw.
    Knight.Charisma = {10, 0, 0};
    ResetBattleOptions();
  }
  // Runs an encounter: Return for the statistics and for the Spirits, then Q.
  std::string Encounter(bool forced) {
    // The keys are consumed only when a foe is met. A spared knight leaves them queued, so the
    // looping tests clear Script.Input before each row.
    Type({"\r", "\r", "Q"});
    RandomEncounter(Banner, forced);
    return Sent();
  }
  // The name in the statistics box; empty when no foe was shown.
  static std::string Met(const std::string& shown) {
    std::size_t at = shown.find("NAME:   ");
    // The name field is 35 wide before "LEVEL:". For example, "Bandit Captain" plus 21 blanks is
    // 35, and Strip removes the padding.
    return at == std::string::npos ? std::string() : Strip(shown.substr(at + 8, 35));
  }
  static constexpr const char* Banner = "Thou art set upon!";
};

TEST_F(EncounterTest, BannerStatisticsThenTheBattle) {
  WriteFoes({Foe("Cave Rat", 0)});
  // The draws are the charisma avoid draw 0, the chance draw 9, and the foe draw 0, which picks
  // the only record. Since 0 + 5 < 9, the knight is not spared.
  ScriptRandom({0, 9, 0});
  std::string shown = Encounter(false);
  // A form feed, the banner indented 21 blanks, then the first byte of the statistics box's top
  // rule.
  const std::string opening = "\f\r\n" + std::string(21, ' ') + "Thou art set upon!\r\n\xDA";
  EXPECT_EQ(shown.substr(0, opening.size()), opening);
  EXPECT_EQ(Met(shown), "Cave Rat");
  std::size_t pause = shown.find(PressReturnLine);
  ASSERT_NE(pause, std::string::npos);
  EXPECT_NE(shown.find("The Spirits of Battle", pause), std::string::npos)
      << "the battle follows the statistics";
  // All three scripted draws were made: the two charisma draws and the foe draw.
  EXPECT_EQ(ScriptedDrawsLeft(), 0u);
  EXPECT_TRUE(Script.Input.empty());
}

TEST_F(EncounterTest, CharismaMaySpareTheKnightUnlessForced) {
  struct Case {
    int Value, Bonus;
    int AvoidDraw, ChanceDraw;
    bool Forced, Met;
  };
  const Case cases[] = {
      {10, 0, 0, 9, false, true},   // 0 + 5 < 9
      {10, 0, 3, 9, false, true},   // 3 + 5 < 9
      {10, 0, 4, 9, false, false},  // 4 + 5 >= 9
      {10, 0, 4, 9, true, true},    // forced
      {10, 1, 3, 9, false, false},  // half of 11 rounds up: 3 + 6 >= 9
      {0, 0, 0, 0, false, false},   // no charisma: both draws are 0
      {0, 0, 0, 0, true, true},
  };
  // One foe that fits the preset, so whether it appears depends only on the charisma draws and on
  // forcing.
  WriteFoes({Foe("Cave Rat", 0)});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "charisma " << c.Value << "+" << c.Bonus << ", draws " << c.AvoidDraw
                                    << " and " << c.ChanceDraw << (c.Forced ? ", forced" : ""));
    Knight.Charisma = {static_cast<std::uint8_t>(c.Value), static_cast<std::uint8_t>(c.Bonus), 0};
    // The third draw picks the only foe when the knight is not spared.
    ScriptRandom({c.AvoidDraw, c.ChanceDraw, 0});
    Script.Input.clear();
    std::string shown = Encounter(c.Forced);
    EXPECT_EQ(Met(shown), c.Met ? "Cave Rat" : "");
    if (!c.Met) {
      // A spared knight is sent nothing at all, not even the banner.
      EXPECT_EQ(shown, "");
    }
  }
}

TEST_F(EncounterTest, LevelWindowsNarrowAndWide) {
  struct Case {
    int Knight;
    bool Narrow;
    int Foe;
    bool Fits;
  };
  // From the rows, a narrow window takes foes from one level below the knight up to his own: 5
  // takes 4 and 5, not 3 or 6. A wide window takes foes from nine below to one above: 12 takes 3
  // to 13. At 0, neither window reaches below 0.
  const Case cases[] = {
      {0, true, 0, true},      {0, true, 1, false},     {1, true, 0, true},      {1, true, 2, false},
      {5, true, 3, false},     {5, true, 4, true},      {5, true, 5, true},      {5, true, 6, false},
      {0, false, 0, true},     {0, false, 1, true},     {0, false, 2, false},    {12, false, 2, false},
      {12, false, 3, true},    {12, false, 13, true},   {12, false, 14, false},  {255, false, 245, false},
      {255, false, 246, true}, {255, false, 255, true}, {255, true, 253, false}, {255, true, 254, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "knight level " << c.Knight << (c.Narrow ? " narrow" : " wide")
                                    << ", foe level " << c.Foe);
    // The catalogue is rewritten with one foe at this level for each row.
    WriteFoes({Foe("Marsh Troll", c.Foe)});
    Knight.Level = static_cast<std::uint8_t>(c.Knight);
    Battle.NarrowFoeLevels = c.Narrow;
    Script.Input.clear();
    // A forced encounter, so charisma cannot spare the knight. The only condition the row varies
    // is the level window.
    EXPECT_EQ(Met(Encounter(true)), c.Fits ? "Marsh Troll" : "");
  }
}

TEST_F(EncounterTest, FoeKinds) {
  struct Case {
    int FoeKindWanted, MonsterWanted, Kind;
    bool Fits;
  };
  // FoeKindWanted 1 takes any nonzero kind and refuses kind 0. With FoeKindWanted 0, MonsterWanted
  // 1 takes only kind 0. With both 0, every kind fits.
  const Case cases[] = {
      {1, 0, 1, true},  {1, 0, 7, true},
      {1, 0, 0, false}, {1, 1, 0, false},  // MonsterWanted counts only without FoeKindWanted
      {0, 1, 0, true},  {0, 1, 1, false},
      {0, 0, 0, true},  {0, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "foe kind wanted " << c.FoeKindWanted << ", monster wanted "
                                    << c.MonsterWanted << ", kind " << c.Kind);
    WriteFoes({Foe("Highwayman", 0, c.Kind)});
    Battle.FoeKindWanted = static_cast<std::uint8_t>(c.FoeKindWanted);
    Battle.MonsterWanted = static_cast<std::uint8_t>(c.MonsterWanted);
    Script.Input.clear();
    EXPECT_EQ(Met(Encounter(true)), c.Fits ? "Highwayman" : "");
  }
}

TEST_F(EncounterTest, DrawsAgainUntilAFittingFoeEvenTheLastRecord) {
  // With the preset, the giant's level and the hag's kind 0 are expected to be refused, so draws 0
  // and 1 are thrown back and draw 2 reaches the last record.
  WriteFoes({Foe("Hill Giant", 5), Foe("Marsh Hag", 0, 0), Foe("Cave Rat", 0)});
  ScriptRandom({0, 9, 0, 1, 2});  // charisma, then foes 1, 2 and 3
  std::string shown = Encounter(false);
  EXPECT_EQ(Met(shown), "Cave Rat");
  EXPECT_EQ(ScriptedDrawsLeft(), 0u);
}

TEST_F(EncounterTest, NoFittingFoeLeavesEverythingAsItWas) {
  const std::vector<std::vector<FoeRecord>> catalogues = {
      {}, {Foe("Hill Giant", 5), Foe("Marsh Hag", 0, 0), Foe("Wyvern", 2)}};
  for (const auto& foes : catalogues) {
    SCOPED_TRACE(testing::Message() << foes.size() << " foes");
    WriteFoes(foes);
    // The outcome flags are set beforehand so the checks below can see that a failed encounter
    // leaves them untouched.
    Battle.BattleWon = 1;
    Battle.BattleKnightFled = 1;
    Battle.BattleFoeEscaped = 1;
    Battle.BattleVsKnight = 1;
    ScriptRandom({0, 9, 0});
    Script.Input.clear();
    EXPECT_EQ(Encounter(true), "");
    // One of the three scripted draws stays unused: no foe draw was made.
    EXPECT_EQ(ScriptedDrawsLeft(), 1u) << "no foe was drawn";
    EXPECT_EQ(Battle.BattleWon, 1);
    EXPECT_EQ(Battle.BattleKnightFled, 1);
    EXPECT_EQ(Battle.BattleFoeEscaped, 1);
    EXPECT_EQ(Battle.BattleVsKnight, 0) << "cleared before anything else";
  }
}

}  // namespace
