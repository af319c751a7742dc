/*
 * The tavern's screens. TavernMenu redraws a boxed menu until Q and dispatches to tales, food,
 * drink, gambling and the brawl; on every redraw after the first, while turns remain, it first
 * sets up a fight with a drunken foe. Food and drink go through PriceList and Buy, which spend
 * gold in hand and heal through HealedHitPoints. Tales live in a file of fixed-size records:
 * EnsureTaleFile completes it under StoreLock, ReadTales decodes its first TalesInFile records,
 * and StoreTale writes over the slot SlotForNewTale picks. Each fight sets the global Battle
 * options after ResetBattleOptions before it starts.
 */
#include "tavern/Tavern.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "combat/Appraisal.h"
#include "combat/Battle.h"
#include "combat/Encounters.h"
#include "door/Door.h"
#include "files/Files.h"
#include "files/RecordFile.h"
#include "files/RunError.h"
#include "gambling/Gambling.h"
#include "knight/Death.h"
#include "random/Random.h"
#include "screen/Colours.h"
#include "store/News.h"
#include "store/Store.h"
#include "store/StoreLock.h"
#include "text/Controls.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

// A row with no cells, drawn between the tavern's choices and its Q row.
const MenuRow Separator{{}, true};

std::string TaleFile() { return DataFile("VRTALES.VR"); }

void FleeingMakesNews() {
  // Only the flag of the fight just fought counts: each caller zeroes BattleKnightFled before
  // fighting, so an earlier flight is not reported twice.
  if (Battle.BattleKnightFled) AddNews(Strip(Knight.Name, 'B', ' ') + " cowardly flees from battle!");
}

// Comes on every drawing of the tavern's menu but the first while the knight
// has turns; costs no turn.
void DrunkenFoe() {
  // Resetting first keeps settings left by an earlier fight from carrying into this one; the
  // fields below then override the reset values.
  ResetBattleOptions();
  Battle.BattleFirstStrike = 2;
  Battle.BattleRange = 1;
  Battle.FoeKindWanted = 1;
  Battle.BattleMayFlee = 1;
  Battle.BattleMayMove = 0;
  Battle.NarrowFoeLevels = 1;
  Battle.BattleKnightFled = 0;
  RandomEncounter("A Drunken Foe Challenges Thee!!!", false);
  FleeingMakesNews();
}

// One purchase from a price list; takes no turn.
void Buy(const PriceRow& row, bool drink) {
  DoorClearScreen();
  DoorNewLine();
  DoorNewLine();
  // A knight short of the price is told so, and neither his gold nor his hit points change.
  if (Knight.GoldInHand < row.Price) {
    DoorNewLine();
    WriteColour(White, 0,
                drink ? " Thou hast not the gold to buy the drink with... "
                      : " Thou hast not the gold to buy the food with... ");
    DoorNewLine();
    DoorNewLine();
    PressReturn();
    return;
  }
  DoorNewLine();
  WriteColour(White, 0,
              std::string(drink ? " Thou dost pay the gold and down thy "
                                : " Thou dost pay the gold and consume thy ") +
                  row.Name);
  DoorDelay(1000);
  DoorNewLine();
  DoorNewLine();
  Knight.GoldInHand -= row.Price;
  // Healing happens only below the maximum, but the gold is spent either way.
  if (Knight.HitPoints < Knight.MaxHitPoints) {
    // Random(n) draws one of n values from 0, so a drink heals 1 to its price and food 1 to twice
    // its price: Stew at 20 gives 1 to 40, and a knight at 45 of 50 who gains 8 ends at 50.
    const int gain = drink ? Random(row.Price) + 1 : Random(2 * row.Price) + 1;
    Knight.HitPoints = HealedHitPoints(Knight.HitPoints, Knight.MaxHitPoints, gain);
    WriteColour(Yellow, 0, " Thou dost feel healthier! ");
    DoorNewLine();
    DoorNewLine();
  }
  PressReturn();
  // Any drink sets Fatigue to 10, even one that healed nothing.
  if (drink) Knight.Fatigue = 10;
}

