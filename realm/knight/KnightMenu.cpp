/*
 * Runs the knight's own menu and its screens: attributes, gold, skills, equipment and magic items.
 * Magic items also have pure rules on a knight record. KnightMenu loops on a boxed menu and hands
 * each key to a screen. For magic, UseMagicScreen picks a carried slot and asks for confirmation.
 * UseMagic then calls CheckMagic to decide whether the item acts, shows MagicTakesEffect, applies
 * ApplyMagicEffect, and consumes the item with TakeMagicUse, in that order. The screens read and
 * change the global Knight. FillKnightStatusPage puts the knight's name, turns and status on the
 * door's status page.
 */
#include "knight/KnightMenu.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "combat/Battle.h"
#include "door/Door.h"
#include "knight/Death.h"
#include "knight/Equipment.h"
#include "prompts/Prompts.h"
#include "random/Random.h"
#include "screen/Colours.h"
#include "store/CallState.h"
#include "store/Store.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

// Indexed by effect number, so entry 0 is never read through MagicWord, and effect 5 gives
// "dexterity". Effects 1 and 2 share "heal".
constexpr std::array<std::string_view, 9> MagicWords = {
    "", "heal", "heal", "cure", "strength", "dexterity", "wisdom", "constitution", "charisma"};

// Effects 4..8 give a bonus to these attributes, in this order.
constexpr std::array<AttributeTriple KnightRecord::*, 5> BonusAttributes = {
    &KnightRecord::Strength, &KnightRecord::Dexterity, &KnightRecord::Wisdom, &KnightRecord::Constitution,
    &KnightRecord::Charisma};
// Effect 4 is Strength and effect 8 is Charisma. IsBonusEffect accepts 4 up to, but not including,
// 4 + 5 = 9.
constexpr int FirstBonusEffect = 4;

bool IsBonusEffect(int effect) {
  return effect >= FirstBonusEffect && effect < FirstBonusEffect + static_cast<int>(BonusAttributes.size());
}
// Expects an effect for which IsBonusEffect holds. Effect 6 gives index 2, Wisdom. Callers check
// before calling, since a smaller effect would index out of range.
AttributeTriple KnightRecord::*BonusAttribute(int effect) {
  return BonusAttributes[static_cast<std::size_t>(effect - FirstBonusEffect)];
}

// The random amount of an item: 1 to Power - 1, and 1 for a Power of 1 or less.
int MagicAmount(int power) { return Random(power - 1) + 1; }

// Every "Thy Choice?" answer is echoed in white (Return shows nothing) and
// ends the line, as every menu of the game does.
void EchoKey(char key) { WriteColourLn(White, 0, key == '\r' ? std::string() : std::string(1, key)); }

// One of the menu's choices: lead and "]" in light blue, the key in white,
// the rest in light cyan.
void AddChoice(MenuRow& row, std::string_view lead, char key, std::string_view rest) {
  row.Segments.push_back({LightBlue, std::string(lead)});
  row.Segments.push_back({White, std::string(1, key)});
  row.Segments.push_back({LightBlue, "]"});
  row.Segments.push_back({LightCyan, std::string(rest)});
}

// "uit" is padded to width so the Q row reaches the box's right edge. For example, "  [" + "Q" +
// "]" + 20 = 25 fills the attributes box.
MenuRow QuitRow(std::string_view lead, int width) {
  MenuRow row;
  AddChoice(row, lead, 'Q', PadRight("uit", width));
  return row;
}

// Used between groups of rows in several boxes.
const MenuRow Separator{{}, true};

// The knight's guild by name; blank for a guild number outside the list.
std::string GuildName(int guild) {
  // Guild 0, or a number past the guild list, gives a blank name instead of a catalogue read.
  if (guild < 1 || guild > static_cast<int>(Lists.Guilds.size())) return std::string();
  return GuildEntry(guild).GuildName;
}

