// The blacksmith's, the magic shop and the bank: their rules as tables, and
// their screens against small catalogues in a scratch directory, played by a
// scripted caller who types each key when the door waits for one.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "RealmFixture.h"
#include "TestSupport.h"
#include "commerce/Bank.h"
#include "commerce/Shops.h"
#include "door/Door.h"
#include "prompts/Prompts.h"
#include "random/Random.h"
#include "store/Store.h"
#include "text/Text.h"

namespace {

// The ends of the 32-bit gold range, used to show that a purse, an account or a loan is refused
// rather than carried past them.
constexpr std::int32_t MaxGold = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t MinGold = std::numeric_limits<std::int32_t>::min();

// A catalogue weapon with Damage fixed at 10; level, uses and the two-handed flag are cast to
// bytes, so any value above 255 would wrap.
WeaponRecord Weapon(const std::string& name, int level, std::int32_t price, int maxUses, int twoHanded = 0) {
  WeaponRecord w;
  w.Name = name;
  w.Level = static_cast<std::uint8_t>(level);
  w.Price = price;
  w.MaxUses = static_cast<std::uint8_t>(maxUses);
  w.TwoHanded = static_cast<std::uint8_t>(twoHanded);
  w.Damage = 10;
  return w;
}
// A catalogue armour with Absorb fixed at 4; a Rounds of 0, as the Kite Shield has, is shown as
// "---" in its details.
ArmourRecord Armour(const std::string& name, int level, std::int32_t price, int rounds, int shield = 0) {
  ArmourRecord a;
  a.Name = name;
  a.Level = static_cast<std::uint8_t>(level);
  a.Price = price;
  a.Rounds = static_cast<std::uint8_t>(rounds);
  a.IsShield = static_cast<std::uint8_t>(shield);
  a.Absorb = 4;
  return a;
}
// A catalogue magic with Effect 1 and Power 10; a MaxUses of 0, as the Bitterroot Tonic has, is
// shown as Infinite.
MagicRecord Magic(const std::string& name, int level, std::int32_t price, int maxUses) {
  MagicRecord m;
  m.Name = name;
  m.Effect = 1;
  m.Power = 10;
  m.Level = static_cast<std::uint8_t>(level);
  m.Price = price;
  m.MaxUses = static_cast<std::uint8_t>(maxUses);
  return m;
}

// Catalogue item numbers of the fixture.
constexpr int ShortSword = 1, GreatAxe = 2, Dagger = 3, Runeblade = 4;
// Positions in ARMOURS.VR and MAGICAL.VR, as written in SetUp, counted from 1.
constexpr int Jerkin = 1, KiteShield = 2;
constexpr int Draught = 1, Elixir = 2, Tonic = 3;

class CommerceTest : public RealmTest {
 protected:
  // The catalogues are written first and then loaded, so the shops see them. The knight keeps his
  // default level, which the tests treat as level 0, and gets 1000 gold and 10 turns. Draws come
  // from seed 3 unless a test scripts them.
  void SetUp() override {
    RealmTest::SetUp();
    Blink = false;
    Door.DisplayMode = 0;
    SeedRandom(3);
    WriteRecords(
        Dir / "WEAPONS.VR",
        std::vector<WeaponRecord>{Weapon("Short Sword", 0, 100, 50), Weapon("Great Axe", 1, 300, 80, 1),
                                  Weapon("Dagger", 0, 10, 20), Weapon("Runeblade", 0, 2000000000, 255)},
        EncodeWeapon);
    WriteRecords(
        Dir / "ARMOURS.VR",
        std::vector<ArmourRecord>{Armour("Leather Jerkin", 0, 50, 40), Armour("Kite Shield", 0, 60, 0, 1)},
        EncodeArmour);
    WriteRecords(
        Dir / "MAGICAL.VR",
        std::vector<MagicRecord>{Magic("Healing Draught", 0, 20, 3), Magic("Elixir of Might", 2, 500, 1),
                                 Magic("Bitterroot Tonic", 0, 30, 0)},
        EncodeMagic);
    LoadWeapons();
    LoadArmours();
    LoadMagics();
    Knight.Name = "Sir Wren";
    Knight.GoldInHand = 1000;
    Knight.TurnsLeft = 10;
    Knight.HitPoints = Knight.MaxHitPoints = 30;
    Knight.Fatigue = 10;
  }
  void TearDown() override {
    // Scripted draws are cleared so that none carries into the next test.
    ScriptRandom({});
    RealmTest::TearDown();
  }

