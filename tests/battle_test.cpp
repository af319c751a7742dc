// The battle engine: its rules as tables of scripted draws, and whole fights
// against a small catalogue in a scratch directory, each draw and each key
// scripted so that every branch is reached on purpose. A fight's script is
// checked to be used up exactly: a missing or extra draw is a fault too.

#include "combat/Battle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RealmFixture.h"
#include "TestSupport.h"
#include "random/Random.h"
#include "store/CallState.h"
#include "store/Store.h"

namespace {

// ------------------------------------------------------------- the rules --

TEST(BattleRules, BlowsLandOnTheRollsOrOnASureHit) {
  // Own and Other are the two sides compared. For KnightBlowLands they are the knight's offense
  // and the foe's defense. For FoeBlowLands, the rows read Own as the knight's defense and Other
  // as the foe's offense.
  struct Case {
    const char* What;
    bool Knight;  // KnightBlowLands, else FoeBlowLands
    int Own, Stance, Other;
    std::vector<int> Draws;  // Random(300), the stance roll, the other roll
    bool Lands;
  };
  // A blow lands when Own plus the stance roll beats Other plus its roll, and a tie misses. A
  // Random(300) draw above 290 lands whatever the sides. The texts read a scripted value above a
  // bound as reduced modulo it. For example, at stance 3, Random(30 / 3 = 10) turns 15 into 5, so
  // 30 + 5 ties 35 + 0 and misses.
  const Case cases[] = {
      {"knight: 30 + 0 beats 20 + 0", true, 30, 1, 20, {0, 0, 0}, true},
      {"knight: a tie misses", true, 30, 1, 20, {0, 0, 10}, false},
      {"knight: one more lands", true, 30, 1, 20, {0, 1, 10}, true},
      {"knight: the stance divides his roll (15 of Random(10) is 5)", true, 30, 3, 35, {0, 15, 0}, false},
      {"knight: the same roll at stance 1", true, 30, 1, 35, {0, 15, 0}, true},
      {"knight: a sure hit against a far stronger foe", true, 10, 1, 500, {291, 0, 499}, true},
      {"knight: 290 is not a sure hit", true, 10, 1, 500, {290, 0, 0}, false},
      {"foe: lands when the knight's side is lower", false, 30, 1, 20, {0, 0, 11}, true},
      {"foe: a tie misses", false, 30, 1, 20, {0, 0, 10}, false},
      {"foe: the stance divides the knight's roll (20 of Random(15) is 5)",
       false,
       30,
       2,
       20,
       {0, 20, 19},
       true},
      {"foe: the same roll at stance 1", false, 30, 1, 20, {0, 20, 19}, false},
      {"foe: a sure hit against a far better defense", false, 999, 1, 1, {299, 0, 0}, true},
  };
  for (const Case& c : cases) {
    // ScriptExactly and DrewExactly bracket each call, so a rule that made one draw too many or
    // too few fails here too.
    ScriptExactly(c.Draws);
    bool lands =
        c.Knight ? KnightBlowLands(c.Own, c.Stance, c.Other) : FoeBlowLands(c.Own, c.Stance, c.Other);
    EXPECT_EQ(lands, c.Lands) << c.What;
    EXPECT_TRUE(DrewExactly()) << c.What << ": all three draws are made";
  }
}

TEST(BattleRules, ShakingStunningAndTheDamageOfABlow) {
  // The five draws serve the five calls below in order. The texts show the last argument compared
  // with a draw scaled by the stance. At stance 2, StunsKnight's bound is 40 / 2 = 20, so 31
  // becomes 11 and 30 < 11 fails.
  ScriptRandom({21, 20, 21, 31, 31});
  EXPECT_TRUE(ShakesFoe(30, 1, 20)) << "20 < 21";
  EXPECT_FALSE(ShakesFoe(30, 1, 20)) << "20 < 20";
  EXPECT_FALSE(ShakesFoe(30, 3, 20)) << "21 of Random(10) is 1";
  EXPECT_TRUE(StunsKnight(30, 1, 40)) << "30 < 31";
  EXPECT_FALSE(StunsKnight(30, 2, 40)) << "31 of Random(20) is 11";

  struct Case {
    const char* What;
    int Damage, Absorb;
    std::vector<int> Draws;
    bool Glances;
  };
  // A glance is judged on a draw within the absorb: 5 of 10 covers damage 5 and glances, while 4
  // lets one point through. Without armour, no draw is made and only damage 0 glances.
  const Case glances[] = {
      {"absorbed whole", 5, 10, {5}, true},
      {"one point through", 5, 10, {4}, false},
      {"no armour: nothing drawn, a weapon of 0 glances", 0, 0, {}, true},
      {"no armour: the full bound applies", 5, 0, {}, false},
  };
  for (const Case& c : glances) {
    ScriptExactly(c.Draws);
    EXPECT_EQ(GlancesOff(c.Damage, c.Absorb), c.Glances) << c.What;
    EXPECT_TRUE(DrewExactly()) << c.What;
  }

  // Worked: Random(20) gives 7, plus skill 3 is 10. At stance 2, Random(10) turns 17 into 7, plus
  // 3 is again 10. For the foe, Random(20) gives 4, minus defense skill 5 is -1. At stance 3,
  // Random(6) turns 8 into 2.
  ScriptRandom({7, 17, 0, 4, 8});
  EXPECT_EQ(KnightBlowDamage(20, 1, 3), 10) << "Random(20) + the offense skill";
  EXPECT_EQ(KnightBlowDamage(20, 2, 3), 10) << "17 of Random(10) is 7";
  EXPECT_EQ(KnightBlowDamage(5, 1, 0), 0) << "a dodged blow";
  EXPECT_EQ(FoeBlowDamage(20, 1, 5), -1) << "the defense skill turns it aside";
  EXPECT_EQ(FoeBlowDamage(20, 3, 0), 2) << "8 of Random(6) is 2";
}

TEST(BattleRules, WearCountsDownAByteAnd255NeverWears) {
  struct Case {
    int Counter, MaxUses, After;
    bool Breaks;
  };
  // The counter counts down. It breaks on reaching 0 from 1, but a counter already at 0 wraps to
  // 255 without breaking. A maximum of 255 leaves the counter alone.
  const Case cases[] = {
      {5, 100, 4, false}, {1, 100, 0, true}, {0, 100, 255, false}, {7, 255, 7, false}, {0, 255, 0, false},
  };
  for (const Case& c : cases) {
    auto counter = static_cast<std::uint8_t>(c.Counter);
    EXPECT_EQ(WearItem(counter, c.MaxUses), c.Breaks) << c.Counter << " of " << c.MaxUses;
    EXPECT_EQ(counter, c.After) << c.Counter << " of " << c.MaxUses;
  }

  // From 0, the counter wraps to 255 and then counts down to 0 again: 256 calls before the one
  // that reports a break.
  std::uint8_t counter = 0;
  int uses = 0;
  do ++uses;
  while (!WearItem(counter, 40));
  EXPECT_EQ(uses, 256) << "an item whose counter is already 0 lasts 256 more uses";
}

TEST(BattleRules, SkillChancesAndTheirMarks) {
  struct Case {
    const char* What;
    int FoeLevel, KnightLevel;
    std::vector<int> Draws;  // b = Random(100), c = Random(10)
    bool Earns;
  };
  // The first draw b is Random(100) and the second c is Random(10). A mark is earned when c plus
  // the level gap is below b, so a foe two levels up needs c + 2 < b.
  const Case cases[] = {
      {"a lower foe teaches nothing and draws nothing", 0, 1, {}, false},
      {"equal: c < b", 1, 1, {5, 4}, true},
      {"equal: c = b", 1, 1, {5, 5}, false},
      {"two levels up: c + 2 < b", 3, 1, {5, 2}, true},
      {"two levels up: c + 2 = b", 3, 1, {4, 2}, false},
  };
  for (const Case& c : cases) {
    ScriptExactly(c.Draws);
    EXPECT_EQ(SkillChance(c.FoeLevel, c.KnightLevel), c.Earns) << c.What;
    EXPECT_TRUE(DrewExactly()) << c.What;
  }

  // Each event earns the skill slot its damage rule reads at that distance.
  EXPECT_EQ(ImprovementMark(SkillEvent::LandedBlow, DistanceClose), 1);
  EXPECT_EQ(ImprovementMark(SkillEvent::LandedBlow, DistanceFar), 2);
  EXPECT_EQ(ImprovementMark(SkillEvent::AvoidedBlow, DistanceClose), 6);
  EXPECT_EQ(ImprovementMark(SkillEvent::AvoidedBlow, DistanceFar), 7);

  // ImproveSkill rises by one on a draw of 1 and holds on 0. Rows 249 and 250 show the skill stops
  // at 250.
  struct Rise {
    int Skill;
    int Draw;
    int After;
  };
  for (const Rise& r : {Rise{10, 1, 11}, Rise{10, 0, 10}, Rise{249, 1, 250}, Rise{250, 1, 250}}) {
    auto skill = static_cast<std::uint8_t>(r.Skill);
    ScriptRandom({r.Draw});
    EXPECT_EQ(ImproveSkill(skill), r.After != r.Skill) << r.Skill << " with " << r.Draw;
    EXPECT_EQ(skill, r.After) << r.Skill << " with " << r.Draw;
  }
}

TEST(BattleRules, TheFoesHealthRetreatAndRepositioning) {
  // The percentage rounds half away from zero: 7 of 40 is 17.5, which becomes 18, and -5 of 40 is
  // -12.5, which becomes -13. A maximum of 0 or below counts as 0%.
  EXPECT_EQ(HealthPercent(40, 40), 100);
  EXPECT_EQ(HealthPercent(7, 40), 18) << "17.5 rounds up";
  EXPECT_EQ(HealthPercent(194, 1000), 19);
  EXPECT_EQ(HealthPercent(195, 1000), 20) << "19.5 rounds up: no retreat";
  EXPECT_EQ(HealthPercent(-5, 40), -13) << "half away from zero";
  EXPECT_EQ(HealthPercent(10, 0), 0) << "no full hit points: as good as fallen";
  EXPECT_EQ(HealthPercent(10, -5), 0);

  struct Retreat {
    const char* What;
    int Percent, Distance;
    bool MayMove, MayFlee;
    std::vector<int> Draws;
    FoeRetreat Result;
  };
  // Below 20%, a close foe backs away on a draw of 3 and a far one escapes on 6, as far as these
  // rows show. Without leave to move or flee, no draw is made at all.
  const Retreat retreats[] = {
      {"20% stands its ground", 20, DistanceClose, true, true, {}, FoeRetreat::Stays},
      {"close, 19%: backs away on 3", 19, DistanceClose, true, true, {3}, FoeRetreat::BacksAway},
      {"close, 19%: stays on 2", 19, DistanceClose, true, true, {2}, FoeRetreat::Stays},
      {"close without moves", 19, DistanceClose, false, true, {}, FoeRetreat::Stays},
      {"far, 0%: escapes on 6", 0, DistanceFar, true, true, {6}, FoeRetreat::Escapes},
      {"far without flight", 0, DistanceFar, true, false, {}, FoeRetreat::Stays},
  };
  for (const Retreat& r : retreats) {
    ScriptExactly(r.Draws);
    EXPECT_EQ(FoeRetreats(r.Percent, r.Distance, r.MayMove, r.MayFlee), r.Result) << r.What;
    EXPECT_TRUE(DrewExactly()) << r.What;
  }

  struct Reposition {
    const char* What;
    int First, Second, Distance;
    bool MayMove;
    std::vector<int> Draws;
    FoeMove Move;
    int DistanceAfterwards;
  };
  // The weapon codes in these rows read -1 as no weapon, 0 any distance, 1 close only and 2 far
  // only. A try succeeds on 3 or 4 here and fails on 0 or 2. When the first try fails, the second
  // weapon gets its own draw.
  const Reposition moves[] = {
      {"close-only weapon at a distance", 1, -1, DistanceFar, true, {3}, FoeMove::FirstCloser, DistanceClose},
      {"the same without moves", 1, -1, DistanceFar, false, {}, FoeMove::Stays, DistanceFar},
      {"far-only weapon close", 2, -1, DistanceClose, true, {3}, FoeMove::FirstAway, DistanceFar},
      {"close-only weapon close: nothing to try",
       1,
       -1,
       DistanceClose,
       true,
       {},
       FoeMove::Stays,
       DistanceClose},
      {"any-distance first, close-only second",
       0,
       1,
       DistanceFar,
       true,
       {4},
       FoeMove::SecondCloser,
       DistanceClose},
      {"the first try fails, the second is drawn",
       1,
       1,
       DistanceFar,
       true,
       {2, 3},
       FoeMove::SecondCloser,
       DistanceClose},
      {"both far-only, both fail", 2, 2, DistanceClose, true, {0, 2}, FoeMove::Stays, DistanceClose},
      {"no weapons", -1, -1, DistanceFar, true, {}, FoeMove::Stays, DistanceFar},
  };
  for (const Reposition& m : moves) {
    ScriptExactly(m.Draws);
    FoeMove move = FoeRepositions(m.First, m.Second, m.Distance, m.MayMove);
    EXPECT_EQ(move, m.Move) << m.What;
    // DistanceAfter turns the chosen move into the new range, so a "Closer" move ends close and a
    // "Away" move ends far.
    EXPECT_EQ(DistanceAfter(move, m.Distance), m.DistanceAfterwards) << m.What;
    EXPECT_TRUE(DrewExactly()) << m.What;
  }
}

TEST(BattleRules, Flight) {
  struct Case {
    const char* What;
    int Distance;
    bool MayFlee;
    int Draw;
    FleeResult Result;
  };
  // A Random(300) draw above 290 flees in every row, even close and without leave. Otherwise,
  // fleeing needs distance, and at a distance it also needs leave.
  const Case cases[] = {
      {"a lucky break close", DistanceClose, true, 291, FleeResult::Fled},
      {"a lucky break needs no leave to flee", DistanceClose, false, 299, FleeResult::Fled},
      {"290 is no luck", DistanceClose, true, 290, FleeResult::TooClose},
      {"at a distance", DistanceFar, true, 0, FleeResult::Fled},
      {"at a distance without leave", DistanceFar, false, 0, FleeResult::Failed},
      {"at a distance without leave, lucky", DistanceFar, false, 291, FleeResult::Fled},
  };
  for (const Case& c : cases) {
    // Only one draw is scripted, and these rows do not check that it was the last.
    ScriptRandom({c.Draw});
    EXPECT_EQ(Flee(c.Distance, c.MayFlee), c.Result) << c.What;
  }
}

TEST(BattleRules, PoisonFromABlow) {
  struct Case {
    const char* What;
    int Dexterity, DexterityBonus;
    bool Poisoned;
    int Level;
    bool Poisonous;
    int FoeLevel;
    std::vector<int> Draws;
    bool PoisonedAfter;
    int LevelAfter;
    bool Worsens;
  };
  // The draws are a dodge on dexterity plus bonus, then whether the poison takes hold, then how
  // much it rises. A new poison takes hold at level Random(2) + 1 under a level-2 foe, and the
  // level never passes 10.
  const Case cases[] = {
      {"a clean foe and a clean knight: nothing drawn", 10, 0, false, 0, false, 2, {}, false, 0, false},
      {"dodged: 5 < 5 fails, nothing more", 10, 0, false, 0, true, 2, {5, 5}, false, 0, false},
      {"poisoned, then the new poison takes hold at level 0",
       10,
       0,
       false,
       0,
       true,
       2,
       {3, 4, 9, 0, 1},
       true,
       2,
       true},
      {"the bonus counts: 12 of Random(20) is no dodge below 5",
       10,
       10,
       false,
       0,
       true,
       2,
       {12, 5},
       false,
       0,
       false},
      {"already poisoned: worsens on the draws", 10, 0, true, 3, true, 2, {2, 5, 0}, true, 4, true},
      {"already poisoned: holds when they fail", 10, 0, true, 3, true, 2, {9, 0}, true, 3, false},
      {"at most 10", 10, 0, true, 9, true, 5, {0, 5, 4}, true, 10, true},
      {"poison in the blood worsens under any foe's blow",
       10,
       0,
       true,
       1,
       false,
       2,
       {0, 5, 0},
       true,
       2,
       true},
  };
  for (const Case& c : cases) {
    KnightRecord k;
    // Dexterity value and bonus come from the row. Only these two are read by the dodge draw the
    // rows describe.
    k.Dexterity = {static_cast<std::uint8_t>(c.Dexterity), static_cast<std::uint8_t>(c.DexterityBonus), 3};
    k.Poisoned = c.Poisoned;
    k.PoisonLevel = static_cast<std::uint8_t>(c.Level);
    ScriptExactly(c.Draws);
    EXPECT_EQ(PoisonFromBlow(k, c.Poisonous, c.FoeLevel), c.Worsens) << c.What;
    EXPECT_EQ(k.Poisoned != 0, c.PoisonedAfter) << c.What;
    EXPECT_EQ(k.PoisonLevel, c.LevelAfter) << c.What;
    EXPECT_TRUE(DrewExactly()) << c.What;
  }
}

TEST(BattleRules, ExperienceAndTheGainOfAnAttribute) {
  // The draws go to the two calls that draw. ExperienceFor(1, 1) turns 7 into 2 with Random(5).
  // ExperienceFor(4, 1) is 9 from Random(10) plus 5 from Random(3), which is 2, for 11.
  ScriptExactly({7, 9, 5});
  EXPECT_EQ(ExperienceFor(0, 1), 0) << "a lower foe: nothing, nothing drawn";
  EXPECT_EQ(ExperienceFor(1, 1), 2) << "equal: Random(5)";
  EXPECT_EQ(ExperienceFor(4, 1), 11) << "higher: Random(10) + Random(3)";
  EXPECT_TRUE(DrewExactly());

  struct Case {
    const char* What;
    int Experience, Points;
    std::vector<int> Draws;  // attribute, Random(2), Random(18)
    int ExperienceAfter;
    bool Improves;
  };
  // Experience gathers until it passes 20. It then resets to 0 and raises an attribute, using
  // three draws. Negative experience is raised to 0 before the points are added: -50 + 10 gives
  // 10.
  const Case cases[] = {
      {"gathers", 5, 10, {}, 15, false},
      {"20 is not above 20", 15, 5, {}, 20, false},
      {"21 improves the status", 15, 6, {2, 1, 17}, 0, true},
      {"never below 0", -50, 10, {}, 10, false},
      {"gathered elsewhere, improves on a victory of no points", 25, 0, {0, 0, 0}, 0, true},
      {"16 bits do not overflow", 32760, 32767, {0, 0, 0}, 0, true},
  };
  for (const Case& c : cases) {
    KnightRecord k;
    k.Experience = static_cast<std::int16_t>(c.Experience);
    k.HitPoints = 90;
    k.MaxHitPoints = 100;
    ScriptExactly(c.Draws);
    EXPECT_EQ(GainExperience(k, c.Points), c.Improves) << c.What;
    EXPECT_EQ(k.Experience, c.ExperienceAfter) << c.What;
    EXPECT_TRUE(DrewExactly()) << c.What;
  }

  KnightRecord k;
  k.Experience = 18;
  k.HitPoints = 90;
  k.MaxHitPoints = 100;
  // Draws: Random(5) = 2 picks Wisdom, Random(2) + 1 = 2 raises it, and Random(18) = 17 adds 17
  // hit points. 90 becomes 107, and 100 becomes 117.
  ScriptRandom({2, 1, 17});
  GainExperience(k, 5);
  EXPECT_EQ(k.Wisdom.Value, 2) << "Random(5) = 2 is Wisdom, Random(2) + 1 = 2";
  EXPECT_EQ(k.Strength.Value + k.Dexterity.Value + k.Constitution.Value + k.Charisma.Value, 0);
  EXPECT_EQ(k.HitPoints, 107);
  EXPECT_EQ(k.MaxHitPoints, 117);

  k.Experience = 21;
  k.Charisma.Value = 254;
  k.HitPoints = k.MaxHitPoints = 32760;
  // Random(5) = 4 picks Charisma. 254 + 2 stops at 255, and the hit points stop at the 16-bit top,
  // 32767.
  ScriptRandom({4, 1, 17});
  GainExperience(k, 0);
  EXPECT_EQ(k.Charisma.Value, 255) << "an attribute is a byte: it stops at 255";
  EXPECT_EQ(k.HitPoints, 32767);
  EXPECT_EQ(k.MaxHitPoints, 32767);
}

TEST(BattleRules, LootIsNeverOfferedForOneToThreeUses) {
  ScriptExactly({});
  EXPECT_EQ(LootConditionOf(0), LootCondition::Unusable);
  EXPECT_TRUE(DrewExactly()) << "nothing is drawn for an item of 0 uses";
  // Every possible Random(300) draw is tried for maximums 1 to 3, so no draw can make such an item
  // salvageable.
  for (int maxUses = 1; maxUses <= 3; ++maxUses)
    for (int draw = 0; draw < 300; ++draw) {
      ScriptRandom({draw});
      ASSERT_EQ(LootConditionOf(maxUses), LootCondition::TooDamaged) << maxUses << " with " << draw;
    }
  // For maximum 4, a draw of 2 is too damaged and 3 is salvageable. The 254 goes to the 255-use
  // item.
  ScriptRandom({2, 3, 254});
  EXPECT_EQ(LootConditionOf(4), LootCondition::TooDamaged);
  EXPECT_EQ(LootConditionOf(4), LootCondition::Salvageable);
  EXPECT_EQ(LootConditionOf(255), LootCondition::Salvageable);

  // In these three calls, each result is the draw plus 2: 0 gives 2, 7 gives 9, and 252 gives 254.
  ScriptRandom({0, 7, 252});
  EXPECT_EQ(LootUses(10), 2);
  EXPECT_EQ(LootUses(10), 9);
  EXPECT_EQ(LootUses(255), 254);

  // Slots are numbered from 1. FirstVacantSlot returns the lowest empty slot, or 0 when all ten
  // are taken.
  Slots<std::uint8_t, 10> slots;
  EXPECT_EQ(FirstVacantSlot(slots), 1);
  slots[1] = slots[2] = slots[4] = 9;
  EXPECT_EQ(FirstVacantSlot(slots), 3);
  for (int s = 1; s <= 10; ++s) slots[s] = 1;
  EXPECT_EQ(FirstVacantSlot(slots), 0);
}

TEST(BattleRules, BareHands) {
  WeaponRecord w = BareHands();
  EXPECT_EQ(w.Name, "BARE HANDS");
  EXPECT_EQ(w.Damage, 5);
  EXPECT_EQ(w.Enchantment, 1) << "bare hands do not touch a magical foe";
  EXPECT_EQ(w.Range, 1);
  EXPECT_EQ(w.MaxUses, 255);
  // Matching ignores surrounding blanks but not letter case.
  EXPECT_TRUE(IsBareHands(WeaponRecord{" BARE HANDS  ", 0, 0, 0, 0, 9, 0, 0, 10}));
  EXPECT_FALSE(IsBareHands(WeaponRecord{"Bare Hands", 0, 0, 0, 0, 9, 0, 0, 10}));
}

// ------------------------------------------------------------ the fights --

// Weapons by item number.
constexpr std::uint8_t Longsword = 1, Longbow = 2, Greatsword = 3, Runeblade = 4, Dagger = 5,
                       UnusedWeapon = 7, Spear = 8, BlessedMace = 9;
// Armours by item number.
constexpr std::uint8_t ChainMail = 1, KiteShield = 2, Rags = 3;

class BattleTest : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    // The expected texts hold no escape sequences, so fights run in display mode 0.
    Door.DisplayMode = 0;
    // A fixed seed, so any draw a test does not script still repeats from run to run.
    SeedRandom(1);
    // name, two-handed, enchantment, reserved, price, damage, level, range, max uses
    WriteRecords(Dir / "WEAPONS.VR",
                 std::vector<WeaponRecord>{{"Longsword", 0, 0, 0, 100, 20, 0, 0, 100},
                                           {"Longbow", 0, 0, 0, 100, 12, 0, 2, 60},
                                           {"Greatsword", 1, 0, 0, 100, 30, 0, 0, 80},
                                           {"Runeblade", 0, 2, 0, 100, 20, 0, 0, 255},
                                           {"Dagger", 0, 0, 0, 10, 8, 0, 1, 3},
                                           {"Worn Club", 0, 0, 0, 10, 6, 0, 1, 0},
                                           {".... Unused ....", 0, 0, 0, 0, 99, 0, 0, 0},
                                           {"Spear", 0, 0, 0, 50, 10, 0, 1, 255},
                                           {"Blessed Mace", 0, 1, 0, 80, 14, 0, 1, 90}},
                 EncodeWeapon);
    // name, shield, price, reserved, absorb, level, reserved, rounds
    WriteRecords(Dir / "ARMOURS.VR",
                 std::vector<ArmourRecord>{{"Chain Mail", 0, 100, 0, 10, 0, 0, 90},
                                           {"Kite Shield", 1, 100, 0, 6, 0, 0, 255},
                                           {"Rags", 0, 1, 0, 0, 0, 0, 0}},
                 EncodeArmour);
    LoadWeapons();
    LoadArmours();

