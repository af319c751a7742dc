// The tavern and its games as a player meets them: vrrealm as a whole process
// on a pseudo-terminal in an installation made by vredit, its screen read
// through a terminal emulator. The sysop's own knight enters in local play
// (ANSI), goes to the tavern from the courtyard, eats, tells and hears a tale,
// and plays each game of the Gambler's Corner.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Process.h"
#include "SessionDriver.h"
#include "TestSupport.h"
#include "VTermScreen.h"
#include "files/Files.h"
#include "records/Records.h"

namespace {

// Pumps the realm's output for up to ms milliseconds into the emulator, so that Shows, CharAt and
// ColoursAt see what has arrived by then.
void Feed(PtyProcess& realm, EmulatedTerminal& screen, int ms) {
  realm.Pump(ms, [&](std::string_view bytes) { screen.Feed(bytes); });
}

// Answers whatever comes between two drawings of a menu (a drunken foe in the
// tavern, an attacker in the street: battle choices, pauses, yes/no
// questions) until the menu titled title asks again.
bool BackTo(PtyProcess& realm, EmulatedTerminal& screen, const std::string& title,
            const std::string& prompt) {
  // Allows at most 500 rounds of 60 ms, about 30 seconds. The menu is checked before any answer,
  // so a screen that already shows the title and its prompt is left alone.
  for (int step = 0; step < 500; ++step) {
    Feed(realm, screen, 60);
    if (screen.Shows(title) && screen.Shows(prompt)) return true;
    // When several of these show at once, the first match in this order is the one answered. The
    // battle choice gets p and a yes/no question gets n, so each question is declined.
    if (screen.Shows("Thy Battle Choice?"))
      realm.Type("p");
    else if (screen.Shows("Press RETURN to Continue"))
      realm.Type("\r");
    else if (screen.Shows("(Y/n)"))
      realm.Type("n");
  }
  // Returns false when the menu never comes back within the budget; every caller wraps the result
  // in an assertion.
  return false;
}
bool BackToTheTavern(PtyProcess& realm, EmulatedTerminal& screen) {
  return BackTo(realm, screen, "Ye Ol' TAVERN", "Thy Choice?");
}

// Where a character stands on a row of the screen, 0 when nowhere.
int ColumnOf(const EmulatedTerminal& screen, int row, char32_t c) {
  // Scans columns 1 to 80 from the left, so the leftmost match wins. Columns start at 1, which
  // leaves 0 free to mean the character is not on that row.
  for (int col = 1; col <= 80; ++col)
    if (screen.CharAt(col, row) == c) return col;
  return 0;
}

// Each test gets a fresh installation in a scratch directory, whose player file holds only the
// knight written in SetUp.
class TavernCall : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sysop name given to vredit is the same as the knight's UserName below. A non-zero exit
    // stops the test and prints vredit's error output.
    auto made =
        RunProcess({VR_BIN_DIR "/vredit", "init", Game, "--sysop", "Edmund", "--board", "Lantern BBS"}, {});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    // The sysop's own knight, with gold to play with; he was last here long
    // ago, so the day's turns are his.
    KnightRecord k;
    k.Name = "Sir Edmund";
    k.UserName = "Edmund";
    k.HitPoints = k.MaxHitPoints = 250;
    k.GoldInHand = 1000;
    k.LastPlayed = 40000;
    k.Guild = 1;
    k.Weapons[1] = 1;
    k.WeaponUses[1] = 200;
    k.LeftHand = 1;
    for (AttributeTriple* a : {&k.Strength, &k.Dexterity, &k.Wisdom, &k.Constitution, &k.Charisma})
      *a = {20, 0, 0};
    // PLAYERS.VR is replaced by exactly this one encoded record, which SavedKnight later decodes
    // as the whole file.
    auto image = EncodeKnight(k);
    WriteBytes(Game + "PLAYERS.VR", image);
  }
  // From the title into the tavern.
  ::testing::AssertionResult IntoTheTavern(PtyProcess& realm, EmulatedTerminal& screen) {
    // Each step waits for the text the previous key should bring. The failure message names the
    // stage that stalled.
    if (!WaitFor(realm, screen, "Press ENTER/RETURN to Enter the Realm"))
      return ::testing::AssertionFailure() << "title";
    realm.Type("\r");
    if (!WaitFor(realm, screen, "Thou hast no outstanding challenges..."))
      return ::testing::AssertionFailure() << "entry";
    realm.Type("\r");
    if (!WaitFor(realm, screen, "Thy Knightly Command?")) return ::testing::AssertionFailure() << "courtyard";
    realm.Type("t");
    if (!WaitFor(realm, screen, "Ye Ol' TAVERN")) return ::testing::AssertionFailure() << "the T key";
    return ::testing::AssertionSuccess();
  }
  // Leaves from wherever the last game ended: back to the tavern, q to the courtyard, r and then y
  // to leave the knight there, and finally a zero exit code within 5 seconds. An ASSERT failing in
  // this void helper ends only the helper, not the calling test.
  void LeaveTheRealm(PtyProcess& realm, EmulatedTerminal& screen) {
    ASSERT_TRUE(BackToTheTavern(realm, screen));
    realm.Type("q");
    ASSERT_TRUE(BackTo(realm, screen, "THE VELDRUN COURTYARD", "Thy Knightly Command?"));
    realm.Type("r");
    ASSERT_TRUE(WaitFor(realm, screen, "Dost thou leave thy Knight in the Courtyard? (y/N)"));
    realm.Type("y");
    EXPECT_EQ(realm.Wait(5000), 0);
  }
  // Converting to a fixed-extent span requires the player file to be exactly KnightRecordSize
  // bytes, that is, the single record written in SetUp.
  KnightRecord SavedKnight() {
    return DecodeKnight(std::span<const std::uint8_t, KnightRecordSize>(ReadBytes(Game + "PLAYERS.VR")));
  }

  // Dir is declared before Game because members are initialised in declaration order, and Game's
  // initialiser reads Dir.Path.
  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
};

