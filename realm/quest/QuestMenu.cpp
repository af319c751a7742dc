/*
 * Shows the quests still open at the knight's level in a boxed menu, runs the one picked, and
 * promotes the knight once none are left. The level's index is read once per visit, and only when
 * the level's .DAT file exists. Each pass redraws the menu from that index and the knight's
 * QuestsDone marks, so a quest finished by RunQuest drops out at the next draw. Promote resets
 * those marks, which is why the menu returns straight after it.
 */
#include "door/Door.h"
#include "files/Files.h"
#include "prompts/Prompts.h"
#include "quest/Quests.h"
#include "screen/Colours.h"
#include "store/CallState.h"
#include "store/News.h"
#include "store/Store.h"
#include "text/Text.h"

namespace {

// Return, the nine quest keys and Q; any key without its own branch just redraws the menu.
constexpr const char* MenuKeys = "\r123456789Q";

// The highest level the shipped world's quests lead to: reaching it is news
// for the whole realm.
constexpr int TopLevel = 10;

// Quest n (1-based) is offered when its index slot has a title and the knight has no done mark for
// it; slot n sits at index position n-1.
bool OnOffer(const QuestIndex& index, int n) {
  return !index[static_cast<std::size_t>(n - 1)].Title.empty() && Knight.QuestsDone[n] == 0;
}

bool AnyOnOffer(const QuestIndex& index) {
  for (int n = 1; n <= QuestsPerPair; ++n)
    if (OnOffer(index, n)) return true;
  return false;
}

// The row's inner width is 54, matching the rule: two blanks, the three-character key cell and the
// text padded to 49 (2 + 3 + 49 = 54).
void MenuRowOf(char key, const std::string& text) {
  WriteColour(Yellow, 0, "\xB3  ");
  WriteColour(LightBlue, 0, "[");
  WriteColour(White, 0, std::string(1, key));
  WriteColour(LightBlue, 0, "]");
  WriteColour(LightCyan, 0, PadRight(text, 49, ' '));
  WriteColour(Yellow, 0, "\xB3");
  WriteColourLn(DarkGrey, 0, "\xB0");
}

void DrawMenu(const QuestIndex& index) {
  const std::string rule(54, '\xC4');
  DoorClearScreen();
  WriteColourLn(Yellow, 0, "\xDA" + rule + "\xBF");
  WriteColour(Yellow, 0, "\xB3");
  WriteColour(White, Blue, Centre("Ye Unfinished Quests", 54, ' '));
  WriteColour(Yellow, 0, "\xB3");
  WriteColourLn(DarkGrey, 0, "\xB0");
  auto separator = [&] {
    WriteColour(Yellow, 0, "\xC3" + rule + "\xB4");
    WriteColourLn(DarkGrey, 0, "\xB0");
  };
  separator();
  for (int n = 1; n <= QuestsPerPair; ++n)
    if (OnOffer(index, n))
      MenuRowOf(static_cast<char>('0' + n), index[static_cast<std::size_t>(n - 1)].Title);
  separator();
  MenuRowOf('Q', "uit to the Courtyard");
  WriteColour(Yellow, 0, "\xC0" + rule + "\xD9");
  WriteColourLn(DarkGrey, 0, "\xB0");
  WriteColourLn(DarkGrey, 0, " " + std::string(56, '\xB0'));
  DoorNewLine();
  // Centred in 55 and stripped on the right, so the cursor waits just after the question rather
  // than at column 55.
  WriteColour(LightGreen, 0, Strip(Centre(" Thy Choice? ", 55, ' '), 'R', ' '));
}

}  // namespace

void Promote() {
  if (Knight.Level == 255) return;  // the level is a byte: there is no level above 255
  int next = Knight.Level + 1;
  DoorClearScreen();
  std::string ans = DataFile("VRLEVEL.ANS"), asc = DataFile("VRLEVEL.ASC");
  bool shownFile = false;
  // Display mode 1 takes the .ANS picture and mode 0 the .ASC one; with neither file, or any other
  // mode, the text lines stand in.
  if (Door.DisplayMode == 1 && FileExists(ans)) {
    DoorShowFile(ans);
    PressReturn();
    shownFile = true;
  } else if (Door.DisplayMode == 0 && FileExists(asc)) {
    DoorShowFile(asc);
    PressReturn();
    shownFile = true;
  } else {
    WriteCentredLn(White, "ALL Quests this Level COMPLETED!!");
    DoorNewLine();
    WriteCentredLn(Yellow, "Thou art Promoted to Level: " + IntToStr(next));
  }
  AddNews("  " + Knight.Name + " is PROMOTED to Level " + IntToStr(next) + " !!!");
  // Reaching TopLevel adds two more news lines, e.g. when a level-9 knight is promoted to 10.
  if (next == TopLevel) {
    AddNews("  All the bells of Veldrun ring: there is no higher rank to win!");
    AddNews("  Long may " + Knight.Name + " keep the realm!");
  }
  if (!shownFile) DoorNewLine();
  Knight.Level = static_cast<std::uint8_t>(next);
  // Keys and done marks are 1-based, so the next level's quests all start unopened.
  for (int i = 1; i <= Knight.QuestsDone.Count; ++i) Knight.QuestsDone[i] = 0;
  for (int i = 1; i <= Knight.QuestKeys.Count; ++i) Knight.QuestKeys[i] = 0;
  SaveKnight(Knight);
  // The courtyard clears the screen as it comes back: without a pause the
  // caller would never read his promotion. The pause comes after the save, so
  // a hang-up here keeps the new level.
  if (!shownFile) PressReturn();
}

void QuestMenu() {
  std::string idx = DataFile(QuestFileName(Knight.Level, ".IDX"));
  std::string dat = DataFile(QuestFileName(Knight.Level, ".DAT"));
  std::optional<QuestIndex> index = FileExists(dat) ? ReadQuestIndex(idx) : std::nullopt;
  if (!index) {
    DoorClearScreen();
    DoorNewLine();
    WriteCentredLn(White, "There are no quests to fit a Knight of thy stature...");
    DoorNewLine();
    WriteCentredLn(Yellow, "Leave a scroll unto the King that he may inform you of a way..");
    DoorNewLine();
    DoorNewLine();
    PressReturn();
    return;
  }
  for (;;) {
    MenuStopKeys(MenuKeys);
    DrawMenu(*index);
    char key = MenuKey(MenuKeys);
    if (key == 'Q') {
      WriteColourLn(White, 0, "DONE");
      return;
    }
    // Digits for empty or finished slots, and Return, fall through to a redraw.
    if (key < '1' || key > '9' || !OnOffer(*index, key - '0')) continue;
    int n = key - '0';
    RunQuest(n, (*index)[static_cast<std::size_t>(n - 1)]);
    if (!AnyOnOffer(*index)) {
      Promote();
      return;
    }
  }
}