    // A fresh knight, so nothing from RealmTest's knight reaches the fights.
    Knight = KnightRecord{};
    Knight.Name = "Sir Brannoc";
    Knight.Level = 1;
    Knight.HitPoints = Knight.MaxHitPoints = 100;
    Knight.Fatigue = 10;
    for (AttributeTriple* a :
         {&Knight.Strength, &Knight.Dexterity, &Knight.Wisdom, &Knight.Constitution, &Knight.Charisma})
      *a = {10, 0, 0};  // Offense 30, Defense 30
    // The Longsword sits in weapon slot 1 with 50 uses left. LeftHand holds that slot number, so
    // it is readied.
    Knight.Weapons[1] = Longsword;
    Knight.WeaponUses[1] = 50;
    Knight.LeftHand = 1;

    Foe = FoeRecord{};
    Foe.Name = "Gray Wolf ";
    Foe.Level = 1;
    Foe.HitPoints = 30;
    Foe.Offense = 20;
    // The wolf has no weapons or armour, so its blows are the bare hands named in the messages.
    Foe.Defense = 20;
  }

  // Fights Foe with these draws and keys (the first key answers the Spirits
  // of Battle); answers what the caller saw.
  std::string Fight(std::vector<int> draws, std::initializer_list<std::string> keys) {
    // Draws must be used up exactly, and the leading Return answers the Spirits of Battle.
    ScriptExactly(std::move(draws));
    Type({"\r"});
    Type(keys);
    FightBattle(Foe);
    EXPECT_TRUE(DrewExactly()) << "the fight made other draws than scripted";
    EXPECT_TRUE(Script.Input.empty()) << "keys left over";
    // Every fight must leave the battle flag cleared, however it ended.
    EXPECT_FALSE(Battle.InBattle);
    return Sent();
  }
  FoeRecord Foe;
};