TEST_F(TavernCall, FoodATaleAndTheTalesHeard) {
  PtyProcess realm({Game + "vrrealm", "LOCAL"}, Game, {{"VRREALM_TEST_SEED", "3"}});
  EmulatedTerminal screen;
  ASSERT_TRUE(IntoTheTavern(realm, screen));

  realm.Type("f");
  ASSERT_TRUE(WaitFor(realm, screen, "Ye Tavern's Grub"));
  // The row is "[9]Dragon Steak", then 15 spaces, then the price. The 15 spaces are the 8 that pad
  // the 12-letter name to 20 plus the 7 that pad "200" to 10.
  EXPECT_TRUE(screen.Shows("[9]Dragon Steak" + std::string(15, ' ') + "200 Gold"));
  realm.Type("1");
  ASSERT_TRUE(WaitFor(realm, screen, "Thou dost pay the gold and consume thy Bread"));
  ASSERT_TRUE(WaitFor(realm, screen, "Press RETURN to Continue"));
  realm.Type("\r");
  ASSERT_TRUE(WaitFor(realm, screen, "[Q]uit to Courtyard"));
  realm.Type("q");

  ASSERT_TRUE(BackToTheTavern(realm, screen));
  realm.Type("t");
  ASSERT_TRUE(WaitFor(realm, screen, "Thou Hast 10 Lines for which to type thy Tale."));
  // The first line of the tale is typed here. A bare return at the "02:" prompt ends the tale
  // after one line.
  realm.Type("A wyvern sleeps beneath the old mill\r");
  ASSERT_TRUE(WaitFor(realm, screen, "02:"));
  realm.Type("\r");
  ASSERT_TRUE(WaitFor(realm, screen, "Save this Tale? (Y/n)"));
  realm.Type("y");
  ASSERT_TRUE(WaitFor(realm, screen, "Attach thy name? (Y/n)"));
  realm.Type("y");

  ASSERT_TRUE(BackToTheTavern(realm, screen));
  // L reads the tales, and s at the first pause stops the reading.
  realm.Type("l");
  ASSERT_TRUE(WaitFor(realm, screen, "A Tale from Sir Edmund"));
  EXPECT_TRUE(WaitFor(realm, screen, "A wyvern sleeps beneath the old mill"));
  realm.Type("s");

  // A brawl: nobody wants one, or a foe is shown and declined.
  ASSERT_TRUE(BackToTheTavern(realm, screen));
  // Whether anyone wants a brawl depends on the realm's draws, so any of the three outcomes
  // counts. The loop polls for up to 100 rounds of 50 ms.
  realm.Type("s");
  bool answered = false;
  for (int step = 0; step < 100 && !answered; ++step) {
    Feed(realm, screen, 50);
    for (const char* text : {"None seem interested in a Tavern Brawl..", "Dost thou join in battle? (Y/n)",
                             "is a fit match for thee this night.."})
      answered |= screen.Shows(text);
  }
  EXPECT_TRUE(answered);
  // If a foe was offered, the BackTo loop inside LeaveTheRealm answers the join question with n.
  LeaveTheRealm(realm, screen);

  // Only the first record of the tale file is decoded, because the new tale goes into the first
  // slot of a freshly made file of ten records.
  TaleRecord tale = DecodeTale(
      std::span<const std::uint8_t, TaleRecordSize>(ReadBytes(Game + "VRTALES.VR").data(), TaleRecordSize));
  EXPECT_EQ(tale.Free, 0);
  EXPECT_EQ(tale.Lines[1], "A wyvern sleeps beneath the old mill");
  EXPECT_EQ(tale.Teller, "Sir Edmund");
  EXPECT_EQ(ReadBytes(Game + "VRTALES.VR").size(), 10 * TaleRecordSize);
  // The check is only that the gold changed, which needs both the purchase and the save on exit to
  // have happened.
  EXPECT_NE(SavedKnight().GoldInHand, 1000) << "the bread was paid for and the knight saved";
}

