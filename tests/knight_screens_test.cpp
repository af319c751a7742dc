// The knight's equipment and magic rules as tables, and the knight's screens
// against catalogues in a scratch directory, played by a scripted caller who
// types each key when the door waits for one (so every screen is drawn whole).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RealmFixture.h"
#include "TestSupport.h"
#include "combat/Battle.h"
#include "door/Door.h"
#include "knight/Equipment.h"
#include "knight/KnightMenu.h"
#include "prompts/Prompts.h"
#include "random/Random.h"
#include "store/Store.h"

namespace {

// ------------------------------------------------------------ slot rules --

struct Hands {
  int Left = 0, Right = 0, Armour = 0, Shield = 0;
  bool operator==(const Hands&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Hands& h) {
  return out << "{left " << h.Left << ", right " << h.Right << ", armour " << h.Armour << ", shield "
             << h.Shield << "}";
}

void SetHands(KnightRecord& k, const Hands& h) {
  k.LeftHand = static_cast<std::int16_t>(h.Left);
  k.RightHand = static_cast<std::int16_t>(h.Right);
  k.ArmourWorn = static_cast<std::int16_t>(h.Armour);
  k.ShieldHeld = static_cast<std::int16_t>(h.Shield);
}
Hands HandsOf(const KnightRecord& k) { return {k.LeftHand, k.RightHand, k.ArmourWorn, k.ShieldHeld}; }

TEST(SlotRules, ReadyingAWeapon) {
  struct Case {
    const char* What;
    Hands Before;
    int Hand, Slot;
    bool TwoHanded, HeldIsShield;
    Hands After;
  };
  const Case cases[] = {
      {"two-handed puts the shield away", {0, 1, 1, 2}, 1, 2, true, true, {2, 2, 1, 0}},
      {"two-handed from the right hand too", {0, 1, 1, 2}, 2, 2, true, true, {2, 2, 1, 0}},
      {"only a shield is put away", {0, 1, 1, 3}, 1, 2, true, false, {2, 2, 1, 3}},
      {"left weapon moved to the right hand", {1, 3, 0, 0}, 2, 1, false, false, {0, 1, 0, 0}},
      {"right weapon moved to the left hand", {1, 3, 0, 0}, 1, 3, false, false, {3, 0, 0, 0}},
      {"one-handed left replaces a two-handed", {4, 4, 0, 0}, 1, 1, false, false, {1, 0, 0, 0}},
      {"one-handed right replaces a two-handed", {4, 4, 0, 0}, 2, 1, false, false, {0, 1, 0, 0}},
      {"one-handed left puts the shield away", {0, 1, 0, 2}, 1, 3, false, true, {3, 1, 0, 0}},
      {"one-handed right keeps the shield", {0, 1, 0, 2}, 2, 3, false, true, {0, 3, 0, 2}},
      {"the same weapon again changes nothing", {1, 3, 0, 0}, 1, 1, false, false, {1, 3, 0, 0}},
      {"no such hand", {1, 3, 0, 2}, 3, 5, true, true, {1, 3, 0, 2}},
  };
  for (const Case& c : cases) {
    KnightRecord k;
    SetHands(k, c.Before);
    ReadyWeaponInHand(k, c.Hand, c.Slot, c.TwoHanded, c.HeldIsShield);
    EXPECT_EQ(HandsOf(k), c.After) << c.What;
  }
}

TEST(SlotRules, BareHandsShieldsAndArmour) {
  KnightRecord k;
  SetHands(k, {1, 3, 0, 0});
  EmptyHand(k, 1);
  EXPECT_EQ(HandsOf(k), (Hands{0, 3, 0, 0}));
  SetHands(k, {4, 4, 0, 0});
  EmptyHand(k, 1);
  EXPECT_EQ(HandsOf(k), (Hands{0, 0, 0, 0})) << "a two-handed weapon is never left in one hand";

  struct Case {
    const char* What;
    Hands Before;
    bool IsShield;
    bool Held;
    Hands After;
  };
  const Case shields[] = {
      {"shield with a two-handed weapon empties both hands", {4, 4, 1, 0}, true, true, {0, 0, 1, 5}},
      {"shield takes the left hand only", {1, 3, 1, 0}, true, true, {0, 3, 1, 5}},
      {"armour is not held", {1, 3, 1, 2}, false, false, {1, 3, 1, 2}},
  };
  for (const Case& c : shields) {
    SetHands(k, c.Before);
    EXPECT_EQ(HoldShield(k, 5, c.IsShield), c.Held) << c.What;
    EXPECT_EQ(HandsOf(k), c.After) << c.What;
  }

  SetHands(k, {1, 3, 1, 2});
  EXPECT_FALSE(PutOnArmour(k, 2, true));
  EXPECT_EQ(HandsOf(k), (Hands{1, 3, 1, 2})) << "a shield is not worn";
  EXPECT_TRUE(PutOnArmour(k, 6, false));
  EXPECT_EQ(HandsOf(k), (Hands{1, 3, 6, 2}));
}

TEST(SlotRules, OnlyCarriedItemsCount) {
  Slots<std::uint8_t, 10> slots;
  slots[1] = 3;
  slots[2] = 4;
  slots[10] = 1;
  EXPECT_EQ(CarriedItem(slots, 1, 3), 3);
  EXPECT_EQ(CarriedItem(slots, 10, 3), 1);
  EXPECT_EQ(CarriedItem(slots, 2, 3), 0) << "beyond the catalogue";
  EXPECT_EQ(CarriedItem(slots, 5, 3), 0) << "vacant";
  for (int damaged : {0, -1, 11, 300}) EXPECT_EQ(CarriedItem(slots, damaged, 3), 0) << "slot " << damaged;
}

// ----------------------------------------------------------- magic rules --

MagicRecord Magic(int effect, int power, int maxUses = 1, int duration = 0) {
  MagicRecord m;
  m.Name = "Elixir of Dawn";
  m.Effect = static_cast<std::uint8_t>(effect);
  m.Power = static_cast<std::int16_t>(power);
  m.MaxUses = static_cast<std::uint8_t>(maxUses);
  m.Duration = static_cast<std::uint8_t>(duration);
  return m;
}

KnightRecord Hurt(int hitPoints, int maxHitPoints) {
  KnightRecord k;
  k.HitPoints = static_cast<std::int16_t>(hitPoints);
  k.MaxHitPoints = static_cast<std::int16_t>(maxHitPoints);
  return k;
}

TEST(MagicRules, WhenAnItemTakesEffect) {
  KnightRecord healthy = Hurt(30, 30), hurt = Hurt(12, 30), poisoned = Hurt(30, 30), strong = Hurt(30, 30);
  poisoned.Poisoned = 1;
  poisoned.PoisonLevel = 4;
  strong.Strength.Bonus = 2;
  struct Case {
    const KnightRecord* Knight;
    int Effect;
    MagicOutcome Outcome;
  };
  const Case cases[] = {
      {&hurt, 1, MagicOutcome::TakesEffect},      {&healthy, 1, MagicOutcome::NoNeed},
      {&hurt, 2, MagicOutcome::TakesEffect},      {&healthy, 2, MagicOutcome::NoNeed},
      {&poisoned, 3, MagicOutcome::TakesEffect},  {&hurt, 3, MagicOutcome::NoNeed},
      {&strong, 4, MagicOutcome::AlreadyInForce}, {&strong, 5, MagicOutcome::TakesEffect},
      {&healthy, 8, MagicOutcome::TakesEffect},   {&hurt, 0, MagicOutcome::NoEffect},
      {&hurt, 9, MagicOutcome::NoEffect},         {&hurt, 255, MagicOutcome::NoEffect},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckMagic(*c.Knight, Magic(c.Effect, 10)), c.Outcome) << "effect " << c.Effect;

  KnightRecord overHealed = Hurt(35, 30);
  EXPECT_EQ(CheckMagic(overHealed, Magic(1, 10)), MagicOutcome::NoNeed);
  EXPECT_EQ(MagicWord(3), "cure");
  EXPECT_EQ(MagicWord(7), "constitution");
  EXPECT_EQ(MagicWord(9), "");
}

TEST(MagicRules, EffectsAndTheirAmounts) {
  // Power 10 draws Random(9): the scripted draw d gives d + 1.
  struct Case {
    const char* What;
    int Effect, Power;
    std::vector<int> Draws;
    int HitPoints, Poisoned, PoisonLevel;  // before: of 40
    int HitPointsAfter, PoisonedAfter, PoisonLevelAfter;
  };
  const Case cases[] = {
      {"heal by the amount", 1, 10, {4}, 20, 0, 0, 25, 0, 0},
      {"heal up to the maximum only", 1, 10, {8}, 37, 0, 0, 40, 0, 0},
      {"power 1 heals 1", 1, 1, {}, 20, 0, 0, 21, 0, 0},
      {"power 0 heals 1", 1, 0, {}, 20, 0, 0, 21, 0, 0},
      {"negative power heals 1", 1, -7, {}, 20, 0, 0, 21, 0, 0},
      {"full heal", 2, 10, {}, 1, 0, 0, 40, 0, 0},
      {"a weak cure lowers the poison", 3, 10, {1}, 40, 1, 5, 40, 1, 3},
      {"a cure as strong as the poison ends it", 3, 10, {4}, 40, 1, 5, 40, 0, 0},
      {"a stronger cure ends it", 3, 10, {8}, 40, 1, 5, 40, 0, 0},
  };
  for (const Case& c : cases) {
    KnightRecord k = Hurt(c.HitPoints, 40);
    k.Poisoned = static_cast<std::uint8_t>(c.Poisoned);
    k.PoisonLevel = static_cast<std::uint8_t>(c.PoisonLevel);
    ScriptRandom(c.Draws);
    ApplyMagicEffect(k, Magic(c.Effect, c.Power));
    EXPECT_EQ(ScriptedDrawsLeft(), 0u) << c.What;
    EXPECT_EQ(k.HitPoints, c.HitPointsAfter) << c.What;
    EXPECT_EQ(k.Poisoned, c.PoisonedAfter) << c.What;
    EXPECT_EQ(k.PoisonLevel, c.PoisonLevelAfter) << c.What;
  }
  ScriptRandom({});
}

TEST(MagicRules, AttributeBonuses) {
  AttributeTriple KnightRecord::*attributes[] = {&KnightRecord::Strength, &KnightRecord::Dexterity,
                                                 &KnightRecord::Wisdom, &KnightRecord::Constitution,
                                                 &KnightRecord::Charisma};
  for (int effect = 4; effect <= 8; ++effect) {
    KnightRecord k;
    ScriptRandom({2});
    ApplyMagicEffect(k, Magic(effect, 6, 1, 12));
    KnightRecord expected;
    expected.*attributes[effect - 4] = AttributeTriple{0, 3, 12};
    EXPECT_EQ(k, expected) << "effect " << effect << " touches its own attribute only";
  }
  KnightRecord k;
  ScriptRandom({256});
  ApplyMagicEffect(k, Magic(4, 1000, 1, 5));
  EXPECT_EQ(k.Strength.Bonus, 1) << "an amount of 257 keeps its low byte";
  ScriptRandom({});
}

TEST(MagicRules, UsesOfASlot) {
  struct Use {
    int Uses, Count, Item;
  };
  struct Case {
    const char* What;
    int MaxUses, Uses, Count;
    std::vector<Use> After;  // after each use in turn
  };
  const Case cases[] = {
      {"three uses an item, two items: six uses",
       3,
       3,
       2,
       {{2, 2, 7}, {1, 2, 7}, {3, 1, 7}, {2, 1, 7}, {1, 1, 7}, {0, 0, 0}}},
      {"one use an item", 1, 0, 2, {{0, 1, 7}, {0, 0, 0}}},
      {"MaxUses 0 is one use too", 0, 0, 2, {{0, 1, 7}, {0, 0, 0}}},
      {"uses never set count as the last", 3, 0, 2, {{3, 1, 7}, {2, 1, 7}}},
      {"a count of 0 empties the slot", 1, 0, 0, {{0, 0, 0}}},
  };
  for (const Case& c : cases) {
    KnightRecord k;
    k.Magics[4] = 7;
    k.MagicUses[4] = static_cast<std::uint8_t>(c.Uses);
    k.MagicCount[4] = static_cast<std::uint8_t>(c.Count);
    int n = 0;
    for (const Use& after : c.After) {
      TakeMagicUse(k, 4, c.MaxUses);
      ++n;
      EXPECT_EQ(k.MagicUses[4], after.Uses) << c.What << ", use " << n;
      EXPECT_EQ(k.MagicCount[4], after.Count) << c.What << ", use " << n;
      EXPECT_EQ(k.Magics[4], after.Item) << c.What << ", use " << n;
    }
  }
}

// --------------------------------------------------------------- screens --

// Frame pieces of a box of inner width w, as the plain display sends them.
std::string Rule(char left, int w, char right) {
  return std::string(1, left) + std::string(static_cast<std::size_t>(w), '\xC4') + right;
}
std::string Top(int w) { return Rule('\xDA', w, '\xBF') + "\r\n"; }
std::string Separator(int w) { return Rule('\xC3', w, '\xB4') + "\xB0\r\n"; }
std::string Bottom(int w) {
  return Rule('\xC0', w, '\xD9') + "\xB0\r\n " + std::string(static_cast<std::size_t>(w + 2), '\xB0') +
         "\r\n";
}
std::string Row(const std::string& inner) { return "\xB3" + inner + "\xB3\xB0\r\n"; }

class KnightScreens : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    Blink = false;
    Door.DisplayMode = 0;
    SeedRandom(7);
    WriteRecords(
        Dir / "WEAPONS.VR",
        std::vector<WeaponRecord>{Weapon("Short Sword", 0), Weapon("Great Axe", 1), Weapon("Dagger", 0)},
        EncodeWeapon);
    WriteRecords(Dir / "ARMOURS.VR",
                 std::vector<ArmourRecord>{Armour("Leather Jerkin", 0), Armour("Kite Shield", 1),
                                           Armour("Chain Mail", 0)},
                 EncodeArmour);
    WriteRecords(Dir / "MAGICAL.VR", std::vector<MagicRecord>{Magic(1, 1, 3), Magic(4, 1, 1, 9), Magic(9, 5)},
                 EncodeMagic);
    GuildRecord guild;
    guild.GuildName = "Order of the Lantern";
    WriteRecords(Dir / "GUILDED.VR", std::vector<GuildRecord>{guild}, EncodeGuild);
    LoadWeapons();
    LoadArmours();
    LoadMagics();
    LoadGuilds();

