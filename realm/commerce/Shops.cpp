/*
 * Runs the weapon, armour and magic shops, and the blacksmith that leads to the first two, all
 * acting on the current knight in Knight and the catalogues in Lists. A Kind value picks the
 * texts, catalogue and carried slots at every step, so one set of functions serves all three
 * shops. ShopFront leads to BuyList, which pages the catalogue nine visible items at a time and
 * passes a chosen item to OfferItem and PlaceItem. It also leads to SellList, which lists ten
 * slots by letter and passes a filled one to Sell and RemoveSold. Gold changes go through
 * GoldAfter, so a purchase or sale that would leave the 32-bit range is refused with nothing
 * changed.
 */
#include "commerce/Shops.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "combat/Battle.h"
#include "door/Door.h"
#include "knight/Death.h"
#include "knight/Equipment.h"
#include "prompts/Prompts.h"
#include "random/Random.h"
#include "screen/Colours.h"
#include "store/Store.h"
#include "text/Text.h"

namespace {

// Code page 437 frame characters.
constexpr char H = '\xC4', V = '\xB3', TopLeft = '\xDA', TopRight = '\xBF', TeeLeft = '\xC3',
               TeeRight = '\xB4', BottomLeft = '\xC0', BottomRight = '\xD9', Shade = '\xB0';

// Letter A stands for slot 1 and J for slot 10 in the sell list.
constexpr std::string_view SlotKeys = "ABCDEFGHIJ";

// A piece of a box row, on any background.
struct Piece {
  int Fg;
  int Bg;
  std::string Text;
};

void BoxTop(int width) {
  WriteColourLn(Yellow, Black, TopLeft + std::string(static_cast<std::size_t>(width), H) + TopRight);
}
// Draws one row of a box built here: the caller's pieces must add up to the box width, or the
// right border will not line up with BoxTop's corner.
void BoxRow(const std::vector<Piece>& pieces) {
  WriteColour(Yellow, Black, std::string(1, V));
  for (const Piece& p : pieces) WriteColour(p.Fg, p.Bg, p.Text);
  WriteColour(Yellow, Black, std::string(1, V));
  WriteColourLn(DarkGrey, Black, std::string(1, Shade));
}
void BoxSeparator(int width) {
  WriteColour(Yellow, Black, TeeLeft + std::string(static_cast<std::size_t>(width), H) + TeeRight);
  WriteColourLn(DarkGrey, Black, std::string(1, Shade));
}
// Closes the box and draws the shadow row beneath it, shifted one column right and two columns
// longer than the inner width.
void BoxBottom(int width) {
  WriteColour(Yellow, Black, BottomLeft + std::string(static_cast<std::size_t>(width), H) + BottomRight);
  WriteColourLn(DarkGrey, Black, std::string(1, Shade));
  WriteColourLn(DarkGrey, Black, " " + std::string(static_cast<std::size_t>(width + 2), Shade));
}

// A menu row of a shop front: " [" key "]" and the rest padded to restWidth.
MenuRow FrontItem(char key, std::string_view rest, int restWidth) {
  return MenuRow{{{Yellow, " "},
                  {LightBlue, " ["},
                  {White, std::string(1, key)},
                  {LightBlue, "]"},
                  {LightCyan, PadRight(rest, restWidth)}}};
}

// Right-aligned in width columns; a longer text is shown whole rather than cut.
std::string RightAligned(const std::string& text, int width) {
  // Example: "1234567" at width 6 stays seven wide, and ItemRow then takes the extra column from
  // the level.
  return static_cast<int>(text.size()) >= width ? text : PadLeft(text, width);
}

// Used where a catalogue name is set inside a sentence rather than in a padded column.
std::string Trimmed(const std::string& name) { return Strip(name, 'R', ' '); }

// ------------------------------------------------------------ the shops --

enum class Kind { Weapon, Armour, Magic };

// Every wording that differs between the three shops. Intro is the number handed to ShopIntro;
// OwnedTitle and SellTitle differ only for magic.
struct ShopTexts {
  int Intro;
  const char* FrontTitle;
  const char* BuyRow;
  const char* SellRow;
  const char* NoRoom;
  const char* Heading;
  const char* Question;
  const char* OwnedTitle;
  const char* SellTitle;
  const char* SellQuestion;
};

// Magic, and any value the switch does not match, gets the magic texts. CatalogueSize, EntryOf,
// Carried, RecordName and RecordPrice fall through the same way.
const ShopTexts& TextsOf(Kind kind) {
  static const ShopTexts Weapons{2,
                                 "Ye WEAPONS Shoppe",
                                 "uy Weapon",
                                 "ell Weapon",
                                 "  Thou hast not the room for another weapon.  ",
                                 " INDEX  WEAPON                             PRICE     LVL ",
                                 "    Do you purchase the weapon? (y/N) ",
                                 "WEAPONS CURRENTLY CARRIED",
                                 "WEAPONS CURRENTLY CARRIED",
                                 "      Sell Which Weapon? "};
  static const ShopTexts Armours{3,
                                 "Ye ARMOUR Shoppe",
                                 "uy Armour",
                                 "ell Armour",
                                 "  Thou hast not the room for another armour.  ",
                                 " INDEX  ARMOUR                             PRICE     LVL ",
                                 "    Do you purchase the armour? (y/N) ",
                                 "ARMOUR CURRENTLY CARRIED",
                                 "ARMOUR CURRENTLY CARRIED",
                                 "      Sell Which Armour? "};
  static const ShopTexts Magics{4,
                                "Ye MAGICS Shoppe",
                                "uy Magic",
                                "ell Magic",
                                "  Thou hast not the room for another magic.  ",
                                " INDEX  MAGIC                             PRICE     LVL ",
                                "    Do you purchase the magic? (y/N) ",
                                "MAGICS CURRENTLY CARRIED",
                                "MAGIC ITEMS CURRENTLY CARRIED",
                                "      Sell Which Magic? "};
  switch (kind) {
    case Kind::Weapon:
      return Weapons;
    case Kind::Armour:
      return Armours;
    case Kind::Magic:
      break;
  }
  return Magics;
}

int CatalogueSize(Kind kind) {
  switch (kind) {
    case Kind::Weapon:
      return static_cast<int>(Lists.Weapons.size());
    case Kind::Armour:
      return static_cast<int>(Lists.Armours.size());
    case Kind::Magic:
      break;
  }
  return static_cast<int>(Lists.Magics.size());
}

// The items a shop can sell: the catalogue's, up to the highest number a
// slot can hold.
int LastItem(Kind kind) { return std::min(CatalogueSize(kind), HighestShopItem); }

// The catalogue facts the buy list needs; ShowDetails reads the full record instead.
struct Entry {
  std::string Name;  // padded to 35
  std::int32_t Price;
  int Level;
};

// Callers here pass only item numbers already bounded by LastItem or by ItemIn.
Entry EntryOf(Kind kind, int item) {
  switch (kind) {
    case Kind::Weapon: {
      const WeaponItem& e = WeaponEntry(item);
      return {e.Name, e.Price, e.Level};
    }
    case Kind::Armour: {
      const ArmourItem& e = ArmourEntry(item);
      return {e.Name, e.Price, e.Level};
    }
    case Kind::Magic:
      break;
  }
  const MagicItem& e = MagicEntry(item);
  return {e.Name, e.Price, e.Level};
}

// Items above the knight's level are not listed, not counted when paging and not buyable;
// DrawPage, PreviousPage, the Next key and ChosenItem all filter through here.
bool Visible(Kind kind, int item) { return EntryOf(kind, item).Level <= Knight.Level; }

// Every caller here indexes slots 1 to 10, and each slot keeps a catalogue number in one byte.
Slots<std::uint8_t, 10>& Carried(Kind kind) {
  switch (kind) {
    case Kind::Weapon:
      return Knight.Weapons;
    case Kind::Armour:
      return Knight.Armours;
    case Kind::Magic:
      break;
  }
  return Knight.Magics;
}

// The catalogue number in a slot, 0 for a vacant slot and for one a damaged
// record points beyond the catalogue (shown vacant, never read). A magic slot
// counts only while it holds items.
int ItemIn(Kind kind, int slot) {
  int item = CarriedItem(Carried(kind), slot, static_cast<std::size_t>(CatalogueSize(kind)));
  // A count of 0 makes a magic slot read as vacant whatever number it still holds, which also
  // keeps Sell from lowering a zero count.
  if (kind == Kind::Magic && Knight.MagicCount[slot] == 0) return 0;
  return item;
}

void NoRoom(Kind kind) {
  DoorClearScreen();
  DoorNewLine();
  DoorNewLine();
  WriteColourLn(White, Black, TextsOf(kind).NoRoom);
  DoorNewLine();
  PressReturn();
}

// ------------------------------------------------------------ item details --

struct Bought {
  std::string Name;
  std::int32_t Price;
  int Uses;  // what the slot's wear counter starts at
};

std::string Number(int n) { return IntToStr(n); }

// Reads the full record, draws its box and returns what a purchase needs, so the price charged and
// the uses stored are those just shown. Each row's pieces add up to W = 40; for example, the
// weapon's range row is 10 + 5 + 12 + 13.
Bought ShowDetails(Kind kind, int item) {
  constexpr int W = 40;
  DoorClearScreen();
  BoxTop(W);
  Bought bought;
  switch (kind) {
    // A MaxUses of 0 is shown as Infinite and goes into the slot's wear counter as 0.
    case Kind::Weapon: {
      WeaponRecord r = ReadWeapon(item);
      BoxRow({{White, Black, "  WEAPON: "}, {Yellow, Blue, PadRight(" " + r.Name, 30)}});
      BoxRow({{White, Black, "  RANGE:  "},
              {LightCyan, Black, PadRight(Number(r.Range), 5)},
              {White, Black, "  LEVEL:    "},
              {LightCyan, Black, PadRight(Number(r.Level), 13)}});
      BoxRow({{White, Black, "  DAMAGE: "},
              {LightCyan, Black, PadRight(Number(r.Damage), 5)},
              {White, Black, "  MAX USES: "},
              {LightCyan, Black, PadRight(r.MaxUses == 0 ? "Infinite" : Number(r.MaxUses), 13)}});
      BoxRow({{White, Black, "  PRICE:  "}, {LightCyan, Black, PadRight(IntToStr(r.Price), 30)}});
      bought = {r.Name, r.Price, r.MaxUses};
      break;
    }
    // For armour the wear counter starts at Rounds, which is shown as --- when 0.
    case Kind::Armour: {
      ArmourRecord r = ReadArmour(item);
      BoxRow({{White, Black, "  ARMOUR: "}, {Yellow, Blue, PadRight(" " + r.Name, 30)}});
      BoxRow({{White, Black, "  LEVEL:  "}, {LightCyan, Black, PadRight(Number(r.Level), 30)}});
      BoxRow({{White, Black, "  DAMAGE:"},
              {LightGrey, Black, "  Absorbed: "},
              {LightCyan, Black, PadRight(Number(r.Absorb), 5)},
              {LightGrey, Black, " Rounds: "},
              {LightCyan, Black, PadRight(r.Rounds == 0 ? "---" : Number(r.Rounds), 5)}});
      BoxRow({{White, Black, "  PRICE:  "}, {LightCyan, Black, PadRight(IntToStr(r.Price), 30)}});
      bought = {r.Name, r.Price, r.Rounds};
      break;
    }
    case Kind::Magic: {
      MagicRecord r = ReadMagic(item);
      BoxRow({{White, Black, "  MAGIC: "}, {Yellow, Blue, PadRight(" " + r.Name, 31)}});
      BoxRow({{White, Black, "  LEVEL:    "}, {LightCyan, Black, PadRight(Number(r.Level), 28)}});
      BoxRow({{White, Black, "  MAX USES: "},
              {LightCyan, Black, PadRight(r.MaxUses == 0 ? "Infinite" : Number(r.MaxUses), 28)}});
      BoxRow({{White, Black, "  PRICE:    "}, {LightCyan, Black, PadRight(IntToStr(r.Price), 28)}});
      bought = {r.Name, r.Price, r.MaxUses};
      break;
    }
  }
  BoxBottom(W);
  DoorNewLine();
  return bought;
}

// Puts a bought item into slot.
void PlaceItem(Kind kind, int slot, int item, int uses) {
  // Both values are narrowed to one byte for the slot arrays.
  const auto number = static_cast<std::uint8_t>(item);
  const auto counter = static_cast<std::uint8_t>(uses);
  switch (kind) {
    case Kind::Weapon:
      Knight.Weapons[slot] = number;
      Knight.WeaponUses[slot] = counter;
      break;
    case Kind::Armour:
      Knight.Armours[slot] = number;
      Knight.ArmourRounds[slot] = counter;
      break;
    case Kind::Magic:
      // Several of one item share a slot; the fresh one's uses count now.
      Knight.Magics[slot] = number;
      Knight.MagicUses[slot] = counter;
      // MagicSlotFor offers a shared slot only while its count is at most 250, so this count stays
      // within a byte.
      Knight.MagicCount[slot] = static_cast<std::uint8_t>(Knight.MagicCount[slot] + 1);
      break;
  }
}

// The details of item and the purchase question; slot is where it goes.
void OfferItem(Kind kind, int item, int slot) {
  // Enter and N both decline, so the default answer is no.
  constexpr std::string_view keys = "\rYN";
  for (;;) {
    MenuStopKeys(keys);
    Bought bought = ShowDetails(kind, item);
    WriteColour(Yellow, Black, TextsOf(kind).Question);
    const char key = MenuKey(keys);
    // A ? redraws the details and asks again.
    if (key == '?') continue;
    if (key != 'Y') {
      WriteColourLn(White, Black, "NO");
      return;
    }
    WriteColourLn(White, Black, "YES");
    DoorNewLine();
    std::int32_t left = 0;
    // The price is checked against the gold in hand and then through GoldAfter; a purchase costs
    // gold but never a turn.
    if (bought.Price <= Knight.GoldInHand &&
        GoldAfter(Knight.GoldInHand, -std::int64_t{bought.Price}, left)) {
      Knight.GoldInHand = left;
      PlaceItem(kind, slot, item, bought.Uses);
      WriteColourLn(White, Black, " You place the " + Trimmed(bought.Name) + " in your pack.. ");
    } else {
      WriteColourLn(White, Black, " Thou hast not the Gold for the " + Trimmed(bought.Name) + "...");
    }
    DoorNewLine();
    PressReturn();
    // One answer ends the offer, whether or not the item was bought.
    return;
  }
}

// ------------------------------------------------------------ the buy list --

void Owned(Kind kind) {
  constexpr int W = 35;
  DoorClearScreen();
  std::vector<MenuRow> rows;
  // All ten slots are listed in order, vacant ones included.
  for (int slot = 1; slot <= 10; ++slot) {
    int item = ItemIn(kind, slot);
    rows.push_back(item ? MenuRow{{{Yellow, " "}, {LightCyan, PadRight(EntryOf(kind, item).Name, 34)}}}
                        : MenuRow{{{Yellow, " "}, {LightGrey, Centre(" ..... vacant ..... ", 34)}}});
  }
  BoxedMenu(W, TextsOf(kind).OwnedTitle, rows);
  DoorNewLine();
  PressReturn();
}

// The pieces add up to the 60 columns of DrawPage's box: 13 + 15 + 10 + 12 + 10.
void CommandRow() {
  BoxRow({{LightBlue, Black, "   ["}, {White, Black, "N"},
          {LightBlue, Black, "]"},    {Yellow, Black, "ext    "},
          {LightBlue, Black, "["},    {White, Black, "P"},
          {LightBlue, Black, "]"},    {Yellow, Black, "revious     "},
          {LightBlue, Black, "["},    {White, Black, "B"},
          {LightBlue, Black, "]"},    {Yellow, Black, "uy     "},
          {LightBlue, Black, "["},    {White, Black, "O"},
          {LightBlue, Black, "]"},    {Yellow, Black, "wned     "},
          {LightBlue, Black, "["},    {White, Black, "Q"},
          {LightBlue, Black, "]"},    {Yellow, Black, "uit    "}});
}

// One row of the list: the index, the name, the price and the level. A
// price too wide for its six columns takes the level's spare blanks.
void ItemRow(int item, const Entry& e) {
  std::string price = RightAligned(IntToStr(e.Price), 6);
  // Example: the price 12345678 is two wider than six, so the level gets 6 columns instead of 8
  // and the row still fills 60. A price of up to six digits leaves the level at 8; from ten digits
  // on, the level stays at 4 and the row grows.
  const int levelWidth = std::max(4, 8 - (static_cast<int>(price.size()) - 6));
  BoxRow({{Yellow, Black, " "},
          {White, Black, PadLeft(IntToStr(item), 3) + ") "},
          {LightCyan, Black, PadRight(e.Name, 36)},
          {LightGreen, Black, price},
          {LightGrey, Black, PadLeft(IntToStr(e.Level), levelWidth) + "    "}});
}

// Draws the page that starts at item start; answers the item after the last
// one examined.
int DrawPage(Kind kind, int start) {
  // Next begins its search at the returned index. When the page stopped at nine rows, that is the
  // item after the ninth; otherwise it is last + 1.
  constexpr int W = 60;
  BoxTop(W);
  BoxRow({{White, Blue, PadRight(TextsOf(kind).Heading, W)}});
  BoxSeparator(W);
  const int last = LastItem(kind);
  int shown = 0, item = start;
  for (; item <= last && shown < 9; ++item) {
    if (!Visible(kind, item)) continue;
    ItemRow(item, EntryOf(kind, item));
    ++shown;
  }
  BoxSeparator(W);
  CommandRow();
  BoxBottom(W);
  DoorNewLine();
  return item;
}

// The page before start: nine visible items back, or item 1.
int PreviousPage(Kind kind, int start) {
  // Example: with items 1 to 20 all visible and start 19, it walks from 18 down to 10 and returns
  // 10. From start 5 only four are found, so the first page is answered.
  int passed = 0, item = start;
  for (int k = start - 1; k >= 1 && passed < 9; --k)
    if (Visible(kind, k)) {
      item = k;
      ++passed;
    }
  return passed < 9 ? 1 : item;
}

// The index typed for Buy, when it names an item on sale to this knight.
int ChosenItem(Kind kind, const std::string& typed) {
  // Any StrToInt result outside 1 to LastItem, or above the knight's level, gives 0, and the Buy
  // key then only redraws the page.
  int item = StrToInt(typed);
  if (item < 1 || item > LastItem(kind) || !Visible(kind, item)) return 0;
  return item;
}

// start is the first item of the page shown; only Next and Previous move it, so a purchase or the
// owned list returns to the same page.
void BuyList(Kind kind) {
  constexpr std::string_view keys = "NPBOQ";
  int start = 1;
  for (;;) {
    // Weapons and armour need a free slot before anything is shown; magic
    // may join a slot that holds the same item, so its slot waits for the index.
    int slot = 0;
    // The vacant slot is sought again on every pass, so buying into the last free slot makes the
    // next pass show the no-room notice and leave the list.
    if (kind != Kind::Magic) {
      slot = FirstVacantSlot(Carried(kind));
      if (slot == 0) {
        NoRoom(kind);
        return;
      }
    }
    DoorClearScreen();
    MenuStopKeys(keys);
    const int scan = DrawPage(kind, start);
    WriteColour(White, Black, std::string(15, ' ') + "Thou Hast ");
    WriteColour(Yellow, Black, IntToStr(Knight.GoldInHand));
    WriteColourLn(White, Black, " Gold in hand...");
    DoorNewLine();
    WriteColour(LightGreen, Black, std::string(20, ' ') + "Thy Choice? ");
    switch (MenuKey(keys)) {
      case 'N':
        WriteColourLn(White, Black, "NEXT");
        // Next moves to the first visible item after the page. When there is none, start is
        // unchanged and the same page is drawn again.
        for (int item = scan; item <= LastItem(kind); ++item)
          if (Visible(kind, item)) {
            start = item;
            break;
          }
        break;
      case 'P':
        WriteColourLn(White, Black, "PREV");
        start = PreviousPage(kind, start);
        break;
      case 'B': {
        WriteColourLn(White, Black, "BUY");
        DoorNewLine();
        WriteColour(Yellow, Black, "  Enter the Index Number: ");
        WriteColour(White, Black, "");
        const int item = ChosenItem(kind, DoorReadLine("", 0, 3));
        if (item == 0) break;
        if (kind == Kind::Magic) {
          // Magic joins a slot that holds the same item and still has room, or else a vacant one;
          // with neither, the buy list is left.
          slot = MagicSlotFor(Knight, item);
          if (slot == 0) {
            NoRoom(kind);
            return;
          }
        }
        OfferItem(kind, item, slot);
        break;
      }
      case 'O':
        WriteColourLn(White, Black, "OWNED");
        DoorNewLine();
        Owned(kind);
        break;
      case 'Q':
        WriteColourLn(White, Black, "QUIT");
        return;
    }
  }
}

// ----------------------------------------------------------- the sell list --

std::string RecordName(Kind kind, int item) {
  // The name and price of a sale come from the full record, not the catalogue entry.
  switch (kind) {
    case Kind::Weapon:
      return ReadWeapon(item).Name;
    case Kind::Armour:
      return ReadArmour(item).Name;
    case Kind::Magic:
      break;
  }
  return ReadMagic(item).Name;
}

std::int32_t RecordPrice(Kind kind, int item) {
  switch (kind) {
    case Kind::Weapon:
      return ReadWeapon(item).Price;
    case Kind::Armour:
      return ReadArmour(item).Price;
    case Kind::Magic:
      break;
  }
  return ReadMagic(item).Price;
}

// Takes the item of slot out of the knight's pack and hands.
void RemoveSold(Kind kind, int slot) {
  // The hands, worn armour, shield and readied magics hold slot numbers, so each one that points
  // at the sold slot is cleared and never names an emptied slot.
  switch (kind) {
    case Kind::Weapon:
      // A two-handed weapon is in both hands.
      if (Knight.LeftHand == slot) Knight.LeftHand = 0;
      if (Knight.RightHand == slot) Knight.RightHand = 0;
      Knight.Weapons[slot] = 0;
      Knight.WeaponUses[slot] = 0;
      break;
    case Kind::Armour:
      if (Knight.ArmourWorn == slot) Knight.ArmourWorn = 0;
      if (Knight.ShieldHeld == slot) Knight.ShieldHeld = 0;
      Knight.Armours[slot] = 0;
      Knight.ArmourRounds[slot] = 0;
      break;
    case Kind::Magic:
      // One magic item leaves the slot. Only when the count reaches 0 is the slot emptied and
      // unreadied.
      Knight.MagicCount[slot] = static_cast<std::uint8_t>(Knight.MagicCount[slot] - 1);
      if (Knight.MagicCount[slot] == 0) {
        Knight.Magics[slot] = 0;
        Knight.MagicUses[slot] = 0;
        if (Knight.MagicReady1 == slot) Knight.MagicReady1 = 0;
        if (Knight.MagicReady2 == slot) Knight.MagicReady2 = 0;
      }
      break;
  }
}

// Example: a magic slot holding 7 items shows 007 before the name; 3 + 1 + 30 columns match the 34
// given to weapon and armour names.
void SellRows(Kind kind, std::vector<MenuRow>& rows) {
  for (int slot = 1; slot <= 10; ++slot) {
    const char letter = SlotKeys[static_cast<std::size_t>(slot - 1)];
    const int item = ItemIn(kind, slot);
    if (item == 0) {
      rows.push_back(VacantRow(letter, 34));
    } else if (kind == Kind::Magic) {
      rows.push_back(LetteredRow(letter, {{LightGrey, PadLeft(IntToStr(Knight.MagicCount[slot]), 3, '0')},
                                          {LightCyan, " " + PadRight(EntryOf(kind, item).Name, 30)}}));
    } else {
      rows.push_back(LetteredRow(letter, {{LightCyan, PadRight(EntryOf(kind, item).Name, 34)}}));
    }
  }
}

// Asks about one slot's item at a SaleOffer price, then pays and removes the item only on a yes
// that GoldAfter allows.
void Sell(Kind kind, int slot, int item) {
  constexpr std::string_view keys = "\rYN";
  const std::string name = Trimmed(RecordName(kind, item));
  // The offer is drawn once before the question loop, so a ? redraw shows the same figure.
  const std::int32_t offer = SaleOffer(RecordPrice(kind, item));
  char key;
  do {
    DoorClearScreen();
    MenuStopKeys(keys);
    DoorNewLine();
    WriteColour(Yellow, Black, "  Thou art offered ");
    WriteColour(White, Black, IntToStr(offer));
    WriteColourLn(Yellow, Black, " gold. ");
    DoorNewLine();
    WriteColour(LightGreen, Black, " Dost thou sell thy ");
    WriteColour(LightCyan, Black, name);
    WriteColour(LightGreen, Black, "?? (y/N) ");
    key = MenuKey(keys);
  } while (key == '?');
  if (key != 'Y') {
    WriteColourLn(White, Black, "NO");
    return;
  }
  WriteColourLn(White, Black, "YES");
  std::int32_t gold = 0;
  if (!GoldAfter(Knight.GoldInHand, offer, gold)) {
    // A purse at the top of the gold range: the sale would wrap it.
    DoorNewLine();
    WriteColourLn(LightGreen, Black, " Thy purse can hold no more gold... ");
    DoorNewLine();
    PressReturn();
    return;
  }
  // Weapon and armour sales cost a turn only while turns remain, and magic sales never cost one,
  // so no sale fails for want of turns.
  if (kind != Kind::Magic && Knight.TurnsLeft > 0) SpendTurns(1);
  // The gold is paid before the item is removed, and both happen only after GoldAfter succeeded.
  Knight.GoldInHand = gold;
  RemoveSold(kind, slot);
  DoorNewLine();
  WriteColourLn(LightGreen, Black, " You take the offer and receive the gold... ");
  DoorNewLine();
  PressReturn();
}

// Each sale returns here, and the list is rebuilt on the next pass, so it always shows the slots'
// current contents.
void SellList(Kind kind) {
  constexpr std::string_view keys = "ABCDEFGHIJQ";
  for (;;) {
    DoorNewLine();
    DoorClearScreen();
    MenuStopKeys(keys);
    std::vector<MenuRow> rows;
    SellRows(kind, rows);
    rows.push_back(MenuRow{{}, true});
    rows.push_back(MenuRow{
        {{Yellow, " "}, {LightBlue, " ["}, {White, "Q"}, {LightBlue, "]"}, {White, PadRight("uit", 35)}}});
    BoxedMenu(40, TextsOf(kind).SellTitle, rows);
    DoorNewLine();
    WriteColour(LightGreen, Black, TextsOf(kind).SellQuestion);
    const char key = MenuKey(keys);
    WriteColour(White, Black, std::string(1, key));
    if (key == 'Q') return;
    // A key that is not a slot letter redraws the list, and so does a letter that names a vacant
    // slot.
    const std::size_t at = SlotKeys.find(key);
    if (at == std::string_view::npos) continue;
    const int slot = static_cast<int>(at) + 1;
    if (const int item = ItemIn(kind, slot)) Sell(kind, slot, item);
  }
}

// ------------------------------------------------------------- the fronts --

void ShopFront(Kind kind) {
  constexpr std::string_view keys = "BSQ";
  const ShopTexts& texts = TextsOf(kind);
  DoorClearScreen();
  // The intro is shown once per visit; after each buy or sell list returns, the loop redraws the
  // front.
  ShopIntro(texts.Intro);
  DoorNewLine();
  PressReturn();
  for (;;) {
    DoorClearScreen();
    MenuStopKeys(keys);
    BoxedMenu(20, texts.FrontTitle,
              {FrontItem('B', texts.BuyRow, 15), FrontItem('S', texts.SellRow, 15), MenuRow{{}, true},
               FrontItem('Q', "uit", 15)});
    DoorNewLine();
    WriteColour(LightGreen, Black, "   Thy Choice? ");
    const char key = MenuKey(keys);
    WriteColourLn(White, Black, std::string(1, key));
    if (key == 'B') BuyList(kind);
    if (key == 'S') SellList(kind);
    if (key == 'Q') return;
  }
}

}  // namespace

