// The Gambler's Corner: its rules as tables, Marrow Money and Daemon Squares
// through a scripted caller in plain text, and the two throwing games in ANSI
// mode, checked on the local screen that mirrors the caller's.

#include "gambling/Gambling.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "RealmFixture.h"
#include "random/Random.h"
#include "screen/LocalScreen.h"
#include "store/Store.h"
#include "text/Text.h"

namespace {

// ------------------------------------------------------------------ rules --

TEST(GamblingRules, GoldNeverWraps) {
  // Sums within range come back exact, and a total below zero, as with 10 - 30, stays negative;
  // only the 32-bit limits clamp it.
  EXPECT_EQ(AddGold(100, 25000), 25100);
  // INT32_MAX - 5 plus 25000 would overflow, so the expected result is the ceiling itself; the
  // next check holds the floor at INT32_MIN the same way.
  EXPECT_EQ(AddGold(INT32_MAX - 5, 25000), INT32_MAX);
  EXPECT_EQ(AddGold(10, -30), -20);
  EXPECT_EQ(AddGold(INT32_MIN + 5, -100), INT32_MIN);
}

// For a wager of 100, matches 0 to 3 pay -1, 0, 1 and 2 times the wager. Daemon Squares pays
// nothing below three wet markers and 25000 for all eight.
TEST(GamblingRules, MarrowMoneyAndDaemonSquaresPay) {
  const std::int64_t teeth[] = {-100, 0, 100, 200};
  for (int matches = 0; matches <= 3; ++matches) EXPECT_EQ(MarrowMoneyWinnings(matches, 100), teeth[matches]);
  const int payouts[] = {0, 0, 0, 20, 50, 100, 500, 2200, 25000};
  for (int wet = 0; wet <= 8; ++wet) EXPECT_EQ(DaemonSquaresPayout(wet), payouts[wet]) << wet;
}

// Each throw is a distance from the mark, lower being better. The knight loses the stake on a
// worse throw, gets the 20 back on a tie or when both throws are 3 or more, and is paid 50 for a
// lone 0, 40 for 0 against 0 or for 1, and 30 for 2.
TEST(GamblingRules, TheThrowsAreScored) {
  struct Case {
    int Knight, Opponent;
    std::vector<std::string> Lines;
    int Returned;
  };
  const Case cases[] = {
      {3, 2, {" Thy opponent has a better throw..  Thou dost lose thy gold.."}, 0},
      {1, 0, {" Thy opponent has a better throw..  Thou dost lose thy gold.."}, 0},
      {4, 4, {" Thou hast tied thy opponent..  Thou keepest thy gold.."}, 20},
      {0, 0, {" Two Perfect Throws!! ", " Thou dost win 40 gold!! "}, 40},
      {0, 5, {" Thou hast landed a perfect throw!! ", " Thou dost win 50 gold!! "}, 50},
      {1, 2, {" Thou art closer to the mark! ", " Thou dost win 40 gold!! "}, 40},
      {2, 9, {" Thou art closer to the mark! ", " Thou dost win 30 gold!! "}, 30},
      {3, 4, {" Thou hast beaten thy opponent yet missed the board.. ", " Thou dost keep thy gold... "}, 20},
      {20,
       30,
       {" Thou hast beaten thy opponent yet missed the board.. ", " Thou dost keep thy gold... "},
       20},
  };
  for (const Case& c : cases) {
    ThrowScore score = ScoreThrows(c.Knight, c.Opponent);
    std::vector<std::string> lines;
    for (const ScoreLine& l : score.Lines) lines.push_back(l.Text);
    EXPECT_EQ(lines, c.Lines) << c.Knight << " against " << c.Opponent;
    EXPECT_EQ(score.Returned, c.Returned) << c.Knight << " against " << c.Opponent;
  }
}

// As the cases trace, a call moves the dagger one column in the direction of the force's sign,
// zero counting as rightward, and holds it within 12..55. The force's size becomes the scripted
// draw but keeps its sign, so force -1 with draw 0 ends at column 29 with force 0.
TEST(GamblingRules, ADaggerDriftsWithinItsColumns) {
  struct Case {
    int Column, Force, Draw, After, ForceAfter;
  };
  const Case cases[] = {
      {30, -100, 40, 29, -40}, {12, -100, 40, 12, -40}, {30, 100, 40, 31, 40},
      {55, 100, 40, 55, 40},   {30, 0, 0, 31, 0},       {30, -1, 0, 29, 0},
  };
  for (const Case& c : cases) {
    ScriptRandom({c.Draw});
    int force = c.Force;
    EXPECT_EQ(DaggerDrift(c.Column, force), c.After) << c.Column << ", " << c.Force;
    EXPECT_EQ(force, c.ForceAfter) << c.Column << ", " << c.Force;
  }
}

// Every gauge and gust pair in these ranges must land between SpikeNearest and SpikeFarthest. The
// fixed cases pin single landings, and both (18, 14) and (15, -15) stop at 69.
TEST(GamblingRules, ASpikeAlwaysLandsOnTheBoard) {
  for (int gauge = 2; gauge <= 16; ++gauge)
    for (int gust = -15; gust <= 14; ++gust) {
      const int landing = SpikeLanding(gauge + 2, gust);
      EXPECT_GE(landing, SpikeNearest) << gauge << ", " << gust;
      EXPECT_LE(landing, SpikeFarthest) << gauge << ", " << gust;
    }
  EXPECT_EQ(SpikeLanding(10, 0), 64);
  EXPECT_EQ(SpikeLanding(10, -15), 65) << "short of column 55: 55 steps";
  EXPECT_EQ(SpikeLanding(4, -3), 59) << "stopped in the chasm's last column";
  EXPECT_EQ(SpikeLanding(18, 14), 69);
  EXPECT_EQ(SpikeLanding(15, -15), 69);
}

// Randomize after a fixed seed must leave the sequence alone, so the draws after it are the same
// first and second values drawn straight after SeedRandom(5).
TEST(GamblingRules, AFixedSeedSurvivesReseeding) {
  SeedRandom(5);
  const int first = Random(1000000), second = Random(1000000);
  SeedRandom(5);
  Randomize();
  EXPECT_EQ(Random(1000000), first);
  Randomize();
  EXPECT_EQ(Random(1000000), second);
}

// ---------------------------------------------------------------- screens --

class GamblingTest : public RealmTest {
 protected:
  // Plain text mode, no scripted draws, and five turns, so that a test can check that gambling
  // spends none of them.
  void SetUp() override {
    RealmTest::SetUp();
    Door.DisplayMode = 0;
    ScriptRandom({});
    Knight.Name = "Sir Tobias";
    Knight.TurnsLeft = 5;
  }
  // Runs the game with the keys typed in order and returns all the text sent to the caller.
  template <class Game>
  std::string Play(Game game, std::initializer_list<std::string> keys) {
    DoorHarness::Play(keys, game);
    return Sent();
  }
};

TEST_F(GamblingTest, MarrowMoneyPaysByTheMatchingTeeth) {
  Knight.GoldInHand = 500;
  // The scripted teeth are one less than the marks shown. The rounds go 500 + 200 (three 3s) =
  // 700, + 100 (1, 1, 6 against 1) = 800, - 50 (1, 2, 3 against 4) = 750, and then 6, 1, 1 against
  // 6 keeps the gold at 750. The 600 wager is refused first because it is over the 500 in hand,
  // and a wager of 0 quits.
  ScriptExactly({2, 2, 2, 0, 0, 5, 0, 1, 2, 5, 0, 0}, 0);
  std::string shown = Play(MarrowMoney, {"n", "600\r", "100\r", "3\r", "y",  // three teeth show 3
                                         "100\r", "1\r", "y",                // two show 1
                                         "50\r", "4\r", "y",                 // none shows 4
                                         "10\r", "6\r", "y", "0\r", "\r"});  // one shows 6; then quit
  EXPECT_TRUE(DrewExactly());
  EXPECT_NE(shown.find(" Choose only numbers betwixt 0 and 500!!"), std::string::npos);
  EXPECT_NE(
      shown.find("  The Marks on the First  Second  Third   3     3     3  \r\n  You win 200 Gold!! \r\n"),
      std::string::npos)
      << shown;
  EXPECT_NE(shown.find("you won $100\r\n"), std::string::npos);
  EXPECT_NE(shown.find("  You lose! \r\n"), std::string::npos);
  EXPECT_NE(shown.find("You keep your gold\r\n"), std::string::npos);
  EXPECT_NE(shown.find(" Thou hast 750 Gold . . ."), std::string::npos);
  EXPECT_NE(shown.find(" You leave the game with 750 gold in hand."), std::string::npos);
  EXPECT_EQ(Knight.GoldInHand, 750);
  EXPECT_EQ(Knight.TurnsLeft, 5) << "gambling costs no turns";
}

TEST_F(GamblingTest, MarrowMoneyWagersAreBounded) {
  Knight.GoldInHand = 100000;
  // 40000 is over the 16-bit limit and is refused, and the 0 that follows leaves the game with no
  // gold moved.
  std::string shown = Play(MarrowMoney, {"n", "40000\r", "0\r", "\r"});
  EXPECT_NE(shown.find(" Choose only numbers betwixt 0 and 32767!!"), std::string::npos)
      << "a wager is 16-bit; a larger one is refused, not taken for 0";
  EXPECT_EQ(Knight.GoldInHand, 100000);

  Knight.GoldInHand = 30;
  // Teeth 1, 1, 1 show as 2, 2, 2. The guess of 7 is refused, the guess of 1 then loses the whole
  // 30, and the game stops without asking to toss again.
  ScriptExactly({1, 1, 1}, 0);
  shown = Play(MarrowMoney, {"\r", "\r", "30\r", "7\r", "1\r", "\r"});
  EXPECT_NE(shown.find(" Choose only numbers betwixt 1 and 6!!"), std::string::npos);
  EXPECT_NE(shown.find("  A gnarled old man looks up at you from where he squats. "), std::string::npos);
  EXPECT_EQ(shown.find("Care to toss the teeth again?"), std::string::npos) << "no gold, no more tossing";
  EXPECT_EQ(Knight.GoldInHand, 0);
}

TEST_F(GamblingTest, DaemonSquaresNeedsMoreThanTheFee) {
  Knight.GoldInHand = 10;
  // With exactly the 10 gold fee, the knight may not play, and no gold is taken.
  std::string shown = Play(DaemonSquares, {"n", "\r"});
  EXPECT_NE(shown.find(" Thou hast not the 10 Gold fee to gamble with. "), std::string::npos);
  EXPECT_NE(shown.find("You leave the board to the other players. . ."), std::string::npos);
  EXPECT_EQ(Knight.GoldInHand, 10);
}

TEST_F(GamblingTest, DaemonSquaresRefusesBadSquaresAndPlaysOnceWith11Gold) {
  Knight.GoldInHand = 11;
  std::vector<int> spits;
  for (int s = 8; s < 28; ++s) spits.push_back(s);  // squares 9..28: none of the player's
  // The twenty spits fall on squares 9 to 28 shown, so none meets the knight's markers on squares
  // 1 to 8.
  ScriptExactly(spits, 0);
  // 0 and 81 each give the 1..80 message, and the second 1 gives the message about a marker
  // already on that spot. The fee then leaves 1 gold, too little for another board.
  std::string shown = Play(DaemonSquares, {"n", "0\r", "81\r", "1\r", "1\r", "2\r", "3\r", "4\r", "5\r",
                                           "6\r", "7\r", "8\r", "\r"});
  EXPECT_TRUE(DrewExactly());
  EXPECT_EQ(Count(shown, " Board places range from 1 to 80"), 2);
  EXPECT_EQ(Count(shown, " Thou hast a marker already on that spot"), 1);
  EXPECT_NE(shown.find(" The crowd laughs..  You only matched 0"), std::string::npos);
  EXPECT_NE(shown.find("You now have 1 Gold"), std::string::npos);
  EXPECT_EQ(shown.find("Want to play the board again?"), std::string::npos);
  EXPECT_EQ(Knight.GoldInHand, 1);
}

TEST_F(GamblingTest, EightWetMarkersPay25000) {
  Knight.GoldInHand = 50;
  std::vector<int> spits = {4, 4};  // the Daemon spits twice on square 5: it counts once
  // Zero-based squares 0 to 19 with 4 given twice: the repeat is drawn again, so twenty distinct
  // squares 1..20 are wet and cover all eight markers.
  for (int s = 0; s < 20; ++s)
    if (s != 4) spits.push_back(s);
  ScriptExactly(spits, 0);
  std::string shown =
      Play(DaemonSquares, {"n", "1\r", "2\r", "3\r", "4\r", "5\r", "6\r", "7\r", "8\r", "n", "\r"});
  EXPECT_TRUE(DrewExactly());
  std::string spitting = " The Daemon spits upon the wall ";
  for (int i = 0; i < 20; ++i) spitting += ". ";
  EXPECT_NE(shown.find(spitting + "\r\n\r\n"), std::string::npos) << "twenty spits, each on a new square";
  EXPECT_NE(shown.find("  1  2  3  4  5  6  7  8  9 10\r\n 11 12 13 14 15 16 17 18 19 20\r\n"),
            std::string::npos);
  EXPECT_NE(shown.find("  Thy luck prevails!!  Thou hast 8 matching places!!"), std::string::npos);
  EXPECT_NE(shown.find(" Thou hast won 25000!! "), std::string::npos);
  EXPECT_NE(shown.find("Want to play the board again? (y/N)"), std::string::npos);
  // The 10 gold fee is paid first, then the 25000 is added.
  EXPECT_EQ(Knight.GoldInHand, 50 - 10 + 25000);
}

TEST_F(GamblingTest, ThrowingGamesAreOnlyForAnsiCallers) {
  // In plain text, keys 3 and 4 neither list nor start the throwing games; only the quit key takes
  // effect.
  std::string shown = Play(GamblersCorner, {"3", "4", "q"});
  EXPECT_EQ(shown.find("Dagger Toss"), std::string::npos);
  EXPECT_EQ(shown.find("DAGGER TOSS"), std::string::npos);
  EXPECT_EQ(shown.find("DRAGON SPIKES"), std::string::npos);
  EXPECT_NE(shown.find("\xB3  [2] Daemon Squares"), std::string::npos);

  // In ANSI mode, the menu is drawn on the screen, so the rows of the local screen are searched
  // for the entry.
  Door.DisplayMode = 1;
  Play(GamblersCorner, {"q"});
  bool listed = false;
  for (int row = 1; row <= 25; ++row)
    listed |= ScreenRowText(row).find("[4] Dragon Spikes") != std::string::npos;
  EXPECT_TRUE(listed);
}

// The throwing games draw on the caller's screen: the local screen shows it.
class ThrowingTest : public GamblingTest {
 protected:
  // ANSI mode, with 100 gold: enough for five rounds at 20 gold each.
  void SetUp() override {
    GamblingTest::SetUp();
    Door.DisplayMode = 1;
    Knight.GoldInHand = 100;
  }
  // Plays up to the pause after the scoring, where the line drops, so that
  // the round stays on the screen.
  void PlayOneRound(void (*game)(), const std::vector<std::string>& keys) {
    // The keys run out at the pause after the scoring, and the test expects the game to end there
    // as if the line had dropped, with every scripted draw used.
    for (const std::string& k : keys) Type({k});
    EXPECT_EQ(EndReasonOf(game), EndReason::CarrierLost);
    EXPECT_TRUE(DrewExactly());
  }
  // The first keys, then the repeated key the given number of times, then the last keys; this is
  // used for runs of aiming presses.
  static std::vector<std::string> Keys(std::initializer_list<std::string> first, const std::string& repeated,
                                       int times, std::initializer_list<std::string> last) {
    std::vector<std::string> keys(first);
    keys.insert(keys.end(), static_cast<std::size_t>(times), repeated);
    keys.insert(keys.end(), last);
    return keys;
  }
  // Characters of one row of the local screen, from one column to another, both columns included.
  static std::string Columns(int row, int from, int to) {
    std::string text;
    for (int col = from; col <= to; ++col) text += static_cast<char>(LocalCharAt(col, row));
    return text;
  }
};

TEST_F(ThrowingTest, TheDaggerStopsAtTheLeftColumnInAStrongWind) {
  // Wind -499; eleven steps of drift, all to the left; the opponent aims 16
  // columns right against the wind and drifts one back.
  std::vector<int> draws = {1, 11};
  for (int f = 490; f >= 390; f -= 10) draws.push_back(f);
  for (int f = 480; f >= 330; f -= 10) draws.push_back(f);
  draws.insert(draws.end(), {0, 1, 10});
  ScriptExactly(draws, 0);
  // Twenty-five left presses are more than the board allows, and the aim still stops at column 12,
  // beside the frame in column 11.
  PlayOneRound(DaggerToss, Keys({"n", "y"}, "l", 25, {" "}));
  EXPECT_EQ(Columns(6, 20, 24), "<<499");
  EXPECT_EQ(LocalCharAt(12, 8), '+');
  EXPECT_EQ(LocalCharAt(11, 8), 0xB3) << "the frame is never crossed";
  EXPECT_EQ(Columns(8, 30, 36), "(((O)))") << "the aim passed over the target and left it whole";
  EXPECT_EQ(LocalCharAt(11, 7), 0xDA);
  EXPECT_EQ(LocalCharAt(56, 7), 0xBF);
  // The opponent's '+' in colour 13 is at column 48 in row 12, with the '*' still at column 49.
  EXPECT_EQ(LocalCharAt(48, 12), '+');
  EXPECT_EQ(LocalAttrAt(48, 12) & 15, 13);
  EXPECT_EQ(LocalCharAt(49, 12), '*') << "the opponent's aim stays where the drift began";
  bool lost = false;
  for (int row = 1; row <= 25; ++row)
    lost |= ScreenRowText(row).find("Thy opponent has a better throw") != std::string::npos;
  EXPECT_TRUE(lost);
}

TEST_F(ThrowingTest, TheDaggerStopsAtTheRightColumnAndWindlessThrowsDriftOneStep) {
  ScriptExactly({500, 1, 0, 0}, 0);  // no wind; one step of drift; the opponent neither aims nor drifts
  // Thirty right presses stop the aim at column 55, one short of the frame in column 56.
  PlayOneRound(DaggerToss, Keys({"n", "y"}, "r", 30, {" "}));
  EXPECT_EQ(Columns(6, 20, 22), "<<0");
  EXPECT_EQ(LocalCharAt(55, 8), '+');
  EXPECT_EQ(LocalCharAt(56, 8), 0xB3);
  EXPECT_EQ(LocalCharAt(33, 12), '+');
  EXPECT_EQ(Columns(12, 30, 32), "(((");
}

TEST_F(ThrowingTest, TheRoundsCostTwentyGoldAndPayByTheTable) {
  ScriptExactly({500, 1, 0, 0}, 0);
  // One round costs 20. The opponent's perfect throw takes it, and "n" declines another round, so
  // the knight leaves with 80.
  std::string shown = Play(DaggerToss, {"\r", "\r", "y", " ", "\r", "n", "\r"});
  EXPECT_EQ(Knight.GoldInHand, 80) << "the opponent's perfect throw wins";
  EXPECT_TRUE(DrewExactly());
  EXPECT_NE(shown.find("One of the oldest games in the realm, Dagger Tossing is a test"), std::string::npos);
  EXPECT_NE(shown.find("Thou dost leave the game with 80 Gold..."), std::string::npos);
  EXPECT_EQ(shown.find("Thou dost not have the gold to play..."), std::string::npos);
}

TEST_F(ThrowingTest, NineteenGoldMayNotBet) {
  Knight.GoldInHand = 19;
  ScriptExactly({}, 0);
  // 19 gold is one short of the 20 stake, so no round is played and no number is drawn.
  std::string shown = Play(DragonSpikes, {"n", "y", "\r"});
  EXPECT_TRUE(DrewExactly());
  EXPECT_NE(shown.find("Thou dost not have the gold to play..."), std::string::npos);
  EXPECT_NE(shown.find("Thou dost leave the game with 19 Gold..."), std::string::npos);
  EXPECT_EQ(Knight.GoldInHand, 19);
}

TEST_F(ThrowingTest, TheSpikesLandOnTheBoard) {
  // Gust -15 against the strongest throw: the spike falls at 57, on the
  // board's edge at 59. The opponent's gust 14 from the weakest throw would
  // carry it to 72: it stops at 69.
  ScriptExactly({0, 29, 8, 0}, 0);
  PlayOneRound(DragonSpikes, Keys({"n", "y"}, "r", 10, {" "}));
  EXPECT_EQ(LocalCharAt(59, 5), '+');
  EXPECT_EQ(LocalAttrAt(59, 5) & 15, 14);
  // The knight's spike at 59 sits inside the frame at 55 and 71, left of the target drawn as
  // (((O))).
  EXPECT_EQ(Columns(5, 55, 71), "\xB3   +(((O)))    \xB3");
  EXPECT_EQ(Columns(5, 16, 17), "*=");
  EXPECT_EQ(LocalCharAt(1, 5), 0xB3);
  EXPECT_EQ(Columns(4, 1, 18), "\xDA" + std::string(15, '\xC4') + "\xBF ");
  EXPECT_EQ(LocalCharAt(55, 4), 0xDA);
  EXPECT_EQ(LocalCharAt(71, 4), 0xBF);
  // The opponent's gauge marker in row 10 sits hard against the frame at column 1.
  EXPECT_EQ(Columns(10, 1, 4), "\xB3*= ") << "the opponent's gauge went all the way left";
  EXPECT_EQ(Columns(10, 55, 71), "\xB3    (((O)))  + \xB3");
  EXPECT_EQ(LocalAttrAt(69, 10) & 15, 13);
  bool missed = false;
  for (int row = 1; row <= 25; ++row)
    missed |=
        ScreenRowText(row).find("Thou hast beaten thy opponent yet missed the board..") != std::string::npos;
  EXPECT_TRUE(missed);
}

}  // namespace
