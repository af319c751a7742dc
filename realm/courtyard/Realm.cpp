/*
 * Takes the caller from the title screen into the courtyard. RealmEntrance shows the title, loads
 * the catalogues, guilds, roster and foes, marks the call as in the realm, offers Library and
 * guild scrolls, answers challenges, then hands over to Courtyard, whose loop never returns. Each
 * pass of that loop refreshes the knight and roster, may start a street fight, draws the framed
 * menu with the turns left and the other knights in play, and runs the CourtyardPlaces entry whose
 * key was pressed. The menu's headings, cells and separators share fixed column widths inside a
 * 70-wide frame, so a changed text must keep its width.
 */
#include "courtyard/Realm.h"

#include "challenge/Challenges.h"
#include "commerce/Bank.h"
#include "commerce/Shops.h"
#include "combat/Battle.h"
#include "combat/Encounters.h"
#include "door/Door.h"
#include "gameop/GameOp.h"
#include "guild/Guilds.h"
#include "king/King.h"
#include "knight/Entry.h"
#include "knight/KnightMenu.h"
#include "prompts/Prompts.h"
#include "quest/Quests.h"
#include "screen/Colours.h"
#include "scrolls/Scrolls.h"
#include "store/CallState.h"
#include "store/News.h"
#include "store/Gates.h"
#include "store/Store.h"
#include "tavern/Streets.h"
#include "tavern/Tavern.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

// Code page 437 frame characters.
constexpr char H = '\xC4', V = '\xB3', TopLeft = '\xDA', TopRight = '\xBF', BottomLeft = '\xC0',
               BottomRight = '\xD9', TeeDown = '\xC2', Cross = '\xC5', TeeUp = '\xC1';

// The picture is shown with S and Enter as stop keys, and MenuKey waits for one of them;
// PendingStopKey is set only for that stretch and cleared once the key is taken.
void Title() {
  DoorNewLine();
  DoorClearScreen();
  DoorNewLine();
  DoorNewLine();
  WriteColour(Yellow, Black, Strip(Centre("Press S to Stop Title Screen Display...", 80, ' '), 'R', ' '));
  DoorDelay(200);
  DoorSetColour(Black, Black, false);
  DoorClearScreen();
  MenuStopKeys("\rS");
  Door.PendingStopKey = '!';
  ShowPicture(TitlePicture());
  DoorNewLine();
  WriteColour(White, Black,
              Strip(Centre(". . . Press ENTER/RETURN to Enter the Realm . . .", 75, ' '), 'R', ' '));
  MenuKey("\rS");
  Door.PendingStopKey = 0;
  DoorSetColour(Black, White, false);
  DoorClearScreen();
  for (int i = 0; i < 4; ++i) DoorNewLine();
  WriteColourLn(Yellow, Black, "                         VELDRUN KNIGHTS Version 1.3 ");
  for (int i = 0; i < 4; ++i) DoorNewLine();
}

// Each loader runs before its dot is written, so the dots count finished steps; EnterRealm runs
// last, after the roster and foes are loaded.
void Loading() {
  DoorSetColour(Black, LightCyan, false);
  WriteColour(LightCyan, Black, CentreLine("Thou dost enter the realm"));
  WriteColour(White, Black, " .");
  auto step = [](int colour, void (*load)()) {
    load();
    WriteColour(colour, Black, ".");
  };
  step(White, LoadWeapons);
  step(LightGrey, LoadArmours);
  step(LightGrey, LoadMagics);
  step(LightGrey, LoadGuilds);
  step(DarkGrey, LoadRoster);
  step(DarkGrey, LoadFoes);
  step(DarkGrey, EnterRealm);
}

// Offers the scrolls of an area when one is addressed to the knight.
void ScrollCheck(const char* searching, int area, const char* question, const char* none) {
  WriteColour(LightCyan, Black, CentreLine(searching));
  if (!HasScrollsFor(area)) {
    DoorNewLine();
    WriteCentredLn(Yellow, none);
    DoorNewLine();
    return;
  }
  DoorNewLine();
  WriteColour(Yellow, Black, CentreLine(question));
  char answer;
  // Only a plain Y, N or Enter ends the wait; the key is upper-cased first, so y and n count too.
  for (;;) {
    DoorKey key = DoorGetKey();
    answer = UpperCase(std::string(1, static_cast<char>(key.Code)))[0];
    if (!key.Extended && (answer == 'Y' || answer == 'N' || answer == '\r')) break;
  }
  // Enter falls to the Yea branch, the default that the capital Y in "(Y/n)" offers.
  if (answer == 'N') {
    WriteColourLn(White, Black, "Nay");
  } else {
    WriteColourLn(White, Black, "Yea");
    ReadScrolls(area);
  }
  // The screen is cleared only after an answer; when there are no scrolls, the message stays on
  // screen under the next check.
  DoorClearScreen();
}

