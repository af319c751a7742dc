#pragma once
// The tavern: food and drink, the tales of VRTALES.VR, the brawl, the drunken
// foe who comes while the knight has turns, and the way to the gambling games.
//
// A place of the realm: it may use the rules, the store, the prompts, the door
// layer and common/, and the other places.

#include <array>
#include <cstdint>
#include <string_view>

#include "prompts/Prompts.h"
#include "records/Records.h"

// A row of the tavern's price lists; the row number is its menu key.
struct PriceRow {
  const char* Name;
  std::int16_t Price;  // gold
};
inline constexpr PriceRow GrubTable[9] = {
    {"Bread", 10}, {"Cheese", 30}, {"Fish", 40}, {"Poultry", 40},       {"Soup", 30},
    {"Stew", 20},  {"Mutton", 50}, {"Beef", 50}, {"Dragon Steak", 200},
};
inline constexpr PriceRow JuicesTable[9] = {
    {"Water", 2}, {"Goat's Milk", 5}, {"Juice", 10},       {"Red Wine", 20},     {"White Wine", 20},
    {"Ale", 10},  {"Brandy", 30},     {"Sprite Sour", 50}, {"Dragon Milk", 100},
};

// The courtyard's T: the tavern's menu, until Q.
void TavernMenu();
void EatGrub();
void OrderDrink();
void TellTale();
void ListenToTales();
void TavernBrawl();

// A row of the tavern's boxed menus (inner width 40): a blank, the key in
// brackets, and the text padded to 35 in fg.
MenuRow TavernItem(char key, std::string_view text, int fg = 11);
// Waits for one of keys (upper-cased, Return as '\r'); nothing is echoed.
char TavernAnswer(std::string_view keys);

// ------------------------------------------------------------------ rules --

// Hit points after eating or drinking gain more: never above max.
std::int16_t HealedHitPoints(int hitPoints, int maxHitPoints, int gain);
// The brawl's interest roll: a = Random(Value), b = Random(Value + Bonus) / 2
// rounded halves up, c = Random(Value); nobody is interested when a + b >= c.
bool NobodyWantsABrawl(const AttributeTriple& charisma);
// The record a new tale is written over: the first free one, else one of the
// first nine drawn by Random(9) (the tenth is never overwritten).
int SlotForNewTale(const std::array<TaleRecord, TalesInFile>& tales);

// ------------------------------------------------------------- tale file --

// Makes VRTALES.VR hold at least ten whole records: a missing file is made of
// free records, a short one is completed with them and a broken last record
// (a file that is no whole number of records) becomes free; whole records are
// kept as they are.
void EnsureTaleFile();
// The first ten records of VRTALES.VR (made whole first).
std::array<TaleRecord, TalesInFile> ReadTales();
// Stores a tale over SlotForNewTale's record.
void StoreTale(const TaleRecord& tale);