    // Weapons: A Short Sword, B Great Axe (two-handed), C Dagger, D vacant,
    // E an item beyond the catalogue. Armours: A Leather Jerkin, B Kite
    // Shield, C Chain Mail. Magics: A three-use healing draughts (2 of
    // them), B a strength potion.
    Knight.Name = "Sir Wren";
    Knight.Level = 3;
    Knight.Guild = 1;
    Knight.Experience = 120;
    Knight.HitPoints = 25;
    Knight.MaxHitPoints = 30;
    Knight.Weapons[1] = 1;
    Knight.Weapons[2] = 2;
    Knight.Weapons[3] = 3;
    Knight.Weapons[5] = 9;
    Knight.Armours[1] = 1;
    Knight.Armours[2] = 2;
    Knight.Armours[3] = 3;
    Knight.Magics[1] = 1;
    Knight.MagicCount[1] = 2;
    Knight.MagicUses[1] = 3;
    Knight.Magics[2] = 2;
    Knight.MagicCount[2] = 1;
  }
  void TearDown() override {
    ScriptRandom({});
    RealmTest::TearDown();
  }

  static WeaponRecord Weapon(const std::string& name, int twoHanded) {
    WeaponRecord w;
    w.Name = name;
    w.TwoHanded = static_cast<std::uint8_t>(twoHanded);
    return w;
  }
  static ArmourRecord Armour(const std::string& name, int shield) {
    ArmourRecord a;
    a.Name = name;
    a.IsShield = static_cast<std::uint8_t>(shield);
    return a;
  }
};