// The knight's blow of the Longsword (damage 20) at stance 1 against the Gray
// Wolf (defense 20, level 1, no armour): lands on 30 + 0 > 20 + 0, no shake,
// damage Random(20), then the two draws of the skill chance (no mark).
std::vector<int> KnightHits(int damageDraw) { return {0, 0, 0, 0, damageDraw, 0, 0}; }
// The Gray Wolf's blow against defense 30: 30 + 0 < 20 + 0 fails.
const std::vector<int> FoeMisses = {0, 0, 0};

TEST_F(BattleTest, ABareHandedKnightFightsWithDamage5AndIsToldEveryRound) {
  Knight.LeftHand = 0;
  Foe.HitPoints = 3;
  // Two attacks, the Return after the victory, and "n" to the search. The wolf falls from 3 to 1
  // and then to -3.
  std::string shown = Fight(Join({{0, 0, 0, 0, 7, 0, 0},  // 7 of Random(5): 2 damage
                                  FoeMisses,
                                  {0, 0, 0, 0, 4, 0, 0},  // 4 more: the wolf falls
                                  {0}}),                  // no experience
                            {"a", "a", "\r", "n"});
  // Both warnings appear once per round, and the fight lasted two rounds.
  EXPECT_EQ(Count(shown, "  THOU HAST NO WEAPONS READIED!"), 2);
  EXPECT_EQ(Count(shown, "  THOU ART BATTLING WITHOUT ARMOUR!"), 2);
  EXPECT_NE(shown.find(" Thou dost strike thy foe for 2 damage with thy BARE HANDS..."), std::string::npos);
  EXPECT_NE(shown.find(" Thou dost strike thy foe for 4 damage with thy BARE HANDS..."), std::string::npos);
  EXPECT_EQ(Foe.HitPoints, -3);
  EXPECT_EQ(Battle.BattleWon, 1);
  // Each attack costs one point of fatigue: 10 to 8.
  EXPECT_EQ(Knight.Fatigue, 8);
}

