#pragma once
// The knight's equipment: which of the ten carried weapons and ten armours
// (shields among them) are readied. The slot rules are plain functions on a
// knight record; the screens read the catalogue and apply them to the
// current knight. Only LeftHand, RightHand, ArmourWorn and ShieldHeld change;
// the caller saves the knight.
//
// Rules kept by every change: LeftHand = RightHand = s is the two-handed
// weapon of slot s; the left hand holds a weapon or the shield, never both;
// a one-handed weapon is in one hand at most; a shield is never worn and
// armour never held.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "prompts/Prompts.h"
#include "records/Records.h"

inline constexpr int LeftHandSide = 1;
inline constexpr int RightHandSide = 2;

// ------------------------------------------------------------ slot rules --

// The catalogue number carried in slot, or 0 when there is none to use: a
// vacant slot, a slot number outside 1..10 (a damaged record) or an item
// number beyond a catalogue of catalogueCount items (shown as vacant rather
// than ending the call).
int CarriedItem(const Slots<std::uint8_t, 10>& slots, int slot, std::size_t catalogueCount);

// Readies the weapon of slot in hand (LeftHandSide or RightHandSide; any
// other hand changes nothing). A two-handed weapon fills both hands and puts
// the shield away; a one-handed one replaces a readied two-handed weapon and
// is taken from the other hand if it was there; in the left hand it puts the
// shield away. heldIsShield: the item of the ShieldHeld slot is a shield (only a
// shield is put away).
void ReadyWeaponInHand(KnightRecord& knight, int hand, int slot, bool twoHanded, bool heldIsShield);
// Empties one hand (bare hands). A readied two-handed weapon is put down
// from both hands: it is never held in one hand only.
void EmptyHand(KnightRecord& knight, int hand);
// Takes up the shield of slot in the left hand: the left hand's weapon goes,
// and with a two-handed weapon the right hand's too. Refused (false, nothing
// changed) when the item is no shield.
bool HoldShield(KnightRecord& knight, int slot, bool isShield);
// Puts on the armour of slot. Refused (false, nothing changed) for a shield.
bool PutOnArmour(KnightRecord& knight, int slot, bool isShield);

// --------------------------------------------------------------- screens --

// "Weapons And Armour Currently In Use" and its menu; returns on Q.
void EquipmentScreen();
// The choosers of the menu: a weapon for hand (1 left, 2 right), an armour,
// a shield; each returns once something was readied or on Q.
void ReadyWeapon(int hand);
void WearArmour();
void ReadyShield();

// A lettered row of the knight's lists: " [" letter "] " and then text.
MenuRow LetteredRow(char letter, std::vector<MenuSegment> text);
// The row of a vacant slot: " ..... vacant ..... " centred in width, grey.
MenuRow VacantRow(char letter, int width);
