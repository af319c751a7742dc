/*
 * Brings the caller's knight into the realm at the start of a call. EnterRealm loads the roster
 * and either finds the caller's knight or has CreateKnight make one, then sorts out the day. A new
 * day refills the turns and may offer Resurrection, while a dead or worn-out knight is sent away
 * through EndVisit. CreateKnight rolls traits with RollNewKnight until they are accepted and takes
 * a name from ChooseName. It then stores the knight under the store lock after checking the name
 * again. When the caller begins anew, CreateKnight rewrites the caller's own record.
 */
#include "knight/Entry.h"

#include <optional>

#include "door/Door.h"
#include "files/Files.h"
#include "knight/Death.h"
#include "prompts/Prompts.h"
#include "random/Random.h"
#include "screen/Colours.h"
#include "store/CallState.h"
#include "store/News.h"
#include "store/Store.h"
#include "store/StoreLock.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

// Only the low byte of the configured count is used, which is the range of the byte TurnsLeft it
// is stored into.
int TurnsPerDay() { return Config.TurnsPerDay & 0xFF; }

// Each visit that comes here ends through DoorExit after the Return pause; lineEndAfterSecond only
// adds a blank line.
void EndVisit(const char* first, const char* second, bool lineEndAfterSecond) {
  DoorNewLine();
  DoorNewLine();
  WriteColourLn(White, 0, first);
  WriteColour(White, 0, second);
  DoorNewLine();
  if (lineEndAfterSecond) DoorNewLine();
  PressReturn();
  DoorExit(EndReason::Normal);
}

void DiedThisDay() {
  EndVisit("  Thy Knight hast died this day... ",
           "  Return again tomorrow that thou may have him ressurrected...", true);
}

void RestingThisDay() {
  EndVisit("  Thou hast used up thy turns for this day... ",
           "  Thy Knight is resting and is not to be disturbed... ", false);
}

void Resurrection() {
  const std::string name = Knight.Name;
  DoorNewLine();
  DoorNewLine();
  WriteColourLn(Yellow, 0, "  Thy Knight hast died serving the King, " + Call.CallerName + ". . .");
  WriteColourLn(White, 0, "  Dost thou wish to be resurrected or dost thou wish to begin anew? ");
  DoorNewLine();
  WriteColour(White, 0, "                 [");
  WriteColour(LightGreen, 0, "1");
  WriteColourLn(White, 0, "]  Bring " + name + " back to life");
  WriteColour(White, 0, "                 [");
  WriteColour(LightGreen, 0, "2");
  WriteColourLn(White, 0, "]  Create a new Knight");
  DoorNewLine();
  WriteColour(White, 0, "               Thy Choice, Spirit?? ");
  if (MenuKey("12") == '1') {
    WriteColour(Yellow, 0, " RESURRECT! ");
    DoorNewLine();
    DoorNewLine();
    WriteColourLn(White, 0, "  Calling the Spirit of " + name + " . . .");
    WriteColour(DarkGrey, 0, name);
    DoorDelay(800);
    WriteColour(LightGrey, 0, "   " + name);
    DoorDelay(800);
    WriteColour(White, 0, "   " + name + "!!!");
    DoorDelay(500);
    DoorNewLine();
    DoorNewLine();
    // Two lines of one sentence, each starting with its own two blanks.
    WriteColourLn(White, 0, "  With a marginal loss to thy total life points, ");
    WriteColourLn(White, 0, "  thou hast been successfully reincarnated . . .");
    // Maximum health drops by Random(10) only when it is above 10. Current health is then refilled
    // to the new maximum and poison is cleared before the save.
    if (Knight.MaxHitPoints > 10)
      Knight.MaxHitPoints = static_cast<std::int16_t>(Knight.MaxHitPoints - Random(10));
    PressReturn();
    Knight.HitPoints = Knight.MaxHitPoints;
    AddNews(name + " mysteriously appears in the Realm...");
    Knight.Poisoned = 0;
    Knight.PoisonLevel = 0;
    SaveKnight(Knight);
    return;
  }
  // Read by ChooseName and CreateKnight: the caller's existing record is rewritten, not appended,
  // and its old name does not count as taken.
  Call.BeginningAnew = true;
  WriteColour(Yellow, 0, " RESTART ANEW! ");
  DoorNewLine();
  DoorNewLine();
  WriteColour(White, 0, "  Releasing the Spirit of " + name + " . . .");
  DoorDelay(200);
  DoorNewLine();
  WriteColourLn(White, 0, "  Locating a new Knight . . .");
  DoorDelay(200);
  CreateKnight();
  AddNews(Knight.Name + " appears in the Realm...");
  FreeRoster();
  LoadRoster();
}