TEST_F(BattleTest, BareHandsCannotReachAFoeAtADistance) {
  Knight.LeftHand = 0;
  Knight.GameOp = 1;
  Battle.BattleRange = DistanceFar;
  Battle.BattleMayMove = 0;  // the wolf cannot close in, and its paws do not reach
  // No draw at all: the knight's blow cannot reach, and the wolf can neither close in nor strike.
  std::string shown = Fight({}, {"a", "q"});
  EXPECT_NE(shown.find(" Thou canst not use thy BARE HANDS at this distance. "), std::string::npos);
  EXPECT_NE(shown.find("Thy foe Gray Wolf is some distance away..."), std::string::npos);
  EXPECT_EQ(Foe.HitPoints, 30);
  EXPECT_EQ(Battle.BattleWon + Battle.BattleKnightFled + Battle.BattleFoeEscaped, 0);
}

TEST_F(BattleTest, ATwoHandedWeaponStrikesOnceAndWearsOnce) {
  Knight.Weapons[1] = Greatsword;
  Knight.LeftHand = Knight.RightHand = 1;
  Knight.GameOp = 1;
  // Slot 1 fills both hands but strikes once: 30 - 9 = 21. It wears once, from 50 to 49.
  std::string shown = Fight(Join({KnightHits(9), FoeMisses}), {"a", "q"});
  EXPECT_EQ(Count(shown, " Thou dost strike thy foe for "), 1);
  EXPECT_EQ(Foe.HitPoints, 21);
  EXPECT_EQ(Knight.WeaponUses[1], 49);
}

