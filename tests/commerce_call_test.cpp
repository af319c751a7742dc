// The shops, the bank and the street fights in a whole vrrealm process on a
// pseudo-terminal, in an installation made by vredit: a player presses the
// courtyard's keys and buys, sells, banks and fights, and the data files
// show what he did.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Process.h"
#include "TestSupport.h"
#include "VTermScreen.h"
#include "files/Files.h"
#include "records/Records.h"

namespace {

// Plays until some row of the screen shows text, or the time is up.
::testing::AssertionResult WaitFor(PtyProcess& realm, EmulatedTerminal& screen, const std::string& text,
                                   int ms = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (screen.Shows(text)) return ::testing::AssertionSuccess();
    realm.Pump(50, [&](std::string_view bytes) { screen.Feed(bytes); });
  }
  return ::testing::AssertionFailure() << "never saw: " << text;
}

// Answers a fight (parries, pauses, no search) until the screen shows text.
// A street attack may come on any pass of the courtyard, so the way back
// there goes through this too.
::testing::AssertionResult FightUntil(PtyProcess& realm, EmulatedTerminal& screen, const std::string& text) {
  for (int step = 0; step < 400; ++step) {
    realm.Pump(60, [&](std::string_view bytes) { screen.Feed(bytes); });
    if (screen.Shows(text)) return ::testing::AssertionSuccess();
    if (screen.Shows("Thy Battle Choice?")) {
      realm.Type("p");  // parrying strikes however tired
    } else if (screen.Shows("Press RETURN to Continue")) {
      realm.Type("\r");
    } else if (screen.Shows("(Y/n)")) {
      realm.Type("n");
    }
  }
  return ::testing::AssertionFailure() << "never saw: " << text;
}

KnightRecord Knight(const std::string& name, const std::string& user, int hitPoints, int attribute) {
  KnightRecord k;
  k.Name = name;
  k.UserName = user;
  k.HitPoints = k.MaxHitPoints = static_cast<std::int16_t>(hitPoints);
  k.Fatigue = 10;
  k.Guild = 1;
  k.LastPlayed = 40000;
  k.Whereabouts = k.Whereabouts2 = 1;
  for (AttributeTriple* a : {&k.Strength, &k.Dexterity, &k.Wisdom, &k.Constitution, &k.Charisma})
    *a = {static_cast<std::uint8_t>(attribute), 0, 0};
  k.Weapons[1] = 2;  // a knife that reaches a foe at a distance too
  k.WeaponUses[1] = 100;
  k.LeftHand = 1;
  return k;
}

class CommerceCall : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = RunProcess({VR_BIN_DIR "/vredit", "init", Game, "--sysop", "Edmund"}, {});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    // The sysop's own knight, and a weak one left wandering the streets.
    // Sturdy enough that no street attacker on the way ends the call.
    KnightRecord percival = Knight("Sir Percival", "Edmund", 30000, 15);
    percival.GoldInHand = 1000;
    KnightRecord mallory = Knight("Sir Mallory", "Mallory", 1, 1);
    mallory.Whereabouts = mallory.Whereabouts2 = 255;
    mallory.GoldInHand = 500;
    WriteRecords(Game + "PLAYERS.VR", std::vector<KnightRecord>{percival, mallory}, EncodeKnight);
  }
  KnightRecord Stored(int recordNumber) {
    auto bytes = ReadBytes(Game + "PLAYERS.VR");
    return DecodeKnight(std::span<const std::uint8_t, KnightRecordSize>(
        bytes.data() + static_cast<std::size_t>(recordNumber) * KnightRecordSize, KnightRecordSize));
  }
  std::string NewsText() {
    std::string all;
    auto bytes = ReadBytes(Game + "VRPLAYS.VR");
    for (std::size_t at = 0; at + NewsRecordSize <= bytes.size(); at += NewsRecordSize)
      all +=
          DecodeNews(std::span<const std::uint8_t, NewsRecordSize>(bytes.data() + at, NewsRecordSize)).Text +
          "\n";
    return all;
  }

  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
};

// Types keys once text shows.
#define STEP(text, keys)                       \
  do {                                         \
    ASSERT_TRUE(WaitFor(realm, screen, text)); \
    realm.Type(keys);                          \
  } while (false)

