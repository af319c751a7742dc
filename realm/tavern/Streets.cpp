/*
 * Runs the courtyard's street fights. The caller types a knight's name, and ChooseStreetOpponent
 * checks it against a refreshed roster and the callers now on other nodes. FightInTheStreet then
 * claims that knight's record, checks again, fights, and settles the result into the stored record
 * under the store lock. ListCourtyardKnights pages through the knights a fight could pick.
 * LeaveInCourtyard parks the caller's own knight there with Whereabouts 255 and ends the call.
 * PlayingNow is shared state, refilled by LookWhoPlays before each choice and each page.
 */
#include "tavern/Streets.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "combat/Appraisal.h"
#include "combat/Battle.h"
#include "door/Door.h"
#include "knight/Equipment.h"
#include "prompts/Prompts.h"
#include "screen/Colours.h"
#include "store/CallState.h"
#include "store/News.h"
#include "store/Store.h"
#include "store/StoreLock.h"
#include "store/Gates.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

// The Whereabouts value of a knight left wandering; LeaveInCourtyard writes the same 255.
constexpr std::uint8_t InTheCourtyard = 255;

MenuRow MenuChoice(char key, std::string_view rest) {
  return MenuRow{{{Yellow, " "},
                  {LightBlue, " ["},
                  {White, std::string(1, key)},
                  {LightBlue, "]"},
                  {LightCyan, PadRight(rest, 35)}}};
}

// The callers in the realm on other nodes, as last looked up: their knights
// are in play, not left in the courtyard, whatever their records still say.
std::vector<std::string> PlayingNow;

void LookWhoPlays() {
  PlayingNow.clear();
  // Entries with no caller are skipped. Names go through NameKey so that they compare with a
  // roster entry's UserName treated the same way.
  for (const LockHolder& e : OthersInRealm())
    if (!e.Caller.empty()) PlayingNow.push_back(NameKey(e.Caller));
}

bool InPlay(const KnightEntry& e) {
  return std::find(PlayingNow.begin(), PlayingNow.end(), NameKey(e.UserName)) != PlayingNow.end();
}

// A knight the courtyard list shows: wandering there, not in play on another
// node, and not the caller's own.
bool Listable(int ordinal) {
  // Callers keep ordinal within 1..RosterCount, or RosterEntry throws.
  const KnightEntry& e = RosterEntry(ordinal);
  return e.Whereabouts == InTheCourtyard && !InPlay(e) && Strip(e.Name, 'B', ' ') != Strip(Knight.Name, 'B', ' ');
}

// Writes the opponent back at the record he was read from and refreshes his
// roster entry. (Saving by name would write the first of two knights of the
// same name over the other.)
void SaveOpponent(int ordinal, const KnightRecord& opponent) {
  if (Call.NoSave) return;
  SaveKnightAt(ordinal, opponent);
}

// Empties a slot the victor took an item from, and every hand or body
// place that held it.
void TakeFrom(Slots<std::uint8_t, 10>& items, Slots<std::uint8_t, 10>& wear, int slot,
              std::initializer_list<std::int16_t*> held) {
  // A slot of 0 or past Count leaves everything untouched. Otherwise, with LeftHand 3, item 3 and
  // its uses are cleared and any hand holding 3 is emptied.
  if (slot < 1 || slot > items.Count) return;
  items[slot] = 0;
  wear[slot] = 0;
  for (std::int16_t* place : held)
    if (*place == slot) *place = 0;
}

void Refuse(const char* refusal) {
  WriteColour(White, Black, refusal);
  DoorNewLine();
  PressReturn();
}

