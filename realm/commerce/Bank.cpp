/*
 * Runs the bank's menu loop and its four money transactions on the current knight. Bank shows the
 * menu until Q. Each transaction redraws the statement through AccountStatement, reads an amount,
 * and asks BankTest for a verdict on the credit that statement showed. Only on a pass does it
 * spend a turn and let BankApply change the gold. Amounts are held in 32 bits, but every test sum
 * is worked in 64 bits and checked with FitsGold, so BankApply's plain 32-bit arithmetic runs only
 * on sums already known to fit.
 */
#include "commerce/Bank.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "door/Door.h"
#include "knight/Death.h"
#include "prompts/Prompts.h"
#include "screen/Colours.h"
#include "store/Store.h"
#include "text/Text.h"

namespace {

// Code page 437 frame characters.
constexpr char H = '\xC4', V = '\xB3', TopLeft = '\xDA', TopRight = '\xBF', TeeLeft = '\xC3',
               TeeRight = '\xB4', BottomLeft = '\xC0', BottomRight = '\xD9', Shade = '\xB0';

// The bounds of a signed 32-bit gold field, widened so that a sum of two stored amounts can be
// compared against them without wrapping.
constexpr std::int64_t MinGold = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t MaxGold = std::numeric_limits<std::int32_t>::max();

// Every BankTest sum passes through here; for example, 2,147,483,600 + 100 gives 2,147,483,700,
// which fails.
bool FitsGold(std::int64_t n) { return n >= MinGold && n <= MaxGold; }

const std::string Indent(10, ' ');

// A rule of the menu box: the corner or tee characters at both ends, then one shade character as
// the box's drop shadow.
void MenuLine(char left, char right) {
  WriteColour(Yellow, Black, Indent + left + std::string(20, H) + right);
  WriteColourLn(DarkGrey, Black, std::string(1, Shade));
}

// The pieces add up to the 20 columns of the rule: a blank, " [", the key, "]" and the rest padded
// to 15.
void MenuItem(char key, std::string_view rest) {
  WriteColour(Yellow, Black, Indent + V + " ");
  WriteColour(LightBlue, Black, " [");
  WriteColour(White, Black, std::string(1, key));
  WriteColour(LightBlue, Black, "]");
  WriteColour(LightCyan, Black, PadRight(rest, 15));
  WriteColour(Yellow, Black, std::string(1, V));
  WriteColourLn(DarkGrey, Black, std::string(1, Shade));
}

void DrawMenu() {
  WriteColourLn(Yellow, Black, Indent + TopLeft + std::string(20, H) + TopRight);
  MenuItem('D', "eposit Gold");
  MenuItem('W', "ithdraw Gold");
  MenuItem('T', "ake out Loan");
  MenuItem('P', "ay on Loan");
  MenuItem('A', "ccount Balance");
  MenuLine(TeeLeft, TeeRight);
  MenuItem('Q', "uit");
  MenuLine(BottomLeft, BottomRight);
  // The bottom shadow row, shifted one column right of the box's left corner.
  WriteColourLn(DarkGrey, Black, std::string(11, ' ') + std::string(22, Shade));
  DoorNewLine();
  WriteColour(LightGreen, Black, "              Thy Choice? ");
}

// A statement row: the label, the sign, the amount right-aligned in ten
// columns (a wider one is shown whole rather than cut).
MenuRow StatementRow(std::string_view label, std::string_view sign, std::int64_t amount) {
  // Example: 1234 gets six blanks before it, while -2147483648 is eleven characters and is shown
  // at that width.
  std::string text = std::to_string(amount);
  if (text.size() < 10) text = PadLeft(text, 10);
  return MenuRow{
      {{White, std::string(label)}, {LightGreen, std::string(sign)}, {LightCyan, text}, {Yellow, "     "}}};
}

// A rich knight's refusals, worded as the shops' sale words its own.
constexpr const char* AccountFull = " Thy account can hold no more gold... ";
constexpr const char* PurseFull = " Thy purse can hold no more gold... ";

// One row per money key: the key that BankTest and BankApply switch on, and the texts for the
// prompt and for each refusal.
struct Transaction {
  char Key;
  const char* Prompt;
  const char* Refusal;  // too little gold or credit
  const char* NoRoom;   // the gold would pass the 32-bit range
};

constexpr Transaction Transactions[] = {
    {'D', " Amount to Deposit in Bank? (0 to Exit): ", " Thou hast not the gold to deposit... ", AccountFull},
    {'W', " Amount to Withdraw from Bank? (0 to Exit): ", " Thou hast not the gold to withdraw... ",
     PurseFull},
    {'T', " Amount to Take on Loan? (0 to Exit): ", " Thou hast not the credit... ", PurseFull},
    {'P', " Amount to Pay on Loan? (0 to Exit): ", " Thou hast not the gold to pay... ", PurseFull},
};

void Transact(const Transaction& t) {
  // The statement is drawn before the prompt, and its Credit is the figure the loan test uses.
  const BankFigures figures = AccountStatement();
  WriteColour(White, Black, t.Prompt);
  // Anything that is not all digits reads as 0, and 0 or less leaves with no turn spent and
  // nothing changed.
  const std::int32_t amount = BankAmount(DoorReadLine("", 0, 7));
  if (amount <= 0) {
    DoorNewLine();
    return;
  }
  // Too little gold or credit keeps this default refusal; only a pass changes the knight.
  const char* text = t.Refusal;
  switch (BankTest(Knight, t.Key, amount, figures.Credit)) {
    case BankVerdict::Passes:
      // The turn is spent before the change is applied; a refused transaction skips both.
      SpendTurns(1);
      BankApply(Knight, t.Key, amount);
      text = " Thanks to Thee for this transaction! ";
      break;
    case BankVerdict::NoRoom:
      text = t.NoRoom;
      break;
    case BankVerdict::TooLittle:
      break;
  }
  DoorNewLine();
  WriteColourLn(Yellow, Black, text);
  DoorNewLine();
  PressReturn();
}

}  // namespace