// The poison line is printed above the box, only while the knight is poisoned. Every row sums to
// the box width of 60: the two choice rows are 18 + 14 + 17 + 11, the name row is 2 + 8 + 35 + 8 +
// 7.
void ShowKnightMenu() {
  if (Knight.Poisoned)
    WriteColourLn(LightMagenta, 0, CentreLine("Thou art " + PoisonWord(Knight.PoisonLevel), 60));
  MenuRow first, second;
  AddChoice(first, "      [", 'A', "ttributes");
  AddChoice(first, "      [", 'G', "old  ");
  AddChoice(first, "      [", 'E', "quipment");
  first.Segments.push_back({Yellow, std::string(11, ' ')});
  AddChoice(second, "      [", 'S', "kills    ");
  AddChoice(second, "      [", 'M', "agics");
  AddChoice(second, "      [", 'Q', "uit     ");
  second.Segments.push_back({Yellow, std::string(11, ' ')});
  BoxedMenu(60, "Thy Mind, Body, and Sword",
            {MenuRow{{{Yellow, "  "},
                      {White, "NAME:   "},
                      {LightCyan, PadRight(Knight.Name, 35)},
                      {White, "LEVEL:  "},
                      {LightCyan, PadRight(IntToStr(Knight.Level), 7)}}},
             MenuRow{{{Yellow, "  "},
                      {White, "GUILD:  "},
                      {LightCyan, PadRight(GuildName(Knight.Guild), 35)},
                      {White, "EXPER:  "},
                      {LightCyan, PadRight(IntToStr(Knight.Experience), 7)}}},
             Separator,
             MenuRow{{{Yellow, "  "},
                      {White, "Health Points:  Current "},
                      {LightCyan, PadRight(IntToStr(Knight.HitPoints), 5)},
                      {White, "  Maximum "},
                      {LightCyan, PadRight(IntToStr(Knight.MaxHitPoints), 19)}}},
             Separator, first, second});
}

// Only Value is shown; a bonus from a magic item does not appear here.
MenuRow AttributeRow(std::string_view label, const AttributeTriple& attribute) {
  return MenuRow{
      {{Yellow, "  "}, {White, std::string(label)}, {LightCyan, PadRight(IntToStr(attribute.Value), 9)}}};
}

// 19 (label) + 6 (sign) + 10 + 5 = 40, the gold box width. The loan is printed as stored, after a
// "-" sign.
MenuRow GoldRow(std::string_view label, std::string_view sign, std::int32_t gold) {
  return MenuRow{{{White, std::string(label)},
                  {LightGreen, std::string(sign)},
                  {LightCyan, PadLeft(IntToStr(gold), 10)},
                  {Yellow, "     "}}};
}

// Shows entries 1 to 3 of the five-entry skill, one for each of the header's three columns: 2 + 13
// + 3 × 10 = 45.
MenuRow SkillRow(std::string_view label, const Slots<std::uint8_t, 5>& skill) {
  MenuRow row{{{Yellow, "  "}, {White, std::string(label)}}};
  for (int i = 1; i <= 3; ++i) row.Segments.push_back({LightCyan, PadRight(IntToStr(skill[i]), 10)});
  return row;
}

MenuRow SkillHeader(std::string_view text) { return MenuRow{{{LightGreen, PadRight(text, 45)}}}; }

int CarriedMagic(int slot) { return CarriedItem(Knight.Magics, slot, Lists.Magics.size()); }

// Rows reach 45: a vacant row is 6 + 39, and an item row is 6 + 5 + 34. The count is zero-padded
// to three digits, so 7 shows as "007: ".
void ShowMagics() {
  std::vector<MenuRow> rows;
  for (int slot = 1; slot <= 10; ++slot) {
    char letter = static_cast<char>('A' + slot - 1);
    int item = CarriedMagic(slot);
    if (item == 0) {
      rows.push_back(VacantRow(letter, 39));
      continue;
    }
    rows.push_back(
        LetteredRow(letter, {{LightGrey, PadLeft(IntToStr(Knight.MagicCount[slot]), 3, '0') + ": "},
                             {LightCyan, PadRight(MagicEntry(item).Name, 34)}}));
  }
  rows.push_back(Separator);
  rows.push_back(MenuRow{{{Yellow, " "},
                          {LightCyan, " Use Item: "},
                          {White, "A "},
                          {LightCyan, "- "},
                          {White, "J "},
                          {LightBlue, " ["},
                          {White, "Q"},
                          {LightBlue, "]"},
                          {White, PadRight("uit", 23)}}});
  BoxedMenu(45, "MAGICS CURRENTLY CARRIED", rows);
}

}  // namespace

