/*
 * Tests an 80 x 25 text screen held in the global LocalScreen (cells of character and attribute
 * bytes, a cursor, a stack of open windows, numbered save slots, a status bar and a LastError
 * code) and the renderer that turns that screen into terminal output. The drawing calls change
 * only LocalScreen. RenderScreen compares it with the TerminalRenderer's Shown copy and returns
 * the escape and text bytes needed, drawing everything when the renderer is not Valid. An
 * EmulatedTerminal fed that output is compared cell by cell with LocalScreen, so the renderer is
 * judged by what a terminal displays rather than by its exact bytes. Every test shares
 * LocalScreen, so the fixture resets it first.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "VTermScreen.h"
#include "screen/LocalScreen.h"
#include "text/CodePage437.h"

namespace {

class Screen : public ::testing::Test {
 protected:
  // LocalScreen is one global state shared by all tests; resetting it here keeps a window, slot or
  // status bar from one test out of the next.
  void SetUp() override { ResetLocalScreen(); }
};

// Every cell of the screen holds a letter that tells its place, in a colour
// of its own, so that a restore that is off by one shows.
void FillWithPattern() {
  // Cells are row-major from index 0, so cell (col, row) is at (row - 1) x 80 + col - 1. Masking
  // with 0x7F keeps blink off, and (col + row) % 26 makes neighbours differ in both directions.
  for (int row = 1; row <= ScreenRows; ++row)
    for (int col = 1; col <= ScreenColumns; ++col)
      LocalScreen.Cells[(row - 1) * ScreenColumns + col - 1] = {
          static_cast<std::uint8_t>('A' + (col + row) % 26),
          static_cast<std::uint8_t>((col * 7 + row) & 0x7F)};
}

std::string Repeat(char ch, int n) { return std::string(static_cast<std::size_t>(n), ch); }

TEST(ScreenAttr, PacksForegroundBackgroundAndBlink) {
  // Foreground takes the low four bits, background bits 4..6 and blink bit 7. 15 on 1 is 0x10 |
  // 0x0F = 0x1F, and 14 on 4 with blink is 0x80 | 0x40 | 0x0E = 0xCE.
  static_assert(Attr(15, 1) == 0x1F);
  EXPECT_EQ(Attr(7, 0), 0x07);
  EXPECT_EQ(Attr(0, 7), 0x70);
  EXPECT_EQ(Attr(14, 4, true), 0xCE);
  // 19 & 15 = 3 and 10 & 7 = 2, giving 0x23.
  EXPECT_EQ(Attr(16 + 3, 8 + 2), 0x23);  // out-of-range colours are masked
}

TEST_F(Screen, ResetGivesABlankScreenWithTheCursorHome) {
  LocalWriteAt(1, 1, 15, 1, "text");
  OpenWindow(1, 1, 10, 10, 15, 1, 1);
  SaveScreen(1);
  ScreenSetStatusBar(true);
  // Reset must also drop windows, saved slots and the status bar: the RestoreScreen below finds
  // slot 1 empty although it was saved above.
  ResetLocalScreen();
  for (const ScreenCell& cell : LocalScreen.Cells) EXPECT_EQ(cell, (ScreenCell{' ', 7}));
  EXPECT_EQ(LocalScreen.CursorCol, 1);
  EXPECT_EQ(LocalScreen.CursorRow, 1);
  // ScrollBottom back at 25 shows that the status bar is off.
  EXPECT_EQ(LocalScreen.ScrollBottom, 25);
  EXPECT_TRUE(LocalScreen.Windows.empty());
  RestoreScreen(1);
  EXPECT_EQ(LocalScreen.LastError, ScreenErrorEmptySlot);
}

TEST_F(Screen, WriteAtColoursCellsAndLeavesTheCursor) {
  // ScreenGotoXY takes row then column, while LocalWriteAt takes column then row; here the cursor
  // goes to row 3, column 4.
  ScreenGotoXY(3, 4);
  LocalWriteAt(10, 5, 14, 1, "Hi");
  EXPECT_EQ(LocalCharAt(10, 5), 'H');
  EXPECT_EQ(LocalCharAt(11, 5), 'i');
  EXPECT_EQ(LocalAttrAt(10, 5), 0x1E);
  // Column 12 is past the two written characters and keeps the default attribute 7.
  EXPECT_EQ(LocalAttrAt(12, 5), 7);
  // LocalWriteAt writes straight into cells and leaves the cursor where ScreenGotoXY put it.
  EXPECT_EQ(LocalScreen.CursorCol, 4);
  EXPECT_EQ(LocalScreen.CursorRow, 3);
}

TEST_F(Screen, WriteAtIsClippedToTheScreen) {
  // Columns 78..80 take "ABC"; "DE" fall off the right edge and are dropped.
  LocalWriteAt(78, 1, 7, 0, "ABCDE");
  EXPECT_EQ(ScreenRowText(1), Repeat(' ', 77) + "ABC");
  EXPECT_EQ(ScreenRowText(2), "");  // no wrap onto the next row
  // From column -1, '1' and '2' land on columns -1 and 0 and are dropped, so '3' is at column 1.
  LocalWriteAt(-1, 3, 7, 0, "12345");
  EXPECT_EQ(ScreenRowText(3), "345");
  // Row 0, row 26 and column 81 are wholly off the screen, so nothing is written.
  LocalWriteAt(1, 0, 7, 0, "x");
  LocalWriteAt(1, 26, 7, 0, "x");
  LocalWriteAt(81, 4, 7, 0, "x");
  for (const ScreenCell& cell : LocalScreen.Cells) EXPECT_NE(cell.Char, 'x');
}

TEST_F(Screen, WriteCentredStartsAtFortyLessHalfTheLength) {
  const std::string text = "<" + Repeat('=', 62) + ">";  // 64 characters
  // The start column is 40 - length / 2: 40 - 32 = 8, and the last of the 64 characters is at 8 +
  // 63 = 71.
  LocalWriteCentred(5, 15, 0, text);
  EXPECT_EQ(LocalCharAt(7, 5), ' ');
  EXPECT_EQ(LocalCharAt(8, 5), '<');
  EXPECT_EQ(LocalCharAt(71, 5), '>');
  EXPECT_EQ(LocalAttrAt(8, 5), 15);
  LocalWriteCentred(6, 7, 0, "abc");  // 40 - 1
  EXPECT_EQ(ScreenRowText(6), Repeat(' ', 38) + "abc");
}

TEST_F(Screen, ReadingOutsideTheScreenGivesABlank) {
  // Positions off the screen read as a space with the default attribute 7.
  EXPECT_EQ(LocalCharAt(0, 1), ' ');
  EXPECT_EQ(LocalCharAt(81, 1), ' ');
  EXPECT_EQ(LocalAttrAt(1, 26), 7);
  EXPECT_EQ(LocalAttrAt(1, 0), 7);
}

struct BoxCase {
  int Style;
  std::uint8_t TopLeft, TopRight, BottomLeft, BottomRight, Horizontal, Vertical;
};

TEST_F(Screen, BoxStylesDrawTheirFrameCharacters) {
  // Styles 5 and 6 draw the frames of 1 and 2; they are the styles the shadow tests below use.
  const BoxCase cases[] = {
      {0, ' ', ' ', ' ', ' ', ' ', ' '},   {1, 218, 191, 192, 217, 196, 179},  // ┌ ┐ └ ┘ ─ │
      {2, 201, 187, 200, 188, 205, 186},                                       // ╔ ╗ ╚ ╝ ═ ║
      {3, 214, 183, 211, 189, 196, 186},                                       // ╓ ╖ ╙ ╜ ─ ║
      {4, 213, 184, 212, 190, 205, 179},                                       // ╒ ╕ ╘ ╛ ═ │
      {5, 218, 191, 192, 217, 196, 179},   {6, 201, 187, 200, 188, 205, 186},
      {177, 177, 177, 177, 177, 177, 177},  // any other style: that character everywhere
      {42, '*', '*', '*', '*', '*', '*'},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.Style));
    // Each style starts from a fresh patterned screen, so the interior check proves the box clears
    // its inside to spaces.
    ResetLocalScreen();
    FillWithPattern();
    LocalBox(10, 5, 20, 9, 14, 1, c.Style);
    EXPECT_EQ(LocalCharAt(10, 5), c.TopLeft);
    EXPECT_EQ(LocalCharAt(20, 5), c.TopRight);
    EXPECT_EQ(LocalCharAt(10, 9), c.BottomLeft);
    EXPECT_EQ(LocalCharAt(20, 9), c.BottomRight);
    for (int col = 11; col <= 19; ++col) {
      EXPECT_EQ(LocalCharAt(col, 5), c.Horizontal);
      EXPECT_EQ(LocalCharAt(col, 9), c.Horizontal);
    }
    for (int row = 6; row <= 8; ++row) {
      EXPECT_EQ(LocalCharAt(10, row), c.Vertical);
      EXPECT_EQ(LocalCharAt(20, row), c.Vertical);
      for (int col = 11; col <= 19; ++col) EXPECT_EQ(LocalCharAt(col, row), ' ');
    }
    // Frame and interior alike take the box colours, 14 on 1 = 0x1E.
    for (int row = 5; row <= 9; ++row)
      for (int col = 10; col <= 20; ++col) EXPECT_EQ(LocalAttrAt(col, row), 0x1E);
  }
}

TEST_F(Screen, BoxWithNoExtentDrawsNothing) {
  FillWithPattern();
  const ScreenCells before = LocalScreen.Cells;
  // First the right edge is left of the left edge, then the bottom is above the top; neither box,
  // nor the style 5 shadow, touches a cell.
  LocalBox(20, 5, 19, 9, 15, 1, 1);
  LocalBox(10, 9, 20, 8, 15, 1, 5);
  EXPECT_EQ(LocalScreen.Cells, before);
}

TEST_F(Screen, BoxOneCellHighStillShowsItsCorners) {
  // Top and bottom on the same row still give five frame characters at columns 10..14, not blanks.
  LocalBox(10, 5, 14, 5, 7, 0, 1);
  EXPECT_EQ(ScreenRowText(5), Repeat(' ', 9) + "\xC0\xC4\xC4\xC4\xD9");
}

TEST_F(Screen, BoxPartlyOffTheScreenIsClipped) {
  // Right edge 90 and bottom 30 are off the screen, so column 80 on row 20 is still a horizontal
  // line, column 75 on row 25 still a vertical one, and no right or bottom edge is drawn.
  LocalBox(75, 20, 90, 30, 15, 4, 2);
  EXPECT_EQ(LocalCharAt(75, 20), 201);
  EXPECT_EQ(LocalCharAt(80, 20), 205);
  EXPECT_EQ(LocalCharAt(75, 25), 186);
  EXPECT_EQ(LocalCharAt(80, 25), ' ');
  // Column 74 lies left of the box and stays blank.
  EXPECT_EQ(LocalCharAt(74, 20), ' ');
}

TEST_F(Screen, ShadowRecoloursRightColumnAndBottomRowKeepingCharacters) {
  FillWithPattern();
  const ScreenCells before = LocalScreen.Cells;
  LocalBox(10, 5, 20, 9, 15, 1, 5);
  // Reads a cell from the copy taken before the box was drawn.
  auto original = [&](int col, int row) { return before[(row - 1) * ScreenColumns + col - 1]; };
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int col = 1; col <= ScreenColumns; ++col) {
      const bool inBox = col >= 10 && col <= 20 && row >= 5 && row <= 9;
      // The shadow lies one column right of the box (column 21, rows 6..10) and one row below it
      // (row 10, columns 11..21), shifted one cell from the box's corner.
      const bool inShadow = (col == 21 && row >= 6 && row <= 10) || (row == 10 && col >= 11 && col <= 21);
      if (inBox) continue;
      SCOPED_TRACE("col " + std::to_string(col) + " row " + std::to_string(row));
      EXPECT_EQ(LocalCharAt(col, row), original(col, row).Char);
      // Shadow cells keep their characters and take attribute 0x08; every other cell outside the
      // box is unchanged.
      EXPECT_EQ(LocalAttrAt(col, row), inShadow ? 0x08 : original(col, row).Attr);
    }
  }
}

TEST_F(Screen, ShadowIsDrawnOnlyWhereTheScreenHasRoom) {
  LocalBox(70, 3, 80, 6, 15, 1, 6);  // right edge at column 80: bottom row only
  for (int row = 1; row <= ScreenRows; ++row) EXPECT_EQ(LocalAttrAt(1, row), 7);  // no wrap-around
  // The bottom shadow starts one column right of the box's left edge, so column 70 keeps 7, and
  // row 8 lies below the shadow.
  EXPECT_EQ(LocalAttrAt(70, 7), 7);
  for (int col = 71; col <= 80; ++col) EXPECT_EQ(LocalAttrAt(col, 7), 0x08);
  EXPECT_EQ(LocalAttrAt(70, 8), 7);

  ResetLocalScreen();
  LocalBox(5, 20, 15, 25, 15, 1, 5);  // bottom edge at row 25: right column only
  // The right shadow starts one row below the top, so row 20 of column 16 is untouched; column 17
  // shows that it is one column wide.
  EXPECT_EQ(LocalAttrAt(16, 20), 7);
  for (int row = 21; row <= 25; ++row) EXPECT_EQ(LocalAttrAt(16, row), 0x08);
  EXPECT_EQ(LocalAttrAt(17, 25), 7);
}

TEST_F(Screen, ClosingWindowsRestoresCellsShadowsAndCursor) {
  FillWithPattern();
  // Row 12, column 34. Each window records the cursor when it opens and gives it back when it
  // closes.
  ScreenGotoXY(12, 34);
  const ScreenCells before = LocalScreen.Cells;
  OpenWindow(10, 5, 40, 15, 15, 1, 6);
  EXPECT_EQ(LocalScreen.LastError, ScreenErrorNone);
  EXPECT_EQ(LocalCharAt(10, 5), 201);
  // Style 6 draws a shadow; (41, 16) is one cell past the bottom-right corner (40, 15).
  EXPECT_EQ(LocalAttrAt(41, 16), 0x08);
  // Snapshot with only the first window open, for comparison after the second one closes.
  const ScreenCells withFirst = LocalScreen.Cells;
  ScreenGotoXY(2, 2);
  OpenWindow(30, 10, 79, 24, 14, 4, 5);  // overlaps the first and its shadow
  ScreenGotoXY(20, 60);
  EXPECT_EQ(LocalScreen.Windows.size(), 2u);

  // Windows close last-opened first. The second window saved cells that include the first window's
  // frame and shadow, so closing it returns exactly the one-window screen.
  CloseWindow();
  EXPECT_EQ(LocalScreen.Cells, withFirst);
  EXPECT_EQ(LocalScreen.CursorCol, 2);
  EXPECT_EQ(LocalScreen.CursorRow, 2);
  CloseWindow();
  EXPECT_EQ(LocalScreen.Cells, before);
  EXPECT_EQ(LocalScreen.CursorCol, 34);
  EXPECT_EQ(LocalScreen.CursorRow, 12);
  EXPECT_TRUE(LocalScreen.Windows.empty());

  CloseWindow();  // none open: nothing
  EXPECT_EQ(LocalScreen.Cells, before);
  // Closing with no window open records no error.
  EXPECT_EQ(LocalScreen.LastError, ScreenErrorNone);
}

TEST_F(Screen, WindowAtTheScreenEdgeRestoresWhatItCovered) {
  FillWithPattern();
  const ScreenCells before = LocalScreen.Cells;
  OpenWindow(60, 18, 80, 25, 15, 1, 5);
  // Partly off the top-left of the screen: only the on-screen part is drawn, and closing restores
  // just that part.
  OpenWindow(-5, -5, 3, 3, 15, 1, 6);
  OpenWindow(10, 10, 5, 5, 15, 1, 1);  // empty: saves nothing, still paired with a close
  EXPECT_EQ(LocalScreen.Windows.size(), 3u);
  CloseWindow();
  CloseWindow();
  CloseWindow();
  // Three closes for three opens, taken in reverse order, give back the patterned screen
  // unchanged.
  EXPECT_EQ(LocalScreen.Cells, before);
}

TEST_F(Screen, EleventhWindowRecordsErrorTwoAndDrawsNothing) {
  FillWithPattern();
  const ScreenCells before = LocalScreen.Cells;
  for (int i = 0; i < 10; ++i) {
    // Ten windows, each shifted by one cell and with varying colours and styles, fill the stack to
    // its limit.
    OpenWindow(1 + i, 1 + i, 20 + i, 10 + i, i, 1, 1 + i % 6);
    EXPECT_EQ(LocalScreen.LastError, ScreenErrorNone);
  }
  const ScreenCells withTen = LocalScreen.Cells;
  // The eleventh open is refused: LastError is set, the cells stay as they were and the stack
  // still holds ten entries.
  OpenWindow(50, 2, 70, 8, 15, 4, 2);
  EXPECT_EQ(LocalScreen.LastError, ScreenErrorTooManyWindows);
  EXPECT_EQ(LocalScreen.Cells, withTen);
  EXPECT_EQ(LocalScreen.Windows.size(), 10u);
  for (int i = 0; i < 10; ++i) CloseWindow();
  // By the end of the ten closes LastError is back to ScreenErrorNone, so the earlier error does
  // not linger.
  EXPECT_EQ(LocalScreen.LastError, ScreenErrorNone);
  EXPECT_EQ(LocalScreen.Cells, before);
}

TEST_F(Screen, SlotsSaveAndRestoreScreenAndCursor) {
  FillWithPattern();
  ScreenGotoXY(7, 9);
  // Slot 3 holds a copy of the cells and of the cursor at row 7, column 9.
  SaveScreen(3);
  EXPECT_EQ(LocalScreen.LastError, ScreenErrorNone);
  const ScreenCells saved = LocalScreen.Cells;
  ScreenSetAttr(0x1F);
  ScreenClear();
  ScreenPut("changed");
  RestoreScreen(3);
  EXPECT_EQ(LocalScreen.LastError, ScreenErrorNone);
  EXPECT_EQ(LocalScreen.Cells, saved);
  EXPECT_EQ(LocalScreen.CursorCol, 9);
  EXPECT_EQ(LocalScreen.CursorRow, 7);
  ScreenClear();
  RestoreScreen(3);  // a slot can be restored again
  EXPECT_EQ(LocalScreen.Cells, saved);
  // 10 is the highest valid slot number.
  SaveScreen(10);
  EXPECT_EQ(LocalScreen.LastError, ScreenErrorNone);
}

TEST_F(Screen, RestoringAnEmptySlotRecordsErrorSevenAndLeavesTheScreen) {
  FillWithPattern();
  ScreenGotoXY(4, 5);
  const ScreenCells before = LocalScreen.Cells;
  SaveScreen(1);
  // Slot 2 was never saved; restoring it records an error and changes neither the cells nor the
  // cursor.
  RestoreScreen(2);
  EXPECT_EQ(LocalScreen.LastError, ScreenErrorEmptySlot);
  EXPECT_EQ(LocalScreen.Cells, before);
  EXPECT_EQ(LocalScreen.CursorCol, 5);
  EXPECT_EQ(LocalScreen.CursorRow, 4);
}

TEST_F(Screen, SlotNumbersOutsideOneToTenRecordErrorOne) {
  for (int slot : {0, 11, -1, 1000}) {
    // Saving slot 1 first clears LastError, so each check sees the error of the call just made and
    // not a leftover.
    SaveScreen(1);
    SaveScreen(slot);
    EXPECT_EQ(LocalScreen.LastError, ScreenErrorSlotNumber);
    SaveScreen(1);
    RestoreScreen(slot);
    EXPECT_EQ(LocalScreen.LastError, ScreenErrorSlotNumber);
  }
}

TEST_F(Screen, TeletypeWritesInTheCurrentAttributeAndHandlesCrLf) {
  ScreenSetAttr(0x1E);
  // ScreenPut writes at the cursor in the current attribute and moves it on; CR returns to column
  // 1 and LF moves down a row.
  ScreenPut("Hello\r\nWorld");
  EXPECT_EQ(ScreenRowText(1), "Hello");
  EXPECT_EQ(ScreenRowText(2), "World");
  EXPECT_EQ(LocalAttrAt(1, 2), 0x1E);
  // Column 6 is past "World" and keeps attribute 7: only written cells take the current attribute.
  EXPECT_EQ(LocalAttrAt(6, 2), 7);
  EXPECT_EQ(LocalScreen.CursorCol, 6);
  EXPECT_EQ(LocalScreen.CursorRow, 2);
}

TEST_F(Screen, LineFeedKeepsTheColumnAndCarriageReturnOverwrites) {
  // LF alone moves down without returning to column 1, so C lands at column 3 of row 2.
  ScreenPut("AB\nC");
  EXPECT_EQ(ScreenRowText(1), "AB");
  EXPECT_EQ(ScreenRowText(2), "  C");
  // CR goes back to column 1 without clearing the row, and X overwrites the blank there.
  ScreenPut("\rX");
  EXPECT_EQ(ScreenRowText(2), "X C");
}

TEST_F(Screen, BackspaceMovesLeftWithoutErasingAndStopsAtColumnOne) {
  // Backspace moves the cursor from column 3 to column 2 but leaves B in place, so the next
  // character overwrites it.
  ScreenPut("AB\b");
  EXPECT_EQ(ScreenRowText(1), "AB");
  EXPECT_EQ(LocalScreen.CursorCol, 2);
  ScreenPut("C");
  EXPECT_EQ(ScreenRowText(1), "AC");
  // Five backspaces from column 3 stop at column 1, where Z overwrites A.
  ScreenPut("\b\b\b\b\bZ");
  EXPECT_EQ(ScreenRowText(1), "ZC");
}

TEST_F(Screen, BellDrawsNothingAndOtherControlBytesAreDrawn) {
  // The bell byte writes no cell and does not move the cursor, so b follows a directly.
  ScreenPut("a\ab");
  EXPECT_EQ(ScreenRowText(1), "ab");
  ScreenPut("\x18\x1B");  // the arrow glyphs of code page 437
  EXPECT_EQ(ScreenRowText(1), "ab\x18\x1B");
}

TEST_F(Screen, FormFeedClearsTheScrollAreaInTheCurrentAttributeAndHomes) {
  ScreenSetStatusBar(true);
  ScreenStatusLines("status one", "status two");
  ScreenPut("some text\r\nmore");
  ScreenSetAttr(0x17);
  // Form feed clears rows 1..23 in attribute 0x17, leaves the status rows and homes the cursor; X
  // then moves it to column 2.
  ScreenPut("\fX");
  EXPECT_EQ(ScreenRowText(1), "X");
  EXPECT_EQ(ScreenRowText(2), "");
  EXPECT_EQ(LocalAttrAt(80, 23), 0x17);
  EXPECT_EQ(ScreenRowText(24), "status one");
  EXPECT_EQ(LocalAttrAt(80, 24), 0x70);
  EXPECT_EQ(LocalScreen.CursorCol, 2);
  EXPECT_EQ(LocalScreen.CursorRow, 1);
}

TEST_F(Screen, WritingPastColumnEightyWrapsToTheNextRow) {
  // The 80th character sends the cursor straight to column 1 of the next row instead of leaving it
  // past the edge.
  ScreenPut(Repeat('a', 80));
  EXPECT_EQ(LocalScreen.CursorCol, 1);
  EXPECT_EQ(LocalScreen.CursorRow, 2);
  // Of 85 characters, 80 fill row 2 and the last 5 go to row 3, which leaves the cursor at column
  // 6.
  ScreenPut(Repeat('b', 85));
  EXPECT_EQ(ScreenRowText(2), Repeat('b', 80));
  EXPECT_EQ(ScreenRowText(3), "bbbbb");
  EXPECT_EQ(LocalScreen.CursorCol, 6);
  EXPECT_EQ(LocalScreen.CursorRow, 3);
}

TEST_F(Screen, ScrollingStaysAboveTheStatusBar) {
  ScreenSetStatusBar(true);
  // With the status bar on, the scroll area is rows 1..23.
  ScreenStatusLines("line one", "line two");
  ScreenPut("L1");
  for (int i = 2; i <= 30; ++i) ScreenPut("\r\nL" + std::to_string(i));
  // 30 lines in 23 rows: after L23 fills the last row, each further line scrolls once, 7 times in
  // all, so row 1 holds L8.
  EXPECT_EQ(ScreenRowText(1), "L8");
  EXPECT_EQ(ScreenRowText(23), "L30");
  EXPECT_EQ(ScreenRowText(24), "line one");
  EXPECT_EQ(ScreenRowText(25), "line two");
  EXPECT_EQ(LocalAttrAt(1, 24), 0x70);
  EXPECT_EQ(LocalScreen.CursorRow, 23);

  // A wrap at the bottom of the area scrolls too; the new row takes the
  // current attribute.
  ScreenSetAttr(0x4F);
  // From row 23, column 1, 80 'w' fill the row and the 81st wraps and scrolls. The full row moves
  // up to 22, and one 'w' starts a fresh row 23.
  ScreenPut("\r" + Repeat('w', 81));
  EXPECT_EQ(ScreenRowText(22), Repeat('w', 80));
  EXPECT_EQ(ScreenRowText(23), "w");
  EXPECT_EQ(LocalAttrAt(80, 23), 0x4F);
  EXPECT_EQ(ScreenRowText(24), "line one");
}

TEST_F(Screen, WithoutTheStatusBarTheWholeScreenScrolls) {
  ScreenPut("top");
  // From row 1, 24 line breaks reach row 25 and the 25th scrolls the whole screen once, taking
  // "top" off row 1.
  for (int i = 0; i < 25; ++i) ScreenPut("\r\n");
  EXPECT_EQ(ScreenRowText(1), "");
  EXPECT_EQ(LocalScreen.CursorRow, 25);
  ScreenPut("bottom");
  EXPECT_EQ(ScreenRowText(25), "bottom");
}

TEST_F(Screen, GotoXYIgnoresPlacesOffTheScreenAndClampsToTheScrollArea) {
  ScreenGotoXY(10, 20);
  // Each of these lies off the screen, so the call is ignored and the cursor stays at row 10,
  // column 20.
  for (auto [row, col] : {std::pair{0, 5}, std::pair{26, 5}, std::pair{5, 0}, std::pair{5, 81}}) {
    ScreenGotoXY(row, col);
    EXPECT_EQ(LocalScreen.CursorRow, 10);
    EXPECT_EQ(LocalScreen.CursorCol, 20);
  }
  ScreenGotoXY(25, 80);
  EXPECT_EQ(LocalScreen.CursorRow, 25);
  // Turning the bar on while the cursor is in row 25 moves it into the new scroll area.
  ScreenSetStatusBar(true);
  EXPECT_EQ(LocalScreen.CursorRow, 23);  // moved up out of the bar
  EXPECT_EQ(LocalScreen.CursorCol, 80);
  // Row 24 is on the screen but inside the bar, so it is clamped to 23, not ignored.
  ScreenGotoXY(24, 3);
  EXPECT_EQ(LocalScreen.CursorRow, 23);
  EXPECT_EQ(LocalScreen.CursorCol, 3);
}

TEST_F(Screen, StatusLinesAreCutAndPaddedToEightyColumns) {
  ScreenSetStatusBar(true);
  // 100 characters are cut to 80. The short line is padded, and the padding also takes attribute
  // 0x70.
  ScreenStatusLines(Repeat('x', 100), "\xB3 short");
  EXPECT_EQ(ScreenRowText(24), Repeat('x', 80));
  EXPECT_EQ(ScreenRowText(25), "\xB3 short");
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(LocalAttrAt(col, 24), 0x70);
    EXPECT_EQ(LocalAttrAt(col, 25), 0x70);
  }
  // New status lines replace the old ones completely; an empty line blanks its row.
  ScreenStatusLines("second", "");
  EXPECT_EQ(ScreenRowText(24), "second");
  EXPECT_EQ(ScreenRowText(25), "");
}

TEST_F(Screen, StatusBarOffBlanksItsRows) {
  ScreenSetStatusBar(true);
  ScreenStatusLines("one", "two");
  // Switching the bar off gives rows 24 and 25 back to the scroll area and blanks them in
  // attribute 7.
  ScreenSetStatusBar(false);
  EXPECT_EQ(LocalScreen.ScrollBottom, 25);
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(LocalCharAt(col, 24), ' ');
    EXPECT_EQ(LocalAttrAt(col, 25), 7);
  }
}

TEST_F(Screen, RowTextDropsTrailingBlanksOnly) {
  // Leading and inner spaces stay and only trailing ones go; rows outside 1..25 give an empty
  // string.
  ScreenPut("  a b   ");
  EXPECT_EQ(ScreenRowText(1), "  a b");
  EXPECT_EQ(ScreenRowText(0), "");
  EXPECT_EQ(ScreenRowText(26), "");
}

// ---- The renderer, checked through a terminal emulator ----

// What the PC shows for a byte: code page 437, with glyphs for the control
// bytes (the few the screens use are listed; the rest only need a glyph).
char32_t GlyphOf(std::uint8_t ch) {
  // 0 shows as a space, and 24..27 and 127 have glyphs chosen here; every other byte goes through
  // Cp437ToUnicode.
  switch (ch) {
    case 0:
      return U' ';
    case 24:
      return U'\u2191';
    case 25:
      return U'\u2193';
    case 26:
      return U'\u2192';
    case 27:
      return U'\u2190';
    case 127:
      return U'\u2302';
    default:
      return Cp437ToUnicode(ch);
  }
}

// Compares every cell the emulator shows with the local screen.
void ExpectTerminalShows(const EmulatedTerminal& term, const LocalScreenState& screen) {
  // At most five mismatches are reported. Once five are found, the inner loop's condition stops
  // the checks for every remaining row.
  int mismatches = 0;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int col = 1; col <= ScreenColumns && mismatches < 5; ++col) {
      const ScreenCell& cell = screen.Cells[(row - 1) * ScreenColumns + col - 1];
      const VTermCellColours colours = term.ColoursAt(col, row);
      // The character is checked only for printable bytes, 0 and the arrows 24..27, whose glyphs
      // GlyphOf fixes; colours are checked for every cell.
      const bool checkChar = cell.Char >= 32 || cell.Char == 0 || (cell.Char >= 24 && cell.Char <= 27);
      // Foreground is the low four bits, bright included, background bits 4..6 and blink bit 7,
      // the same split that Attr packs.
      const bool same = (!checkChar || term.CharAt(col, row) == GlyphOf(cell.Char)) &&
                        colours.Fg == (cell.Attr & 15) && colours.Bg == ((cell.Attr >> 4) & 7) &&
                        colours.Blink == ((cell.Attr & 0x80) != 0);
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << "cell " << col << "," << row << ": terminal U+" << std::hex
                      << static_cast<unsigned>(term.CharAt(col, row)) << " fg " << std::dec << colours.Fg
                      << " bg " << colours.Bg << " blink " << colours.Blink << "; screen byte "
                      << int{cell.Char} << " attr 0x" << std::hex << int{cell.Attr};
      }
    }
  }
  // The terminal's cursor must end where the screen's cursor is, so a render must finish by
  // placing it there.
  EXPECT_EQ(term.CursorCol(), screen.CursorCol);
  EXPECT_EQ(term.CursorRow(), screen.CursorRow);
}

// A screen with a bit of everything: every colour on every background,
// blink, box lines, shades, a shadowed window, arrows, the status bar and a
// character in the bottom-right cell.
constexpr std::string_view HelpLine = "ALT + [C]hat \xB3 \x18 \x19 = Turns \xB3 \x1B \x1A = HP";

void DrawBusyScreen() {
  // Rows 1..8 show each background with all 16 foregrounds, two columns apart across columns
  // 1..32; odd foregrounds use two non-ASCII bytes and even ones use letters.
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg) LocalWriteAt(1 + fg * 2, 1 + bg, fg, bg, fg % 2 ? "\xB1\xDB" : "Ab");
  ScreenGotoXY(10, 1);
  ScreenSetAttr(Attr(14, 0, true));
  ScreenPut("Blinking yellow ");
  ScreenSetAttr(Attr(10, 1));
  ScreenPut("\xB0\xB1\xB2 caf\x82 \x9C\xE1\xEB");
  // Style 6 adds a shadow, and the centred title goes on row 5 inside the window.
  OpenWindow(40, 3, 70, 12, 15, 1, 6);
  LocalWriteCentred(5, 14, 1, "\xCD King's window \xCD");
  ScreenSetStatusBar(true);
  ScreenStatusLines("\xB3 KNIGHT: Sir Test", HelpLine);
  // Written after the status lines, into the bottom-right cell that the first-render test checks.
  LocalWriteAt(80, 25, 12, 0, "Z");
  // The cursor ends at row 11, column 7, which the terminal must match.
  ScreenGotoXY(11, 7);
}

TEST_F(Screen, FirstRenderDrawsWhatATerminalShowsCorrectly) {
  DrawBusyScreen();
  TerminalRenderer renderer;
  EmulatedTerminal term;
  // Leftover text and a colour escape on the terminal mean the first render must clear it and set
  // its own colours, not count on a blank terminal.
  term.Feed("leftover junk\x1b[31;44m on the terminal\r\n\r\nmore");
  term.Feed(RenderScreen(renderer, LocalScreen));
  ExpectTerminalShows(term, LocalScreen);
  // Each byte of HelpLine is one cell, so 79 - size blanks put Z in column 80.
  EXPECT_EQ(term.RowText(25), "ALT + [C]hat \u2502 \u2191 \u2193 = Turns \u2502 \u2190 \u2192 = HP" +
                                  Repeat(' ', 79 - static_cast<int>(HelpLine.size())) + "Z");
  // After a render the renderer is Valid, and Shown holds the cells it sent, which is the base for
  // the next difference.
  EXPECT_TRUE(renderer.Valid);
  EXPECT_EQ(renderer.Shown, LocalScreen.Cells);
}

TEST_F(Screen, ASecondRenderSendsOnlyTheChange) {
  DrawBusyScreen();
  TerminalRenderer renderer;
  EmulatedTerminal term;
  term.Feed(RenderScreen(renderer, LocalScreen));
  // An unchanged screen and cursor give no output at all.
  EXPECT_EQ(RenderScreen(renderer, LocalScreen), "");  // nothing changed

  LocalWriteAt(30, 15, 7, 0, "Q");
  const std::string update = RenderScreen(renderer, LocalScreen);
  // One changed cell should cost only a cursor move, a colour and the character, not a redraw.
  EXPECT_LE(update.size(), 30u) << update;
  EXPECT_NE(update.find('Q'), std::string::npos);
  term.Feed(update);
  ExpectTerminalShows(term, LocalScreen);

  ScreenGotoXY(2, 3);  // only the cursor moves
  // Only the cursor moved, so the whole output is one cursor-position sequence: row 2, then column
  // 3.
  EXPECT_EQ(RenderScreen(renderer, LocalScreen), "\x1b[2;3H");
}

TEST_F(Screen, ColoursAreSentOnlyWhenTheyChange) {
  TerminalRenderer renderer;
  // A blank screen is all attribute-7 cells, so the first render sends the full colour reset only
  // once.
  const std::string blank = RenderScreen(renderer, LocalScreen);
  std::size_t sgrs = 0;
  for (std::size_t at = blank.find("\x1b[0;"); at != std::string::npos; at = blank.find("\x1b[0;", at + 1))
    ++sgrs;
  EXPECT_EQ(sgrs, 1u);
  LocalWriteAt(1, 1, 12, 0, "ab");
  LocalWriteAt(5, 1, 12, 0, "cd");
  const std::string update = RenderScreen(renderer, LocalScreen);
  // 12 is bright red, which is bold plus 31. Cells 3 and 4 are unchanged, so the renderer jumps to
  // column 5 instead of rewriting them, then puts the cursor back where the screen has it.
  EXPECT_EQ(update, "\x1b[1;31mab\x1b[1;5Hcd\x1b[1;1H");  // the cursor was home already; only bold and red change
}

TEST_F(Screen, TheBottomRightCellDoesNotScrollTheTerminal) {
  TerminalRenderer renderer;
  EmulatedTerminal term;
  LocalWriteAt(1, 1, 7, 0, "first row");
  term.Feed(RenderScreen(renderer, LocalScreen));
  // Row 25 has no status bar here, so XY ends in column 80 of the last row; the row 1 check below
  // would show any scroll.
  LocalWriteAt(79, 25, 15, 4, "XY");
  LocalWriteAt(1, 2, 7, 0, "after");
  term.Feed(RenderScreen(renderer, LocalScreen));
  EXPECT_EQ(term.RowText(1), "first row");
  EXPECT_EQ(term.RowText(25), Repeat(' ', 78) + "XY");
  ExpectTerminalShows(term, LocalScreen);
}

TEST_F(Screen, RenderFollowsScrollingAndWindows) {
  TerminalRenderer renderer;
  EmulatedTerminal term;
  ScreenSetStatusBar(true);
  ScreenStatusLines("status", "bar");
  term.Feed(RenderScreen(renderer, LocalScreen));
  for (int i = 1; i <= 40; ++i) {
    // The attribute changes with each line, so scrolled rows carry different colours.
    ScreenSetAttr(static_cast<std::uint8_t>(i));
    ScreenPut("line " + std::to_string(i) + "\r\n");
    // Rendering only after every seventh line makes each update cover several scrolls at once.
    if (i % 7 == 0) term.Feed(RenderScreen(renderer, LocalScreen));
  }
  OpenWindow(20, 5, 60, 15, 14, 4, 5);
  term.Feed(RenderScreen(renderer, LocalScreen));
  ExpectTerminalShows(term, LocalScreen);
  CloseWindow();
  term.Feed(RenderScreen(renderer, LocalScreen));
  ExpectTerminalShows(term, LocalScreen);
}

TEST_F(Screen, AnInvalidRendererRedrawsEverything) {
  TerminalRenderer renderer;
  EmulatedTerminal term;
  DrawBusyScreen();
  term.Feed(RenderScreen(renderer, LocalScreen));
  term.Feed("\x1b[2J\x1b[5;5Hgarbage");  // something else wrote on the terminal
  // Marking the renderer not Valid makes the next render redraw every cell instead of only the
  // differences from Shown.
  renderer.Valid = false;
  term.Feed(RenderScreen(renderer, LocalScreen));
  ExpectTerminalShows(term, LocalScreen);
}

TEST_F(Screen, WithoutUtf8TheCodePageBytesAreSentAsTheyAre) {
  TerminalRenderer renderer;
  // With Utf8 off, code page bytes go out as single bytes, not as UTF-8 sequences.
  renderer.Utf8 = false;
  RenderScreen(renderer, LocalScreen);
  // Two high bytes, then three control bytes: the high bytes are sent unchanged, the controls as
  // the ASCII characters in the expected string, and the update ends by putting the cursor back at
  // row 1, column 1.
  LocalWriteAt(1, 1, 7, 0, "\xC4\xB0\x18\x0D\x1B");
  const std::string update = RenderScreen(renderer, LocalScreen);
  // Control bytes become ASCII stand-ins: a terminal must not act on them.
  EXPECT_EQ(update, "\xC4\xB0^*<\x1b[1;1H");
}

}  // namespace
