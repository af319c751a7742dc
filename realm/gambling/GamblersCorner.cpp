/*
 * Runs the Gambler's Corner menu and two of its games, Marrow Money and Daemon Squares, and holds
 * the pure rule functions that these games and the throwing games score with. Each game copies
 * Knight.GoldInHand into a local, changes it round by round through AddGold, and writes it back
 * only as the caller leaves. The menu loops until Q and rebuilds its rows on every pass, so the
 * ANSI-only games are listed, and their keys accepted, only while DisplayMode is 1. The rule
 * functions write nothing to the screen, so they can be checked apart from the door.
 */
#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "door/Door.h"
#include "gambling/Gambling.h"
#include "prompts/Prompts.h"
#include "random/Random.h"
#include "screen/Colours.h"
#include "store/Store.h"
#include "tavern/Tavern.h"
#include "text/Text.h"

namespace {

// Spit draws until it has Spits distinct squares out of Squares, so Spits must stay at or below
// Squares or that loop never ends.
constexpr int Squares = 80, Markers = 8, Spits = 20;

void MarrowMoneyInstructions() {
  DoorClearScreen();
  WriteColourLn(White, 0, CentreLine("Marrow Money", 60));
  DoorNewLine();
  WriteColourLn(Yellow, 0, "  A gnarled old man looks up at you from where he squats. ");
  DoorNewLine();
  WriteColourLn(LightGrey, 0, "  \" Choose ye a number betwixt 1 and 6.");
  WriteColourLn(LightGrey, 0, "    I toss three Daemon Teeth.");
  DoorNewLine();
  WriteColourLn(LightCyan, 0, " If the marks of one tooth match your number you keep your gold.");
  WriteColourLn(LightCyan, 0, " If the marks of two teeth match your number you get double your gold.");
  WriteColourLn(LightCyan, 0, " If all three teeth match your number you get triple your gold.");
  DoorNewLine();
  PressReturn();
}

void DaemonSquaresInstructions() {
  DoorClearScreen();
  DoorNewLine();
  DoorNewLine();
  WriteColourLn(White, 0, "  On the wall is a large board with many squares upon it. ");
  DoorNewLine();
  WriteColourLn(White, 0, "  You watch players place 8 markers each upon empty squares.");
  DoorNewLine();
  WriteColourLn(White, 0, "  A blind Daemon aproaches the board and spits upon it 20 times");
  WriteColourLn(White, 0, "  (gross, huh?).  Then the players step foward and count the");
  WriteColourLn(White, 0, "  number of their markers that are wet with the Daemon's Spittle.");
  DoorNewLine();
  for (const char* pay : {"  3 wet markers pays 20    Gold ", "  4 wet markers pays 50    Gold ",
                          "  5 wet markers pays 100   Gold ", "  6 wet markers pays 500   Gold ",
                          "  7 wet markers pays 2200  Gold ", "  8 wet markers pays 25000 Gold! "})
    WriteColourLn(LightGrey, 0, pay);
  DoorNewLine();
  WriteColourLn(White, 0, "  The price to play is 10 gold pieces. ");
  DoorNewLine();
  DoorNewLine();
  PressReturn();
}

// The player's eight squares, each asked until it is on the board and free.
std::array<int, Markers> ChooseSquares() {
  // Unchosen slots stay 0, and no valid square is 0, so the duplicate search below never matches
  // an empty slot.
  std::array<int, Markers> chosen{};
  DoorNewLine();
  WriteColourLn(White, 0, "Choose thy squares (1-80): ");
  for (int marker = 1; marker <= Markers; ++marker) {
    Randomize();
    for (;;) {
      WriteColour(White, 0, " " + IntToStr(marker) + ":");
      WriteColour(Yellow, 0, " ");
      // The line holds at most two characters, enough for 1 to 80; any value outside that range is
      // refused and asked again.
      const int square = StrToInt(DoorReadLine("", 0, 2));
      if (square < 1 || square > Squares) {
        WriteColourLn(White, 0, " Board places range from 1 to 80");
      } else if (std::find(chosen.begin(), chosen.end(), square) != chosen.end()) {
        WriteColourLn(Yellow, 0, " Thou hast a marker already on that spot");
      } else {
        chosen[static_cast<std::size_t>(marker - 1)] = square;
        break;
      }
    }
  }
  return chosen;
}

// The twenty distinct squares the Daemon spits upon, in ascending order.
std::vector<int> Spit() {
  DoorClearScreen();
  WriteColour(Yellow, 0, " The Daemon spits upon the wall ");
  // Indexed directly by square number 1 to 80, so it has one extra slot; index 0 is never set.
  std::array<bool, Squares + 1> wet{};
  std::vector<int> spat;
  while (static_cast<int>(spat.size()) < Spits) {
    const int square = Random(Squares) + 1;
    if (wet[static_cast<std::size_t>(square)]) continue;
    wet[static_cast<std::size_t>(square)] = true;
    spat.push_back(square);
    WriteColour(White, 0, ". ");
    DoorDelay(200);
  }
  DoorNewLine();
  DoorNewLine();
  // Sorted so that DaemonSquares can test each marker with binary_search.
  std::sort(spat.begin(), spat.end());
  for (std::size_t i = 0; i < spat.size(); ++i) {
    WriteColour(LightGrey, 0, PadLeft(IntToStr(spat[i]), 3));
    // A break after the tenth number prints the 20 squares as two rows of ten, three columns each.
    if (i == 9) DoorNewLine();
  }
  DoorNewLine();
  return spat;
}

}  // namespace