// ------------------------------------------------------------ magic rules --

MagicOutcome CheckMagic(const KnightRecord& knight, const MagicRecord& item) {
  // Healing effects 1 and 2 have no need at full health. Cure (3) acts only while poisoned. A
  // bonus effect is refused while its bonus is non-zero, so a bonus is never stacked. Any other
  // effect number has no effect.
  switch (item.Effect) {
    case 1:
    case 2:
      return knight.HitPoints >= knight.MaxHitPoints ? MagicOutcome::NoNeed : MagicOutcome::TakesEffect;
    case 3:
      return knight.Poisoned ? MagicOutcome::TakesEffect : MagicOutcome::NoNeed;
    default:
      if (!IsBonusEffect(item.Effect)) return MagicOutcome::NoEffect;
      return (knight.*BonusAttribute(item.Effect)).Bonus != 0 ? MagicOutcome::AlreadyInForce
                                                              : MagicOutcome::TakesEffect;
  }
}

// Returns an empty word for effects outside 1..8 instead of indexing out of range.
std::string_view MagicWord(int effect) {
  return effect >= 1 && effect < static_cast<int>(MagicWords.size())
             ? MagicWords[static_cast<std::size_t>(effect)]
             : std::string_view();
}

// The effect is applied without checks; UseMagic calls this only after CheckMagic has said it
// takes effect. Healing is capped at the maximum: 10 of 15 hit points plus 8 gives 15. A cure of 3
// against poison level 5 leaves 2, while a cure of 5 or more clears the poison.
void ApplyMagicEffect(KnightRecord& knight, const MagicRecord& item) {
  switch (item.Effect) {
    case 1:
      knight.HitPoints = static_cast<std::int16_t>(
          std::min<int>(knight.HitPoints + MagicAmount(item.Power), knight.MaxHitPoints));
      break;
    case 2:
      knight.HitPoints = knight.MaxHitPoints;
      break;
    case 3: {
      int cured = MagicAmount(item.Power);
      if (cured < knight.PoisonLevel) {
        knight.PoisonLevel = static_cast<std::uint8_t>(knight.PoisonLevel - cured);
      } else {
        knight.Poisoned = 0;
        knight.PoisonLevel = 0;
      }
      break;
    }
    default:
      if (!IsBonusEffect(item.Effect)) break;
      AttributeTriple& attribute = knight.*BonusAttribute(item.Effect);
      // The bonus is a byte: an amount above 255 keeps its low byte.
      attribute.Bonus = static_cast<std::uint8_t>(MagicAmount(item.Power) & 0xFF);
      // The bonus and its turns are both replaced. CheckMagic has already refused the item while a
      // bonus was in force.
      attribute.BonusTurns = item.Duration;
      break;
  }
}

// An item with maxUses of 2 or more is used up one charge at a time before a piece is consumed.
// For example, maxUses 3, uses 1 and count 2 become uses 3 and count 1. With maxUses below 2, each
// use takes one piece. The last piece clears the slot. slot must be 1..10, since it is not checked
// here.
void TakeMagicUse(KnightRecord& knight, int slot, int maxUses) {
  if (maxUses >= 2) {
    // A uses count of 0 (never set, or a damaged record) counts as the
    // item's last use rather than wrapping round to 255.
    if (knight.MagicUses[slot] > 1) {
      --knight.MagicUses[slot];
      return;
    }
    knight.MagicUses[slot] = static_cast<std::uint8_t>(std::min(maxUses, 255));
  }
  if (knight.MagicCount[slot] > 1) {
    --knight.MagicCount[slot];
    return;
  }
  knight.Magics[slot] = 0;
  knight.MagicCount[slot] = 0;
  knight.MagicUses[slot] = 0;
}