TEST_F(KnightScreens, EquipmentScreenLayout) {
  SetHands(Knight, {0, 1, 3, 2});
  Play({"q"}, EquipmentScreen);
  const std::string expected = "\f" + Top(45) + Row("     Weapons And Armour Currently In Use     ") +
                               Separator(45) + Row(" LEFT HAND:   Kite Shield                    ") +
                               Row(" RIGHT HAND:  Short Sword                    ") +
                               Row(" ARMOUR:      Chain Mail                     ") + Separator(45) +
                               Row("  [L]eft [R]ight [A]rmour [S]hield   [Q]uit  ") + Bottom(45) +
                               "\r\n       Thy Choice? Q\r\n";
  EXPECT_EQ(Sent(), expected);
}

TEST_F(KnightScreens, EquipmentScreenShowsWhatIsNotThereAsEmpty) {
  struct Case {
    Hands Held;
    const char* Left;
    const char* Right;
    const char* Armour;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, "Empty Hand ", "Empty Hand ", "Street Clothes (SKIN)"},
      {{2, 2, 1, 0}, "Great Axe", "Great Axe", "Leather Jerkin"},
      {{0, 1, 3, 1}, "Empty Hand ", "Short Sword", "Chain Mail"},             // slot A holds no shield
      {{4, 5, 0, 0}, "Empty Hand ", "Empty Hand ", "Street Clothes (SKIN)"},  // vacant, beyond the catalogue
      {{12, -3, 40, 11}, "Empty Hand ", "Empty Hand ", "Street Clothes (SKIN)"},  // a damaged record
  };
  for (const Case& c : cases) {
    SetHands(Knight, c.Held);
    Play({"Q"}, EquipmentScreen);
    std::string sent = Sent();
    auto item = [](const std::string& name) { return name + std::string(31 - name.size(), ' ') + "\xB3"; };
    EXPECT_TRUE(Has(sent, " LEFT HAND:   " + item(c.Left))) << c.Held;
    EXPECT_TRUE(Has(sent, " RIGHT HAND:  " + item(c.Right))) << c.Held;
    EXPECT_TRUE(Has(sent, " ARMOUR:      " + item(c.Armour))) << c.Held;
  }
}