// Worked example: level 4 with a loan of 300 gives credit 1,000 - 300 = 700. With 50 in hand and
// 100 in the bank, the worth is 50 + 100 + 700 - 300 = 550.
BankFigures FiguresOf(const KnightRecord& knight) {
  // The credit line grows with the level in 32 bits (up to 51,200 at level
  // 255); the sums are kept in 64 bits so that no stored amount can wrap them.
  const std::int64_t credit = std::int64_t{200} * (knight.Level + 1) - knight.Loan;
  return {credit, std::int64_t{knight.GoldInHand} + knight.GoldInBank + credit - knight.Loan};
}

BankFigures AccountStatement() {
  // The figures are worked out before the screen is cleared, and the same values are drawn and
  // returned.
  const BankFigures figures = FiguresOf(Knight);
  DoorClearScreen();
  BoxedMenu(40, "Ye CURRENT MONETARY STATUS",
            {StatementRow(" GOLD in Hand:     ", "     +", Knight.GoldInHand),
             StatementRow(" GOLD in Bank:     ", "     +", Knight.GoldInBank),
             StatementRow(" GOLD Available:   ", "     +", figures.Credit),
             StatementRow(" LOAN Outstanding: ", "     -", Knight.Loan), MenuRow{{}, true},
             StatementRow(" TOTAL WORTH:      ", "      ", figures.Worth)});
  DoorNewLine();
  return figures;
}

std::int32_t BankAmount(std::string_view typed) {
  // Example: "120" gives 120, while "-5", "12a" and " 7" all give 0, so no sign or blank ever
  // reaches StrToLong.
  if (typed.empty() || !std::all_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return StrToLong(typed);
}

BankVerdict BankTest(const KnightRecord& k, char key, std::int32_t amount, std::int64_t credit) {
  const std::int64_t a = amount;
  // A shortfall is tested first, so an amount that is both too large and out of range is answered
  // as too little rather than no room.
  auto verdict = [](bool enough, bool fits) {
    return !enough ? BankVerdict::TooLittle : fits ? BankVerdict::Passes : BankVerdict::NoRoom;
  };
  switch (key) {
    case 'D':
      // Deposit example: 150 with 100 in hand is too little; a bank holding 2,147,483,600 cannot
      // take 100 more and answers no room.
      return verdict(a <= k.GoldInHand, FitsGold(k.GoldInHand - a) && FitsGold(k.GoldInBank + a));
    case 'W':
      return verdict(a <= k.GoldInBank, FitsGold(k.GoldInBank - a) && FitsGold(k.GoldInHand + a));
    case 'T':
      // A loan that could not grow by the amount leaves no credit for it.
      return verdict(a <= credit && FitsGold(k.Loan + a), FitsGold(k.GoldInHand + a));
    case 'P': {
      // The test is on the amount typed; the payment is then lowered to the loan.
      const std::int64_t paid = std::min<std::int64_t>(a, k.Loan);
      // Example: with a loan of 50 and 200 in hand, typing 120 passes and moves only 50. Typing
      // 300 is refused as too little, though only 50 would be paid.
      return verdict(a <= k.GoldInHand, FitsGold(k.GoldInHand - paid) && FitsGold(k.Loan - paid));
    }
  }
  // Any key other than D, W, T or P is answered as too little.
  return BankVerdict::TooLittle;
}

// Makes no checks of its own: the 32-bit sums cannot wrap only when BankTest passed the same key
// and amount on the same knight.
void BankApply(KnightRecord& k, char key, std::int32_t amount) {
  switch (key) {
    case 'D':
      k.GoldInHand -= amount;
      k.GoldInBank += amount;
      break;
    case 'W':
      k.GoldInBank -= amount;
      k.GoldInHand += amount;
      break;
    case 'T':
      k.GoldInHand += amount;
      k.Loan += amount;
      break;
    case 'P': {
      // The same lowering to the loan that BankTest used, so the amount tested there is the amount
      // taken here.
      const std::int32_t paid = std::min(amount, k.Loan);
      k.GoldInHand -= paid;
      k.Loan -= paid;
      break;
    }
  }
}

void Bank() {
  constexpr std::string_view keys = "ADPQTW";
  DoorNewLine();
  DoorClearScreen();
  // With no turns left, only the closed notice is shown and no menu is drawn.
  if (Knight.TurnsLeft == 0) {
    DoorNewLine();
    DoorNewLine();
    WriteColourLn(White, Black, "  The Bank is closed for the day.  Come back tomorrow. ");
    DoorNewLine();
    PressReturn();
    return;
  }
  ShopIntro(5);
  DoorNewLine();
  PressReturn();
  DoorClearScreen();
  for (;;) {
    // The menu is drawn under what the last screen left.
    MenuStopKeys(keys);
    DrawMenu();
    const char key = MenuKey(keys);
    WriteColour(White, Black, std::string(1, key));
    if (key == 'Q') return;
    // A statement costs no turn and changes nothing.
    if (key == 'A') {
      DoorClearScreen();
      AccountStatement();
      DoorNewLine();
      PressReturn();
      continue;
    }
    // D, W, T and P are looked up in the table; any other key only ends the line.
    const auto t = std::find_if(std::begin(Transactions), std::end(Transactions),
                                [key](const Transaction& t) { return t.Key == key; });
    if (t != std::end(Transactions)) {
      Transact(*t);
    } else {
      DoorNewLine();
    }
  }
}