void PriceList(const PriceRow (&table)[9], const char* title, bool drink) {
  // Return is among the keys so that it is taken and simply redraws the list.
  constexpr const char* Keys = "\r123456789Q";
  for (;;) {
    DoorClearScreen();
    MenuStopKeys(Keys);
    std::vector<MenuRow> rows;
    for (int i = 0; i < 9; ++i)
      rows.push_back(MenuRow{{{Yellow, " "},
                              {LightBlue, " ["},
                              {White, std::to_string(i + 1)},
                              {LightBlue, "]"},
                              {LightCyan, PadRight(table[i].Name, 20)},
                              {White, PadLeft(IntToStr(table[i].Price), 10)},
                              {LightGrey, " Gold"}}});
    rows.push_back(TavernItem('Q', "uit to Courtyard", LightGreen));
    BoxedMenu(40, title, rows);
    WriteColour(LightGreen, 0, "   Thy Choice? ");
    const char key = MenuKey(Keys);
    WriteColourLn(White, 0, key == '\r' ? std::string() : std::string(1, key));
    if (key == 'Q') return;
    // '1' to '9' map to rows 0 to 8 of the table; Return falls through and loops.
    if (key >= '1' && key <= '9') Buy(table[key - '1'], drink);
  }
}

}  // namespace

MenuRow TavernItem(char key, std::string_view text, int fg) {
  return MenuRow{{{Yellow, " "},
                  {LightBlue, " ["},
                  {White, std::string(1, key)},
                  {LightBlue, "]"},
                  {fg, PadRight(text, 35)}}};
}

char TavernAnswer(std::string_view keys) {
  for (;;) {
    DoorKey key = DoorGetKey();
    // Extended keys are skipped, and the rest are upper-cased so that 'y' answers 'Y'.
    if (key.Extended) continue;
    const char c = UpperCase(std::string(1, static_cast<char>(key.Code)))[0];
    if (keys.find(c) != std::string_view::npos) return c;
  }
}

std::int16_t HealedHitPoints(int hitPoints, int maxHitPoints, int gain) {
  // The sum is taken in int before the cast, so it cannot wrap an int16 before it is capped; a
  // knight already above his maximum is brought down to it.
  return static_cast<std::int16_t>(std::min(hitPoints + gain, maxHitPoints));
}

bool NobodyWantsABrawl(const AttributeTriple& charisma) {
  // For example, with Value 10 and Bonus 4: a = 3, b = (5 + 1) / 2 = 3 and c = 7 give 6 < 7, so a
  // brawl goes ahead.
  const int a = Random(charisma.Value);
  const int b = (Random(charisma.Value + charisma.Bonus) + 1) / 2;
  const int c = Random(charisma.Value);
  return a + b >= c;
}

int SlotForNewTale(const std::array<TaleRecord, TalesInFile>& tales) {
  for (int i = 0; i < TalesInFile; ++i)
    if (tales[static_cast<std::size_t>(i)].Free != 0) return i;
  // With every record in use, one of the first TalesInFile - 1 records is drawn and overwritten.
  return Random(TalesInFile - 1);
}

void EnsureTaleFile() {
  StoreLock lock;
  const std::string path = TaleFile();
  std::string bytes;  // the whole records of a short file, then free ones
  // Only whole records are read from a short file, so a broken last record is dropped and replaced
  // by free ones.
  if (FileExists(path)) {
    RecordFile file(path, TaleRecordSize, RecordFileMode::Read);
    const std::size_t whole = file.WholeRecords();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw RunError(ErrorCode::ReadPastEnd, path + ": " + error.message());
    if (whole >= static_cast<std::size_t>(TalesInFile)) {
      // A file of at least TalesInFile whole records with no partial tail is left untouched.
      if (size == whole * TaleRecordSize) return;
      // Ten tales or more and a broken last record: only the broken part goes.
      std::filesystem::resize_file(path, whole * TaleRecordSize, error);
      if (error) throw RunError(ErrorCode::WriteFailed, path + ": " + error.message());
      return;
    }
    RecordBytes<TaleRecordSize> record;
    for (std::size_t i = 0; i < whole; ++i) {
      file.Read(i, record);
      bytes.append(record.begin(), record.end());
    }
  }
  // For example, three whole records plus a partial fourth keep the three and gain seven free
  // records, making ten; a missing file becomes ten free ones.
  const RecordBytes<TaleRecordSize> free = EncodeTale(TaleRecord{});
  while (bytes.size() < TalesInFile * TaleRecordSize) bytes.append(free.begin(), free.end());
  WriteWholeFile(path, bytes);
}

std::array<TaleRecord, TalesInFile> ReadTales() {
  StoreLock lock;  // the file may be made whole first
  EnsureTaleFile();
  std::array<TaleRecord, TalesInFile> tales;
  // Records past the first TalesInFile are never read.
  RecordFile file(TaleFile(), TaleRecordSize, RecordFileMode::Read);
  RecordBytes<TaleRecordSize> bytes;
  for (std::size_t i = 0; i < tales.size(); ++i) {
    file.Read(i, bytes);
    tales[i] = DecodeTale(bytes);
  }
  return tales;
}