void ShowTraits(const KnightRecord& k) {
  auto labelled = [](const std::string& label, const std::string& value, int valueColour) {
    WriteColour(LightCyan, 0, label);
    WriteColourLn(valueColour, 0, value);
  };
  DoorNewLine();
  // Shows guild, weapon and armour entry 1 rather than fields of k, because RollNewKnight starts
  // each knight in guild 1 with weapon and armour 1.
  labelled(" Guild:      ", GuildEntry(1).GuildName, Yellow);
  DoorNewLine();
  WriteColour(LightCyan, 0, " Health Points: (Current/Maximum) ");
  WriteColour(Yellow, 0, IntToStr(k.HitPoints));
  WriteColour(LightCyan, 0, "/");
  WriteColourLn(Yellow, 0, IntToStr(k.MaxHitPoints));
  DoorNewLine();
  labelled(" Gold in Hand: ", IntToStr(k.GoldInHand), Yellow);
  labelled(" Gold in Bank: ", IntToStr(k.GoldInBank), Yellow);
  DoorNewLine();
  labelled(" Weapon in Use: ", WeaponEntry(1).Name, White);
  labelled(" Armour in Use: ", ArmourEntry(1).Name, White);
  DoorNewLine();
  labelled(" Strength:    ", IntToStr(k.Strength.Value), Yellow);
  labelled(" Dexterity:   ", IntToStr(k.Dexterity.Value), Yellow);
  labelled(" Endurance:   ", IntToStr(k.Constitution.Value), Yellow);
  labelled(" Wisdom:      ", IntToStr(k.Wisdom.Value), Yellow);
  labelled(" Charisma:    ", IntToStr(k.Charisma.Value), Yellow);
  DoorNewLine();
}

void Bracketed(char key, const char* rest) {
  WriteColour(LightBlue, 0, "[");
  WriteColour(White, 0, std::string(1, key));
  WriteColour(LightBlue, 0, "]");
  WriteColour(LightCyan, 0, rest);
}

// Asks until the caller gives a name no other knight holds and confirms it.
std::string ChooseName() {
  // When beginning anew, the caller's own entry is skipped in the taken check, so the old name may
  // be chosen again; -1 matches no ordinal.
  int oldOrdinal = Call.BeginningAnew ? FindKnightByUser(Call.CallerName) : -1;
  for (;;) {
    DoorClearScreen();
    DoorNewLine();
    WriteCentredLn(White, "Thou dost need enter thy name...");
    DoorNewLine();
    WriteCentredLn(LightCyan, "Choosing the name (alias/handle) of thy Knight is most important!");
    DoorNewLine();
    WriteCentredLn(LightCyan, "The name thou dost choose shalt be used henceforth within the game!!");
    DoorNewLine();
    DoorNewLine();
    WriteColour(LightGreen, 0, PadLeft("Enter thy Knights Name:  ", 30, ' '));
    WriteColour(Yellow, 1, std::string(35, ' '));
    for (int i = 0; i < 35; ++i) DoorEraseChar(' ');
    DoorSetColour(1, Yellow, false);
    std::string name = DoorReadLine("", 0, 35);
    DoorNewLine();
    // A name of blanks only would match nobody's and everybody's blank name:
    // ask again.
    if (Strip(name, 'B', ' ').empty()) continue;

    RefreshRoster();  // knights made on other nodes meanwhile
    bool taken = false;
    for (const KnightEntry& entry : Lists.Roster)
      if (entry.Ordinal != oldOrdinal && NameKey(entry.Name) == NameKey(name)) taken = true;
    if (taken) {
      WriteCentredLn(White, "That name be taken already by another Knight!");
      DoorNewLine();
      PressReturn();
      continue;
    }

    std::string sentence = " Thou hast entered " + name + " as thy Knight's Name..";
    // Centres the sentence on column 34 by hand, because the name is written in its own colour.
    // For example, the name "Bob" gives a 45-character sentence, 45 / 2 = 22, and an indent of 12.
    // A negative indent is clamped to none.
    int indent = 34 - static_cast<int>(sentence.size()) / 2;
    WriteColour(White, 0,
                std::string(static_cast<std::size_t>(std::max(indent, 0)), ' ') + " Thou hast entered ");
    WriteColour(Yellow, 0, name);
    WriteColourLn(White, 0, " as thy Knight's Name..");
    WriteColour(LightGreen, 0, CentreLine("Be this thy chosen name? (y/N)"));
    // Only Y accepts; Return or N starts the naming over from the top.
    if (MenuKey("\rYN") == 'Y') return name;
  }
}

}  // namespace