std::int32_t SaleOffer(std::int32_t price) {
  const std::int64_t p = price;
  // Rounds half the price away from zero: 101 gives 51 and -5 gives -3. The draw is then added to
  // that half.
  const std::int64_t half = p >= 0 ? (p + 1) / 2 : -((1 - p) / 2);
  // half is at most 2^30 in size: the draw covers the whole half, and
  // half + draw stays within the price and the 32-bit range.
  return static_cast<std::int32_t>(half + Random(static_cast<int>(half)));
}

int MagicSlotFor(const KnightRecord& knight, int item) {
  // Searches from slot Magics.Count down, so of several slots holding the item, the highest one
  // with room is joined. Only when none has room is a vacant slot used, and 0 means no slot can
  // take it.
  for (int slot = knight.Magics.Count; slot >= 1; --slot)
    if (knight.Magics[slot] == item && knight.MagicCount[slot] <= 250) return slot;
  return FirstVacantSlot(knight.Magics);
}

// result is written only when the sum fits, and a false answer leaves the caller's value as it
// was. Example: 2,147,483,600 plus 100 fails.
bool GoldAfter(std::int32_t gold, std::int64_t change, std::int32_t& result) {
  const std::int64_t sum = std::int64_t{gold} + change;
  if (sum < std::numeric_limits<std::int32_t>::min() || sum > std::numeric_limits<std::int32_t>::max())
    return false;
  result = static_cast<std::int32_t>(sum);
  return true;
}

