#pragma once
// The bank: deposits, withdrawals, loans against the knight's level, their
// payment, and the account statement. Every transaction costs a turn; a
// refused one costs nothing and changes nothing. Changes go to the current
// knight in memory; the call's save points write him.
//
// A place of the realm: it may use the rules, the store, the prompts, the door
// layer and common/, and the other places.

#include <cstdint>
#include <string_view>

#include "records/Records.h"

// The courtyard's B: closed while the knight has no turns.
void Bank();

// The statement's figures, computed afresh each time it is shown.
struct BankFigures {
  std::int64_t Credit;  // 200 x (Level + 1) - Loan: the limit of a new loan
  std::int64_t Worth;   // GoldInHand + GoldInBank + Credit - Loan
};
BankFigures FiguresOf(const KnightRecord& knight);
// Draws the statement for the current knight and answers its figures.
BankFigures AccountStatement();

// The amount typed at a transaction: digits only; anything else (letters,
// signs, blanks, an empty line) is 0.
std::int32_t BankAmount(std::string_view typed);
// What the test of a transaction (D, W, T or P) of amount answers, on the
// credit of the last statement: it passes; it is refused for too little gold
// or credit; or it is refused because the account (a deposit) or the purse
// (anything else) would pass the signed 32-bit range of gold.
enum class BankVerdict { Passes, TooLittle, NoRoom };
BankVerdict BankTest(const KnightRecord& knight, char key, std::int32_t amount, std::int64_t credit);
// Makes the changes of a transaction that BankTest passed.
void BankApply(KnightRecord& knight, char key, std::int32_t amount);