std::int32_t AddGold(std::int32_t gold, std::int64_t amount) {
  // The sum is formed in 64 bits, so it cannot overflow before the clamp; for example 2147483000 +
  // 25000 yields 2147483647.
  const std::int64_t sum = static_cast<std::int64_t>(gold) + amount;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// The result is the change to gold, not the amount paid out: with a wager of 100, one match gives
// 0, two give +100, three +200. Any count outside 0 to 3 also gives 0.
std::int64_t MarrowMoneyWinnings(int matches, int wager) {
  switch (matches) {
    case 0:
      return -static_cast<std::int64_t>(wager);
    case 2:
      return wager;
    case 3:
      return 2 * static_cast<std::int64_t>(wager);
    default:
      return 0;
  }
}

int DaemonSquaresPayout(int wet) {
  // Indexed by the number of wet markers, so fewer than three pays nothing.
  static constexpr int Payouts[Markers + 1] = {0, 0, 0, 20, 50, 100, 500, 2200, 25000};
  return wet < 0 || wet > Markers ? 0 : Payouts[wet];
}

int AskNumber(std::string_view prompt, int low, int high) {
  // The input width follows the digits of high: 32767 allows five characters, 6 allows one.
  const int width = static_cast<int>(IntToStr(high).size());
  for (;;) {
    DoorNewLine();
    WriteColour(Yellow, 0, prompt);
    // Read as 32-bit, so that a number beyond a 16-bit wager is refused
    // rather than taken for 0 (which quits).
    const std::int32_t number = StrToLong(DoorReadLine("", 0, width));
    DoorNewLine();
    // The 0 that quits is accepted only when low is 0.
    if (number >= low && number <= high) return number;
    DoorNewLine();
    WriteColourLn(White, 0,
                  " Choose only numbers betwixt " + IntToStr(low) + " and " + IntToStr(high) + "!!");
  }
}

void GamblersCorner() {
  for (;;) {
    // The throwing games draw at screen places: only an ANSI caller sees them.
    const bool ansi = Door.DisplayMode == 1;
    // These keys must match the rows built below, so 3 and 4 cannot be chosen without ANSI.
    const char* keys = ansi ? "1234Q" : "12Q";
    DoorClearScreen();
    MenuStopKeys(keys);
    std::vector<MenuRow> rows = {TavernItem('1', " Marrow Money"), TavernItem('2', " Daemon Squares")};
    if (ansi) {
      rows.push_back(TavernItem('3', " Dagger Toss "));
      rows.push_back(TavernItem('4', " Dragon Spikes "));
      rows.push_back(MenuRow{{}, true});
    }
    rows.push_back(TavernItem('Q', "uit to Tavern"));
    BoxedMenu(40, "Ye GAMBLER'S CORNER", rows);
    DoorNewLine();
    WriteColour(LightGreen, 0, "   Thy Choice? ");
    const char key = MenuKey(keys);
    WriteColourLn(White, 0, std::string(1, key));
    switch (key) {
      case '1':
        MarrowMoney();
        break;
      case '2':
        DaemonSquares();
        break;
      case '3':
        DaggerToss();
        break;
      case '4':
        DragonSpikes();
        break;
      case 'Q':
        return;
      default:
        break;
    }
  }
}

void MarrowMoney() {
  std::int32_t gold = Knight.GoldInHand;
  DoorNewLine();
  WriteColour(Yellow, 0, " Dost thou want instructions? (Y/n) ");
  // Return, or any answer but N, shows the instructions.
  if (TavernAnswer("YN\r") != 'N') MarrowMoneyInstructions();
  for (;;) {
    Randomize();
    DoorNewLine();
    WriteColour(White, 0, " Thou hast " + IntToStr(gold) + " Gold . . .");
    // A wager is 16-bit; a knight without gold can only quit.
    const int wager = AskNumber(" Amount to wager? (0 to Quit) ", 0, std::clamp(gold, 0, MaxWager));
    if (wager == 0) break;
    const int number = AskNumber(" Choose thy number: ", 1, 6);
    DoorNewLine();
    WriteColourLn(White, 0, "  The old man tosses the Daemon Teeth against the wall.");
    WriteColourLn(White, 0, "  They settle to the ground. . .");
    DoorNewLine();
    WriteColour(White, 0, "  The Marks on the ");
    WriteColour(Yellow, 0, "First  Second  Third");
    int matches = 0;
    for (int tooth = 0; tooth < 3; ++tooth) {
      const int marks = Random(6) + 1;
      WriteColour(LightGrey, 0, PadLeft(IntToStr(marks), 4) + "  ");
      if (marks == number) ++matches;
    }
    DoorNewLine();
    switch (matches) {
      case 0:
        WriteColourLn(White, 0, "  You lose! ");
        break;
      case 1:
        WriteColourLn(LightGrey, 0, "You keep your gold");
        break;
      case 2:
        WriteColourLn(LightGrey, 0, "you won $" + IntToStr(wager));
        break;
      default:
        WriteColourLn(White, 0, "  You win " + IntToStr(2 * wager) + " Gold!! ");
        break;
    }
    // A wager never exceeds the gold in hand, so a loss can bring gold to 0 at most, and that ends
    // the game.
    gold = AddGold(gold, MarrowMoneyWinnings(matches, wager));
    if (gold <= 0) break;
    DoorNewLine();
    DoorNewLine();
    WriteColour(Yellow, 0, "Care to toss the teeth again? (y/N) ");
    // Here Return or N ends play; only Y tosses again.
    if (TavernAnswer("YN\r") != 'Y') break;
  }
  DoorNewLine();
  Knight.GoldInHand = gold;
  WriteColourLn(White, 0, " You leave the game with " + IntToStr(gold) + " gold in hand.");
  PressReturn();
}

void DaemonSquares() {
  DoorNewLine();
  // Unlike Marrow Money, the instructions appear only on an explicit Y.
  if (DoorAskKey(" Dost Thou wish Instructions?? (Y/N) ", White) == 'Y') DaemonSquaresInstructions();
  DoorClearScreen();
  std::int32_t gold = Knight.GoldInHand;
  // Play needs more than the fee in hand; a knight with exactly 10 gold is turned away. The same
  // test ends play below.
  if (gold <= DaemonSquaresFee) {
    WriteColour(Yellow, 0, " Thou hast not the 10 Gold fee to gamble with. ");
  } else {
    for (;;) {
      const std::array<int, Markers> chosen = ChooseSquares();
      const std::vector<int> spat = Spit();
      // The fee is taken after the spit and before the count. So three wet markers (20 gold) leave
      // a net gain of 10.
      gold -= DaemonSquaresFee;
      // The chosen squares are distinct, so the count runs from 0 to 8 and always indexes
      // DaemonSquaresPayout within range.
      const int wet = static_cast<int>(std::count_if(chosen.begin(), chosen.end(), [&](int square) {
        return std::binary_search(spat.begin(), spat.end(), square);
      }));
      if (wet >= 3) {
        DoorNewLine();
        WriteColour(White, 0, "  Thy luck prevails!!");
        WriteColour(Yellow, 0, "  Thou hast " + IntToStr(wet) + " matching places!!");
        DoorNewLine();
        WriteColour(White, 0, " Thou hast won ");
        WriteColourLn(White, 0, IntToStr(DaemonSquaresPayout(wet)) + "!! ");
        // The payout is added through AddGold, so a large win clamps at the 32-bit maximum instead
        // of wrapping.
        gold = AddGold(gold, DaemonSquaresPayout(wet));
      } else {
        WriteColour(White, 0, " The crowd laughs..  You only matched " + IntToStr(wet));
      }
      WriteColourLn(Yellow, 0, "");
      WriteColour(White, 0, "You now have " + IntToStr(gold) + " Gold");
      DoorNewLine();
      if (gold <= DaemonSquaresFee) break;
      WriteColour(White, 0, "Want to play the board again? (y/N)");
      if (TavernAnswer("YN\r") != 'Y') break;
    }
  }
  DoorNewLine();
  DoorNewLine();
  WriteColour(White, 0, "You leave the board to the other players. . .");
  DoorNewLine();
  // Written back on every path; when the fee was refused, gold is unchanged.
  Knight.GoldInHand = gold;
  PressReturn();
}