TEST_F(BattleTest, AWeaponInEachHandStrikesTwiceAndOneShakeIsEnough) {
  Knight.Weapons[2] = Spear;
  Knight.WeaponUses[2] = 200;
  Knight.RightHand = 2;
  Knight.GameOp = 1;
  // 25 beats the wolf's 20 and shakes it. A shaken wolf loses its turn, so no wolf draws follow
  // the two blows.
  std::string shown = Fight(Join({{0, 0, 0, 25, 9, 0, 0},  // the sword lands and shakes the wolf
                                  {0, 0, 0, 4, 0, 0}}),    // the spear lands: no second shake is drawn
                            {"a", "q"});
  EXPECT_NE(shown.find("for 9 damage with thy Longsword..."), std::string::npos);
  EXPECT_NE(shown.find("for 4 damage with thy Spear..."), std::string::npos);
  EXPECT_EQ(Count(shown, " Thy foe is shaken by thy blow! "), 1);
  // 30 - 9 - 4 = 17.
  EXPECT_EQ(Foe.HitPoints, 17);
  EXPECT_EQ(Knight.WeaponUses[1], 49);
  EXPECT_EQ(Knight.WeaponUses[2], 200) << "a Spear never wears (255)";
}

TEST_F(BattleTest, AnExhaustedKnightCannotAttackButStillParries) {
  Knight.Fatigue = 1;
  Knight.GameOp = 1;
  // The wolf's blow lands with 30 + 0 < 20 + 19, draws no stun, and does 3 damage. The parry still
  // strikes, with Random(20 / 2 = 10).
  std::string shown = Fight(Join({{0, 0, 19, 0, 3},        // A: too tired; the wolf lands 3 (stance 1)
                                  {0, 0, 0, 0, 14, 0, 0},  // P: 14 of Random(10) is 4 damage
                                  {0, 0, 0}}),             // the wolf misses
                            {"a", "p", "q"});
  EXPECT_NE(shown.find("[P]arry [D]odge [F]lee [M]ove [Q]uit [S]tatitics"), std::string::npos);
  EXPECT_EQ(shown.find("[A]ttack"), std::string::npos);
  EXPECT_NE(shown.find(" Thy Battle Choice? (P,D,F,M,Q,S, ?/RETURN - Battle Stats) "), std::string::npos);
  EXPECT_NE(shown.find(" Thou dost struggle to attack but find thyself too tired... "), std::string::npos);
  EXPECT_NE(shown.find(" Thou art struck for 3 by thy foe's BARE HANDS..."), std::string::npos);
  EXPECT_EQ(Knight.HitPoints, 97);
  EXPECT_EQ(Foe.HitPoints, 26);
  // The attack that failed still cost nothing below 1.
  EXPECT_EQ(Knight.Fatigue, 1) << "never below 1";
}

TEST_F(BattleTest, AFoeBroughtBelowOneHitPointDoesNotStrikeBack) {
  Foe.HitPoints = 5;
  // 5 - 10 leaves -5. The draw 3 is the experience for an equal-level foe, Random(5).
  std::string shown = Fight(Join({KnightHits(10), {3}}), {"a", "\r", "n"});
  EXPECT_EQ(shown.find("Thy foe's attack"), std::string::npos);
  EXPECT_NE(shown.find("*>> VICTORY! <<*"), std::string::npos);
  EXPECT_NE(shown.find("  The bloody corpse of a foe well-received lies at thy feet... "), std::string::npos);
  EXPECT_NE(shown.find(" Thou dost gain 3 points of experience for the encounter..."), std::string::npos);
  EXPECT_NE(shown.find("  Dost thou search for treasure and equipment? (Y/n) No"), std::string::npos);
  EXPECT_EQ(Foe.HitPoints, -5);
  EXPECT_EQ(Knight.Experience, 3);
  EXPECT_EQ(Battle.BattleWon, 1);
}