TEST_F(KnightScreens, WeaponListLayout) {
  Play({"Q"}, [] { ReadyWeapon(1); });
  const std::string expected =
      "\r\n\f" + Top(40) + Row("       WEAPONS CURRENTLY CARRIED        ") + Separator(40) +
      Row("  [A] Short Sword                       ") + Row("  [B] Great Axe                         ") +
      Row("  [C] Dagger                            ") + Row("  [D]         ..... vacant .....        ") +
      Row("  [E]         ..... vacant .....        ") + Row("  [F]         ..... vacant .....        ") +
      Row("  [G]         ..... vacant .....        ") + Row("  [H]         ..... vacant .....        ") +
      Row("  [I]         ..... vacant .....        ") + Row("  [J]         ..... vacant .....        ") +
      Separator(40) + Row("  [N]one (Bare Hands)                   ") +
      Row("  [Q]uit                                ") + Bottom(40) +
      "\r\n   Ready Which Weapon (Left Hand)?  ";
  EXPECT_EQ(Sent(), expected);
}

TEST_F(KnightScreens, ChoosingEquipment) {
  struct Case {
    const char* What;
    Hands Before;
    std::vector<std::string> Keys;
    Hands After;
    std::string Shown = "";
    bool InBattle = false;
  };
  const Case cases[] = {
      {"two-handed with a shield",
       {0, 1, 1, 2},
       {"L", "B", "Y", "Q"},
       {2, 2, 1, 0},
       " That is a Two-Handed weapon.\r\n Do you wish still wish to ready it? (y/N) "},
      {"refusing the two-handed question", {0, 1, 1, 2}, {"L", "B", "N", "b", "\r", "Q", "Q"}, {0, 1, 1, 2}},
      {"shield with a two-handed weapon", {2, 2, 1, 0}, {"S", "B", "Q"}, {0, 0, 1, 2}},
      {"left weapon to the right hand", {1, 3, 1, 0}, {"R", "A", "Q"}, {0, 1, 1, 0}},
      {"one-handed left over a two-handed", {2, 2, 1, 0}, {"L", "C", "Q"}, {3, 0, 1, 0}},
      {"one-handed right over a two-handed", {2, 2, 1, 0}, {"R", "C", "Q"}, {0, 3, 1, 0}},
      {"one-handed left puts the shield away", {0, 1, 1, 2}, {"L", "C", "Q"}, {3, 1, 1, 0}},
      {"one-handed right keeps the shield", {0, 1, 1, 2}, {"R", "C", "Q"}, {0, 3, 1, 2}},
      {"bare hands", {1, 3, 1, 0}, {"L", "N", "Q"}, {0, 3, 1, 0}},
      {"vacant and unknown slots are ignored",
       {1, 3, 1, 0},
       {"L", "D", "E", "?", "Q", "S", "D", "Q", "Q"},
       {1, 3, 1, 0}},
      {"a shield cannot be worn",
       {1, 3, 1, 0},
       {"A", "B", "\r", "C", "Q"},
       {1, 3, 3, 0},
       "Kite Shield\r\n\r\n That is a shield and cannot be worn.\r\n"},
      {"armour is not a shield",
       {1, 3, 1, 0},
       {"S", "C", "\r", "Q", "Q"},
       {1, 3, 1, 0},
       "Chain Mail\r\n\r\n That is not a shield.\r\n"},
      {"no armour during a battle",
       {1, 3, 1, 0},
       {"A", "\r", "Q"},
       {1, 3, 1, 0},
       "A\r\n\r\n            Thou art unable to don armour during battle!!\r\n\r\n",
       true},
      {"weapons and shields during a battle",
       {1, 3, 1, 0},
       {"L", "C", "S", "B", "Q"},
       {0, 0, 1, 2},
       "",
       true},
  };
  for (const Case& c : cases) {
    SetHands(Knight, c.Before);
    Battle.InBattle = c.InBattle;
    Play(c.Keys, EquipmentScreen);
    std::string sent = Sent();
    EXPECT_EQ(HandsOf(Knight), c.After) << c.What;
    EXPECT_TRUE(Has(sent, c.Shown)) << c.What;
    ExpectClosedBoxes(sent);
  }
}