  // Runs a screen with the keys the caller will type; it must use them all.
  // Answers what the caller saw.
  template <class Screen>
  std::string Play(const std::vector<std::string>& keys, Screen screen) {
    // The harness types each key when the door waits for one; the output is checked with
    // ExpectClosedBoxes before it is returned for the test's own checks.
    DoorHarness::Play(keys, screen);
    std::string sent = Sent();
    ExpectClosedBoxes(sent);
    return sent;
  }
};

// ------------------------------------------------------------------ shops --

// The row of an item in a shop's list, as the plain display sends it.
std::string ListRow(int item, const std::string& name, const std::string& priceAndLevel) {
  // The index is right-aligned in three columns and the name left-aligned in 36, followed by the
  // caller's price-and-level text and the row's closing characters; item 3 gives "  3) Dagger"
  // followed by 30 spaces.
  return "\xB3 " + PadLeft(IntToStr(item), 3) + ") " + PadRight(name, 36) + priceAndLevel +
         "    \xB3\xB0\r\n";
}

TEST_F(CommerceTest, TheListShowsTheItemsOfTheKnightsLevelToTheLast) {
  // Return passes the door, B opens the list, and the two Q keys leave the list and then the shop.
  std::string shown = Play({"\r", "B", "Q", "Q"}, WeaponsShop);
  EXPECT_TRUE(Has(shown, ListRow(ShortSword, "Short Sword", "   100       0"))) << shown;
  EXPECT_TRUE(Has(shown, ListRow(Dagger, "Dagger", "    10       0")));
  EXPECT_TRUE(Has(shown, ListRow(Runeblade, "Runeblade", "2000000000   0")))
      << "the catalogue's last item, its price whole";
  EXPECT_FALSE(Has(shown, "Great Axe")) << "a level-1 item for a level-0 knight";
  EXPECT_TRUE(Has(shown, "\xB3 INDEX  WEAPON                             PRICE     LVL    \xB3\xB0\r\n"));
  EXPECT_TRUE(Has(shown, "\xB3   [N]ext    [P]revious     [B]uy     [O]wned     [Q]uit    \xB3\xB0\r\n"));
  EXPECT_TRUE(Has(shown, std::string(15, ' ') + "Thou Hast 1000 Gold in hand...\r\n\r\n" +
                             std::string(20, ' ') + "Thy Choice? QUIT\r\n"));

  // At level 1 the level-1 Great Axe is listed too.
  Knight.Level = 1;
  shown = Play({"\r", "B", "Q", "Q"}, WeaponsShop);
  EXPECT_TRUE(Has(shown, ListRow(GreatAxe, "Great Axe", "   300       1")));
}

TEST_F(CommerceTest, BuyingPutsTheItemInTheFirstFreeSlot) {
  // Slots 1 and 3 are taken, so the first free slot is 2.
  Knight.Weapons[1] = ShortSword;
  Knight.Weapons[3] = ShortSword;
  std::string shown = Play({"\r", "B", "B", "3\r", "Y", "\r", "Q", "Q"}, WeaponsShop);
  EXPECT_EQ(Knight.Weapons[2], Dagger);
  EXPECT_EQ(Knight.WeaponUses[2], 20) << "the weapon's MaxUses";
  // 1000 less the Dagger's price of 10.
  EXPECT_EQ(Knight.GoldInHand, 990);
  EXPECT_TRUE(Has(shown, "  Enter the Index Number: 3"));
  EXPECT_TRUE(Has(shown, "\xB3  WEAPON:  Dagger" + std::string(23, ' ') + "\xB3\xB0\r\n"));
  EXPECT_TRUE(Has(shown, "\xB3  RANGE:  0      LEVEL:    0            \xB3\xB0\r\n"));
  EXPECT_TRUE(Has(shown, "\xB3  DAMAGE: 10     MAX USES: 20           \xB3\xB0\r\n"));
  EXPECT_TRUE(Has(
      shown, "    Do you purchase the weapon? (y/N) YES\r\n\r\n You place the Dagger in your pack.. \r\n"));

  Play({"\r", "B", "B", "4\r", "\r", "Q", "Q"}, WeaponsShop);
  // After the first purchase slots 1 to 3 are full, so slot 4 is the one a purchase would have
  // filled.
  EXPECT_EQ(Knight.Weapons[4], 0) << "Return answers no";
}

TEST_F(CommerceTest, TheTenthWeaponThenNoRoom) {
  // With nine slots full the Dagger takes the tenth; the second Buy is refused before the list is
  // drawn, so the heading appears only once.
  for (int slot = 1; slot <= 9; ++slot) Knight.Weapons[slot] = ShortSword;
  std::string shown = Play({"\r", "B", "B", "3\r", "Y", "\r", "\r", "B", "\r", "Q"}, WeaponsShop);
  EXPECT_EQ(Knight.Weapons[10], Dagger);
  EXPECT_EQ(Count(shown, "  Thou hast not the room for another weapon.  \r\n"), 2)
      << "after the tenth, and again as soon as Buy is chosen";
  EXPECT_EQ(Count(shown, " INDEX  WEAPON"), 1);
}

TEST_F(CommerceTest, NotEnoughGoldAndWrongIndexes) {
  Knight.GoldInHand = 99;
  // Index 0, 5 (past the four items), 2 (the Great Axe, above his level), x and 255 are each
  // refused without a word. Only the Short Sword, at 100 gold against 99, reaches its details.
  std::string shown = Play({"\r", "B", "B", "1\r", "y", "\r", "B", "0\r", "B", "5\r", "B", "2\r", "B", "x\r",
                            "B", "255\r", "Q", "Q"},
                           WeaponsShop);
  EXPECT_TRUE(Has(shown, " Thou hast not the Gold for the Short Sword...\r\n"));
  EXPECT_EQ(Knight.GoldInHand, 99);
  EXPECT_EQ(Knight.Weapons[1], 0);
  EXPECT_EQ(Count(shown, "  WEAPON: "), 1) << "a wrong index goes back to the list without a word";

  // A price below zero would pay the knight: never past the top of the range.
  WriteRecords(Dir / "WEAPONS.VR", std::vector<WeaponRecord>{Weapon("Cursed Pin", 0, -5, 1)}, EncodeWeapon);
  LoadWeapons();
  // A payment of -5 would lift MaxGold - 2 by 5, past the top of the range, so the purchase is
  // refused with the same text as for too little gold.
  Knight.GoldInHand = MaxGold - 2;
  shown = Play({"\r", "B", "B", "1\r", "Y", "\r", "Q", "Q"}, WeaponsShop);
  EXPECT_TRUE(Has(shown, " Thou hast not the Gold for the Cursed Pin..."));
  EXPECT_EQ(Knight.GoldInHand, MaxGold - 2);
}

TEST_F(CommerceTest, ArmourIsBoughtWithItsRounds) {
  // The Kite Shield is item 2 at 60 gold (1000 - 60 = 940); O then shows it as owned beside the
  // vacant slots.
  std::string shown = Play({"\r", "B", "B", "2\r", "Y", "\r", "O", "\r", "Q", "Q"}, ArmourShop);
  EXPECT_EQ(Knight.Armours[1], KiteShield);
  EXPECT_EQ(Knight.ArmourRounds[1], 0);
  EXPECT_EQ(Knight.GoldInHand, 940);
  EXPECT_TRUE(Has(shown, "\xB3  DAMAGE:  Absorbed: 4     Rounds: ---  \xB3\xB0\r\n"));
  EXPECT_TRUE(Has(shown, "\xB3 Kite Shield" + std::string(23, ' ') + "\xB3\xB0\r\n")) << "owned";
  EXPECT_TRUE(Has(shown, "\xB3 " + Centre(" ..... vacant ..... ", 34) + "\xB3\xB0\r\n"));
}

// The cases show the rule: take the last slot already holding the item while its count is at most
// 250, else the first vacant slot, else 0. In the third case slot 1 (count 250) wins over slot 3
// (count 251).
TEST_F(CommerceTest, TheMagicSlotRule) {
  struct Case {
    const char* What;
    std::vector<std::pair<int, int>> Slots;  // item, count of slots 1..
    int Expected;
  };
  const Case cases[] = {
      {"no magic yet: the first slot", {}, 1},
      {"the last slot holding the item", {{Draught, 3}, {0, 0}, {Tonic, 1}, {Draught, 4}}, 4},
      {"a count of 250 still takes one", {{Draught, 250}, {0, 0}, {Draught, 251}}, 1},
      {"else the first vacant slot", {{Tonic, 1}, {Draught, 251}, {0, 0}, {0, 0}}, 3},
      {"every slot full of others", std::vector<std::pair<int, int>>(10, {Tonic, 1}), 0},
      {"every slot full of the item at 251", std::vector<std::pair<int, int>>(10, {Draught, 251}), 0},
  };
  for (const Case& c : cases) {
    KnightRecord k;
    int slot = 0;
    // Slots are filled from 1, and an item of 0 leaves the slot vacant.
    for (auto [item, count] : c.Slots) {
      ++slot;
      k.Magics[slot] = static_cast<std::uint8_t>(item);
      k.MagicCount[slot] = static_cast<std::uint8_t>(count);
    }
    EXPECT_EQ(MagicSlotFor(k, Draught), c.Expected) << c.What;
  }

  // In the shop: the item joins its slot and its uses start afresh.
  Knight.Magics[1] = Tonic;
  Knight.MagicCount[1] = 1;
  Knight.Magics[3] = Draught;
  Knight.MagicCount[3] = 2;
  Knight.MagicUses[3] = 1;
  // The Draught (item 1) goes to slot 3, where it already is, and the Tonic (item 3) to slot 1;
  // 1000 - 20 - 30 = 950.
  std::string shown = Play({"\r", "B", "B", "1\r", "Y", "\r", "B", "3\r", "Y", "\r", "Q", "Q"}, MagicShop);
  EXPECT_EQ(Knight.MagicCount[3], 3);
  // The uses of slot 3 are set to the Draught's MaxUses of 3, not added to the 1 that was left.
  EXPECT_EQ(Knight.MagicUses[3], 3);
  EXPECT_EQ(Knight.MagicCount[1], 2) << "the Tonic joins slot 1";
  EXPECT_EQ(Knight.GoldInHand, 950);
  EXPECT_TRUE(Has(shown, "\xB3  MAX USES: Infinite                    \xB3\xB0\r\n"));

  // Ten slots of other items: the no-room text after the index.
  for (int s = 1; s <= 10; ++s) {
    Knight.Magics[s] = Tonic;
    Knight.MagicCount[s] = 1;
  }
  // Unlike the weapon shop, the magic shop refuses for lack of room only after an index has been
  // entered.
  shown = Play({"\r", "B", "B", "1\r", "\r", "Q"}, MagicShop);
  EXPECT_TRUE(
      Has(shown, "  Enter the Index Number: 1\f\r\n\r\n  Thou hast not the room for another magic.  \r\n"));
}

TEST_F(CommerceTest, SellingWeapons) {
  struct Case {
    const char* What;
    int Left, Right, Turns;
    int LeftAfter, RightAfter, TurnsAfter;
  };
  // Slot 2 holds the Short Sword being sold. A hand naming slot 2 is cleared and a hand naming
  // slot 1 is kept, and each sale costs a turn unless none is left.
  const Case cases[] = {
      {"the right hand's weapon", 1, 2, 10, 1, 0, 9},
      {"a two-handed weapon in both hands", 2, 2, 10, 0, 0, 9},
      {"the left hand's weapon", 2, 1, 10, 0, 1, 9},
      {"with no turns left, still paid", 1, 2, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    Knight.Weapons[1] = Dagger;
    Knight.Weapons[2] = ShortSword;
    Knight.WeaponUses[2] = 7;
    Knight.LeftHand = static_cast<std::int16_t>(c.Left);
    Knight.RightHand = static_cast<std::int16_t>(c.Right);
    Knight.TurnsLeft = static_cast<std::uint8_t>(c.Turns);
    Knight.GoldInHand = 1000;
    ScriptRandom({7});  // the offer for 100: 50 + 7
    std::string shown = Play({"\r", "S", "B", "Y", "\r", "Q", "Q"}, WeaponsShop);
    EXPECT_EQ(Knight.GoldInHand, 1057) << c.What;
    EXPECT_EQ(Knight.Weapons[2], 0) << c.What;
    EXPECT_EQ(Knight.WeaponUses[2], 0) << c.What;
    EXPECT_EQ(Knight.Weapons[1], Dagger) << c.What;
    EXPECT_EQ(Knight.LeftHand, c.LeftAfter) << c.What;
    EXPECT_EQ(Knight.RightHand, c.RightAfter) << c.What;
    EXPECT_EQ(Knight.TurnsLeft, c.TurnsAfter) << c.What;
    EXPECT_TRUE(
        Has(shown,
            "\f\r\n  Thou art offered 57 gold. \r\n\r\n Dost thou sell thy Short Sword?? (y/N) YES\r\n"
            "\r\n You take the offer and receive the gold... \r\n"))
        << c.What;
  }

  // A vacant slot draws the list again; No keeps the weapon.
  ScriptRandom({7});
  // S shows the prompt, C names a vacant slot and the prompt comes again, A brings the Dagger's
  // offer, and N refuses it, so the prompt comes a third time.
  std::string shown = Play({"\r", "S", "C", "A", "N", "Q", "Q"}, WeaponsShop);
  EXPECT_EQ(Knight.Weapons[1], Dagger);
  EXPECT_EQ(Count(shown, "      Sell Which Weapon? "), 3);
  EXPECT_TRUE(Has(shown, "\xB3  [C] " + Centre(" ..... vacant ..... ", 34) + "\xB3\xB0\r\n"));

  // A purse at the top of the range is not wrapped by a sale.
  Knight.GoldInHand = MaxGold - 3;
  Knight.TurnsLeft = 5;
  ScriptRandom({0});  // the Dagger's offer: 5
  Play({"\r", "S", "A", "Y", "\r", "Q", "Q"}, WeaponsShop);
  EXPECT_EQ(Knight.GoldInHand, MaxGold - 3);
  EXPECT_EQ(Knight.Weapons[1], Dagger);
  EXPECT_EQ(Knight.TurnsLeft, 5);
}

TEST_F(CommerceTest, SellingArmourAndMagic) {
  Knight.Armours[1] = Jerkin;
  Knight.Armours[2] = KiteShield;
  Knight.ArmourWorn = 1;
  Knight.ShieldHeld = 2;
  // With draws of 0 each offer is half the price: 30 for the Kite Shield (B, sold first) and 25
  // for the Jerkin (A).
  ScriptRandom({0, 0});
  Play({"\r", "S", "B", "Y", "\r", "A", "Y", "\r", "Q", "Q"}, ArmourShop);
  EXPECT_EQ(Knight.ShieldHeld, 0);
  EXPECT_EQ(Knight.ArmourWorn, 0);
  EXPECT_EQ(Knight.Armours[1], 0);
  EXPECT_EQ(Knight.Armours[2], 0);
  EXPECT_EQ(Knight.GoldInHand, 1000 + 30 + 25);
  EXPECT_EQ(Knight.TurnsLeft, 8) << "a turn a sale";

  Knight.Magics[2] = Draught;
  Knight.MagicCount[2] = 2;
  Knight.MagicUses[2] = 1;
  Knight.MagicReady1 = 2;
  Knight.MagicReady2 = 2;
  Knight.Magics[3] = Tonic;  // a count of 0 is nothing to sell
  ScriptRandom({0, 0});
  // B sells one Draught of the two (its row shows 002 before and 001 after). C names the Tonic,
  // whose count of 0 sells nothing, and then B sells the last Draught; two offers of 10 make 20.
  std::string shown = Play({"\r", "S", "B", "Y", "\r", "C", "B", "Y", "\r", "Q", "Q"}, MagicShop);
  EXPECT_TRUE(Has(shown, "\xB3  [B] 002 Healing Draught" + std::string(15, ' ') + "\xB3\xB0\r\n"));
  EXPECT_TRUE(Has(shown, "\xB3  [B] 001 Healing Draught"));
  EXPECT_EQ(Knight.MagicCount[2], 0);
  // When the count reaches 0 the slot and its uses are cleared, and so are MagicReady1 and
  // MagicReady2, which both named slot 2.
  EXPECT_EQ(Knight.Magics[2], 0);
  EXPECT_EQ(Knight.MagicUses[2], 0);
  EXPECT_EQ(Knight.MagicReady1, 0);
  EXPECT_EQ(Knight.MagicReady2, 0);
  EXPECT_EQ(Knight.GoldInHand, 1055 + 20);
  EXPECT_EQ(Knight.TurnsLeft, 8) << "magic sales spend no turn";
}

TEST_F(CommerceTest, TheOfferLiesBetweenHalfAndTheWholePrice) {
  struct Case {
    std::int32_t Price;
    int Draw;  // scripted, taken modulo the half
    std::int32_t Offer;
  };
  // The cases fit an offer of half the price rounded up plus the draw modulo that half. For 101
  // that is 51 + 50 = 101, the whole price; for 1 it is 1 + 0; and a price of 0 offers 0.
  // MaxGold's half is 1073741824, so its largest draw lands exactly on MaxGold.
  const Case cases[] = {
      {0, 5, 0},
      {1, 5, 1},
      {100, 0, 50},
      {100, 49, 99},
      {101, 50, 101},
      {200000, 99999, 199999},  // the draw covers a half above 65535
      {MaxGold, 1073741823, MaxGold},
      {MaxGold, 0, 1073741824},
  };
  for (const Case& c : cases) {
    ScriptRandom({c.Draw});
    EXPECT_EQ(SaleOffer(c.Price), c.Offer) << c.Price << " with draw " << c.Draw;
  }
  // With real draws, 200 offers for a price of 100 all stay from 50 to 99.
  SeedRandom(11);
  for (int i = 0; i < 200; ++i) {
    std::int32_t offer = SaleOffer(100);
    EXPECT_GE(offer, 50);
    EXPECT_LE(offer, 99);
  }
}

// The first item number of each list page sent.
std::vector<int> PageStarts(const std::string& sent) {
  // For each heading, skips two line ends and reads the three characters after the next row marker
  // as the first item number of that page.
  std::vector<int> starts;
  const std::string heading = " INDEX  WEAPON";
  for (std::size_t at = sent.find(heading); at != std::string::npos; at = sent.find(heading, at + 1)) {
    std::size_t row = sent.find("\xB3 ", sent.find("\r\n", sent.find("\r\n", at) + 2));
    starts.push_back(std::stoi(sent.substr(row + 2, 3)));
  }
  return starts;
}

TEST_F(CommerceTest, PagingGoesAWholePageEitherWayUpToTheLastItemOnSale) {
  // 300 items, every third above the knight's level.
  std::vector<WeaponRecord> many;
  // Items 3, 6, 9 and so on are level 1 and hidden from the level-0 knight, so two of every three
  // are listed.
  for (int n = 1; n <= 300; ++n)
    many.push_back(Weapon("Blade " + std::to_string(n), n % 3 == 0 ? 1 : 0, n, 9));
  WriteRecords(Dir / "WEAPONS.VR", many, EncodeWeapon);
  LoadWeapons();
  // visible(0) = 1, visible(1) = 2, visible(2) = 4, and visible(162) = 3 * 81 + 0 + 1 = 244.
  auto visible = [](int i) { return 3 * (i / 2) + i % 2 + 1; };  // the i-th visible item, from 0
  std::vector<std::string> keys = {"\r", "B"};
  std::vector<int> expected = {1};
  // Each Next moves nine listed items on, so eighteen presses reach listed item 162.
  for (int page = 1; page <= 18; ++page) {
    keys.push_back("N");
    expected.push_back(visible(9 * page));
  }
  // A further Next on the last page draws it again, and each Previous goes back nine, to listed
  // items 153 and then 144.
  keys.insert(keys.end(), {"N", "P", "P", "Q", "Q"});
  expected.insert(expected.end(), {visible(162), visible(153), visible(144)});
  std::string shown = Play(keys, WeaponsShop);
  EXPECT_EQ(PageStarts(shown), expected);
  // The last page runs from 244 to 254: 255 is level 1 and 256 is beyond a byte, so the list stops
  // at 254.
  EXPECT_EQ(visible(162), 244);
  EXPECT_TRUE(Has(shown, "254) Blade 254 ")) << "the last item a slot can hold";
  EXPECT_FALSE(Has(shown, "256) ")) << "items beyond a byte's reach are not on sale";
  EXPECT_FALSE(Has(shown, "255) "));

  // Item 254 can be bought into slot 1; 256 is refused, leaving slot 2 empty.
  Play({"\r", "B", "B", "254\r", "Y", "\r", "B", "256\r", "Q", "Q"}, WeaponsShop);
  EXPECT_EQ(Knight.Weapons[1], 254);
  EXPECT_EQ(Knight.Weapons[2], 0);
}

TEST_F(CommerceTest, TheBlacksmithsFront) {
  // With no turns, the whole output is the closed notice and the RETURN prompt.
  Knight.TurnsLeft = 0;
  std::string shown = Play({"\r"}, BlacksmithShop);
  EXPECT_EQ(shown,
            "\f\f\r\n\r\n  The Smitty has closed his shoppe for the day...  Come back tomorrow. \r\n\r\n" +
                CentreLine(" . . . Press RETURN to Continue . . . ") + "\r\n");

  Knight.TurnsLeft = 1;
  // W enters the weapons area, Return passes its opening text and Q leaves it. A enters the armour
  // area, ? draws its front again, and the two Q keys leave.
  shown = Play({"\r", "W", "\r", "Q", "A", "\r", "?", "Q", "Q"}, BlacksmithShop);
  EXPECT_TRUE(Has(shown, "A burly man sits across the chamber behind a massive anvil."));
  EXPECT_TRUE(Has(shown, "\xB3  [W]eapons Area" + std::string(24, ' ') + "\xB3\xB0\r\n"));
  EXPECT_TRUE(Has(shown, "\xB3  [Q]uit to Streets" + std::string(21, ' ') + "\xB3\xB0\r\n"));
  EXPECT_TRUE(Has(shown, "           Thy Choice? W\r\n"));
  EXPECT_TRUE(Has(shown, "\xB3 Ye WEAPONS Shoppe  \xB3\xB0\r\n"));
  EXPECT_EQ(Count(shown, "\xB3  Ye ARMOUR Shoppe  \xB3\xB0\r\n"), 2) << "? draws the front again";
  EXPECT_TRUE(Has(shown, "\xB3  [S]ell Armour     \xB3\xB0\r\n"));
}

// ------------------------------------------------------------------- bank --

TEST(BankRules, TheStatementsFigures) {
  // The rows fit a credit of 200 for each level plus 200, less the loan, and a worth of hand plus
  // bank plus credit, less the loan. At level 1 with 100, 50 and a loan of 30 that gives 400 - 30
  // = 370 and 100 + 50 + 370 - 30 = 490. Both figures are 64-bit, so the last row, at the
  // extremes, does not wrap.
  struct Case {
    int Level;
    std::int32_t Hand, Bank, Loan;
    std::int64_t Credit, Worth;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 200, 200},
      {4, 0, 0, 300, 700, 400},
      {1, 100, 50, 30, 370, 490},
      {162, 0, 0, 0, 32600, 32600},
      {163, 0, 0, 0, 32800, 32800},  // the credit line keeps growing past 16 bits
      {255, 0, 0, 0, 51200, 51200},
      {0, MaxGold, MaxGold, MinGold, 200 - std::int64_t{MinGold},
       2 * std::int64_t{MaxGold} + 200 - 2 * std::int64_t{MinGold}},
  };
  for (const Case& c : cases) {
    KnightRecord k;
    k.Level = static_cast<std::uint8_t>(c.Level);
    k.GoldInHand = c.Hand;
    k.GoldInBank = c.Bank;
    k.Loan = c.Loan;
    BankFigures f = FiguresOf(k);
    EXPECT_EQ(f.Credit, c.Credit) << "level " << c.Level;
    EXPECT_EQ(f.Worth, c.Worth) << "level " << c.Level;
  }
}

TEST(BankRules, OnlyDigitsMakeAnAmount) {
  // Only a string made wholly of digits counts: a sign, a space or a letter anywhere gives 0, as
  // does the empty string, and leading zeros are allowed.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"500", 500}, {"0", 0},   {"", 0},      {"abc", 0},           {"+5", 0}, {"-5", 0}, {" 5", 0},
      {"5 ", 0},    {"12a", 0}, {"0042", 42}, {"9999999", 9999999},
  };
  for (auto [typed, amount] : cases) EXPECT_EQ(BankAmount(typed), amount) << "'" << typed << "'";
}