void StoreTale(const TaleRecord& tale) {
  StoreLock lock;
  // The lock spans both the choice of the slot and the write, so the record chosen is written
  // while the lock is still held.
  const int slot = SlotForNewTale(ReadTales());
  RecordFile file(TaleFile(), TaleRecordSize, RecordFileMode::Update);
  file.Write(static_cast<std::size_t>(slot), EncodeTale(tale));
}

void TavernMenu() {
  constexpr const char* Keys = "LTGFOSQ";
  bool firstPass = true;
  for (;;) {
    // The first drawing skips the drunken foe; one comes on each return to the menu while the
    // knight still has turns.
    if (!firstPass && Knight.TurnsLeft > 0) DrunkenFoe();
    firstPass = false;
    DoorClearScreen();
    MenuStopKeys(Keys);
    // Whether the tavern is open is decided once per drawing, from the turns left at that moment.
    const bool open = Knight.TurnsLeft > 0;
    if (!open) WriteColourLn(LightGreen, 0, CentreLine("The Tavern is closing for the night... ", 42));
    std::vector<MenuRow> rows = {TavernItem('L', "isten to Tales"), TavernItem('T', "ell a Tale")};
    if (open) {
      rows.push_back(TavernItem('G', "amble Some Gold"));
      rows.push_back(TavernItem('F', "eed thy Knight"));
      rows.push_back(TavernItem('O', "rder a Drink"));
      rows.push_back(TavernItem('S', "tart a Fight"));
    }
    rows.push_back(Separator);
    rows.push_back(TavernItem('Q', "uit to Courtyard"));
    BoxedMenu(40, "Ye Ol' TAVERN", rows);
    WriteColour(LightGreen, 0, "   Thy Choice? ");
    const char key = MenuKey(Keys);
    WriteColourLn(White, 0, std::string(1, key));
    // The games, the food, the drink and the brawl are closed with the day's
    // turns: their keys are still taken, and do nothing.
    switch (key) {
      case 'L':
        ListenToTales();
        break;
      case 'T':
        TellTale();
        break;
      case 'G':
        if (open) GamblersCorner();
        break;
      case 'F':
        if (open) EatGrub();
        break;
      case 'O':
        if (open) OrderDrink();
        break;
      case 'S':
        if (open) TavernBrawl();
        break;
      case 'Q':
        return;
      default:
        break;
    }
  }
}

void EatGrub() { PriceList(GrubTable, "Ye Tavern's Grub", false); }

void OrderDrink() { PriceList(JuicesTable, "Ye Tavern's Juices", true); }

void TellTale() {
  DoorClearScreen();
  Door.WrapCarry.clear();
  TaleRecord tale;
  // Free = 0 marks the record as holding a tale; ToldOn stamps it with today's date.
  tale.Free = 0;
  tale.ToldOn = TodayJulian();
  WriteColourLn(Yellow, 0, "    " + CentreLine("Thou Hast 10 Lines for which to type thy Tale.", 72));
  WriteColourLn(White, 0,
                "    " + CentreLine("Begin thy Tale now.  A RETURN on an empty line will Exit", 72));
  WriteColourLn(LightRed, 0, "    " + CentreLine("\xDA" + std::string(69, '\xC4') + "\xBF", 72));
  for (int i = 1; i <= TalesInFile; ++i) {
    WriteColour(Yellow, 0, PadLeft(IntToStr(i), 2, '0') + ": ");
    // A full line passes its last word on and has moved to the next line;
    // one ended by Return leaves the cursor after it.
    bool endedByReturn = false;
    const std::string line =
        PrintableOnly(DoorReadWrapLine(static_cast<int>(TaleLineLength), 8, LightCyan, endedByReturn));
    if (endedByReturn) DoorNewLine();
    // An empty line ends the tale early, and any lines not typed keep their default.
    if (line.empty()) break;
    // Lines is filled from index 1, the same number shown before each line.
    tale.Lines[i] = line;
  }
  Door.WrapCarry.clear();  // a word carried past the tenth line has nowhere to go
  WriteColour(White, 0, "  Save this Tale? (Y/n) ");
  // Only 'N' declines, so Return saves; the same holds for attaching the name.
  if (TavernAnswer("YN\r") == 'N') {
    WriteColourLn(Yellow, 0, "No");
    return;
  }
  WriteColourLn(Yellow, 0, "Yes");
  WriteColour(White, 0, "  Attach thy name? (Y/n) ");
  if (TavernAnswer("YN\r") == 'N') {
    WriteColourLn(Yellow, 0, " No");
    tale.Teller = " An Anonymous Knight ";
  } else {
    WriteColourLn(Yellow, 0, " Yes");
    // The knight's name is cut to NameLength to fit the tale's teller field.
    tale.Teller = LeftPart(Knight.Name, static_cast<int>(NameLength));
  }
  StoreTale(tale);
}