TEST_F(CommerceCall, APlayerBuysSellsBanksAndFights) {
  PtyProcess realm({Game + "vrrealm", "LOCAL"}, Game, {{"VRREALM_TEST_SEED", "7"}});
  EmulatedTerminal screen;
  STEP("Press ENTER/RETURN to Enter the Realm", "\r");
  STEP("Thou hast no outstanding challenges...", "\r");

  // The blacksmith's: buy a Skinning Knife (weapon 2, 18 gold), sell it back.
  STEP("Thy Knightly Command?", "a");
  STEP("A burly man sits across the chamber behind a massive anvil.", "\r");
  STEP("Ye Blacksmithe's Shoppe", "w");
  STEP("The surest way to slay a beast", "\r");
  STEP("Ye WEAPONS Shoppe", "b");
  STEP("INDEX  WEAPON", "b");
  STEP("Enter the Index Number:", "2\r");
  STEP("Do you purchase the weapon? (y/N)", "y");
  STEP("You place the Skinning Knife in your pack..", "\r");
  STEP("INDEX  WEAPON", "q");
  STEP("Ye WEAPONS Shoppe", "s");
  STEP("Sell Which Weapon?", "b");
  STEP("Thou art offered", "y");
  STEP("You take the offer and receive the gold...", "\r");
  STEP("Sell Which Weapon?", "q");
  STEP("Ye WEAPONS Shoppe", "q");
  STEP("Ye Blacksmithe's Shoppe", "q");

  // The magic shop: a Healing Draught (magic item 1, 20 gold).
  ASSERT_TRUE(FightUntil(realm, screen, "Thy Knightly Command?"));
  realm.Type("m");
  STEP("From the center of the room comes a stench not unlike sour ale.", "\r");
  STEP("Ye MAGICS Shoppe", "b");
  STEP("INDEX  MAGIC", "b");
  STEP("Enter the Index Number:", "1\r");
  STEP("Do you purchase the magic? (y/N)", "y");
  STEP("You place the Healing Draught in your pack..", "\r");
  STEP("INDEX  MAGIC", "q");
  STEP("Ye MAGICS Shoppe", "q");

  // The bank: deposit 100.
  ASSERT_TRUE(FightUntil(realm, screen, "Thy Knightly Command?"));
  realm.Type("b");
  STEP("A small gnome of a man sits before a desk piled high", "\r");
  STEP("eposit Gold", "d");
  STEP("Amount to Deposit in Bank?", "100\r");
  STEP("Thanks to Thee for this transaction!", "\r");
  STEP("Thy Choice?", "q");

  // The streets: Sir Mallory is listed, attacked and slain.
  ASSERT_TRUE(FightUntil(realm, screen, "Thy Knightly Command?"));
  realm.Type("f");
  STEP("Fighting Knights in the Courtyard", "l");
  STEP("Sir Mallory", "d");
  STEP("Fighting Knights in the Courtyard", "e");
  STEP("ENTER the NAME of the Knight:", "sir mallory\r");
  ASSERT_TRUE(FightUntil(realm, screen, "Fighting Knights in the Courtyard"));
  realm.Type("q");

  ASSERT_TRUE(FightUntil(realm, screen, "Thy Knightly Command?"));
  realm.Type("r");
  STEP("Dost thou leave thy Knight in the Courtyard? (y/N)", "y");
  EXPECT_EQ(realm.Wait(5000), 0);

  KnightRecord percival = Stored(0);
  EXPECT_EQ(percival.Weapons[2], 0) << "the knife was sold";
  EXPECT_EQ(percival.Magics[1], 1);
  EXPECT_EQ(percival.MagicCount[1], 1);
  EXPECT_EQ(percival.GoldInBank, 100);
  // 1000 - 18 + the offer (9 to 17) - 20 - 100; a street attacker's body is never searched.
  EXPECT_GE(percival.GoldInHand, 871);
  EXPECT_LE(percival.GoldInHand, 879);
  EXPECT_LE(percival.TurnsLeft, 48) << "a turn for the sale, one for the deposit";

  KnightRecord mallory = Stored(1);
  EXPECT_EQ(mallory.HitPoints, 0) << "slain";
  EXPECT_EQ(mallory.Whereabouts, 0) << "out of the courtyard";
  EXPECT_EQ(mallory.GoldInHand, 500) << "the body was not searched";
  std::string news = NewsText();
  EXPECT_NE(news.find("Sir Percival engages in street battle!!\n    Against: Sir Mallory\n"),
            std::string::npos)
      << news;
  EXPECT_NE(news.find("Sir Mallory is slain in combat!!!"), std::string::npos) << news;
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

}  // namespace
