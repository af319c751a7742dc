/*
 * Builds the sysop's status bar and binds his hot keys for a call. The Fill functions write text
 * lines into the door's numbered status pages from the global Knight, Lists and Config, and the F
 * keys show those pages. The Alt keys and arrows change the knight, open chat or the shell, or end
 * the call, then redraw the page they touched. InstallSysopKeys fills the help page before binding
 * the keys, so it runs once the door is open and before the caller's knight is loaded. Until then,
 * the name lookups show blanks.
 */
#include "start/SysopKeys.h"

#include <cstdint>
#include <string>

#include "door/Door.h"
#include "king/King.h"
#include "knight/KnightMenu.h"
#include "prompts/Prompts.h"
#include "screen/Colours.h"
#include "start/Shell.h"
#include "store/CallState.h"
#include "store/Store.h"
#include "text/Text.h"

namespace {

// The separator byte placed between status-bar fields; Bar wraps it in a one-character string so
// it can be joined with '+'.
constexpr char V = '\xB3';

std::string Bar() { return std::string(1, V); }

// Item names for the status bar; an item number the lists do not hold (no
// knight yet, a shrunken catalogue) shows as blanks rather than ending the call.
std::string WeaponInHand(int slot) {
  if (slot < 1 || slot > 10) return "";
  // The slot is used directly as the array index, so slots 1 to 10 are read and index 0 never is.
  int item = Knight.Weapons[static_cast<std::size_t>(slot)];
  if (item < 1 || item > static_cast<int>(Lists.Weapons.size())) return "";
  return Strip(WeaponEntry(item).Name, 'R', ' ');
}

std::string ArmourWorn(int slot) {
  if (slot < 1 || slot > 10) return "";
  int item = Knight.Armours[static_cast<std::size_t>(slot)];
  if (item < 1 || item > static_cast<int>(Lists.Armours.size())) return "";
  return Strip(ArmourEntry(item).Name, 'R', ' ');
}

std::string GuildOf() {
  int guild = Knight.Guild;
  if (guild < 1 || guild > static_cast<int>(Lists.Guilds.size())) return "";
  return Strip(GuildEntry(guild).GuildName, 'R', ' ');
}

// Both names go through Strip with 'B' before the compare, so blanks kept around a stored name do
// not stop the sysop's own knight matching.
bool IsSysopsKnight() { return Strip(Knight.Name, 'B', ' ') == Strip(Config.SysopName, 'B', ' '); }

void ShowPage1() {
  FillKnightStatusPage();
  DoorStatusPage(1);
}

void ShowPage4() {
  FillStatusPage4();
  DoorStatusPage(4);
}

// The sysop's own knight keeps his marks; any other is saved at once.
void Toggle(std::uint8_t& mark) {
  if (!IsSysopsKnight()) {
    // A flip between 0 and 1 only: any nonzero mark becomes 0, and 0 becomes 1.
    mark = mark ? 0 : 1;
    // Before the knight is in the realm the change stays in memory and is not saved.
    if (Call.InRealm) SaveKnight(Knight);
  }
  // The page is redrawn even for the sysop's own knight, whose mark did not change.
  ShowPage1();
}

}  // namespace

void FillStatusPage2() {
  DoorSetStatusPage(
      2, Bar() + " KNIGHT: " + PadRight(Knight.Name, 35) + Bar() + " GUILD:  " + PadRight(GuildOf(), 30),
      Bar() + " LEVEL:  " + PadRight(IntToStr(Knight.Level), 3) +
          "  EXPERIENCE: " + PadRight(IntToStr(Knight.Experience), 18));
}

// This shares page 4 with the attribute lines, so F3 overwrites them until F4 or an HP arrow
// refills the page.
void FillVoteLine() { DoorSetStatusPage(4, "  VOTED FOR: " + PadRight(Knight.VotedFor, 35), "    "); }

