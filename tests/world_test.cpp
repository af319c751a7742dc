// The default world built into vredit: it parses, and it holds what a new
// realm needs (starting kit, every magic effect, guild ladder, foes of both
// kinds at every level with valid equipment).

#include "World.h"

#include <gtest/gtest.h>

#include <set>

#include "Install.h"

namespace {

// The world is parsed once for the whole suite and shared by every test, which reads it only
// through W().
class DefaultWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The world comes from the built-in default text with a default ConfigRecord; the file name is
    // passed along as given.
    TheWorld = new World(ParseWorld(DefaultWorldText(), "realm.toml", ConfigRecord{}));
  }
  static void TearDownTestSuite() { delete TheWorld; }
  static const World& W() { return *TheWorld; }
  static inline World* TheWorld = nullptr;
};

// Catalogue entries with this placeholder name are skipped by the checks below.
bool Unused(const std::string& name) { return name == ".... Unused ...."; }

// Index 0 of each vector is the catalogue's item 1, as the failure messages count them.
TEST_F(DefaultWorld, StartingKitIsItemOneOfEachCatalogue) {
  ASSERT_FALSE(W().Weapons.empty());
  ASSERT_FALSE(W().Armours.empty());
  ASSERT_FALSE(W().Magics.empty());
  EXPECT_EQ(W().Weapons[0].Level, 0);
  EXPECT_EQ(W().Weapons[0].TwoHanded, 0) << "a plain one-handed weapon";
  EXPECT_EQ(W().Armours[0].IsShield, 0) << "armour 1 is worn, not held";
  EXPECT_EQ(W().Magics[0].Effect, 1) << "magic item 1 heals";
  EXPECT_EQ(W().Guilds.at(0).LevelNeeded, 0) << "guild 1 takes every new knight";
}

TEST_F(DefaultWorld, CataloguesAreLargeAndVaried) {
  EXPECT_GE(W().Weapons.size(), 30u);
  EXPECT_GE(W().Armours.size(), 25u);
  EXPECT_GE(W().Magics.size(), 12u);
  EXPECT_EQ(W().Guilds.size(), 6u);
  EXPECT_GE(W().Foes.size(), 40u);

  std::set<int> ranges, effects;
  bool twoHanded = false, enchanted = false, neverWears = false, shield = false, armour = false;
  for (const WeaponRecord& w : W().Weapons) {
    if (Unused(w.Name)) continue;
    ranges.insert(w.Range);
    twoHanded |= w.TwoHanded != 0;
    enchanted |= w.Enchantment > 1;
    neverWears |= w.MaxUses == 255;
  }
  // Each armour sets exactly one of the two flags, so both end true only if the catalogue holds at
  // least one shield and one worn piece.
  for (const ArmourRecord& a : W().Armours) (a.IsShield ? shield : armour) = true;
  for (const MagicRecord& m : W().Magics) effects.insert(m.Effect);
  EXPECT_EQ(ranges, (std::set<int>{0, 1, 2}));
  EXPECT_TRUE(twoHanded && enchanted && neverWears);
  EXPECT_TRUE(shield && armour);
  EXPECT_EQ(effects, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));

  bool levelled = false, hidden = false;
  for (const GuildRecord& g : W().Guilds) {
    // A guild at 255 is counted apart from the levelled ones, and the test wants both kinds
    // present.
    levelled |= g.LevelNeeded > 0 && g.LevelNeeded < 255;
    hidden |= g.LevelNeeded == 255;
  }
  EXPECT_TRUE(levelled && hidden);
}

TEST_F(DefaultWorld, FoesCoverEveryLevelWithSoundEquipment) {
  std::set<std::pair<int, int>> levelKinds;
  bool poisonous = false, magical = false, takeable = false;
  // If no enchanted weapon exists, 256 stays, and any magical foe (at most level 10) then fails
  // the check below.
  int strongestMagical = -1, weakestEnchantedWeapon = 256;
  for (const WeaponRecord& w : W().Weapons)
    if (w.Enchantment > 1 && !Unused(w.Name))
      weakestEnchantedWeapon = std::min<int>(weakestEnchantedWeapon, w.Level);
  for (const FoeRecord& f : W().Foes) {
    // Foes at level 255 are left out of every check, including the level coverage.
    if (f.Level == 255) continue;
    SCOPED_TRACE(f.Name);
    EXPECT_LE(f.Level, 10);
    EXPECT_GE(f.HitPoints, 1);
    // FoeKind is reduced to 0 or 1, so the coverage loop below needs both kinds at each of levels
    // 0 to 10, 22 pairs in all.
    levelKinds.insert({f.Level, f.FoeKind ? 1 : 0});
    poisonous |= f.Poisonous != 0;
    takeable |= f.WeaponsTakeable || f.ArmoursTakeable;
    if (f.Magical) {
      magical = true;
      strongestMagical = std::max<int>(strongestMagical, f.Level);
      EXPECT_GE(f.Level, weakestEnchantedWeapon) << "a magical foe before any weapon can touch it";
    }
    for (int w : {f.Weapon1, f.Weapon2}) {
      if (w) {
        // Equipment numbers are one-based: 0 means none and w - 1 is the vector index. at() throws
        // on a number past the catalogue, which the test reports as a failure.
        EXPECT_FALSE(Unused(W().Weapons.at(static_cast<std::size_t>(w - 1)).Name));
      }
    }
    if (f.Armour1) {
      // Armour1 must name worn armour and Armour2 a shield, both numbered from 1 like the weapons.
      EXPECT_EQ(W().Armours.at(f.Armour1 - 1u).IsShield, 0) << "armour1 is worn armour";
    }
    if (f.Armour2) {
      EXPECT_NE(W().Armours.at(f.Armour2 - 1u).IsShield, 0) << "armour2 is a shield";
    }
  }
  for (int level = 0; level <= 10; ++level)
    for (int kind : {0, 1})
      EXPECT_TRUE(levelKinds.count({level, kind})) << "level " << level << " kind " << kind;
  EXPECT_TRUE(poisonous && magical && takeable);
}

}  // namespace