TEST(BankRules, TransactionsAndTheirRefusals) {
  constexpr BankVerdict Passes = BankVerdict::Passes, TooLittle = BankVerdict::TooLittle,
                        NoRoom = BankVerdict::NoRoom;
  struct Case {
    const char* What;
    char Key;
    std::int32_t Amount;
    std::int32_t Hand, Bank, Loan;
    std::int64_t Credit;
    BankVerdict Verdict;
    std::int32_t HandAfter = 0, BankAfter = 0, LoanAfter = 0;
  };
  // Where both the amount and the room fail, the verdict is TooLittle. A payment above the loan
  // takes only the loan (1000 - 120 = 880), but it is refused when the typed amount exceeds the
  // gold in hand. A loan of 10 on a loan already near MaxGold is TooLittle despite a huge credit,
  // and paying on a loan of -10 with a nearly full purse gives NoRoom.
  const Case cases[] = {
      {"deposit", 'D', 300, 1000, 50, 0, 200, Passes, 700, 350, 0},
      {"deposit all", 'D', 1000, 1000, 0, 0, 200, Passes, 0, 1000, 0},
      {"deposit more than in hand", 'D', 1001, 1000, 0, 0, 200, TooLittle},
      {"deposit into a full account", 'D', 10, 1000, MaxGold - 5, 0, 200, NoRoom},
      {"deposit into a full account, more than in hand", 'D', 1001, 1000, MaxGold - 5, 0, 200, TooLittle},
      {"deposit up to the top of the account", 'D', 5, 1000, MaxGold - 5, 0, 200, Passes, 995, MaxGold, 0},
      {"withdraw", 'W', 50, 0, 50, 0, 200, Passes, 50, 0, 0},
      {"withdraw more than banked", 'W', 51, 0, 50, 0, 200, TooLittle},
      {"withdraw into a full purse", 'W', 10, MaxGold - 5, 50, 0, 200, NoRoom},
      {"loan up to the credit", 'T', 200, 0, 0, 0, 200, Passes, 200, 0, 200},
      {"loan above the credit", 'T', 201, 0, 0, 0, 200, TooLittle},
      {"loan into a full purse", 'T', 10, MaxGold - 5, 0, 0, 200, NoRoom},
      {"loan above the credit into a full purse", 'T', 201, MaxGold - 5, 0, 0, 200, TooLittle},
      {"loan on a loan at the top", 'T', 10, 0, 0, MaxGold - 5, std::int64_t{1} << 40, TooLittle},
      {"pay part", 'P', 100, 1000, 0, 120, 80, Passes, 900, 0, 20},
      {"pay more than owed: the loan only", 'P', 500, 1000, 0, 120, 80, Passes, 880, 0, 0},
      {"pay more than in hand, though owed less", 'P', 500, 300, 0, 120, 80, TooLittle},
      {"pay with no loan pays nothing", 'P', 100, 300, 0, 0, 200, Passes, 300, 0, 0},
      {"pay on a loan below zero into a full purse", 'P', 100, MaxGold - 5, 0, -10, 200, NoRoom},
  };
  for (const Case& c : cases) {
    KnightRecord k;
    k.GoldInHand = c.Hand;
    k.GoldInBank = c.Bank;
    k.Loan = c.Loan;
    // ASSERT stops the table at the first wrong verdict; only passing rows are applied and have
    // their balances checked.
    ASSERT_EQ(BankTest(k, c.Key, c.Amount, c.Credit), c.Verdict) << c.What;
    if (c.Verdict != Passes) continue;
    BankApply(k, c.Key, c.Amount);
    EXPECT_EQ(k.GoldInHand, c.HandAfter) << c.What;
    EXPECT_EQ(k.GoldInBank, c.BankAfter) << c.What;
    EXPECT_EQ(k.Loan, c.LoanAfter) << c.What;
  }
}