void FightInTheStreet() {
  DoorClearScreen();
  DoorNewLine();
  WriteCentredLn(Yellow, "To insure thy true Choice of Opponent,");
  WriteCentredLn(Yellow, "thou art required to type the complete name of the Knight...");
  DoorNewLine();
  WriteColour(LightGreen, Black, " ENTER the NAME of the Knight: ");
  WriteColour(White, Black, "");
  // Up to 35 characters, the length of a knight's name.
  const std::string typed = DoorReadLine("", 1, 35);
  DoorNewLine();
  StreetChoice choice = ChooseStreetOpponent(typed);
  if (choice.Refusal) {
    Refuse(choice.Refusal);
    return;
  }
  // Kept so the recheck can tell whether the name still leads to the same record.
  const int recordNumber = RosterEntry(choice.Ordinal).RecordNumber;
  // The knight is this node's foe alone until the fight is settled; the
  // checks are made again under the claim, for what another node did to him
  // just before it (slew him, or entered the realm with him).
  KnightClaim claim(recordNumber);
  if (!claim.Held()) {
    Refuse(" That Knight is already battling another in the streets!!");
    return;
  }
  choice = ChooseStreetOpponent(typed);
  // After a reload the name may resolve to another record, and that is refused too.
  if (choice.Refusal || RosterEntry(choice.Ordinal).RecordNumber != recordNumber) {
    Refuse(choice.Refusal ? choice.Refusal : " That Knight is not in the Courtyard!!");
    return;
  }
  // Read only after the claim is held, so the fight starts from his current record.
  const KnightRecord opponent = ReadKnight(recordNumber);
  const std::string name = Strip(opponent.Name, 'B', ' ');
  // before is kept so SettleStreetFight can see which items the fight took.
  const FoeRecord before = StreetFoe(opponent);
  FoeRecord foe = before;

  Battle.BattleRange = 0;
  Battle.BattleFirstStrike = 0;
  Battle.BattleMayMove = 1;
  Battle.BattleMayFlee = 1;
  Battle.FoeKindWanted = 0;
  Battle.NarrowFoeLevels = 0;
  ShowFoeStatistics(foe, true);
  AddNews(Strip(Knight.Name, 'B', ' ') + " engages in street battle!!");
  AddNews("    Against: " + name);

  Battle.BattleVsKnight = 1;
  Battle.BattleFoeMaxHitPoints = opponent.MaxHitPoints;
  const std::int32_t goldBefore = Knight.GoldInHand;
  FightBattle(foe);
  // Computed in 64 bits so the difference cannot overflow. It is the caller's gain, taken from the
  // opponent if he is slain.
  const std::int64_t goldTaken = std::int64_t{Knight.GoldInHand} - goldBefore;

  // The opponent's stored record is read, changed and written at once, so
  // that a line lost anywhere in the fight leaves it whole, and under the
  // store lock, so that another node's change of him stands.
  StoreLock lock;
  // The claim is still held. This lock, and SaveOpponent's nested one, last until the function
  // returns.
  KnightRecord stored = ReadKnight(recordNumber);
  switch (SettleStreetFight(stored, before, foe, goldTaken)) {
    case StreetOutcome::Slain:
      SaveOpponent(choice.Ordinal, stored);
      AddNews(name + " is slain in combat!!!");
      break;
    case StreetOutcome::Escaped:
      SaveOpponent(choice.Ordinal, stored);
      AddNews("    Outcome: " + name + " is forced to seek refuge...");
      break;
    // On a flight or no outcome, the opponent's stored record is not written.
    case StreetOutcome::Fled:
      AddNews("    Outcome: " + Strip(Knight.Name, 'B', ' ') + " flees the battle in shame!");
      break;
    case StreetOutcome::None:
      break;
  }
}

}  // namespace

StreetChoice ChooseStreetOpponent(std::string_view typed) {
  RefreshRoster();
  LookWhoPlays();
  const std::string key = NameKey(typed);
  // The self-check comes first, before any roster lookup.
  if (key == NameKey(Knight.Name)) return {0, " Thou canst not fight thyself!! "};
  int found = 0;
  if (!key.empty())
    for (int n = 1; n <= RosterCount(); ++n)
      if (NameKey(RosterEntry(n).Name) == key) found = n;
  if (found == 0) return {0, " That Knight is not within this kingdom!! "};
  if (RosterEntry(found).Whereabouts != InTheCourtyard) return {0, " That Knight is not in the Courtyard!!"};
  if (RosterEntry(found).HitPoints <= 0) return {0, " That Knight is not among the living!!"};
  if (InPlay(RosterEntry(found))) return {0, " That Knight is within the Realm right now, not idling in the Courtyard!!"};
  // Found knights come back with no refusal. Every refusal has ordinal 0.
  return {found, nullptr};
}

FoeRecord StreetFoe(const KnightRecord& knight) {
  FoeRecord foe = KnightAsFoe(knight);
  // Marked so the victor can take his weapons and armour.
  foe.WeaponsTakeable = 1;
  foe.ArmoursTakeable = 1;
  return foe;
}

StreetOutcome SettleStreetFight(KnightRecord& opponent, const FoeRecord& before, const FoeRecord& after,
                                std::int64_t goldTaken) {
  // A slain knight is left at 0 hit points and taken out of the courtyard.
  if (after.HitPoints < 1) {
    opponent.HitPoints = 0;
    opponent.Whereabouts = 0;
    opponent.Whereabouts2 = 0;
    // An item present in before and gone from after was taken. Weapon1 maps to LeftHand, Weapon2
    // to RightHand, Armour1 to ArmourWorn and Armour2 to ShieldHeld.
    if (before.Weapon1 != 0 && after.Weapon1 == 0)
      TakeFrom(opponent.Weapons, opponent.WeaponUses, opponent.LeftHand,
               {&opponent.LeftHand, &opponent.RightHand});
    if (before.Weapon2 != 0 && after.Weapon2 == 0)
      TakeFrom(opponent.Weapons, opponent.WeaponUses, opponent.RightHand,
               {&opponent.LeftHand, &opponent.RightHand});
    if (before.Armour1 != 0 && after.Armour1 == 0)
      TakeFrom(opponent.Armours, opponent.ArmourRounds, opponent.ArmourWorn,
               {&opponent.ArmourWorn, &opponent.ShieldHeld});
    if (before.Armour2 != 0 && after.Armour2 == 0)
      TakeFrom(opponent.Armours, opponent.ArmourRounds, opponent.ShieldHeld,
               {&opponent.ArmourWorn, &opponent.ShieldHeld});
    // With 100 gold and 40 taken, 60 remains. The result is kept within int32.
    opponent.GoldInHand = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        std::int64_t{opponent.GoldInHand} - goldTaken, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
    return StreetOutcome::Slain;
  }
  // An escaped knight is healed to his maximum and leaves the courtyard.
  if (Battle.BattleFoeEscaped) {
    opponent.Whereabouts = 0;
    opponent.Whereabouts2 = 0;
    opponent.HitPoints = opponent.MaxHitPoints;
    return StreetOutcome::Escaped;
  }
  if (Battle.BattleKnightFled) return StreetOutcome::Fled;
  return StreetOutcome::None;
}