TEST_F(KnightScreens, KnightMenuLayout) {
  Knight.Poisoned = 1;
  Knight.PoisonLevel = 3;
  Play({"Q"}, KnightMenu);
  const std::string expected =
      "\f" + std::string(17, ' ') + "Thou art mildly poisoned.\r\n" + Top(60) +
      Row("                 Thy Mind, Body, and Sword                  ") + Separator(60) +
      Row("  NAME:   Sir Wren                           LEVEL:  3      ") +
      Row("  GUILD:  Order of the Lantern               EXPER:  120    ") + Separator(60) +
      Row("  Health Points:  Current 25     Maximum 30                 ") + Separator(60) +
      Row("      [A]ttributes      [G]old        [E]quipment           ") +
      Row("      [S]kills          [M]agics      [Q]uit                ") + Bottom(60) +
      std::string(24, ' ') + "Thy Choice?Q\r\n";
  EXPECT_EQ(Sent(), expected);
}

TEST_F(KnightScreens, KnightMenuLeadsToEachScreen) {
  Knight.Strength.Value = 18;
  Knight.Charisma.Value = 11;
  Knight.GoldInHand = 1500;
  Knight.GoldInBank = -20;
  Knight.Loan = 2000000000;
  Knight.OffenseSkill[2] = 40;
  Knight.MagicSkill[3] = 250;
  Knight.Guild = 0;  // no guild in the list: a blank name
  Play({"A", "\r", "Q", "G", "Q", "S", "Q", "E", "Q", "M", "Q", "?", "Q"}, KnightMenu);
  std::string sent = Sent();
  ExpectClosedBoxes(sent);
  EXPECT_TRUE(Has(sent, "\xB3  GUILD:  " + std::string(35, ' ') + "EXPER:  "));
  EXPECT_TRUE(Has(sent, "\xB3  Strength:     18       \xB3"));
  EXPECT_TRUE(Has(sent, "\xB3  Charisma:     11       \xB3"));
  EXPECT_TRUE(Has(sent, "\xB3  [Q]uit" + std::string(17, ' ') + "\xB3"));
  EXPECT_TRUE(Has(sent, "      Thy Choice? \r\n")) << "Return shows the attributes again";
  EXPECT_TRUE(Has(sent, "\xB3 GOLD in Hand:          +      1500     \xB3"));
  EXPECT_TRUE(Has(sent, "\xB3 GOLD in Bank:          +       -20     \xB3"));
  EXPECT_TRUE(Has(sent, "\xB3 LOAN Outstanding:      -2000000000     \xB3"));
  EXPECT_TRUE(Has(sent, "\xB3             MELEE     MISSILE   ENCHANTED   \xB3"));
  EXPECT_TRUE(Has(sent, "\xB3  OFFENSE:     0         40        0         \xB3"));
  EXPECT_TRUE(Has(sent, "\xB3  MAGIC:       0         0         250       \xB3"));
  EXPECT_TRUE(Has(sent, "      Thy Choice? Q\r\n"));
  EXPECT_TRUE(Has(sent, "Weapons And Armour Currently In Use"));
  EXPECT_TRUE(Has(sent, "MAGICS CURRENTLY CARRIED"));
}

