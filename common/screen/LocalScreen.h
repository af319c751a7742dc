// The local screen: the 80 x 25 text screen the sysop watches.
//
// Linux has no video memory, so the screen is a grid of cells in memory: a
// code page 437 character and a PC attribute (low four bits foreground, bits
// 4-6 background, bit 7 blink). It mirrors what the caller is sent (the door
// layer calls the Screen* functions, a teletype confined to rows
// 1..ScrollBottom), it takes the sysop-only writes (the Local*
// functions, windows, slots), and RenderScreen draws it on a real terminal.
// Columns and rows are 1-based; anything outside the screen is clipped.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int ScreenSlots = 10;  // SaveScreen / RestoreScreen slots 1..10
inline constexpr int MaxWindows = 10;   // open windows at most

struct ScreenCell {
  std::uint8_t Char = ' ';
  std::uint8_t Attr = 7;
  bool operator==(const ScreenCell&) const = default;
};
using ScreenCells = std::array<ScreenCell, ScreenColumns * ScreenRows>;  // row-major, row 1 first

constexpr std::uint8_t Attr(int fg, int bg, bool blink = false) {
  return static_cast<std::uint8_t>((fg & 15) | (bg & 7) << 4 | (blink ? 0x80 : 0));
}

// Error codes of the last window or slot operation.
inline constexpr int ScreenErrorNone = 0;
inline constexpr int ScreenErrorSlotNumber = 1;  // slot outside 1..10
inline constexpr int ScreenErrorTooManyWindows = 2;
inline constexpr int ScreenErrorEmptySlot = 7;  // restoring a slot never saved

struct ScreenSnapshot {  // a slot: the whole screen and the cursor
  ScreenCells Cells;
  int CursorCol = 1, CursorRow = 1;
};
struct SavedWindow {                   // the cells under an open window, shadow included
  int X1 = 1, Y1 = 1, X2 = 0, Y2 = 0;  // the saved rectangle, clipped to the screen (may be empty)
  std::vector<ScreenCell> Under;       // row-major
  int CursorCol = 1, CursorRow = 1;
};

struct LocalScreenState {
  ScreenCells Cells;
  int CursorCol = 1, CursorRow = 1;
  std::uint8_t CurrentAttr = 7;      // attribute of mirrored writes
  int ScrollBottom = ScreenRows;     // last row of the caller's area: 23 while the status bar is on
  int LastError = ScreenErrorNone;   // of the last window or slot operation
  std::vector<SavedWindow> Windows;  // newest last
  std::array<std::optional<ScreenSnapshot>, ScreenSlots> Slots;  // slot n at index n - 1
};
extern LocalScreenState LocalScreen;
void ResetLocalScreen();  // blank screen, cursor home, no windows, empty slots

// Sysop-only writes; none moves the cursor.
void LocalWriteAt(int col, int row, int fg, int bg, std::string_view text);  // stops at column 80
void LocalWriteCentred(int row, int fg, int bg, std::string_view text);      // from 40 - length div 2
std::uint8_t LocalCharAt(int col, int row);                                  // ' ' outside the screen
std::uint8_t LocalAttrAt(int col, int row);                                  // 7 outside the screen
// Styles: 0 blanks, 1 single, 2 double, 3 double vertical / single horizontal,
// 4 single vertical / double horizontal, 5 and 6 as 1 and 2 with a shadow;
// any other value draws the whole frame with that character code. Nothing
// when x2 < x1 or y2 < y1.
void LocalBox(int x1, int y1, int x2, int y2, int fg, int bg, int style);
void OpenWindow(int x1, int y1, int x2, int y2, int fg, int bg, int style);  // error 2 beyond 10
void CloseWindow();            // the newest window; nothing when none is open
void SaveScreen(int slot);     // error 1 outside 1..10
void RestoreScreen(int slot);  // error 1 outside 1..10, 7 for a slot never saved

// The mirror of the caller's screen: a teletype on rows 1..ScrollBottom.
void ScreenSetAttr(std::uint8_t attr);
// CR: column 1; LF: next row, scrolling the area up at its bottom (the new
// row blank in CurrentAttr); BS: one column left, nothing erased; BEL:
// nothing; FF: ScreenClear. Every other byte is drawn in CurrentAttr and the
// cursor advances, wrapping after column 80 as LF does.
void ScreenPut(std::string_view bytes);
void ScreenClear();                   // rows 1..ScrollBottom blank in CurrentAttr, cursor home
void ScreenGotoXY(int row, int col);  // ignored off the screen; the row clamped to ScrollBottom
// Rows 24 and 25 in Attr(0, 7), each cut or padded to 80; drawn whether or
// not the bar is on (ScreenSetStatusBar only moves the scroll area).
void ScreenStatusLines(std::string_view line1, std::string_view line2);
void ScreenSetStatusBar(bool on);    // on: ScrollBottom 23; off: 25, rows 24-25 blanked
std::string ScreenRowText(int row);  // the row's characters, trailing blanks removed

// Appends the shortest SGR sequence that takes a terminal showing attribute
// `shown` (-1: unknown) to `attr`: only what changes, and a reset followed by
// every part of `attr` only when the state is unknown or bold or blink must
// go off. Nothing when they are equal.
void AppendAttrChange(std::string& out, int shown, std::uint8_t attr);

// Drawing the screen on a terminal that speaks ANSI (ECMA-48).
struct TerminalRenderer {
  bool Utf8 = true;     // code page 437 as UTF-8; else the bytes (control bytes as ASCII stand-ins)
  ScreenCells Shown{};  // what the terminal shows now
  bool Valid = false;   // false: Shown is unknown; the next render clears and draws all
  int ShownCursorCol = 0, ShownCursorRow = 0;  // 0: unknown
  std::uint8_t ShownAttr = 0xFF;               // 0xFF: unknown
};
// The bytes that bring the terminal from r.Shown to screen: changed cells,
// colours on change only, then the cursor placed; r is updated.
std::string RenderScreen(TerminalRenderer& r, const LocalScreenState& screen);

// Before a caller channel exists (start-up messages, the daily run) the local
// screen is standard output: a line goes onto the screen, and out as a plain
// line too when standard output is no terminal (a scheduler's log).
void LocalConsoleLine(int fg, std::string_view text);
// Draws the screen on standard output when it is a terminal; flushes it.
void LocalConsoleShow();