void StreetFights() {
  // Return is a stop key but matches no branch, so it only redraws the menu.
  constexpr std::string_view keys = "\rELQ";
  for (;;) {
    DoorClearScreen();
    MenuStopKeys(keys);
    BoxedMenu(40, "Fighting Knights in the Courtyard",
              {MenuChoice('E', "nter the NAME of the Knight"), MenuChoice('L', "ist of Courtyard Knights"),
               MenuChoice('Q', "uit to the Streets")});
    WriteColour(LightGreen, Black, CentreLine("Thy Choice? ", 40));
    const char key = MenuKey(keys);
    DoorNewLine();
    if (key == 'E') FightInTheStreet();
    if (key == 'L') ListCourtyardKnights();
    if (key == 'Q') return;
  }
}

void ListCourtyardKnights() {
  constexpr std::string_view keys = "\rDNP";
  constexpr int PageRows = 9;
  int start = 1;
  for (;;) {
    RefreshRoster();
    LookWhoPlays();
    DoorClearScreen();
    MenuStopKeys(keys);
    std::vector<MenuRow> rows;
    int n = start;
    // Stops once nine rows are filled. n is then the first ordinal not yet scanned.
    for (; n <= RosterCount() && static_cast<int>(rows.size()) < PageRows; ++n) {
      if (!Listable(n)) continue;
      const KnightEntry& e = RosterEntry(n);
      rows.push_back(
          MenuRow{{{Yellow, " "},
                   {White, PadRight(e.Name, 41)},
                   e.HitPoints <= 0 ? MenuSegment{LightRed, " DEAD! "} : MenuSegment{Black, "       "},
                   {Yellow, " "}}});
    }
    const int scan = n;
    if (!rows.empty()) rows.push_back(MenuRow{{}, true});
    rows.push_back(PageKeysRow(1, 22));
    rows.back().Segments.push_back({Yellow, " "});
    BoxedMenu(50, "Knights in the Courtyard", rows);
    WriteColour(LightGreen, Black, CentreLine(" Thy Choice? ", 51));
    switch (MenuKey(keys)) {
      case 'N':
        WriteColourLn(White, Black, "NEXT");
        // Moves to the first listable knight at or after scan. If there is none, start stays put
        // and the same page is redrawn.
        for (int m = scan; m <= RosterCount(); ++m)
          if (Listable(m)) {
            start = m;
            break;
          }
        break;
      case 'P': {
        // A whole page back: nine listable knights before this page, or the first.
        WriteColourLn(White, Black, "PREV");
        int passed = 0, back = start;
        // With start 20 and knights 3..19 listable, the scan counts 19 down to 11 and start
        // becomes 11. Fewer than nine found sends start to 1.
        for (int m = start - 1; m >= 1 && passed < PageRows; --m)
          if (Listable(m)) {
            back = m;
            ++passed;
          }
        start = passed < PageRows ? 1 : back;
        break;
      }
      case 'D':
        WriteColourLn(White, Black, "DONE");
        return;
    }
  }
}

void LeaveInCourtyard() {
  DoorClearScreen();
  DoorNewLine();
  WriteCentredLn(White, "Leaving thy Knight in the Courtyard?");
  DoorNewLine();
  WriteCentredLn(LightCyan, "Leaving thy Knight to wander the streets will leave");
  WriteCentredLn(LightCyan, "him open to attacks so be certain thou hast readied");
  WriteCentredLn(LightCyan, "thy weapons and armour...");
  DoorNewLine();
  WriteCentredLn(Yellow, "Thy Knight will retain any remaining turns that thou");
  WriteCentredLn(Yellow, "may return again for adventure this day.");
  DoorNewLine();
  WriteColour(LightGreen, 0, CentreLine("Dost thou leave thy Knight in the Courtyard? (y/N) "));
  // Only Y leaves the knight; Return and N keep him.
  if (MenuKey("YN\r") != 'Y') {
    WriteColourLn(White, 0, "NO");
    return;
  }
  WriteColourLn(White, 0, "YES");
  Knight.LastPlayed = TodayJulian();
  Knight.Whereabouts = 255;
  Knight.Whereabouts2 = 255;
  // Saved through the current knight's merge, before DoorExit ends the call.
  SaveKnight(Knight);
  WriteColourLn(LightCyan, 0, "  You leave your Knight to wander the streets...");
  DoorExit(EndReason::Normal);
}