KnightRecord RollNewKnight(const std::string& userName) {
  KnightRecord k;
  k.UserName = userName;
  k.LastPlayed = TodayJulian();
  k.TurnsLeft = static_cast<std::uint8_t>(TurnsPerDay());
  k.Fatigue = 10;
  k.GoldInHand = RollDice(5, 75);
  k.GoldInBank = 200;
  k.HitPoints = k.MaxHitPoints = static_cast<std::int16_t>(Random(100) + 200);
  k.Guild = 1;
  k.Whereabouts = 1;
  for (AttributeTriple* a : {&k.Strength, &k.Dexterity, &k.Wisdom, &k.Constitution, &k.Charisma})
    *a = {static_cast<std::uint8_t>(Random(9) + 10), 0, 0};
  UpdateSkills(k);
  // UpdateSkills derives Offense and Defense; a value over 100 is set back to 90, not to 100.
  if (k.Offense > 100) k.Offense = 90;
  if (k.Defense > 100) k.Defense = 90;
  k.LeftHand = 1;
  k.ArmourWorn = 1;
  k.MagicReady1 = 1;
  // Slot 1 of each list holds the starting weapon, armour and magic, with their uses read from the
  // items' own records and three of the magic.
  k.Weapons[1] = 1;
  k.Armours[1] = 1;
  k.Magics[1] = 1;
  k.MagicCount[1] = 3;
  k.WeaponUses[1] = ReadWeapon(1).MaxUses;
  k.ArmourRounds[1] = ReadArmour(1).Rounds;
  k.MagicUses[1] = ReadMagic(1).MaxUses;
  return k;
}