void ListenToTales() {
  DoorClearScreen();
  WriteColourLn(White, 0, "  Thy Tavern Tales: ");
  const std::array<TaleRecord, TalesInFile> tales = ReadTales();
  // Every record is free, so there is nothing to list.
  if (std::none_of(tales.begin(), tales.end(), [](const TaleRecord& t) { return t.Free == 0; })) {
    WriteColour(White, 0, " There are no tales to be heard . . . ");
    WriteColour(LightGrey, 0, " Perhaps you should tell a tale . . . ");
    DoorNewLine();
    PressReturn();
    return;
  }
  for (const TaleRecord& tale : tales) {
    if (tale.Free != 0) continue;
    WriteColour(White, 0, " A Tale from ");
    WriteColourLn(Yellow, 0, tale.Teller);
    // Lines typed by one caller reach every other: only printable characters
    // are sent, whatever the file holds.
    for (int i = 1; i <= TalesInFile; ++i) WriteColourLn(LightCyan, 0, PrintableOnly(tale.Lines[i]));
    DoorNewLine();
    DoorNewLine();
    // The first letter of each prompt is drawn apart in white as its key, giving [N]ext and
    // [S]top.
    for (const char* word : {"ext   ", "top ? "}) {
      WriteColour(LightBlue, 0, " [");
      WriteColour(White, 0, word[0] == 'e' ? "N" : "S");
      WriteColour(LightBlue, 0, "]");
      WriteColour(Yellow, 0, word);
    }
    const char key = TavernAnswer("NS\r");
    DoorClearScreen();
    // N or Return goes on to the next told tale; after the last one the list ends.
    if (key == 'S') return;
  }
}

void TavernBrawl() {
  Battle.BattleVsKnight = 0;
  DoorClearScreen();
  DoorNewLine();
  ResetBattleOptions();
  Battle.NarrowFoeLevels = 1;
  Battle.BattleMayMove = 0;
  Battle.BattleMayFlee = 0;

  // The charisma roll comes first, and a knight whom nobody will fight spends no turn.
  if (NobodyWantsABrawl(Knight.Charisma)) {
    WriteColourLn(Yellow, 0, " None seem interested in a Tavern Brawl.. ");
    WriteColourLn(LightGreen, 0, "    Perhaps thou shouldst try again! ");
    PressReturn();
    return;
  }

  // Foes are drawn among all but the last of the catalogue (the only one when
  // there is just one) until one of the foe kind and not above the knight's
  // level comes up; only those are drawn again, so the choice ends even when
  // none fits.
  const int count = static_cast<int>(Lists.Foes.size());
  std::vector<int> fitting;
  // For example, with 5 foes in the catalogue, only numbers 1 to 4 are checked, as foes are
  // numbered from 1.
  const int drawable = count == 1 ? 1 : count - 1;
  for (int n = 1; n <= drawable; ++n) {
    FoeRecord foe = ReadFoe(n);
    if (foe.FoeKind != 0 && foe.Level <= Knight.Level) fitting.push_back(n);
  }
  FoeRecord foe;
  for (;;) {
    if (fitting.empty()) {
      WriteColourLn(Yellow, 0, " Not one soul in the Tavern is a fit match for thee this night.. ");
      DoorNewLine();
      PressReturn();
      return;
    }
    const int n = Random(count - 1) + 1;
    auto at = std::find(fitting.begin(), fitting.end(), n);
    // A number that did not fit is simply drawn again.
    if (at == fitting.end()) continue;
    foe = ReadFoe(n);
    if (foe.FoeKind != 0 && foe.Level <= Knight.Level) break;
    fitting.erase(at);  // the catalogue changed under the realm
  }

  WriteColourLn(White, 0, CentreLine("Thou spies a likely adversary . . .", 61));
  ShowFoeStatistics(foe, false);
  WriteColour(LightGreen, 0, " Dost thou join in battle? (Y/n) ");
  if (TavernAnswer("YN\r") == 'N') return;
  // A turn is spent only once the knight agrees to fight; the flight flag is zeroed so that only
  // this fight can make the news.
  SpendTurns(1);
  Battle.BattleKnightFled = 0;
  FightBattle(foe);
  FleeingMakesNews();
}