std::string StatementRow(const std::string& label, const std::string& sign, const std::string& amount) {
  // The label, then a six-character sign column, the amount right-aligned in ten, and the row's
  // closing characters.
  return "\xB3" + label + sign + PadLeft(amount, 10) + "     \xB3\xB0\r\n";
}

TEST_F(CommerceTest, ANewKnightsCreditLine) {
  // A level-0 knight has a credit of 200: 201 is refused without spending a turn, and 200 is lent,
  // leaving 1000 + 200 = 1200 in hand and one turn spent.
  std::string shown = Play({"\r", "T", "201\r", "\r", "T", "200\r", "\r", "A", "\r", "Q"}, Bank);
  EXPECT_EQ(Knight.Loan, 200);
  EXPECT_EQ(Knight.GoldInHand, 1200);
  EXPECT_EQ(Knight.TurnsLeft, 9) << "the refusal spent no turn";
  EXPECT_TRUE(Has(shown, " Amount to Take on Loan? (0 to Exit): 201\r\n Thou hast not the credit... \r\n"));
  EXPECT_TRUE(
      Has(shown, " Amount to Take on Loan? (0 to Exit): 200\r\n Thanks to Thee for this transaction! \r\n"));
  EXPECT_TRUE(Has(shown, "A small gnome of a man sits before a desk piled high"));
  // The last statement, after the loan.
  std::string last = shown.substr(shown.rfind("Ye CURRENT MONETARY STATUS"));
  EXPECT_TRUE(Has(last, StatementRow(" GOLD in Hand:     ", "     +", "1200")));
  EXPECT_TRUE(Has(last, StatementRow(" GOLD Available:   ", "     +", "0")));
  EXPECT_TRUE(Has(last, StatementRow(" LOAN Outstanding: ", "     -", "200")));
  // Available is 200 - 200 = 0, and worth is 1200 + 0 + 0 - 200 = 1000.
  EXPECT_TRUE(Has(last, StatementRow(" TOTAL WORTH:      ", "      ", "1000")));
  EXPECT_TRUE(Has(shown, "          \xDA" + std::string(20, '\xC4') +
                             "\xBF\r\n          \xB3  [D]eposit Gold    \xB3\xB0\r\n"));
  EXPECT_TRUE(Has(shown, "           " + std::string(22, '\xB0') + "\r\n\r\n              Thy Choice? Q"));
}

