#pragma once
// The screen and prompt helpers every screen of the game uses: coloured
// writes, the press-return pause, hot-key menus in the shadowed box, dice,
// the shop-keepers' texts, the picture player, and capture and replay of the
// local screen.
//
// This folder is the game's second layer: it may use the door layer and common/.

#include <string>
#include <string_view>
#include <vector>

extern bool Blink;          // passed to every coloured write
extern bool MenuRedisplay;  // the last MenuKey answer was "?"

void WriteColour(int fg, int bg, std::string_view text);
void WriteColourLn(int fg, int bg, std::string_view text);
void WriteAt(int col, int row, int fg, int bg, std::string_view text);
// A line centred in 70 columns with trailing blanks removed, in fg on black, with a line end.
void WriteCentredLn(int fg, std::string_view text);

void PressReturn();
void MenuStopKeys(std::string_view keys);
char MenuKey(std::string_view keys);
// The same, also telling whether the key came from the local console.
char MenuKey(std::string_view keys, bool& local);

// One piece of a row of a boxed menu, in its colour on black.
struct MenuSegment {
  int Fg;
  std::string Text;
};
// A body row between the box's bars; a separator row when Separator is set.
struct MenuRow {
  std::vector<MenuSegment> Segments;
  bool Separator = false;
};
// A menu item: " [" key "]" and the text padded so that the row is width wide.
MenuRow MenuItem(char key, std::string_view text, int width);
void BoxedMenu(int width, std::string_view title, const std::vector<MenuRow>& rows);
// The keys row of a paged list in a boxed menu: lead blanks, then
// "[N]ext  [P]revious     [D]one" with "one" padded to onePadding.
MenuRow PageKeysRow(int leadBlanks, int onePadding);

int RollDice(int sides, int count);
void ShopIntro(int kind);

void ShowPicture(std::string_view data);
// The game's title: its name in large letters, in the picture format.
std::string TitlePicture();

void CaptureScreen();
void ReplayScreen();