TEST_F(TavernCall, EveryGameOfTheGamblersCorner) {
  PtyProcess realm({Game + "vrrealm", "LOCAL"}, Game, {{"VRREALM_TEST_SEED", "11"}});
  EmulatedTerminal screen;
  ASSERT_TRUE(IntoTheTavern(realm, screen));
  realm.Type("g");
  ASSERT_TRUE(WaitFor(realm, screen, "Ye GAMBLER'S CORNER"));
  EXPECT_TRUE(WaitFor(realm, screen, "[4] Dragon Spikes")) << "an ANSI caller is offered the throwing games";
  // Every game hands control back to the corner menu, which is known by its quit line.
  auto backToTheCorner = [&] { return WaitFor(realm, screen, "[Q]uit to Tavern"); };

  // Marrow Money: one wager, then away.
  realm.Type("1");
  ASSERT_TRUE(WaitFor(realm, screen, "Dost thou want instructions? (Y/n)"));
  realm.Type("n");
  ASSERT_TRUE(WaitFor(realm, screen, "Amount to wager? (0 to Quit)"));
  // The test wagers 10 gold on the number 3, then declines another toss.
  realm.Type("10\r");
  ASSERT_TRUE(WaitFor(realm, screen, "Choose thy number:"));
  realm.Type("3\r");
  ASSERT_TRUE(WaitFor(realm, screen, "Care to toss the teeth again? (y/N)"));
  realm.Type("n");
  ASSERT_TRUE(WaitFor(realm, screen, "You leave the game with"));
  realm.Type("\r");
  ASSERT_TRUE(backToTheCorner());

  // Daemon Squares: one board.
  realm.Type("2");
  ASSERT_TRUE(WaitFor(realm, screen, "Dost Thou wish Instructions?? (Y/N)"));
  realm.Type("n");
  ASSERT_TRUE(WaitFor(realm, screen, "Choose thy squares (1-80):"));
  // All eight squares are typed in one burst, each ended by a return. The board then gets up to 15
  // seconds to finish.
  realm.Type("1\r2\r3\r4\r5\r6\r7\r8\r");
  ASSERT_TRUE(WaitFor(realm, screen, "Want to play the board again? (y/N)", 15000));
  EXPECT_TRUE(screen.Shows("You now have"));
  realm.Type("n");
  ASSERT_TRUE(WaitFor(realm, screen, "You leave the board to the other players"));
  realm.Type("\r");
  ASSERT_TRUE(backToTheCorner());

  // Dagger Toss: one throw a step to the left, drawn at its columns.
  realm.Type("3");
  ASSERT_TRUE(WaitFor(realm, screen, "Dost thou need instructions? (Y/n)"));
  realm.Type("n");
  ASSERT_TRUE(WaitFor(realm, screen, "Dost thou wish to bet the 20 gold to throw? (y/N)"));
  realm.Type("y");
  ASSERT_TRUE(WaitFor(realm, screen, "Available Commands:"));
  ASSERT_TRUE(WaitFor(realm, screen, "(((*)))")) << "the dagger waits on the target's centre";
  // The l key moves the throw one step left, and the space throws.
  realm.Type("l ");
  ASSERT_TRUE(WaitFor(realm, screen, "Press RETURN to Continue", 15000));
  EXPECT_TRUE(screen.Shows("WIND"));
  // On rows 8 and 12 the target's sides stand at columns 11 and 56, with corners on the row above.
  // The dagger's mark must land strictly between the sides, at columns 12 to 55.
  for (int row : {8, 12}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(screen.CharAt(11, row), U'\u2502');
    EXPECT_EQ(screen.CharAt(56, row), U'\u2502');
    EXPECT_EQ(screen.CharAt(11, row - 1), U'\u250C');
    EXPECT_EQ(screen.CharAt(56, row - 1), U'\u2510');
    const int landed = ColumnOf(screen, row, U'+');
    EXPECT_GE(landed, 12);
    EXPECT_LE(landed, 55);
  }
  // The two landing marks are also told apart by foreground colour: 14 on row 8 and 13 on row 12.
  EXPECT_EQ(screen.ColoursAt(ColumnOf(screen, 8, U'+'), 8).Fg, 14);
  EXPECT_EQ(screen.ColoursAt(ColumnOf(screen, 12, U'+'), 12).Fg, 13);
  realm.Type("\r");
  ASSERT_TRUE(WaitFor(realm, screen, "Dost thou wish to bet the 20 gold to throw? (y/N)"));
  realm.Type("n");
  ASSERT_TRUE(WaitFor(realm, screen, "Thou dost leave the game with"));
  realm.Type("\r");
  ASSERT_TRUE(backToTheCorner());

  // Dragon Spikes: one throw with a stronger arm.
  realm.Type("4");
  ASSERT_TRUE(WaitFor(realm, screen, "Dost thou need instructions? (Y/n)"));
  realm.Type("n");
  ASSERT_TRUE(WaitFor(realm, screen, "Dost thou wish to bet the 20 gold to throw? (y/N)"));
  realm.Type("y");
  ASSERT_TRUE(WaitFor(realm, screen, ">> Thy Throw <<"));
  ASSERT_TRUE(WaitFor(realm, screen, "(((O)))"));
  // Two r keys move the throw two steps right before the space throws, which places the gauge's
  // star at column 10 on row 5.
  realm.Type("rr ");
  ASSERT_TRUE(WaitFor(realm, screen, "Press RETURN to Continue", 20000));
  EXPECT_TRUE(screen.Shows(">> Thy Opponent's Throw <<"));
  for (int row : {5, 10}) {
    SCOPED_TRACE(row);
    // Rows 5 and 10 carry bars at columns 1, 55 and 71. Each landing mark must fall between
    // columns 59 and 69.
    for (int bar : {1, 55, 71}) EXPECT_EQ(screen.CharAt(bar, row), U'\u2502') << bar;
    const int landed = ColumnOf(screen, row, U'+');
    EXPECT_GE(landed, 59);
    EXPECT_LE(landed, 69);
  }
  EXPECT_EQ(screen.CharAt(10, 5), U'*') << "the knight's gauge, two steps right of the start";
  realm.Type("\r");
  ASSERT_TRUE(WaitFor(realm, screen, "Dost thou wish to bet the 20 gold to throw? (y/N)"));
  realm.Type("n");
  ASSERT_TRUE(WaitFor(realm, screen, "Thou dost leave the game with"));
  realm.Type("\r");
  ASSERT_TRUE(backToTheCorner());

  realm.Type("q");
  LeaveTheRealm(realm, screen);
  // After a clean exit the realm must leave no VRUSERON.VR behind in the game directory.
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

}  // namespace