TEST_F(KnightScreens, MagicInBattle) {
  Battle.InBattle = true;
  Battle.BattleVsKnight = 1;
  Knight.HitPoints = 5;
  Play({"M", "\r", "Q"}, KnightMenu);
  std::string sent = Sent();
  EXPECT_TRUE(Has(sent, "\r\n\r\n     Chivalry and Knightly Conduct Laws disallow the use of magic\r\n" +
                            std::string(17, ' ') + "during battle with a fellow knight!\r\n"));
  EXPECT_FALSE(Has(sent, "MAGICS CURRENTLY CARRIED"));

  Battle.BattleVsKnight = 0;  // against a monster, healing works in the middle of the fight
  Play({"M", "A", "Y", "\r", "Q", "Q"}, KnightMenu);
  EXPECT_EQ(Knight.HitPoints, 6);
  EXPECT_EQ(Knight.MagicUses[1], 2);
}

TEST_F(KnightScreens, MagicListAndSixUsesOfTwoDraughts) {
  Knight.HitPoints = 1;
  std::vector<std::string> keys;
  for (int use = 0; use < 6; ++use) keys.insert(keys.end(), {"A", "Y", "\r"});
  keys.insert(keys.end(), {"A", "Q"});  // slot A is empty now
  Knight.Magics[7] = 3;
  Knight.MagicCount[7] = 12;
  Knight.Magics[8] = 200;  // beyond the catalogue
  Play({"C", "D", "I", "?", "A", "n", "A", "\r", "Q"}, UseMagicScreen);
  std::string list = Sent();
  ExpectClosedBoxes(list);
  EXPECT_TRUE(Has(list, "\xB3  [A] 002: Elixir of Dawn" + std::string(20, ' ') + "\xB3"));
  EXPECT_TRUE(Has(list, "\xB3  [G] 012: Elixir of Dawn"));
  EXPECT_TRUE(
      Has(list, "\xB3  [H]" + std::string(10, ' ') + " ..... vacant ..... " + std::string(10, ' ') + "\xB3"));
  EXPECT_TRUE(Has(list, "\xB3  Use Item: A - J  [Q]uit                    \xB3"));
  EXPECT_TRUE(
      Has(list, "   Use Which Magic?  Elixir of Dawn\r\n\r\n  Are you sure you wish to use it? (y/N) "));
  EXPECT_EQ(Knight.MagicUses[1], 3) << "answering no uses nothing";
  EXPECT_EQ(Knight.HitPoints, 1);

  Play(keys, UseMagicScreen);
  EXPECT_EQ(Knight.HitPoints, 7);
  EXPECT_EQ(Knight.Magics[1], 0);
  EXPECT_EQ(Knight.MagicCount[1], 0);
  EXPECT_EQ(Knight.MagicUses[1], 0);
}