void ChallengeCheck() {
  WriteColour(LightCyan, Black, CentreLine("Searching for Challengers..."));
  if (!IsChallenged()) {
    DoorNewLine();
    WriteCentredLn(Yellow, "Thou hast no outstanding challenges...");
    DoorNewLine();
    PressReturn();
    return;
  }
  // A challenge that cannot be answered (its challenger gone) must not hold
  // the knight at the gate: ask again only while challenges get answered.
  do {
    DoorNewLine();
    Blink = true;
    WriteCentredLn(White, "Thou art Challenged!");
    Blink = false;
    DoorNewLine();
    PressReturn();
  } while (AnswerChallenges() && IsChallenged());
}

void MenuCell(char key, const std::string& rest) {
  WriteColour(LightBlue, Black, " [");
  WriteColour(White, Black, std::string(1, key));
  WriteColour(LightBlue, Black, "]");
  WriteColour(LightCyan, Black, rest);
}

void Separator(char joint) {
  // The line is 2 + 16 + 3 × 18 + 1 = 73 characters, as wide as the frame's top, and its joints
  // fall between columns 16, 17, 17 and 17 wide: the widths of the headings and the menu cells.
  std::string line = " >" + std::string(16, H);
  for (int i = 0; i < 3; ++i) line += joint + std::string(17, H);
  WriteColourLn(Yellow, Black, line + "<");
}

void DrawCourtyardMenu() {
  WriteColourLn(Yellow, Black, std::string(" ") + TopLeft + std::string(70, H) + TopRight);
  WriteColour(Yellow, Black, std::string(" ") + V);
  WriteColour(White, Blue, Centre("THE VELDRUN COURTYARD", 70, ' '));
  WriteColourLn(Yellow, Black, std::string(1, V));
  Separator(TeeDown);
  WriteColour(Yellow, Black, std::string(" ") + V);
  for (const char* heading :
       {"    MERCHANTS   ", "    MEETINGS     ", "    MISSIONS     ", "    MISSIVES     "}) {
    WriteColour(White, Red, heading);
    WriteColour(Yellow, Black, std::string(1, V));
  }
  DoorNewLine();
  Separator(Cross);
  // A cell is " [", key and "]" (4 characters) plus its rest: rests of 12 in the first column and
  // 13 in the others give the 16 and 17 that the separators expect.
  static constexpr struct {
    char Key;
    const char* Rest;
  } Rows[3][4] = {
      {{'A', "rmoury      "}, {'T', "avern        "}, {'G', "uilds        "}, {'S', "tatistics    "}},
      {{'B', "ank         "}, {'F', "ight Knights "}, {'Q', "uests        "}, {'V', "iew News     "}},
      {{'M', "agic Shoppe "}, {'C', "hallenges    "}, {'P', "age King     "}, {'L', "ibrary       "}}};
  for (const auto& row : Rows) {
    WriteColour(Yellow, Black, std::string(" ") + V);
    for (const auto& cell : row) {
      MenuCell(cell.Key, cell.Rest);
      WriteColour(Yellow, Black, std::string(1, V));
    }
    DoorNewLine();
  }
  Separator(TeeUp);
  WriteColour(Yellow, Black, std::string(" ") + V);
  // 4 + 22 + 44 = 70, the frame's inner width.
  MenuCell('R', "eturn to the Realm of " + PadRight(Config.BoardName, 44, ' '));
  WriteColourLn(Yellow, Black, std::string(1, V));
  if (Knight.GameOp) {
    WriteColour(Yellow, Black, std::string(" ") + V);
    // 4 + 66 = 70, so this row lines up with the frame.
    MenuCell('E', PadRight("dit thy Knight (Only Game-Ops see this)", 66, ' '));
    WriteColourLn(Yellow, Black, std::string(1, V));
  }
  WriteColourLn(Yellow, Black, std::string(" ") + BottomLeft + std::string(70, H) + BottomRight);
}