TEST_F(CommerceTest, TheStatementOfALevelOneKnight) {
  Knight.Level = 1;
  Knight.GoldInHand = 100;
  Knight.GoldInBank = 50;
  Knight.Loan = 30;
  // AccountStatement waits for no key, so its whole output can be compared.
  std::string shown = Play({}, [] { AccountStatement(); });
  const std::string rule(40, '\xC4');
  EXPECT_EQ(shown, std::string("\f\xDA") + rule + "\xBF\r\n\xB3" + Centre("Ye CURRENT MONETARY STATUS", 40) +
                       "\xB3\xB0\r\n\xC3" + rule + "\xB4\xB0\r\n" +
                       StatementRow(" GOLD in Hand:     ", "     +", "100") +
                       StatementRow(" GOLD in Bank:     ", "     +", "50") +
                       StatementRow(" GOLD Available:   ", "     +", "370") +
                       StatementRow(" LOAN Outstanding: ", "     -", "30") + "\xC3" + rule + "\xB4\xB0\r\n" +
                       StatementRow(" TOTAL WORTH:      ", "      ", "490") + "\xC0" + rule +
                       "\xD9\xB0\r\n " + std::string(42, '\xB0') + "\r\n\r\n");
}

TEST_F(CommerceTest, PayingALoan) {
  Knight.Loan = 120;
  Knight.GoldInHand = 300;
  // The typed 500 is more than the 300 in hand, so it is refused even though only 120 is owed, and
  // no turn is spent.
  std::string shown = Play({"\r", "P", "500\r", "\r", "Q"}, Bank);
  EXPECT_TRUE(Has(shown, " Thou hast not the gold to pay... "));
  EXPECT_EQ(Knight.GoldInHand, 300);
  EXPECT_EQ(Knight.Loan, 120);
  EXPECT_EQ(Knight.TurnsLeft, 10);

  Knight.GoldInHand = 1000;
  // With 1000 in hand the same 500 pays only the 120 owed, leaving 880 and spending one turn.
  Play({"\r", "P", "500\r", "\r", "Q"}, Bank);
  EXPECT_EQ(Knight.GoldInHand, 880);
  EXPECT_EQ(Knight.Loan, 0);
  EXPECT_EQ(Knight.TurnsLeft, 9);
}