TEST_F(KnightScreens, UsingMagic) {
  struct Case {
    const char* What;
    MagicRecord Item;
    KnightRecord Before, After;
    bool Used;
    std::string Shown;
  };
  KnightRecord hurt = Hurt(5, 10), healthy = Hurt(10, 10), poisoned = Hurt(10, 10);
  poisoned.Poisoned = 1;
  poisoned.PoisonLevel = 3;
  std::vector<Case> cases;
  auto after = [](KnightRecord k, auto change) {
    change(k);
    return k;
  };
  cases.push_back({"heal", Magic(1, 1), hurt, after(hurt, [](KnightRecord& k) { k.HitPoints = 6; }), true,
                   "HEAL!\r\n\r\n\r\n"});
  cases.push_back({"full heal", Magic(2, 1), hurt, after(hurt, [](KnightRecord& k) { k.HitPoints = 10; }),
                   true, "HEAL!\r\n"});
  cases.push_back({"cure", Magic(3, 1), poisoned, after(poisoned, [](KnightRecord& k) { k.PoisonLevel = 2; }),
                   true, "CURE!\r\n"});
  const char* words[] = {"STRENGTH!", "DEXTERITY!", "WISDOM!", "CONSTITUTION!", "CHARISMA!"};
  AttributeTriple KnightRecord::*attributes[] = {&KnightRecord::Strength, &KnightRecord::Dexterity,
                                                 &KnightRecord::Wisdom, &KnightRecord::Constitution,
                                                 &KnightRecord::Charisma};
  for (int i = 0; i < 5; ++i)
    cases.push_back({words[i], Magic(4 + i, 1, 1, 9), healthy,
                     after(healthy,
                           [&](KnightRecord& k) {
                             k.*attributes[i] = {0, 1, 9};
                           }),
                     true, std::string(words[i]) + "\r\n"});
  const std::string noNeed = " Thou hast no need of the Elixir of Dawn...\r\n\r\n";
  cases.push_back({"heal at full health", Magic(1, 5), healthy, healthy, false, noNeed});
  cases.push_back({"full heal at full health", Magic(2, 5), healthy, healthy, false, noNeed});
  cases.push_back({"cure without poison", Magic(3, 5), healthy, healthy, false, noNeed});
  KnightRecord wise = healthy;
  wise.Wisdom = {12, 2, 4};
  cases.push_back(
      {"bonus in force", Magic(6, 5), wise, wise, false, " Thou hast the magic with thee already... \r\n"});

  for (Case& c : cases) {
    for (KnightRecord* k : {&c.Before, &c.After}) {
      k->Magics[3] = 2;
      k->MagicCount[3] = 2;
    }
    if (c.Used) c.After.MagicCount[3] = 1;
    Knight = c.Before;
    Play({"\r"}, [&] { UseMagic(c.Item, 3); });
    std::string sent = Sent();
    EXPECT_EQ(Knight, c.After) << c.What;
    EXPECT_TRUE(sent.starts_with("\f\r\n")) << c.What;
    EXPECT_TRUE(Has(sent, c.Shown)) << c.What;
    EXPECT_EQ(Has(sent, " The Magic Takes Effect: "), c.Used) << c.What;
  }

  Knight = hurt;
  Knight.Magics[3] = 2;
  Knight.MagicCount[3] = 1;
  KnightRecord before = Knight;
  Play({}, [] { UseMagic(Magic(9, 5), 3); });
  EXPECT_EQ(Knight, before) << "an unknown effect does nothing and uses nothing";
  EXPECT_EQ(Sent(), "\f\r\n");
}

TEST_F(KnightScreens, MagicTakesEffectFlickersTheWord) {
  // Each round draws the letters shown (of "cure": 0..2) and a colour.
  ScriptRandom({2, 5, 0, 5, 1, 5, 2, 5, 2, 5, 0, 5, 0, 5, 1, 5, 1, 5, 2, 5});
  std::string expected = " The Magic Takes Effect: ";
  for (int shown : {2, 0, 1, 2, 2, 0, 0, 1, 1, 2}) {
    expected += std::string("cure").substr(0, static_cast<std::size_t>(shown));
    for (int k = 0; k < shown; ++k) expected += "\b \b";
  }
  expected += "CURE!\r\n\r\n";
  std::int64_t start = Script.NowMs;
  MagicTakesEffect("cure");
  EXPECT_EQ(Sent(), expected);
  EXPECT_EQ(Script.NowMs - start, 500) << "100 ms, then 20 ms before and after each of ten rounds";
  EXPECT_EQ(ScriptedDrawsLeft(), 0u);
}

}  // namespace