void BlacksmithShop() {
  constexpr std::string_view keys = "WAQ";
  DoorClearScreen();
  DoorClearScreen();
  // With no turns left, only the closed notice is shown and neither area can be entered from here.
  if (Knight.TurnsLeft == 0) {
    DoorNewLine();
    DoorNewLine();
    WriteColourLn(White, Black, "  The Smitty has closed his shoppe for the day...  Come back tomorrow. ");
    DoorNewLine();
    PressReturn();
    return;
  }
  ShopIntro(1);
  DoorNewLine();
  PressReturn();
  for (;;) {
    DoorClearScreen();
    MenuStopKeys(keys);
    BoxedMenu(40, "Ye Blacksmithe's Shoppe",
              {FrontItem('W', "eapons Area", 35), FrontItem('A', "rmoury", 35), MenuRow{{}, true},
               FrontItem('Q', "uit to Streets", 35)});
    DoorNewLine();
    WriteColour(LightGreen, Black, "           Thy Choice? ");
    const char key = MenuKey(keys);
    WriteColourLn(White, Black, std::string(1, key));
    // Each area runs that shop's own front and intro; when it returns, this menu is redrawn.
    if (key == 'W') WeaponsShop();
    if (key == 'A') ArmourShop();
    if (key == 'Q') return;
  }
}

void WeaponsShop() { ShopFront(Kind::Weapon); }
void ArmourShop() { ShopFront(Kind::Armour); }
void MagicShop() { ShopFront(Kind::Magic); }