TEST_F(CommerceTest, ARichKnightIsToldHisAccountOrPurseCanHoldNoMore) {
  struct Case {
    const char* What;
    const char* Key;
    std::int32_t Hand, Bank;
    const char* Refusal;
  };
  const Case cases[] = {
      {"a deposit into a full account", "D", 1000, MaxGold - 5, " Thy account can hold no more gold... "},
      {"a withdrawal into a full purse", "W", MaxGold - 5, 1000, " Thy purse can hold no more gold... "},
      {"a loan into a full purse", "T", MaxGold - 5, 0, " Thy purse can hold no more gold... "},
  };
  for (const Case& c : cases) {
    Knight.GoldInHand = c.Hand;
    Knight.GoldInBank = c.Bank;
    Knight.Loan = 0;
    Knight.TurnsLeft = 10;
    // In each case the typed 10 is within the knight's gold, so the refusal is for room alone and
    // spends no turn.
    const std::string shown = Play({"\r", c.Key, "10\r", "\r", "Q"}, Bank);
    EXPECT_TRUE(Has(shown, "(0 to Exit): 10\r\n" + std::string(c.Refusal) + "\r\n")) << c.What;
    EXPECT_FALSE(Has(shown, " Thou hast not")) << c.What << ": he has gold enough";
    EXPECT_EQ(Knight.GoldInHand, c.Hand) << c.What;
    EXPECT_EQ(Knight.GoldInBank, c.Bank) << c.What;
    EXPECT_EQ(Knight.Loan, 0) << c.What;
    EXPECT_EQ(Knight.TurnsLeft, 10) << c.What << ": no turn spent";
  }
}