// The knights in play on other nodes, by name, in the order they came: one
// line, the names that do not fit counted at its end. Empty when the caller
// is alone in the realm.
std::string OthersInPlayLine() {
  // A lock holder with no roster entry of that user name, or only a deleted one, adds no name; the
  // first live match is taken.
  std::vector<std::string> names;
  for (const LockHolder& entry : OthersInRealm()) {
    if (entry.Caller.empty()) continue;
    const std::string caller = NameKey(entry.Caller);
    for (const KnightEntry& knight : Lists.Roster)
      if (!knight.Deleted && NameKey(knight.UserName) == caller) {
        names.push_back(Strip(knight.Name, 'B', ' '));
        break;
      }
  }
  if (names.empty()) return {};
  constexpr std::size_t Width = 76;
  std::string line = "Also in the Realm: ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    // more counts the names from i on, the ones left out if this name does not fit.
    const std::string more = " and " + IntToStr(static_cast<int>(names.size() - i)) + " more";
    const std::string name = (i == 0 ? "" : ", ") + names[i];
    const bool last = i + 1 == names.size();
    // Every name but the last must leave room for its "more". With three names of 25 characters:
    // 19 + 25 + 11 fits, and the line is then 44; 44 + 27 + 11 = 82 > 76, so " and 2 more" is
    // returned after the first name.
    if (line.size() + name.size() + (last ? 0 : more.size()) > Width) return line + more;
    line += name;
  }
  return line;
}

}  // namespace

void RealmEntrance() {
  Title();
  Loading();
  DoorClearScreen();
  // Set after loading and before the status page and greeting checks.
  Call.InRealm = true;
  if (Config.StatusBarOn) {
    FillKnightStatusPage();
    DoorStatusPage(1);
  }
  ScrollCheck(
      "Searching for Library Scrolls...", 0,
      "Thou hast new scrolls in the Library.. Read now? (Y/n):", "Thou hast no new scrolls in the Library..");
  // A knight of no guild has no guild scrolls (area 0 is the Library's).
  ScrollCheck(
      "Searching for Guild Scrolls...", Knight.Guild == 0 ? -1 : Knight.Guild,
      "Thou hast new scrolls in thy Guild.. Read now? (Y/n):", "Thou hast no new scrolls in thy Guild..");
  ChallengeCheck();
  Courtyard();
}

// The table is built once, on the first call, and the same vector is returned after that.
const std::vector<CourtyardPlace>& CourtyardPlaces() {
  // Adding a place is a row here; its key is on the menu drawn above.
  static const std::vector<CourtyardPlace> Places = {
      {'A', "the blacksmith's shoppe", BlacksmithShop},
      {'B', "the bank", Bank},
      {'C', "the roster of challenges", ChallengeRoster},
      {'E', "the game operators' editor", GameOpEditor},
      {'F', "the knights of the courtyard", StreetFights},
      {'G', "the Hall of Knights", HallOfKnights},
      {'L', "the Library of Scrolls", LibraryMenu},
      {'M', "the magic shoppe", MagicShop},
      {'P', "the King's audience", PageKing},
      {'Q', "the quests of thy level", QuestMenu},
      {'R', "the streets, leaving thy knight", LeaveInCourtyard},
      {'S', "thy mind, body and sword", KnightMenu},
      {'T', "the tavern", TavernMenu},
      {'V', "the scrolls of events", ScrollsOfEvents},
  };
  return Places;
}

void Courtyard() {
  // Enter matches no place, so it only draws the menu again.
  constexpr const char* Keys = "\rABCEFGLMPQRSTV";
  DoorNewLine();
  DoorNewLine();
  // The status page is refilled only when page 1 is the one shown; the redraw happens whichever
  // page it is.
  if (Door.StatusPage == 1) FillKnightStatusPage();
  DoorStatusRedraw();
  bool firstPass = true;
  for (;;) {
    // What other nodes did meanwhile: to this knight (a challenge fought), and
    // to the roster the places list.
    RefreshKnight();
    RefreshRoster();
    // Every pass but the first may bring a street attack while turns remain.
    if (!firstPass && Knight.TurnsLeft > 0) {
      // Options and flags are reset before each street fight, so BattleKnightFled tells of this
      // fight alone.
      ResetBattleOptions();
      Battle.NarrowFoeLevels = 0;
      Battle.BattleKnightFled = 0;
      RandomEncounter("Thou art challenged in the street!!", false);
      if (Battle.BattleKnightFled) AddNews(Strip(Knight.Name, 'B', ' ') + " cowardly flees from battle! ");
    }
    firstPass = false;
    DoorClearScreen();
    MenuStopKeys(Keys);
    DoorNewLine();
    DoorNewLine();
    DoorNewLine();
    DrawCourtyardMenu();
    DoorNewLine();
    WriteCentredLn(LightCyan, "Thou hast " + IntToStr(Knight.TurnsLeft) + " Turns left this day.");
    if (const std::string others = OthersInPlayLine(); !others.empty()) WriteCentredLn(LightGreen, others);
    DoorNewLine();
    WriteColour(Yellow, Black, CentreLine("Thy Knightly Command?") + " ");
    const char key = MenuKey(Keys);
    // Places still to come, Return and "?" draw the menu again.
    for (const CourtyardPlace& place : CourtyardPlaces())
      if (place.Key == key) place.Enter();
  }
}