// --------------------------------------------------------------- screens --

void KnightMenu() {
  // Returning from any screen redraws this menu, so changes show at once. Only Q leaves.
  constexpr std::string_view keys = "AEGMQS";
  for (;;) {
    DoorClearScreen();
    MenuStopKeys(keys);
    ShowKnightMenu();
    WriteColour(LightGreen, 0, CentreLine("Thy Choice? ", 60));
    char key = MenuKey(keys);
    EchoKey(key);
    switch (key) {
      case 'A':
        AttributesScreen();
        break;
      case 'E':
        EquipmentScreen();
        break;
      case 'G':
        GoldScreen();
        break;
      case 'S':
        SkillsScreen();
        break;
      case 'M':
        // Magic is refused only in a battle against another knight; in other battles it stays
        // open.
        if (Battle.BattleVsKnight) {
          DoorNewLine();
          DoorNewLine();
          WriteCentredLn(White, "Chivalry and Knightly Conduct Laws disallow the use of magic");
          WriteCentredLn(White, "during battle with a fellow knight!");
          PressReturn();
        } else {
          UseMagicScreen();
        }
        break;
      case 'Q':
        return;
      default:
        break;  // "?": the menu again
    }
  }
}

void AttributesScreen() {
  // Return redraws the screen and Q leaves.
  constexpr std::string_view keys = "\rQ";
  char key = 0;
  while (key != 'Q') {  // Return shows the screen again
    DoorClearScreen();
    MenuStopKeys(keys);
    BoxedMenu(
        25, "Thy KNIGHT'S ATTRIBUTES",
        {AttributeRow("Strength:     ", Knight.Strength), AttributeRow("Dexterity:    ", Knight.Dexterity),
         AttributeRow("Wisdom:       ", Knight.Wisdom), AttributeRow("Constitution: ", Knight.Constitution),
         AttributeRow("Charisma:     ", Knight.Charisma), Separator, QuitRow("  [", 20)});
    WriteColour(LightGreen, 0, CentreLine("Thy Choice?", 25) + " ");
    key = MenuKey(keys);
    EchoKey(key);
  }
}

void GoldScreen() {
  constexpr std::string_view keys = "\rQ";
  char key = 0;
  while (key != 'Q') {
    DoorClearScreen();
    MenuStopKeys(keys);
    BoxedMenu(40, "Thy KNIGHT'S GOLD",
              {GoldRow(" GOLD in Hand:     ", "     +", Knight.GoldInHand),
               GoldRow(" GOLD in Bank:     ", "     +", Knight.GoldInBank),
               GoldRow(" LOAN Outstanding: ", "     -", Knight.Loan), Separator, QuitRow("  [", 35)});
    WriteColour(LightGreen, 0, CentreLine("Thy Choice?", 40) + " ");
    key = MenuKey(keys);
    EchoKey(key);
  }
}

void SkillsScreen() {
  // Unlike the attribute and gold screens, Return is not offered here; only Q ends the loop.
  constexpr std::string_view keys = "Q";
  char key = 0;
  while (key != 'Q') {
    DoorClearScreen();
    MenuStopKeys(keys);
    BoxedMenu(45, "Thy Skills",
              {SkillHeader("             MELEE     MISSILE   ENCHANTED "),
               SkillRow("OFFENSE:     ", Knight.OffenseSkill), SkillRow("DEFENSE:     ", Knight.DefenseSkill),
               SkillHeader("             LEVEL     MIN PTS.  MAX PTS. "),
               SkillRow("MAGIC:       ", Knight.MagicSkill), Separator, QuitRow("   [", 39)});
    WriteColour(White, 0, "      Thy Choice? ");
    key = MenuKey(keys);
    EchoKey(key);
  }
}