TEST_F(CommerceTest, NothingTypedGoesBackToTheMenuAtOnce) {
  // 0, abc, an empty line and -5 each return to the menu at once. 12345678 is cut to seven digits,
  // 1234567, which is above the credit of 200 and draws the one refusal.
  std::string shown =
      Play({"\r", "D", "0\r", "D", "abc\r", "W", "\r", "D", "-5\r", "T", "12345678\r", "\r", "Q"}, Bank);
  EXPECT_EQ(Knight.TurnsLeft, 10) << "nothing was done";
  EXPECT_EQ(Knight.GoldInHand, 1000);
  EXPECT_EQ(Count(shown, " Thou hast not"), 1);
  EXPECT_EQ(Count(shown, "Press RETURN"), 2) << "the door's and the refused loan's";
  // The menu is drawn before each of the six command keys.
  EXPECT_EQ(Count(shown, "Thy Choice?"), 6);
  EXPECT_TRUE(Has(shown, "(0 to Exit): 1234567")) << "seven digits at most";
}

TEST_F(CommerceTest, TheBankClosesOnlyToAKnightWithoutTurns) {
  Knight.TurnsLeft = 0;
  std::string shown = Play({"\r"}, Bank);
  EXPECT_TRUE(Has(shown, "\r\n\f\r\n\r\n  The Bank is closed for the day.  Come back tomorrow. \r\n\r\n"));

  Knight.TurnsLeft = 1;
  // Both deposits go through on a single turn, and the turns then stay at 0 rather than wrapping
  // below it.
  Play({"\r", "D", "10\r", "\r", "D", "10\r", "\r", "Q"}, Bank);
  EXPECT_EQ(Knight.GoldInBank, 20) << "the last turn does not close the bank for the visit";
  EXPECT_EQ(Knight.TurnsLeft, 0);
}

}  // namespace