TEST_F(BattleTest, AStunnedKnightLosesExactlyOneAction) {
  // Defense 3: Random(20 div 2) can stun him.
  Knight.Dexterity = Knight.Constitution = Knight.Wisdom = {1, 0, 0};
  Knight.GameOp = 1;
  Battle.BattleFirstStrike = 2;
  Foe.Weapon1 = Spear;
  Foe.Weapon2 = Dagger;
  // The wolf strikes first, at his parry; each blow lands (3 + Random(1) <
  // 20 + 0) for 1. The spear stuns (9 of Random(10)); the dagger then draws
  // no stun. The next turn neither stuns.
  std::string shown = Fight({0, 0, 0, 9, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {"q"});
  // Both weapons land for 1 in each of the two wolf turns, and only the spear's first blow stuns.
  EXPECT_EQ(Count(shown, " THOU ART STUNNED BY THE BLOW! "), 1);
  EXPECT_EQ(Count(shown, " Thou art struck for 1 by thy foe's Spear..."), 2);
  EXPECT_EQ(Count(shown, " Thou art struck for 1 by thy foe's Dagger..."), 2);
  EXPECT_EQ(Count(shown, " Thy Battle Choice? "), 1) << "first strike and stun each took one action";
  // Four blows of 1 each: 100 - 4 = 96.
  EXPECT_EQ(Knight.HitPoints, 96);
}

TEST_F(BattleTest, AShakenFoeLosesExactlyOneTurn) {
  Knight.GameOp = 1;
  std::string shown = Fight(Join({{0, 0, 0, 25, 3, 0, 0},  // lands, shakes (20 < 25), 3 damage
                                  FoeMisses}),             // after the dodge the wolf strikes again
                            {"a", "d", "q"});
  EXPECT_EQ(Count(shown, " Thy foe is shaken by thy blow! "), 1);
  EXPECT_EQ(Count(shown, " Thy foe's attack misses thee..."), 1);
  EXPECT_NE(shown.find(" Thou dost dodge thine enemy's attack... "), std::string::npos);
  EXPECT_EQ(Knight.Fatigue, 10) << "down one for the attack, up one for the dodge";
}

TEST_F(BattleTest, TheKnightStandsOnGuardUntilHisFirstChoice) {
  // A move first: the foe's bow meets a parry. At stance 2 the knight's roll
  // is Random(15) (20 of it is 5: 35 < 20 + 19, the arrow lands; at stance 1
  // it would be 50 and miss) and the damage Random(6) (11 of it is 5).
  Foe.Weapon1 = Longbow;
  Knight.GameOp = 1;
  // Draws: no sure hit, the knight's roll 20, the foe's roll 19, no stun, and 11 of Random(6) is 5
  // damage.
  std::string shown = Fight({0, 20, 19, 0, 11}, {"m", "q"});
  EXPECT_NE(shown.find(" Thou dost move a distance from thy foe.. "), std::string::npos);
  EXPECT_NE(shown.find(" Thou art struck for 5 by thy foe's Longbow..."), std::string::npos);
  EXPECT_EQ(Knight.HitPoints, 95);
}

TEST_F(BattleTest, MovesNeedRoom) {
  struct Case {
    const char* What;
    int Range, MayMove;
    std::vector<int> Draws;
    const char* Text;
    int DistanceAfter;
  };
  // After moving away, the wolf tries to close in with its paws and fails on 0. Where the knight
  // could not move away, the wolf strikes and misses. Far and unable to move, nothing is drawn.
  const Case cases[] = {
      {"away", DistanceClose, 1, {0}, " Thou dost move a distance from thy foe.. ", DistanceFar},
      {"closer", DistanceFar, 1, FoeMisses, " Thou dost move closer to thy foe.. ", DistanceClose},
      {"no room to go away", DistanceClose, 0, FoeMisses,
       " Thou dost attempt to move away from thy foe, but there is not enough room.", DistanceClose},
      {"no room to come closer",
       DistanceFar,
       0,
       {},
       " Thou dost attempt to move towards thy foe, but there is not enough room.",
       DistanceFar},
  };
  Knight.GameOp = 1;
  for (const Case& c : cases) {
    Battle.BattleRange = static_cast<std::uint8_t>(c.Range);
    Battle.BattleMayMove = static_cast<std::uint8_t>(c.MayMove);
    std::string shown = Fight(c.Draws, {"m", "q"});
    EXPECT_NE(shown.find(c.Text), std::string::npos) << c.What;
    // BattleRange is checked after the fight, so a move's effect outlives the battle.
    EXPECT_EQ(Battle.BattleRange, c.DistanceAfter) << c.What << ": the range is left where the fight ended";
  }
}

TEST_F(BattleTest, AFoeClosesInForItsCloseOnlyWeapon) {
  struct Case {
    const char* What;
    std::uint8_t Weapon1, Weapon2;
    std::vector<int> Draws;
    const char* Text;
  };
  const Case cases[] = {
      {"bare paws", 0, 0, {3}, " Thy foe moves closer.. "},
      {"a sword for any distance and a spear for close", Longsword, Spear, {3}, " Thy Foe moves closer.. "},
  };
  Knight.GameOp = 1;
  for (const Case& c : cases) {
    Battle.BattleFirstStrike = 2;
    Battle.BattleRange = DistanceFar;
    Foe.Weapon1 = c.Weapon1;
    Foe.Weapon2 = c.Weapon2;
    std::string shown = Fight(c.Draws, {"q"});
    EXPECT_NE(shown.find(c.Text), std::string::npos) << c.What;
    EXPECT_NE(shown.find("Thy foe Gray Wolf is close to thee... "), std::string::npos) << c.What;
    // The wolf's move toward the knight leaves the range close after the fight.
    EXPECT_EQ(Battle.BattleRange, DistanceClose) << c.What;
  }
}

TEST_F(BattleTest, WeaponsAndArmourWearOutAndBreak) {
  Knight.WeaponUses[1] = 1;
  Knight.Armours[1] = ChainMail;
  Knight.ArmourRounds[1] = 1;
  Knight.ArmourWorn = 1;
  Knight.Armours[2] = KiteShield;
  Knight.ArmourRounds[2] = 7;
  Knight.ShieldHeld = 2;
  Knight.GameOp = 1;
  std::string shown =
      Fight(Join({KnightHits(5), {0, 0, 19, 0, 10}}),  // the wolf lands; 10 of Random(16) deflects it
            {"a", "q"});
  EXPECT_NE(shown.find(" Thine old Longsword breaks from over use."), std::string::npos);
  EXPECT_NE(shown.find(" Thy foe's attack is deflected by thine armour... "), std::string::npos);
  EXPECT_NE(shown.find(" Thy beaten Chain Mail falls apart from the blow..."), std::string::npos);
  EXPECT_EQ(Count(shown, "  THOU HAST NO WEAPONS READIED!"), 1) << "from the round after the break";
  EXPECT_EQ(shown.find("  THOU ART BATTLING WITHOUT ARMOUR!"), std::string::npos)
      << "the shield is still held";
  // A broken weapon clears its slot, its uses and the hand that readied it.
  EXPECT_EQ(Knight.Weapons[1], 0);
  EXPECT_EQ(Knight.WeaponUses[1], 0);
  EXPECT_EQ(Knight.LeftHand, 0);
  EXPECT_EQ(Knight.Armours[1], 0);
  EXPECT_EQ(Knight.ArmourRounds[1], 0);
  EXPECT_EQ(Knight.ArmourWorn, 0);
  EXPECT_EQ(Knight.Armours[2], KiteShield);
  // The shield's 255 rounds kept its counter at 7.
  EXPECT_EQ(Knight.ArmourRounds[2], 7) << "a shield of 255 rounds never wears";
  EXPECT_EQ(Knight.ShieldHeld, 2);
}

TEST_F(BattleTest, ABrokenTwoHandedWeaponEmptiesBothHands) {
  Knight.Weapons[1] = Greatsword;
  Knight.WeaponUses[1] = 1;
  Knight.LeftHand = Knight.RightHand = 1;
  Knight.GameOp = 1;
  // The Greatsword's one use breaks on the blow, and both hands that held it are emptied.
  Fight(Join({KnightHits(5), FoeMisses}), {"a", "q"});
  EXPECT_EQ(Knight.LeftHand, 0);
  EXPECT_EQ(Knight.RightHand, 0);
}

TEST_F(BattleTest, AMagicalFoeDeflectsWeaponsOfEnchantment1OrLess) {
  Foe.Magical = 1;
  Knight.Weapons[1] = BlessedMace;
  Knight.Weapons[2] = Runeblade;
  Knight.WeaponUses[2] = 9;
  Knight.RightHand = 2;
  Knight.GameOp = 1;
  // The mace's blow is deflected before any draw. The seven KnightHits draws all go to the
  // Runeblade, which does 6: 30 - 6 = 24.
  std::string shown = Fight(Join({KnightHits(6), FoeMisses}), {"a", "q"});
  EXPECT_NE(shown.find(" Thy Blessed Mace is magically defelected! "), std::string::npos);
  EXPECT_NE(shown.find(" Thou dost strike thy foe for 6 damage with thy Runeblade..."), std::string::npos);
  EXPECT_EQ(Foe.HitPoints, 24);
  EXPECT_EQ(Knight.WeaponUses[1], 50) << "a deflected blow does not wear";
  EXPECT_EQ(Knight.WeaponUses[2], 9) << "255 uses never wear";
}

TEST_F(BattleTest, APoisonousFoesBlowPoisons) {
  Foe.Poisonous = 1;
  Foe.Level = 2;
  Knight.GameOp = 1;
  Battle.BattleFirstStrike = 2;
  // Lands, no stun, 1 damage of Random(2); poisoned (0 < 5 of Random(6)), and
  // the new poison takes hold: Random(2) + 1 = 2.
  std::string shown = Fight({0, 0, 19, 0, 1, 0, 5, 9, 0, 1}, {"q"});
  EXPECT_NE(shown.find("The attack poisons thee!!!"), std::string::npos);
  EXPECT_NE(shown.find("Thou art slightly poisoned."), std::string::npos) << "the next round's status";
  EXPECT_EQ(Knight.Poisoned, 1);
  EXPECT_EQ(Knight.PoisonLevel, 2);
  EXPECT_EQ(Knight.HitPoints, 99);
}

TEST_F(BattleTest, Flight) {
  struct Case {
    const char* What;
    int Range, MayFlee;
    std::vector<int> Draws;
    std::vector<std::string> Keys;
    const char* Text;
    int Fled;
  };
  const Case cases[] = {
      {"a lucky break close, even without leave; the wolf gets a parting blow",
       DistanceClose,
       0,
       Join({{291}, FoeMisses}),
       {"f", "\r"},
       " Thou dost flee the battle, thy scabbard between thy legs.. ",
       1},
      {"at a distance",
       DistanceFar,
       1,
       {0},
       {"f", "\r"},
       " Thou dost flee the battle, thy scabbard between thy legs.. ",
       1},
      {"at a distance without leave",
       DistanceFar,
       0,
       {0},
       {"f", "q"},
       " Thou dost attempt to flee but are unsuccessful.. ",
       0},
      {"too close: the wolf loses its turn",
       DistanceClose,
       1,
       {0},
       {"f", "q"},
       " Thou art too close to thine enemy to flee the battle... ",
       0},
  };
  Knight.GameOp = 1;
  for (const Case& c : cases) {
    Battle.BattleRange = static_cast<std::uint8_t>(c.Range);
    Battle.BattleMayFlee = static_cast<std::uint8_t>(c.MayFlee);
    Battle.BattleMayMove = 0;
    // Fight takes an initializer list, so this loop scripts the draws and types the keys one by
    // one itself.
    ScriptExactly(c.Draws);
    Type({"\r"});
    for (const std::string& key : c.Keys) Type({key});
    FightBattle(Foe);
    std::string shown = Sent();
    EXPECT_TRUE(DrewExactly()) << c.What;
    EXPECT_NE(shown.find(c.Text), std::string::npos) << c.What;
    EXPECT_EQ(Battle.BattleKnightFled, c.Fled) << c.What;
    EXPECT_EQ(Battle.BattleWon, 0) << c.What;
  }
}

TEST_F(BattleTest, AWeakenedFoeBacksAwayThenEscapes) {
  Knight.OffenseSkill[1] = 10;
  // OffenseSkill slot 1 adds 10 to the draw of 15, for 25 damage. That leaves 5 of 30, about 17%,
  // below the 20% where retreats begin.
  std::string shown = Fight(Join({{0, 0, 0, 0, 15, 0, 0},  // 25 damage: 5 of 30 is 17%
                                  {3},                     // close: it backs away
                                  {6}}),                   // after the dodge, at a distance: it escapes
                            {"a", "d", "\r"});
  EXPECT_NE(shown.find(" Thy foe backs away..."), std::string::npos);
  EXPECT_NE(shown.find(" Thy foe escapes the battle..."), std::string::npos);
  EXPECT_EQ(Battle.BattleFoeEscaped, 1);
  EXPECT_EQ(Battle.BattleWon, 0);
  EXPECT_EQ(Battle.BattleRange, DistanceFar);
  // The escape took the wolf away with the 5 hit points it had left.
  EXPECT_EQ(Foe.HitPoints, 5);
}

TEST_F(BattleTest, AVictoryBringsExperienceAnAttributeAndSkills) {
  Foe.Level = 3;
  Foe.HitPoints = 25;
  Knight.Experience = 18;
  Knight.DefenseSkill[1] = 5;
  // The wolf's 4 minus defense skill 5 is below 0, the avoided case of FoeBlowDamage.
  std::string shown = Fight(Join({{0, 0, 0, 0, 10, 50, 0},  // 10 damage; 0 + 2 < 50 marks the offense skill
                                  {0, 0, 19, 0, 4, 50, 0},  // the wolf's 4 - 5 is avoided: marks the defense
                                  {0, 0, 0, 0, 15, 0, 0},   // 15 more: the wolf falls
                                  {4, 1},                   // 4 + Random(2) = 1: 5 points, 23 in all
                                  {4, 1, 10},               // Charisma + 2, 10 hit points
                                  {1, 1}}),                 // both marked skills rise
                            {"a", "a", "\r", "n"});
  EXPECT_NE(shown.find(" Thy defense skills prevail.  Thou dost avoid the blow... "), std::string::npos);
  EXPECT_NE(shown.find(" Thou dost gain 5 points of experience for the encounter..."), std::string::npos);
  EXPECT_NE(shown.find("Thy Knight's status improves with the experience!"), std::string::npos);
  EXPECT_NE(shown.find("Thy Offense Skills Improve!"), std::string::npos);
  EXPECT_NE(shown.find("Thy Defense Skills Improve!"), std::string::npos);
  EXPECT_EQ(Knight.Experience, 0);
  EXPECT_EQ(Knight.Charisma.Value, 12);
  // 100 + 10 from the Random(18) draw of 10, on both current and maximum.
  EXPECT_EQ(Knight.HitPoints, 110);
  EXPECT_EQ(Knight.MaxHitPoints, 110);
  // A mark is expected to replace the skill slot's value with 1, as 0 rose to 1. The defense slot
  // at 5 rose to 6.
  EXPECT_EQ(Knight.OffenseSkill[1], 1) << "a landed blow close marks OffenseSkill 1";
  EXPECT_EQ(Knight.DefenseSkill[1], 6) << "an avoided blow close marks DefenseSkill 1";
}

TEST_F(BattleTest, TheSearchOfTheBody) {
  Foe.HitPoints = 1;
  Foe.Gold = 50;
  Knight.GoldInHand = 1000;
  Foe.Weapon1 = Longsword;
  Foe.Weapon2 = Dagger;
  Foe.Armour1 = ChainMail;
  Foe.Armour2 = Rags;
  Foe.WeaponsTakeable = Foe.ArmoursTakeable = 1;
  // The draw of 0 is Random(10) within the chain mail's absorb, and 5 is the damage.
  std::string shown = Fight(Join({{0, 0, 0, 0, 0, 5, 0, 0},  // 0 of Random(10) absorbed: 5 damage
                                  {0},                       // no experience
                                  {30},                      // gold
                                  {50, 40},                  // the Longsword is sound: taken with 42 uses
                                  {2},                       // the Dagger (3 uses) is never offered
                                  {80}}),                    // the Chain Mail is offered and left
                            {"a", "\r", "\r", "y", "n", "\r"});
  EXPECT_NE(shown.find(" Thou dost find 30 gold on the body..."), std::string::npos);
  EXPECT_NE(shown.find("  Dost thou take thy foe's Longsword? (Y/n) YES!"), std::string::npos);
  EXPECT_NE(shown.find(" The damage to thy foe's Dagger is too great for repair... "), std::string::npos);
  EXPECT_NE(shown.find("  Dost thou take thy foe's Chain Mail? (Y/n) No"), std::string::npos);
  EXPECT_EQ(shown.find("Rags"), std::string::npos) << "an item of 0 rounds fails silently";
  EXPECT_EQ(Knight.GoldInHand, 1030);
  // Slot 1 still holds the knight's own Longsword, so slot 2 is the lowest vacant one.
  EXPECT_EQ(Knight.Weapons[2], Longsword) << "the lowest vacant slot";
  EXPECT_EQ(Knight.WeaponUses[2], 42);
  EXPECT_EQ(Knight.Armours[1], 0);
  EXPECT_EQ(Foe.Weapon1, 0) << "taken";
  EXPECT_EQ(Foe.Weapon2, Dagger);
  EXPECT_EQ(Foe.Armour1, ChainMail);
  EXPECT_EQ(Foe.Armour2, Rags);
}

TEST_F(BattleTest, NoRoomForLoot) {
  Foe.HitPoints = 1;
  Foe.Weapon1 = Spear;
  Foe.Weapon2 = UnusedWeapon;
  Foe.WeaponsTakeable = 1;
  for (int s = 1; s <= 10; ++s) Knight.Weapons[s] = Longsword;
  // All ten slots are full, so the Spear is refused. The unused weapon is never mentioned.
  std::string shown = Fight(Join({KnightHits(5), {0}}), {"a", "\r", "y", "\r"});
  EXPECT_NE(shown.find(" Thou hast no room for thy foe's Spear..."), std::string::npos);
  EXPECT_EQ(shown.find("Unused"), std::string::npos) << "an editor's free slot is no item";
  EXPECT_EQ(Foe.Weapon1, Spear);
}

TEST_F(BattleTest, ANonLethalBattleEndsWhenTheKnightFalls) {
  Battle.BattleNonLethal = 1;
  Battle.BattleFirstStrike = 2;
  Foe.Weapon1 = Spear;
  Foe.Weapon2 = Longsword;
  Foe.Gold = 100;
  Knight.HitPoints = 2;
  // The spear lands for 4 of Random(5); the sword does not strike any more.
  std::string shown = Fight({0, 0, 19, 0, 4}, {"\r"});
  EXPECT_EQ(Count(shown, "Thy foe's attack") + Count(shown, "Longsword"), 0);
  EXPECT_NE(shown.find("Thou Art SLAIN!!!"), std::string::npos);
  EXPECT_NE(shown.find("The Royal Healer Ressurrects thee..."), std::string::npos);
  EXPECT_EQ(shown.find(" Thy Battle Choice? "), std::string::npos);
  EXPECT_EQ(Knight.HitPoints, -2);
  EXPECT_EQ(Battle.BattleWon, 0);
  // The non-lethal flag lasts one battle only.
  EXPECT_EQ(Battle.BattleNonLethal, 0) << "cleared on return";
}

TEST_F(BattleTest, ANonLethalVictoryHasNoSearch) {
  Battle.BattleNonLethal = 1;
  Foe.HitPoints = 1;
  Foe.Gold = 100;
  // The Return after the victory is the last key, since no search question is asked.
  std::string shown = Fight(Join({KnightHits(5), {0}}), {"a", "\r"});
  EXPECT_EQ(Battle.BattleWon, 1);
  EXPECT_EQ(shown.find("Dost thou search"), std::string::npos);
  EXPECT_EQ(shown.find("SLAIN"), std::string::npos);
}

TEST_F(BattleTest, DeathInALethalBattleEndsTheCall) {
  Battle.BattleFirstStrike = 2;
  Foe.Weapon1 = Spear;
  Knight.HitPoints = 2;
  // ScriptRandom rather than ScriptExactly, and no check that every draw was used.
  ScriptRandom({0, 0, 19, 0, 4});
  Type({"\r", "\r"});
  // The second Return answers the death message. The call is expected to end normally rather than
  // with another reason.
  EXPECT_EQ(EndReasonOf([&] { FightBattle(Foe); }), EndReason::Normal);
  EXPECT_NE(Sent().find("Thou hast died in the course of serving thy King!!"), std::string::npos);
  EXPECT_EQ(Knight.HitPoints, -2);
  EXPECT_FALSE(Battle.InBattle);
}

TEST_F(BattleTest, AFoeWithoutFullHitPointsDoesNotBreakTheEngine) {
  Foe.HitPoints = -32760;
  std::string shown = Fight(Join({KnightHits(19), {0}}), {"a", "\r", "n"});
  EXPECT_NE(shown.find("Thy Foe is fatally wounded!!"), std::string::npos);
  // -32760 - 19 would be -32779, below the 16-bit range, so the expected value is the floor.
  EXPECT_EQ(Foe.HitPoints, -32768) << "16 bits: the hit points stop at the bottom, never wrap";
  EXPECT_EQ(Battle.BattleWon, 1);

  Battle.BattleVsKnight = 1;
  // With a maximum of 0, HealthPercent gives 0%, so the foe is shown fatally wounded. It still
  // stays, because it may neither move nor flee.
  Battle.BattleFoeMaxHitPoints = 0;
  Battle.BattleFirstStrike = 2;
  Battle.BattleMayMove = Battle.BattleMayFlee = 0;
  Foe.HitPoints = 30;
  Knight.GameOp = 1;
  shown = Fight(FoeMisses, {"q"});  // 0% health, yet it can neither back away nor escape
  EXPECT_NE(shown.find("Thy Foe is fatally wounded!!"), std::string::npos);
  EXPECT_EQ(Battle.BattleVsKnight, 0) << "cleared on return";
}

TEST_F(BattleTest, AFoeThatEscapesHasNotFallen) {
  // A foe without hit points at a distance may still escape: no victory then.
  Foe.HitPoints = 0;
  Battle.BattleFirstStrike = 2;
  Battle.BattleRange = DistanceFar;
  Battle.BattleMayMove = 0;
  Fight({6}, {"\r"});
  EXPECT_EQ(Battle.BattleFoeEscaped, 1);
  EXPECT_EQ(Battle.BattleWon, 0);
}

TEST_F(BattleTest, ExperienceGatheredElsewhereCountsAtTheNextVictory) {
  Knight.Experience = 25;  // from a quest
  Foe.HitPoints = 1;
  Foe.Level = 0;  // a lower foe: no points
  // A level-0 foe draws no skill chance, and Fight draws no experience for it. The draws {0, 1, 3}
  // pick Strength, raise it by Random(2) + 1 = 2 to 12, and add 3 hit points.
  std::string shown = Fight(Join({{0, 0, 0, 0, 5}, {0, 1, 3}}), {"a", "\r", "n"});
  EXPECT_EQ(shown.find("points of experience"), std::string::npos);
  EXPECT_NE(shown.find("Thy Knight's status improves with the experience!"), std::string::npos);
  EXPECT_EQ(Knight.Experience, 0);
  EXPECT_EQ(Knight.Strength.Value, 12);
  EXPECT_EQ(Knight.MaxHitPoints, 103);
}

TEST_F(BattleTest, AKnightFoesHealthIsMeasuredAgainstItsMaximum) {
  Battle.BattleVsKnight = 1;
  Battle.BattleFoeMaxHitPoints = 200;
  Knight.GameOp = 1;
  std::string shown = Fight({}, {"q"});
  // 30 of 200 is 15%, well below the wolf's own 30 hit points as a maximum.
  EXPECT_NE(shown.find("Thy Foe is critically wounded!"), std::string::npos) << "30 of 200";
  EXPECT_EQ(Battle.BattleVsKnight, 0);
}

TEST_F(BattleTest, ReturnShowsTheStatusAgainAndTheFoeWaits) {
  Knight.GameOp = 1;
  std::string shown = Fight({}, {"\r", "?", "q"});
  // The opening status, the one after Return, and the one after "?" make three. The wolf drew
  // nothing in between.
  EXPECT_EQ(Count(shown, "Thy foe Gray Wolf is close to thee... "), 3);
  EXPECT_EQ(Count(shown, "Thou art unscathed. Thou feelest vigorous."), 3);
  EXPECT_EQ(Count(shown, "[A]ttack [P]arry [D]odge [F]lee [M]ove [Q]uit [S]tatitics"), 3);
}

TEST_F(BattleTest, OnlyAGameOperatorOrTheLocalConsoleMayQuit) {
  // Without game operator rights, Q is not among the choices. The F then flees on 291, and the
  // wolf gets its parting blow.
  std::string shown = Fight(Join({{291}, FoeMisses}), {"q", "f", "\r"});
  EXPECT_EQ(Count(shown, " Thy Battle Choice? (A,P,D,F,M,S, ?/RETURN - Battle Stats) "), 2)
      << "Q did not end the battle, and the wolf waited";
  EXPECT_EQ(Battle.BattleKnightFled, 1);

  // With the local console, the same Q ends the fight with no draws and no flight.
  Script.Local = true;  // the sysop at the keyboard
  Fight({}, {"q"});
  EXPECT_EQ(Battle.BattleKnightFled, 0);
}

TEST_F(BattleTest, StatisticsMayReadyAnotherWeaponButNotArmour) {
  Knight.Weapons[2] = Runeblade;
  Knight.WeaponUses[2] = 9;
  Knight.GameOp = 1;
  std::string shown =
      Fight(Join({KnightHits(5), FoeMisses}), {"s", "e", "a", "\r", "l", "b", "q", "q", "a", "q"});
  EXPECT_NE(shown.find("Thou art unable to don armour during battle!!"), std::string::npos);
  EXPECT_NE(shown.find(" Thou dost strike thy foe for 5 damage with thy Runeblade..."), std::string::npos);
  // LeftHand ended on slot 2, so the strike that followed was the Runeblade's.
  EXPECT_EQ(Knight.LeftHand, 2);
  EXPECT_EQ(Count(shown, " Thy foe's attack misses thee..."), 1) << "the wolf waited while the knight looked";
}

}  // namespace