void FillStatusPage4() {
  // Each value is right-aligned in three columns, for example 7 shows as "  7".
  auto attr = [](const AttributeTriple& a) { return PadLeft(IntToStr(a.Value), 3); };
  std::string line2 = Bar() + "  WIS: " + attr(Knight.Wisdom) + Bar() + "  CHA: " + attr(Knight.Charisma) +
                      Bar() + "          " + Bar() + "  Gold In Hand:        " + IntToStr(Knight.GoldInHand);
  if (Knight.Poisoned) line2 += "  [POISONED!] ";
  DoorSetStatusPage(4,
                    Bar() + "  STR: " + attr(Knight.Strength) + Bar() +
                        "  END: " + attr(Knight.Constitution) + Bar() + "  DEX: " + attr(Knight.Dexterity) +
                        Bar() + "  HitPoints (Cur/Max): " + IntToStr(Knight.HitPoints) + "/" +
                        IntToStr(Knight.MaxHitPoints),
                    line2);
}

void FillStatusPage5() {
  DoorSetStatusPage(5,
                    Bar() + " Current Weapon(s): " + PadRight(WeaponInHand(Knight.LeftHand), 30) +
                        PadRight(WeaponInHand(Knight.RightHand), 30),
                    Bar() + " Current Armour(s): " + PadRight(ArmourWorn(Knight.ArmourWorn), 30) +
                        PadRight(ArmourWorn(Knight.ShieldHeld), 30));
}

void FillHelpPage() {
  DoorSetStatusPage(
      9, "ALT + [C]hat    [D]elete   [J]ump to DOS  \xB3 \x18 \x19 = Turns \xB3 F1-F9 = Player Stats ",
      "      [G]ameOp  [H]ang-Up (Return to BBS) \xB3 \x1B \x1A = HP    \xB3  F10  = Status Off");
}

void ToggleDeleted() {
  // The same key hides the caller's screen from the sysop's, or shows it again.
  if (!Door.LocalMode) Door.MirrorOn = !Door.MirrorOn;
  Toggle(Knight.Deleted);
}
void ToggleGameOp() { Toggle(Knight.GameOp); }

void HangUp() {
  DoorNewLine();
  DoorNewLine();
  WriteColour(LightGreen, Black, " The Royal Guard ");
  WriteColour(LightRed, Black, "\"escorts\" ");
  WriteColour(LightGreen, Black, "thee to the gate..");
  DoorDelay(1000);
  DoorNewLine();
  DoorExit(EndReason::Normal);
}

void JumpToShell() {
  DoorNewLine();
  WriteColour(LightGreen, Black, " The King is Exiting the Realm..  Pray thee wait but a moment..");
  WriteColourLn(LightGrey, Black, " ");
  RunSysopShell();
  WriteColour(White, Black, " \"Thanks for thy patience..\" ");
  WriteColourLn(LightGreen, Black, "states the King upon returning...");
}

void InstallSysopKeys() {
  using namespace ScanCode;
  auto ext = [](std::uint8_t code) { return DoorKey{code, true}; };
  // Filled here rather than at the F9 press, because F9 only shows page 9 and never refills it.
  FillHelpPage();
  Door.HotKeys = {
      {ext(AltC), KingChat},
      {ext(AltD), ToggleDeleted},
      {ext(AltG), ToggleGameOp},
      {ext(AltJ), JumpToShell},
      {ext(AltH), HangUp},
      {ext(Up),
       [] {
         ++Knight.TurnsLeft;
         ShowPage1();
       }},  // a byte: 255 wraps to 0
      {ext(Down),
       [] {
         --Knight.TurnsLeft;
         ShowPage1();
       }},
      {ext(Left),
       [] {
         // Together with the Right key's guard, this keeps hit points between 0 and 9999.
         if (Knight.HitPoints > 0) --Knight.HitPoints;
         ShowPage4();
       }},
      {ext(Right),
       [] {
         if (Knight.HitPoints < 9999) ++Knight.HitPoints;
         ShowPage4();
       }},
      {ext(F1), ShowPage1},
      {ext(F2),
       [] {
         FillStatusPage2();
         DoorStatusPage(2);
       }},
      {ext(F3),
       [] {
         // Unlike F4, this does not refill the attribute lines, so page 4 then shows only the
         // vote.
         FillVoteLine();
         DoorStatusPage(4);
       }},
      {ext(F4), ShowPage4},
      {ext(F5),
       [] {
         FillStatusPage5();
         DoorStatusPage(5);
       }},
      {ext(F6), [] { DoorStatusPage(6); }},
      {ext(F7), [] { DoorStatusPage(7); }},
      {ext(F8), [] { DoorStatusPage(8); }},
      {ext(F9), [] { DoorStatusPage(9); }},
      {ext(F10), [] { DoorStatusPage(10); }},
  };
}