void CreateKnight() {
  // Record numbers are bytes: past 256 knights no record could be reached,
  // whatever the configuration allows.
  bool full = RosterCount() >= Config.MaxKnights || RosterCount() >= MaxKnightRecords;
  // Beginning anew rewrites the caller's own record, so a full realm does not stop it.
  if (full && !Call.BeginningAnew) {
    DoorClearScreen();
    DoorNewLine();
    WriteCentredLn(White, "This Realm houses a maximum of " + IntToStr(Config.MaxKnights) + " knights.");
    WriteCentredLn(Yellow, "Come back again when the kingdom is not so full..");
    DoorNewLine();
    PressReturn();
    Call.NoSave = true;
    DoorExit(EndReason::Normal);
  }

  KnightRecord k;
  for (;;) {
    DoorNewLine();
    DoorNewLine();
    DoorClearScreen();
    WriteColour(LightGreen, 0, " Creating Knight for: ");
    WriteColour(White, 0, Call.CallerName);
    // Each pass rolls a fresh knight; nothing of a refused roll is kept.
    k = RollNewKnight(Call.CallerName);
    ShowTraits(k);
    WriteColour(LightGreen, 0, "  Are these traits acceptable?  ");
    WriteColour(LightGrey, 0, "(");
    Bracketed('Y', "es  ");
    Bracketed('N', "o  ");
    Bracketed('Q', "uit to BBS");
    WriteColour(LightGrey, 0, ") ");
    char answer = MenuKey("YNQ");
    if (answer == 'Y') break;
    if (answer == 'Q') {
      Call.NoSave = true;
      DoorExit(EndReason::Normal);
    }
  }

  std::string players = DataFile("PLAYERS.VR");
  int recordNumber = -1;
  // The name is checked again as the knight is stored, in one step: another
  // node's new knight may have taken it since it was chosen.
  auto store = [&]() -> std::optional<int> {
    StoreLock lock;
    RefreshRoster();
    // own is the caller's stored record number when beginning anew and -1 otherwise; the name may
    // already belong to that record without counting as taken.
    const int own = Call.BeginningAnew ? RosterEntry(FindKnightByUser(k.UserName)).RecordNumber : -1;
    const int holder = FindKnightByName(k.Name);
    // nullopt tells the loop below that another knight's record holds the name, so the caller is
    // told and named again.
    if (holder > 0 && RosterEntry(holder).RecordNumber != own) return std::nullopt;
    // A new knight is appended and its record number returned; a restart rewrites the caller's own
    // record in place.
    if (own < 0) return AppendKnight(k);
    WriteKnight(own, k);
    return own;
  };
  for (;;) {
    k.Name = ChooseName();
    DoorNewLine();
    DoorNewLine();
    WriteColour(Yellow, 0, " Saving Thine Character . . .");
    // Without PLAYERS.VR nothing is stored and recordNumber stays -1, so KnightLoaded is skipped
    // below.
    if (!FileExists(players)) break;
    if (std::optional<int> stored = store()) {
      recordNumber = *stored;
      break;
    }
    DoorNewLine();
    WriteCentredLn(White, "That name be taken already by another Knight!");
    DoorNewLine();
    PressReturn();
  }
  Knight = k;
  if (recordNumber >= 0) KnightLoaded(recordNumber);
  // Guild 1 gains a member for each knight made here, matching the Guild = 1 set by RollNewKnight.
  UpdateGuild(1, [](GuildRecord& guild) { guild.MemberCount = static_cast<std::int16_t>(guild.MemberCount + 1); });
  WriteColourLn(White, 0, " DONE! ");
}

void EnterRealm() {
  if (!FileExists(DataFile("PLAYERS.VR"))) DoorExit(EndReason::Normal);
  Call.BeginningAnew = false;
  FreeRoster();
  LoadRoster();

  int n = FindKnightByUser(Call.CallerName);
  // A found, undeleted entry is loaded; any other n leads to creating a knight.
  if (n <= RosterCount() && !RosterEntry(n).Deleted) {
    Knight = ReadKnight(RosterEntry(n).RecordNumber);
    KnightLoaded(RosterEntry(n).RecordNumber);
  } else {
    CreateKnight();
    AddNews(Strip(Knight.Name, 'B', ' ') + " becomes a Knight of the Realm...");
    FreeRoster();
    LoadRoster();
  }

  if (Knight.TurnsLeft > TurnsPerDay()) Knight.TurnsLeft = static_cast<std::uint8_t>(TurnsPerDay());
  if (Call.CallerName == Config.SysopName) Knight.GameOp = 1;
  // Kept before LastPlayed can change below, so the day of the previous visit stays known for the
  // call.
  Call.PreviousLastPlayed = Knight.LastPlayed;

  std::string newsWord;
  std::uint16_t today = TodayJulian();
  // On the same day, a dead or out-of-turns knight is turned away, because neither is refreshed
  // until a new day.
  if (today == Knight.LastPlayed) {
    if (Knight.HitPoints < 1) DiedThisDay();
    if (Knight.TurnsLeft == 0) RestingThisDay();
    newsWord = " re-enters the Realm...";
  } else {
    // A new day refills the turns first, so the check after Resurrection sends the knight to rest
    // only when TurnsPerDay itself is 0.
    Knight.TurnsLeft = static_cast<std::uint8_t>(TurnsPerDay());
    Knight.LastPlayed = today;
    if (Knight.HitPoints < 1) Resurrection();
    if (Knight.TurnsLeft == 0) RestingThisDay();
    // A knight still below 1 hit point at this point is sent away for the day.
    if (Knight.HitPoints < 1) DiedThisDay();
    newsWord = " enters the Realm...";
  }
  // Returns at once for a knight with 1 or more hit points; otherwise it shows the death and ends
  // the call.
  DeathCheck();
  AddNews(Strip(Knight.Name, 'B', ' ') + newsWord);
}