void UseMagicScreen() {
  constexpr std::string_view keys = "ABCDEFGHIJQ";
  for (;;) {
    DoorNewLine();
    DoorClearScreen();
    MenuStopKeys(keys);
    ShowMagics();
    WriteColour(LightGreen, 0, "   Use Which Magic?  ");
    char key = MenuKey(keys);
    if (key == 'Q') return;
    // The letter maps straight to its slot, 'A' to 1 and 'J' to 10, the same letters ShowMagics
    // draws.
    int slot = key >= 'A' && key <= 'J' ? key - 'A' + 1 : 0;
    int item = slot > 0 ? CarriedMagic(slot) : 0;
    if (item == 0) continue;  // a vacant slot, or "?"
    MagicRecord magic = ReadMagic(item);
    WriteColourLn(White, 0, magic.Name);
    DoorNewLine();
    WriteColour(Yellow, 0, "  Are you sure you wish to use it? (y/N) ");
    // The list is drawn again whether or not the item was used, so counts and emptied slots show.
    if (MenuKey("\rNY") == 'Y') UseMagic(magic, slot);
  }
}

// Nothing is consumed unless CheckMagic gives TakesEffect. After that the word is shown first,
// then the effect is applied, and the use is taken last, which may clear the slot.
void UseMagic(const MagicRecord& item, int slot) {
  DoorClearScreen();
  DoorNewLine();
  switch (CheckMagic(Knight, item)) {
    case MagicOutcome::NoEffect:
      return;  // nothing happened: straight back to the list
    case MagicOutcome::NoNeed:
      WriteColour(Yellow, 0, " Thou hast no need of the ");
      WriteColour(White, 0, Strip(item.Name, 'R'));
      WriteColourLn(Yellow, 0, "...");
      DoorNewLine();
      PressReturn();
      return;
    case MagicOutcome::AlreadyInForce:
      WriteColour(Yellow, 0, " Thou hast the magic with thee already... ");
      DoorNewLine();
      PressReturn();
      return;
    case MagicOutcome::TakesEffect:
      break;
  }
  MagicTakesEffect(MagicWord(item.Effect));
  ApplyMagicEffect(Knight, item);
  TakeMagicUse(Knight, slot, item.MaxUses);
  DoorNewLine();
  PressReturn();
}

void MagicTakesEffect(std::string_view word) {
  WriteColour(Yellow, 0, " The Magic Takes Effect: ");
  DoorDelay(100);
  for (int i = 0; i < 10; ++i) {
    DoorDelay(20);
    // shown is a random prefix length. The same number of characters is erased below, which brings
    // the cursor back before the next flash.
    auto shown = static_cast<std::size_t>(Random(static_cast<int>(word.size()) - 1));
    // A colour from 1 to 15, if Random(n) gives 0 to n.
    int fg = Random(14) + 1;
    WriteColour(fg, 0, word.substr(0, shown));
    DoorDelay(20);
    for (std::size_t k = 0; k < shown; ++k) DoorEraseChar(' ');
  }
  // After the ten flashes the whole word stays on screen in capitals, for example "HEAL!".
  WriteColourLn(White, 0, UpperCase(word) + "!");
  DoorNewLine();
}

void FillKnightStatusPage() {
  // The name is compared with the sysop's name after the same Strip on both, so differences Strip
  // removes do not count. The order also matters: the sysop label wins over deleted, and deleted
  // wins over game operator.
  const char* status = Strip(Knight.Name, 'B', ' ') == Strip(Config.SysopName, 'B', ' ')
                           ? " [ !SYSOP PLAYER!] "
                       : Knight.Deleted ? " [ >> DELETED << ] "
                       : Knight.GameOp  ? " [GAME OPERATOR!!] "
                                        : " [ NORMAL PLAYER ] ";
  // The last-played date comes from Call.PreviousLastPlayed, which keeps the date from before this
  // call.
  DoorSetStatusPage(1, "\xB3 KNIGHT: " + PadRight(Knight.Name, 35, ' ') + "\xB3 Press F9 for Help ",
                    "\xB3 LAST PLAYED:  " + PadRight(JulianToDate(Call.PreviousLastPlayed, 1), 11, ' ') +
                        "\xB3 TURNS LEFT: " + PadRight(IntToStr(Knight.TurnsLeft), 4, ' ') +
                        "\xB3 STATUS: " + status);
}
