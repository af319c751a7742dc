#pragma once
// The blacksmith's (weapons and armour) and the magic shop: each lists the
// catalogue's items of the knight's level, sells one into a slot of the
// knight's ten, shows the slots, and buys a carried item back. Changes go to
// the current knight in memory; the call's save points write him.
//
// A place of the realm: it may use the rules, the store, the prompts, the door
// layer and common/, and the other places.

#include <cstdint>

#include "records/Records.h"

// The courtyard's A: the smith's front, closed while the knight has no turns.
void BlacksmithShop();
void WeaponsShop();
void ArmourShop();
// The courtyard's M: always open.
void MagicShop();

// The highest item number a shop sells: item numbers are bytes in the
// knight's slots, and the index entry takes three digits up to this.
inline constexpr int HighestShopItem = 254;

// What a shop pays for an item of this price: half the price, rounded half
// away from zero, plus Random(that half): from half the price up to one gold
// below it (up to the whole of an odd price: a price of 1 is offered 1; a
// price of 0 is offered 0). Draws Random once, over the whole half.
std::int32_t SaleOffer(std::int32_t price);
// The magic slot a bought item goes into: the last slot already holding item
// with a count of 250 or less, else the first vacant slot; 0 when neither.
int MagicSlotFor(const KnightRecord& knight, int item);
// gold + change as the new gold in hand, or false when it would leave the
// signed 32-bit range (the request is then refused).
bool GoldAfter(std::int32_t gold, std::int64_t change, std::int32_t& result);
