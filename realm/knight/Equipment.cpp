/*
 * Runs the equipment screens for the current knight and keeps the hand, shield and armour slots
 * consistent. Each screen builds its rows from CarriedItem, which turns a carried slot into a
 * catalogue number, or 0 when there is nothing usable. It draws them in a boxed menu, reads a key
 * with MenuKey and turns a list letter into a slot with SlotOfKey. The chosen slot then goes to a
 * rule function: ReadyWeaponInHand, EmptyHand, HoldShield or PutOnArmour. These change only
 * LeftHand, RightHand, ShieldHeld and ArmourWorn on the record they are given. EquipmentScreen
 * loops until Q and sends each other choice to ReadyWeapon, ReadyShield or WearArmour.
 */
#include "knight/Equipment.h"

#include <string>

#include "combat/Battle.h"
#include "door/Door.h"
#include "screen/Colours.h"
#include "store/Store.h"
#include "text/Text.h"

namespace {

// Each list row comes to ListWidth: a LetteredRow prefix of 6 characters plus a name padded to
// ListNameWidth (6 + 34 = 40).
constexpr int ListWidth = 40;  // the weapon, armour and shield lists
constexpr int ListNameWidth = 34;
constexpr int StatusWidth = 45;  // the equipment in use
constexpr int StatusItemWidth = 31;

// Letter i picks slot i + 1, so 'C' is slot 3. The lists and SlotOfKey both use this string, which
// keeps the letters shown in line with the letters read.
constexpr std::string_view SlotKeys = "ABCDEFGHIJ";

// Both pass the catalogue size, so a slot naming an item past the end of the catalogue reads as 0
// and is drawn as vacant.
int CarriedWeapon(int slot) { return CarriedItem(Knight.Weapons, slot, Lists.Weapons.size()); }
int CarriedArmour(int slot) { return CarriedItem(Knight.Armours, slot, Lists.Armours.size()); }

// Whether the current knight holds a shield: the ShieldHeld slot carries an
// item and that item is a shield.
bool HoldsShield() {
  // With ShieldHeld at 0, CarriedItem rejects the slot (below 1) and this returns false without
  // reading the catalogue.
  int item = CarriedArmour(Knight.ShieldHeld);
  return item != 0 && ReadArmour(item).IsShield != 0;
}

// Item 0 gives a vacant row of the same width, so all ten letters stay listed.
MenuRow ItemRow(char letter, int item, const std::string& name) {
  if (item == 0) return VacantRow(letter, ListNameWidth);
  return LetteredRow(letter, {{LightCyan, PadRight(name, ListNameWidth)}});
}

// The rows below a list: the letter followed by "]" only, the text in white.
MenuRow ChoiceRow(char letter, std::string_view text) {
  // The prefix here is 5 characters because "]" has no trailing space, so the text gets
  // ListNameWidth + 1. That makes 5 + 35 = 40, the same as an item row.
  return MenuRow{{{Yellow, " "},
                  {LightBlue, " ["},
                  {White, std::string(1, letter)},
                  {LightBlue, "]"},
                  {White, PadRight(text, ListNameWidth + 1)}}};
}

std::vector<MenuRow> WeaponRows() {
  std::vector<MenuRow> rows;
  // Every slot from 1 to 10 adds a row, vacant or not, so row k always carries the letter of slot
  // k.
  for (int slot = 1; slot <= 10; ++slot) {
    int item = CarriedWeapon(slot);
    rows.push_back(ItemRow(SlotKeys[static_cast<std::size_t>(slot - 1)], item,
                           item ? WeaponEntry(item).Name : std::string()));
  }
  return rows;
}

std::vector<MenuRow> ArmourRows() {
  std::vector<MenuRow> rows;
  for (int slot = 1; slot <= 10; ++slot) {
    int item = CarriedArmour(slot);
    rows.push_back(ItemRow(SlotKeys[static_cast<std::size_t>(slot - 1)], item,
                           item ? ArmourEntry(item).Name : std::string()));
  }
  return rows;
}

// Clears the screen and draws a list of carried items with its closing rows.
void ShowList(std::string_view title, std::vector<MenuRow> rows, std::string_view keys,
              const std::vector<MenuRow>& closing) {
  // rows is taken by value, so the separator and closing rows are appended to this copy and the
  // caller's vector is left as it was.
  DoorNewLine();
  DoorClearScreen();
  MenuStopKeys(keys);
  rows.push_back(MenuRow{{}, true});
  rows.insert(rows.end(), closing.begin(), closing.end());
  BoxedMenu(ListWidth, title, rows);
  DoorNewLine();
}

// The slot a list's letter picks; 0 for any other key.
int SlotOfKey(char key) {
  // 'A' is found at 0 and gives slot 1. 'N', 'Q' or any other key gives npos and so slot 0, which
  // callers treat as "no item".
  std::size_t at = SlotKeys.find(key);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// The text of one hand or the armour on the status screen, with its colour.
MenuSegment InUse(int fg, const std::string& name) { return {fg, PadRight(name, StatusItemWidth)}; }

// A weapon in the left hand is shown before any shield. The rules never leave both in that hand,
// so the shield shows only when the hand has no weapon.
MenuSegment LeftHandInUse() {
  if (int item = CarriedWeapon(Knight.LeftHand)) return InUse(LightCyan, WeaponEntry(item).Name);
  if (HoldsShield()) return InUse(LightCyan, ArmourEntry(CarriedArmour(Knight.ShieldHeld)).Name);
  return InUse(LightGrey, "Empty Hand ");
}

MenuSegment RightHandInUse() {
  if (int item = CarriedWeapon(Knight.RightHand)) return InUse(LightCyan, WeaponEntry(item).Name);
  return InUse(LightGrey, "Empty Hand ");
}

// With no armour worn, the fallback text stays light cyan, unlike the grey "Empty Hand".
MenuSegment ArmourInUse() {
  if (int item = CarriedArmour(Knight.ArmourWorn)) return InUse(LightCyan, ArmourEntry(item).Name);
  return InUse(LightCyan, "Street Clothes (SKIN)");
}

// One choice of the status menu: blanks and "[" in light blue, the key in
// white, "]" in light blue, the rest in light cyan.
void AddChoice(MenuRow& row, std::string_view lead, char key, std::string_view rest) {
  row.Segments.push_back({LightBlue, std::string(lead)});
  row.Segments.push_back({White, std::string(1, key)});
  row.Segments.push_back({LightBlue, "]"});
  row.Segments.push_back({LightCyan, std::string(rest)});
}

// The box is 45 wide: a 14-character label plus an item padded to StatusItemWidth (31).
void ShowEquipment() {
  MenuRow menu;
  AddChoice(menu, "  [", 'L', "eft");
  AddChoice(menu, " [", 'R', "ight");
  AddChoice(menu, " [", 'A', "rmour");
  AddChoice(menu, " [", 'S', "hield");
  AddChoice(menu, "   [", 'Q', "uit  ");
  BoxedMenu(StatusWidth, "Weapons And Armour Currently In Use",
            {MenuRow{{{White, " LEFT HAND:   "}, LeftHandInUse()}},
             MenuRow{{{White, " RIGHT HAND:  "}, RightHandInUse()}},
             MenuRow{{{White, " ARMOUR:      "}, ArmourInUse()}}, MenuRow{{}, true}, menu});
}

}  // namespace

// A slot outside 1..slots.Count returns 0 before indexing. Otherwise the stored number is returned
// unless it exceeds catalogueCount: with 20 weapons, a stored 25 gives 0. A stored 0 passes
// through as 0.
int CarriedItem(const Slots<std::uint8_t, 10>& slots, int slot, std::size_t catalogueCount) {
  if (slot < 1 || slot > slots.Count) return 0;
  int item = slots[slot];
  return static_cast<std::size_t>(item) <= catalogueCount ? item : 0;
}

// twoHandedReadied is taken before any change. For example, with both hands on slot 3, readying
// slot 5 in the left hand clears the right hand and then sets the left to 5.
void ReadyWeaponInHand(KnightRecord& knight, int hand, int slot, bool twoHanded, bool heldIsShield) {
  if (hand != LeftHandSide && hand != RightHandSide) return;
  bool twoHandedReadied = knight.LeftHand > 0 && knight.LeftHand == knight.RightHand;
  if (twoHanded) {
    knight.LeftHand = knight.RightHand = static_cast<std::int16_t>(slot);
  } else if (hand == LeftHandSide) {
    if (twoHandedReadied) knight.RightHand = 0;
    knight.LeftHand = static_cast<std::int16_t>(slot);
    // A one-handed weapon moved from the right hand to the left leaves the right hand, so it is
    // never in both hands.
    if (knight.RightHand == slot) knight.RightHand = 0;
  } else {
    if (twoHandedReadied) knight.LeftHand = 0;
    knight.RightHand = static_cast<std::int16_t>(slot);
    if (knight.LeftHand == slot) knight.LeftHand = 0;
    // Only the two-handed and left-hand paths reach the shield check below.
    return;  // the left hand keeps its shield
  }
  if (heldIsShield) knight.ShieldHeld = 0;
}

// For a two-handed weapon (both hands on the same slot), either hand empties both. Otherwise only
// the named hand is cleared.
void EmptyHand(KnightRecord& knight, int hand) {
  if (hand != LeftHandSide && hand != RightHandSide) return;
  if (knight.LeftHand > 0 && knight.LeftHand == knight.RightHand) {
    knight.LeftHand = knight.RightHand = 0;
  } else if (hand == LeftHandSide) {
    knight.LeftHand = 0;
  } else {
    knight.RightHand = 0;
  }
}

// The shield takes the left hand: a two-handed weapon is also taken from the right hand, while a
// one-handed right-hand weapon stays.
bool HoldShield(KnightRecord& knight, int slot, bool isShield) {
  if (!isShield) return false;
  knight.ShieldHeld = static_cast<std::int16_t>(slot);
  if (knight.LeftHand > 0 && knight.LeftHand == knight.RightHand) knight.RightHand = 0;
  knight.LeftHand = 0;
  return true;
}

// A shield is refused here, so ArmourWorn never names a shield chosen through this screen.
bool PutOnArmour(KnightRecord& knight, int slot, bool isShield) {
  if (isShield) return false;
  knight.ArmourWorn = static_cast<std::int16_t>(slot);
  return true;
}

// The prefix " ", " [", letter, "] " is 6 characters wide, which the widths of the lists allow
// for.
MenuRow LetteredRow(char letter, std::vector<MenuSegment> text) {
  MenuRow row{{{Yellow, " "}, {LightBlue, " ["}, {White, std::string(1, letter)}, {LightBlue, "] "}}};
  row.Segments.insert(row.Segments.end(), text.begin(), text.end());
  return row;
}

MenuRow VacantRow(char letter, int width) {
  return LetteredRow(letter, {{LightGrey, Centre(" ..... vacant ..... ", width)}});
}

// The loop redraws the box after every choice, so a readied item shows at once. Only Q leaves.
void EquipmentScreen() {
  constexpr std::string_view keys = "ALQRS";
  for (;;) {
    DoorClearScreen();
    MenuStopKeys(keys);
    ShowEquipment();
    DoorNewLine();
    WriteColour(LightGreen, 0, "       Thy Choice? ");
    char key = MenuKey(keys);
    WriteColourLn(White, 0, std::string(1, key));
    switch (key) {
      case 'L':
        ReadyWeapon(LeftHandSide);
        break;
      case 'R':
        ReadyWeapon(RightHandSide);
        break;
      case 'S':
        ReadyShield();
        break;
      case 'A':
        // During battle only the armour is refused; weapons and shields can still be changed.
        if (Battle.InBattle) {
          DoorNewLine();
          WriteCentredLn(White, "Thou art unable to don armour during battle!!");
          DoorNewLine();
          PressReturn();
        } else {
          WearArmour();
        }
        break;
      case 'Q':
        return;
      default:
        break;  // "?": the screen again
    }
  }
}

// Loops until something is readied, the hand is emptied or Q is pressed. A vacant letter or a
// declined two-handed weapon redraws the list.
void ReadyWeapon(int hand) {
  if (hand != LeftHandSide && hand != RightHandSide) return;
  constexpr std::string_view keys = "ABCDEFGHIJNQ";
  for (;;) {
    ShowList("WEAPONS CURRENTLY CARRIED", WeaponRows(), keys,
             {ChoiceRow('N', "one (Bare Hands)"), ChoiceRow('Q', "uit")});
    WriteColour(LightGreen, 0,
                hand == LeftHandSide ? "   Ready Which Weapon (Left Hand)?  "
                                     : "   Ready Which Weapon (Right Hand)?  ");
    char key = MenuKey(keys);
    if (key == 'Q') return;
    if (key == 'N') {
      EmptyHand(Knight, hand);
      return;
    }
    int slot = SlotOfKey(key);
    int item = slot > 0 ? CarriedWeapon(slot) : 0;
    if (item == 0) continue;  // a vacant slot, or "?"
    WeaponRecord weapon = ReadWeapon(item);
    WriteColourLn(White, 0, weapon.Name);
    if (weapon.TwoHanded) {
      DoorNewLine();
      WriteColour(Yellow, 0, " That is a Two-Handed weapon.");
      DoorNewLine();
      WriteColour(LightGreen, 0, " Do you wish still wish to ready it? (y/N) ");
      // Return and N both count as no, and the list is drawn again.
      if (MenuKey("\rNY") != 'Y') continue;
    }
    // HoldsShield is checked now, against the current ShieldHeld, so ReadyWeaponInHand clears
    // ShieldHeld only when that slot really holds a shield.
    ReadyWeaponInHand(Knight, hand, slot, weapon.TwoHanded != 0, HoldsShield());
    return;
  }
}

namespace {

// Picks a carried armour or shield for place, until one fits or the caller quits.
void ChooseArmourItem(const char* title, const char* prompt, bool (*place)(KnightRecord&, int, bool),
                      const char* refusal) {
  // place decides whether the item fits. When it refuses, the refusal is shown and the list is
  // drawn again, so the caller leaves only by a fitting item or Q.
  constexpr std::string_view keys = "ABCDEFGHIJQ";
  for (;;) {
    ShowList(title, ArmourRows(), keys, {ChoiceRow('Q', "uit")});
    WriteColour(LightGreen, 0, prompt);
    char key = MenuKey(keys);
    if (key == 'Q') return;
    int slot = SlotOfKey(key);
    int item = slot > 0 ? CarriedArmour(slot) : 0;
    if (item == 0) continue;
    ArmourRecord armour = ReadArmour(item);
    WriteColourLn(White, 0, armour.Name);
    // IsShield is passed as a flag, which lets the same chooser serve PutOnArmour (refuses
    // shields) and HoldShield (refuses anything else).
    if (place(Knight, slot, armour.IsShield != 0)) return;
    DoorNewLine();
    WriteColour(Yellow, 0, refusal);
    DoorNewLine();
    PressReturn();
  }
}

}  // namespace

// Armour is exchanged, never taken off.
void WearArmour() {
  // PutOnArmour refuses shields, so picking one shows the refusal and returns to the list.
  ChooseArmourItem("ARMOURS CURRENTLY CARRIED", "   Wear Which Armour?  ", PutOnArmour,
                   " That is a shield and cannot be worn.");
}

// HoldShield refuses any non-shield, and accepting one clears the left-hand weapon.
void ReadyShield() {
  ChooseArmourItem("SHIELDS CURRENTLY CARRIED", "   Ready Which Shield (Left Hand)?  ", HoldShield,
                   " That is not a shield.");
}
