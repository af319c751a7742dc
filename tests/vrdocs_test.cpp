// The documentation viewer: the picture format it draws its pages with, the
// pages, the status bar, the page changes and their slides on the local
// screen model, the idle animation, and vrdocs as a whole process on a
// pseudo-terminal.

#include <gtest/gtest.h>
#include <termios.h>
#include <vterm.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Process.h"
#include "VTermScreen.h"
#include "Viewer.h"
#include "random/Random.h"
#include "screen/Picture.h"

namespace {

using Cells = std::vector<ScreenCell>;

// Maps a 1-based column and row to the row-major index (row - 1) * ScreenColumns + col - 1, so
// column 1 of row 2 is index ScreenColumns and column 1 of row 1 is index 0.
ScreenCell At(const ScreenCells& cells, int col, int row) {
  return cells[static_cast<std::size_t>((row - 1) * ScreenColumns + col - 1)];
}
// The same indexing for a page's cells. VisibleRows copies a page from the first cells of the
// screen, so page and screen coordinates agree for the page rows.
ScreenCell At(const PageCells& cells, int col, int row) {
  return cells[static_cast<std::size_t>((row - 1) * ScreenColumns + col - 1)];
}

// Draws a picture into three rows that start blank in 7 on 0.
Cells Draw(const std::string& picture) {
  // Every cell starts as a blank in 7 on 0. A cell the picture never touched can therefore be told
  // apart from a blank the picture wrote, because picture blanks carry the current colour, which
  // starts at 15 on 0.
  Cells rows(ScreenColumns * 3, ScreenCell{' ', Attr(7, 0)});
  // The picture is drawn only into the three rows given. Text that a new line or a long run pushes
  // past the third row, or past a row's end, does not appear in them.
  DrawPicture(rows, picture);
  return rows;
}
// Overload for the tests' own cell vectors, with the same 1-based row-major rule.
ScreenCell At(const Cells& cells, int col, int row) {
  return cells[static_cast<std::size_t>((row - 1) * ScreenColumns + col - 1)];
}
// Collects count characters of one row from column from. Each character is cast to char, so code
// page 437 values such as 196 compare equal to bytes like '\xc4' in a std::string.
std::string RowText(const Cells& cells, int row, int from, int count) {
  std::string text;
  for (int col = from; col < from + count; ++col) text += static_cast<char>(At(cells, col, row).Char);
  return text;
}

// Traced: the run of ten fills columns 1-10, 'a' and 'b' land at 11-12, the three blanks at 13-15
// and 'c' at 16. Column 17 keeps the untouched 7-on-0 blank.
TEST(PictureTest, BytesDrawCharactersRunsAndColours) {
  // 26 9 196: ten horizontal lines; 4 = red, 17 = blue background, 25 2: three blanks.
  const Cells rows =
      Draw(std::string("\x1a\x09\xc4\x04\x11"
                       "ab\x19\x02"
                       "c",
                       10));
  EXPECT_EQ(RowText(rows, 1, 1, 10), std::string(10, '\xc4'));
  EXPECT_EQ(At(rows, 1, 1), (ScreenCell{196, Attr(15, 0)})) << "pictures start in white on black";
  EXPECT_EQ(At(rows, 11, 1), (ScreenCell{'a', Attr(4, 1)}));
  EXPECT_EQ(RowText(rows, 1, 11, 6), "ab   c");
  EXPECT_EQ(At(rows, 14, 1).Attr, Attr(4, 1)) << "blanks take the current colour";
  EXPECT_EQ(At(rows, 17, 1), (ScreenCell{' ', Attr(7, 0)})) << "nothing past the last character";
}

// The bytes are: x, a new line, blink on, y, four ignored bytes, blink off, z, two new lines and
// w. So y opens row 2 blinking, z follows it without blink, and w would open row 4.
TEST(PictureTest, NewLinesBlinkAndIgnoredBytes) {
  const Cells rows =
      Draw(std::string("x\x18\x1b"
                       "y\x1c\x1d\x1e\x1f\x1bz\x18\x18w",
                       13));
  EXPECT_EQ(At(rows, 1, 1).Char, 'x');
  EXPECT_EQ(At(rows, 1, 2), (ScreenCell{'y', Attr(15, 0, true)}));
  EXPECT_EQ(At(rows, 2, 2), (ScreenCell{'z', Attr(15, 0)})) << "28-31 draw nothing; 27 toggles blink";
  // The two new lines after z put w on row 4. Row 3 is skipped and keeps its untouched blank.
  EXPECT_EQ(At(rows, 1, 3), (ScreenCell{' ', Attr(7, 0)})) << "the fourth row is past the rows given";
}

// Traced: 26 with count 89 asks for 90 stars, draws one at column 1 and moves to column 91. Then
// 25 with count 81 asks for 82 blanks on row 2, draws one and moves q off the row. On row 3 "ab"
// is drawn and a lone 26 with no count ends the picture.
TEST(PictureTest, ARunLongerThanALineDrawsOneCharacterButMovesByItsCount) {
  // 26 89 '*': 90 asked, one drawn; then 25 0 (a blank) and 'q' on the next row.
  const Cells rows =
      Draw(std::string("\x1a\x59*q\x18\x19\x51q\x18"
                       "ab\x1a",
                       12));
  EXPECT_EQ(RowText(rows, 1, 1, 3), "*  ") << "q lands at column 91, off the row";
  EXPECT_EQ(RowText(rows, 2, 1, 3), "   ") << "82 blanks asked: one drawn, q off the row";
  EXPECT_EQ(RowText(rows, 3, 1, 3), "ab ") << "a run cut short by the end draws nothing";
}

// A run whose count or character is missing yields no step and moves pos to the end of the data.
// This lets a reading loop stop there instead of looping or reading past the end.
TEST(PictureTest, StepsOfACutRunEndThePicture) {
  for (std::string data : {std::string("\x19", 1), std::string("\x1a\x03", 2)}) {
    std::size_t pos = 0;
    EXPECT_FALSE(NextPictureStep(data, pos).has_value());
    EXPECT_EQ(pos, data.size());
  }
  // A whole two-byte step, 31 then 18, decodes to a Background step with value 2.
  std::string data("\x1f\x12", 2);
  std::size_t pos = 0;
  const auto step = NextPictureStep(data, pos);
  ASSERT_TRUE(step.has_value());
  EXPECT_EQ(step->Kind, PictureStepKind::Background);
  EXPECT_EQ(step->Value, 2);
}

// The subjects repeat for sections that span several pages, so each is looked for with find inside
// the box text on row 3, not compared exactly.
TEST(DocPagesTest, EveryPageShowsItsSubjectInTheBoxAndFitsTheScreen) {
  const std::vector<std::string> subjects = {
      "INTRODUCTION", "OVERVIEW 1",   "OVERVIEW 2",   "GAME CONTROL", "THY KNIGHT 1", "THY KNIGHT 2",
      "THY KNIGHT 3", "THY KNIGHT 4", "THY KNIGHT 5", "THY KNIGHT 6", "THY KNIGHT 7", "THY KNIGHT 8",
      "MERCHANTS",    "MERCHANTS",    "MERCHANTS",    "MERCHANTS",    "MEETINGS",     "MEETINGS",
      "MEETINGS",     "MISSIONS",     "MISSIONS",     "MISSIONS",     "MISSIVES",     "MISSIVES",
      "MISSIVES",     "WIZENED",      "CREDITS",      "CREDITS"};
  // One subject per page, so subjects[n - 1] stays in range for every n.
  ASSERT_EQ(subjects.size(), static_cast<std::size_t>(DocPageCount));
  for (int n = 1; n <= DocPageCount; ++n) {
    SCOPED_TRACE("page " + std::to_string(n));
    const PageCells page = DrawPage(n);
    std::string box;
    for (int col = SubjectFirstCol; col <= SubjectLastCol; ++col)
      box += static_cast<char>(At(page, col, 3).Char);
    EXPECT_NE(box.find(subjects[static_cast<std::size_t>(n - 1)]), std::string::npos) << box;
    EXPECT_EQ(At(page, SubjectFirstCol - 1, 3).Char, 179) << "the box's frame";
    EXPECT_EQ(At(page, SubjectLastCol + 1, 2).Char, 191);
    // Every line ends before the next one starts: no byte 24 is missing.
    int lines = 1;
    for (char c : DocPage(n)) lines += c == '\x18';
    EXPECT_EQ(lines, DocPageRows);
  }
  // Numbers outside 1..DocPageCount (0 below, 29 past the 28th page) give an empty page rather
  // than failing.
  EXPECT_TRUE(DocPage(0).empty());
  EXPECT_TRUE(DocPage(29).empty());
}

TEST(DocPagesTest, TheFirstPageHasASwordWithDarkCellsForTheGlint) {
  const PageCells page = DrawPage(1);
  int swordCells = 0;
  // Counts the non-blank cells in columns 60 to the last across all page rows, to show a sword is
  // drawn there.
  for (int row = 1; row <= DocPageRows; ++row)
    for (int col = 60; col <= ScreenColumns; ++col) swordCells += At(page, col, row).Char != ' ';
  EXPECT_GT(swordCells, 30);
  // The two glint places used by the glint test must be untouched 7-on-0 blanks in the page, so
  // the glint's last frame puts them back as drawn.
  EXPECT_EQ(At(page, 68, 2), (ScreenCell{' ', Attr(7, 0)}));
  EXPECT_EQ(At(page, 65, 5), (ScreenCell{' ', Attr(7, 0)}));
}

// The first cell of rows 1-23 of frame that is not want(col, row), as text;
// empty when the frame is as wanted.
std::string FirstDifference(const ScreenCells& frame, const std::function<ScreenCell(int, int)>& want) {
  // Scans row by row, left to right, so it reports the top-left-most mismatch and stops there.
  // Only the page rows are compared; the status bar rows are left out.
  for (int row = 1; row <= DocPageRows; ++row)
    for (int col = 1; col <= ScreenColumns; ++col)
      if (!(At(frame, col, row) == want(col, row)))
        return "column " + std::to_string(col) + " row " + std::to_string(row) + ": '" +
               static_cast<char>(At(frame, col, row).Char) + "' instead of '" +
               static_cast<char>(want(col, row).Char) + "'";
  // Returning "" for a match lets EXPECT_EQ(..., "") print the column, row and both characters
  // when a frame is wrong.
  return "";
}

// Each test starts the viewer over a known shell screen. Press then records every frame the viewer
// draws for one key, so tests can check the slide frame by frame.
class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLocalScreen();
    // The screen present before the viewer starts; StopViewer must bring it back.
    LocalWriteAt(1, 1, 7, 0, "C:\\REALM> vrdocs");  // the screen found at start
    LocalScreen.CursorRow = 2;
    // Captured after the cursor row is set and before StartViewer draws anything.
    Before = LocalScreen.Cells;
    StartViewer(Viewer);
  }
  // Scripts an empty list of random values, so values scripted by one test cannot reach the next.
  void TearDown() override { ScriptRandom({}); }

  // Obeys a key, keeping a copy of the screen and the wait of every frame.
  bool Press(int key) {
    // Cleared on each press, so Frames and Waits hold only the last key's frames. GoTo's earlier
    // presses leave nothing behind.
    Frames.clear();
    Waits.clear();
    // The callback runs once for each frame drawn, with the wait in milliseconds that follows it.
    // The return value is HandleKey's: false on Escape and true otherwise.
    return HandleKey(Viewer, key, [this](int waitMs) {
      Frames.push_back(LocalScreen.Cells);
      Waits.push_back(waitMs);
    });
  }
  void GoTo(int page) {
    // Starts from page 1, or from the last page when that is the target, then presses Down until
    // Viewer.Page reaches page. Each Down plays its whole roll on the local screen.
    Press(page == DocPageCount ? DocKey::End : DocKey::Home);
    while (Viewer.Page < page) Press(DocKey::Down);
  }
  // Fourteen characters from index 60 of row 24, that is columns 61-74, which hold "Page: nn of
  // 28".
  static std::string Counter() { return ScreenRowText(24).substr(60, 14); }
  static PageCells VisibleRows() {
    PageCells rows;
    // Copies only as many cells as a page holds, the page rows, so the status bar never takes part
    // in a comparison with DrawPage.
    std::copy_n(LocalScreen.Cells.begin(), rows.size(), rows.begin());
    return rows;
  }

  // The viewer's own state, including the current Page. HandleKey, IdleTick and ReadViewerKey all
  // act on it.
  ViewerState Viewer;
  ScreenCells Before;
  // One copy of the whole screen for each frame of the last key press, in drawing order.
  std::vector<ScreenCells> Frames;
  // The wait in milliseconds handed over with each frame, index for index with Frames.
  std::vector<int> Waits;
};

TEST_F(ViewerTest, StartShowsPageOneAndTheStatusBar) {
  EXPECT_EQ(Viewer.Page, 1);
  EXPECT_EQ(VisibleRows(), DrawPage(1));
  EXPECT_EQ(ScreenRowText(24),
            "    Veldrun Knights Version 1.3  \xFE\xAF"
            "PLAYER DOCUMENTATION \xAE\xFE  Page:  1 of 28");
  EXPECT_EQ(ScreenRowText(25), "   >>>>>>> USE: Arrow Keys to scroll through the pages, ESC to Exit <<<<<<<");
  struct Expected {
    int Col, Row;
    std::uint8_t Attr;
  };
  // The sampled cells sit where the bar's colours change: label, title, the blinking marks around
  // the title and the counter, and the help line.
  for (const Expected& e : std::vector<Expected>{{1, 24, Attr(14, 4)},
                                                 {5, 24, Attr(15, 4)},
                                                 {34, 24, Attr(10, 4, true)},
                                                 {35, 24, Attr(10, 4, true)},
                                                 {36, 24, Attr(14, 4)},
                                                 {57, 24, Attr(10, 4, true)},
                                                 {61, 24, Attr(14, 4)},
                                                 {67, 24, Attr(10, 4)},
                                                 {1, 25, Attr(14, 1)},
                                                 {5, 25, Attr(15, 1)},
                                                 {80, 25, Attr(14, 1)}})
    EXPECT_EQ(LocalAttrAt(e.Col, e.Row), e.Attr) << "column " << e.Col << " row " << e.Row;
}

TEST_F(ViewerTest, TheCounterRightAlignsThePageNumber) {
  // A one-digit page is padded with a space, so the counter keeps its width of 14 from page 1 to
  // page 28.
  WritePageCounter(9);
  EXPECT_EQ(Counter(), "Page:  9 of 28");
  WritePageCounter(10);
  EXPECT_EQ(Counter(), "Page: 10 of 28");
}

TEST_F(ViewerTest, KeysPastTheFirstOrLastPageAndUnknownKeysChangeNothing) {
  struct Case {
    int Page, Key;
  };
  // Moving before page 1 or past the last page, and the keys 'x', 13 and 128 + 59, which the
  // viewer does not handle.
  for (const Case& c : std::vector<Case>{{1, DocKey::Up},
                                         {1, DocKey::Left},
                                         {DocPageCount, DocKey::Down},
                                         {DocPageCount, DocKey::Right},
                                         {5, 'x'},
                                         {5, 13},
                                         {5, 128 + 59}}) {
    SCOPED_TRACE("page " + std::to_string(c.Page) + " key " + std::to_string(c.Key));
    // Each case first goes to its own page, so it does not depend on where the previous case left
    // the viewer.
    GoTo(c.Page);
    const ScreenCells shown = LocalScreen.Cells;
    // True: the viewer keeps running. No frame is drawn and the screen stays as it was.
    EXPECT_TRUE(Press(c.Key));
    EXPECT_TRUE(Frames.empty());
    EXPECT_EQ(Viewer.Page, c.Page);
    EXPECT_EQ(LocalScreen.Cells, shown);
  }
}

TEST_F(ViewerTest, HomeAndEndJumpAtOnceAndRedrawTheirOwnPage) {
  struct Case {
    int From, Key, To;
  };
  // PageUp acts like Home and PageDown like End: both jump straight to the first or last page.
  for (const Case& c : std::vector<Case>{{1, DocKey::Home, 1},
                                         {3, DocKey::PageUp, 1},
                                         {1, DocKey::End, DocPageCount},
                                         {DocPageCount, DocKey::End, DocPageCount},
                                         {2, DocKey::PageDown, DocPageCount}}) {
    SCOPED_TRACE("from " + std::to_string(c.From) + " key " + std::to_string(c.Key));
    GoTo(c.From);
    // The scribble lies inside the page rows. VisibleRows matches DrawPage only if the whole page
    // is redrawn, even when the key leaves the page unchanged (Home on 1, End on 28).
    LocalWriteAt(10, 10, 12, 0, "scribble");  // the redraw must clear it
    EXPECT_TRUE(Press(c.Key));
    ASSERT_EQ(Frames.size(), 1u);
    // A single frame with a wait of 0: the jump is drawn at once, with no animation.
    EXPECT_EQ(Waits[0], 0);
    EXPECT_EQ(Viewer.Page, c.To);
    EXPECT_EQ(VisibleRows(), DrawPage(c.To));
  }
}

TEST_F(ViewerTest, DownAndUpRollTheNewPageInRowByRow) {
  const PageCells one = DrawPage(1), two = DrawPage(2);
  ASSERT_TRUE(Press(DocKey::Down));
  // One frame per page row, 23, each followed by a 10 ms wait.
  ASSERT_EQ(Frames.size(), 23u);
  EXPECT_EQ(Waits, std::vector<int>(23, 10));
  // Frame k: rows 1..23-k hold page 1 rows k+1..23, the rest page 2 rows 1..k.
  for (int k : {1, 2, 12, 23})
    EXPECT_EQ(FirstDifference(Frames[static_cast<std::size_t>(k - 1)],
                              [&](int col, int row) {
                                // Traced for k = 12: rows 1-11 show page 1 rows 13-23 and rows
                                // 12-23 show page 2 rows 1-12. At k = 23 the screen is page 2
                                // entire.
                                return row <= 23 - k ? At(one, col, row + k) : At(two, col, row - (23 - k));
                              }),
              "")
        << "frame " << k;
  EXPECT_EQ(Counter(), "Page:  2 of 28");
  // Column 61 of row 24 is the 'P' of "Page:". The roll moves only page rows, so the status bar is
  // whole from the first frame.
  EXPECT_EQ(At(Frames[0], 61, 24).Char, 'P') << "the status bar stays";

  // Back up from page 2. Here page 1 is the page coming in, from the top.
  ASSERT_TRUE(Press(DocKey::Up));
  ASSERT_EQ(Frames.size(), 23u);
  // Frame k: rows 1..k hold page 1 rows 24-k..23, the rest page 2 rows 1..23-k.
  for (int k : {1, 2, 12, 23})
    EXPECT_EQ(FirstDifference(Frames[static_cast<std::size_t>(k - 1)],
                              [&](int col, int row) {
                                // Traced for k = 12: rows 1-12 show page 1 rows 12-23 and rows
                                // 13-23 show page 2 rows 1-11. At k = 23 page 1 fills all rows.
                                return row <= k ? At(one, col, 23 - k + row) : At(two, col, row - k);
                              }),
              "")
        << "frame " << k;
  EXPECT_EQ(Viewer.Page, 1);
}

TEST_F(ViewerTest, RightAndLeftPushTheOldPageOutSideways) {
  const PageCells one = DrawPage(1), two = DrawPage(2);
  ASSERT_TRUE(Press(DocKey::Right));
  // One step per screen column, 80, each followed by a 3 ms wait.
  ASSERT_EQ(Frames.size(), 80u);
  EXPECT_EQ(Waits, std::vector<int>(80, 3));
  // Step c: old columns c..80 at 1..81-c, then new columns 1..c at 81-c..80.
  for (int c : {1, 2, 40, 80})
    EXPECT_EQ(FirstDifference(Frames[static_cast<std::size_t>(c - 1)],
                              [&](int col, int row) {
                                // Traced: at step 1, columns 1-79 still show page 1 columns 1-79
                                // and column 80 shows page 2 column 1. At step 40, columns 1-40
                                // show page 1 columns 40-79 and columns 41-80 show page 2 columns
                                // 1-40. At step 80 page 2 fills the screen.
                                return col >= 81 - c ? At(two, col + c - 80, row) : At(one, col + c - 1, row);
                              }),
              "")
        << "step " << c;

  ASSERT_TRUE(Press(DocKey::Left));
  ASSERT_EQ(Frames.size(), 80u);
  // Step c, 80 down to 1: old columns 1..c at 81-c..80, then new columns c..80 at 1..81-c.
  for (int c : {80, 79, 40, 1})
    EXPECT_EQ(FirstDifference(Frames[static_cast<std::size_t>(80 - c)],
                              [&](int col, int row) {
                                // Frames run with c from 80 down to 1, so frame 80 - c is step c.
                                // The first frame shows page 1 column 80 in column 1 and page 2
                                // columns 2-80 after it. The last frame, c = 1, is page 1 entire.
                                return col <= 81 - c ? At(one, col + c - 1, row) : At(two, col + c - 80, row);
                              }),
              "")
        << "step " << c;
  EXPECT_EQ(Viewer.Page, 1);
}

TEST_F(ViewerTest, EscapeLeavesAndTheScreenFoundAtStartComesBack) {
  Press(DocKey::Down);
  // Escape is the only key shown to make HandleKey return false. It draws no frame; restoring the
  // screen is left to StopViewer.
  EXPECT_FALSE(Press(DocKey::Escape));
  EXPECT_TRUE(Frames.empty());
  StopViewer();
  // Even after a page change, StopViewer gives back the cells and the cursor row found at start.
  EXPECT_EQ(LocalScreen.Cells, Before);
  EXPECT_EQ(LocalScreen.CursorRow, 2);
}

TEST_F(ViewerTest, IdleTicksCycleTheSubjectColoursOnCyan) {
  GoTo(4);
  const ScreenCells before = LocalScreen.Cells;
  // The colours cycle through three foregrounds on background 3. The fourth tick is back at 12, so
  // the cycle is three ticks long.
  for (int colour : {12, 15, 9, 12}) {
    IdleTick(Viewer);
    for (int col = SubjectFirstCol; col <= SubjectLastCol; ++col)
      EXPECT_EQ(LocalAttrAt(col, 3), Attr(colour, 3));
  }
  // Nothing else changes: no character, and no glint but on page 1.
  ScreenCells after = LocalScreen.Cells;
  for (int col = SubjectFirstCol; col <= SubjectLastCol; ++col)
    after[static_cast<std::size_t>(2 * ScreenColumns + col - 1)].Attr = At(before, col, 3).Attr;
  EXPECT_EQ(after, before);
}

TEST_F(ViewerTest, TheGlintPlaysOverTheSwordAndMovesEveryFourteenTicks) {
  ScriptRandom({1, 2});  // the first cycle at column 68 row 2, the second at column 65 row 5
  // The glint's eight frames at one place. The last frame is a 7-on-0 blank, which matches the
  // page's own cell there.
  const std::vector<ScreenCell> glint = {{250, Attr(14, 0)}, {249, Attr(15, 0)}, {7, Attr(7, 0)},
                                         {'+', Attr(15, 0)}, {197, Attr(15, 0)}, {197, Attr(15, 0)},
                                         {'+', Attr(7, 0)},  {' ', Attr(7, 0)}};
  for (int tick = 1; tick <= 14; ++tick) {
    IdleTick(Viewer);
    // Ticks past the eighth keep showing the last frame. For example, tick 10 gives glint[7], the
    // blank.
    const ScreenCell want = glint[static_cast<std::size_t>(std::min(tick, 8) - 1)];
    EXPECT_EQ(At(LocalScreen.Cells, 68, 2), want) << "tick " << tick;
    // While the first cycle runs, the second place is never touched.
    EXPECT_EQ(LocalCharAt(65, 5), ' ');
  }
  // The fifteenth tick starts a new cycle. It uses the second scripted value and draws glint[0] at
  // column 65 row 5.
  IdleTick(Viewer);
  EXPECT_EQ(At(LocalScreen.Cells, 65, 5), glint[0]);
  // Exactly the two scripted values were drawn: one per cycle, none per tick.
  EXPECT_EQ(ScriptedDrawsLeft(), 0u);
}

TEST_F(ViewerTest, ReadingAKeyRunsIdleTicksUntilOneComes) {
  std::vector<int> waits;
  int calls = 0;
  // The wait function returns nothing for the first two calls and the Right key on the third.
  // ReadViewerKey keeps calling it until a key comes.
  const int key = ReadViewerKey(Viewer, [&](int ms) -> std::optional<int> {
    waits.push_back(ms);
    if (++calls < 3) return std::nullopt;
    return DocKey::Right;
  });
  EXPECT_EQ(key, DocKey::Right);
  ASSERT_EQ(waits.size(), 3u);
  // Every wait falls between 240 and 279 milliseconds.
  for (int ms : waits) {
    EXPECT_GE(ms, 240);
    EXPECT_LT(ms, 280);
  }
  // Three waits gave three idle ticks, so the subject shows the third colour, 9.
  EXPECT_EQ(LocalAttrAt(SubjectFirstCol, 3), Attr(9, 3)) << "three ticks: red, white, blue";
}

// ------------------------------------------------------------ the program --

// A second emulator that keeps the alternate screen apart and tells whether
// the cursor is shown, to see the terminal given back.
struct ShellView {
  // A 25-row, 80-column emulator, fed the same bytes as the test's main screen. It also records
  // the terminal properties set on it.
  VTerm* Vt = vterm_new(25, 80);
  VTermScreen* Screen = nullptr;
  bool CursorVisible = true;
  bool AltScreen = false;
  // Stored in the object, because libvterm keeps the pointer given at vterm_screen_set_callbacks
  // for as long as the screen lives.
  VTermScreenCallbacks Callbacks{};
  ShellView() {
    vterm_set_utf8(Vt, 1);
    Screen = vterm_obtain_screen(Vt);
    // A lambda without captures converts to the function pointer libvterm needs. The object
    // reaches it through self, the this passed below. Returning 1 accepts the property.
    Callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
      auto* view = static_cast<ShellView*>(self);
      if (prop == VTERM_PROP_CURSORVISIBLE) view->CursorVisible = value->boolean;
      if (prop == VTERM_PROP_ALTSCREEN) view->AltScreen = value->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(Screen, &Callbacks, this);
    // With the alternate screen on, vrdocs drawing there leaves the normal screen's "$ vrdocs" row
    // intact to be checked after exit.
    vterm_screen_enable_altscreen(Screen, 1);
    vterm_screen_reset(Screen, 1);
  }
  // Frees the emulator that Vt owns.
  ~ShellView() { vterm_free(Vt); }
  // Copying is forbidden: a copy would free Vt a second time, and the callbacks registered with
  // this would still point to the original.
  ShellView(const ShellView&) = delete;
  ShellView& operator=(const ShellView&) = delete;
  void Feed(std::string_view bytes) { vterm_input_write(Vt, bytes.data(), bytes.size()); }
  std::string Row(int row) {
    std::string text;
    for (int col = 0; col < 80; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(Screen, VTermPos{row - 1, col}, &cell);
      // Empty cells become spaces and characters past ASCII become '?', so rows compare as plain
      // text.
      text += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0] < 128 ? cell.chars[0] : '?');
    }
    // Trims trailing spaces. For an all-blank row find_last_not_of gives npos, npos + 1 wraps to
    // 0, and the row becomes "".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
};

TEST(VrdocsProgramTest, PagesThroughAllPagesAndGivesTheTerminalBack) {
  ShellView shell;
  // The shell's prompt line is written before vrdocs starts, so it is what should be back on the
  // normal screen afterwards.
  shell.Feed("$ vrdocs\r\n");
  PtyProcess docs({VR_BIN_DIR "/vrdocs"}, "");
  EmulatedTerminal screen;
  std::set<std::string> counters;
  auto pump = [&](int ms) {
    docs.Pump(ms, [&](std::string_view bytes) {
      // In small slices: on a loaded machine one read may hold several
      // pages' frames, and every page's counter must be seen.
      for (std::size_t at = 0; at < bytes.size(); at += 128) {
        const std::string_view slice = bytes.substr(at, 128);
        screen.Feed(slice);
        shell.Feed(slice);
        const std::string bar = screen.RowText(24);
        if (bar.find("Page:") != std::string::npos) counters.insert(bar.substr(bar.find("Page:")));
      }
    });
  };
  // Generous: the slides run at their real speed, slower on a loaded machine.
  auto waitFor = [&](const std::string& text) {
    // At most 600 pumps of 50 ms each, about 30 seconds, before giving up.
    for (int i = 0; i < 600 && !screen.Shows(text); ++i) pump(50);
    return screen.Shows(text);
  };
  ASSERT_TRUE(waitFor("Page:  1 of 28"));
  // rfind(..., 0) == 0 tests that row 3 starts with the frame and subject text, written out as
  // UTF-8 box characters.
  EXPECT_EQ(screen.RowText(3).rfind("   \u2502  INTRODUCTION  \u2502  Veldrun Knights Ver 1.3", 0), 0u)
      << "code page 437 drawn as UTF-8";
  EXPECT_EQ(screen.ColoursAt(34, 24).Blink, true);
  EXPECT_TRUE(shell.AltScreen);
  EXPECT_FALSE(shell.CursorVisible);
  termios raw{};
  // The pseudo-terminal's settings while vrdocs runs: echo and canonical input must both be off.
  ASSERT_EQ(::tcgetattr(docs.Master(), &raw), 0);
  EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON)) << "keys are read raw";

  // All the Down keys at once: those typed during a slide wait for it.
  std::string downs;
  // One Down arrow sequence for each move from page 1 to 28, 27 in all, typed at once.
  for (int i = 1; i < DocPageCount; ++i) downs += "\x1b[B";
  docs.Type(downs);
  ASSERT_TRUE(waitFor("Page: 28 of 28"));
  // Waiting for text of the last page makes sure its slide has ended before all counters are
  // checked.
  EXPECT_TRUE(waitFor("Thanks and Appreciations")) << "the last page's slide ends";
  for (int n = 1; n <= DocPageCount; ++n) {
    char counter[32];
    // %2d pads the number as the viewer does, so "Page:  1 of 28" matches the counter exactly.
    std::snprintf(counter, sizeof counter, "Page: %2d of 28", n);
    EXPECT_TRUE(counters.count(counter)) << counter;
  }
  docs.Type("\x1b[D");  // Left: page 27 slides in from the left
  ASSERT_TRUE(waitFor("Page: 27 of 28"));
  docs.Type("\x1b[H");  // Home
  ASSERT_TRUE(waitFor("INTRODUCTION"));
  EXPECT_TRUE(waitFor("Page:  1 of 28"));

  // A lone escape byte ends the program. The pumps before and after Wait read the bytes that give
  // back the normal screen and the cursor.
  docs.Type("\x1b");
  pump(300);
  EXPECT_EQ(docs.Wait(10000), 0);
  pump(100);
  EXPECT_FALSE(shell.AltScreen);
  EXPECT_TRUE(shell.CursorVisible);
  // Row 1 survives because vrdocs drew only on the alternate screen.
  EXPECT_EQ(shell.Row(1), "$ vrdocs");
  termios after{};
  ASSERT_EQ(::tcgetattr(docs.Master(), &after), 0);
  EXPECT_TRUE(after.c_lflag & ECHO) << "the terminal is put back as it was";
  EXPECT_TRUE(after.c_lflag & ICANON);
}

TEST(VrdocsProgramTest, ASmallTerminalIsTurnedAway) {
  // stty sets 24 rows before exec, so vrdocs finds an 80 x 24 terminal.
  PtyProcess docs({"/bin/sh", "-c", "stty rows 24 cols 80; exec " VR_BIN_DIR "/vrdocs"}, "");
  EmulatedTerminal screen;
  // Polls up to 40 times 50 ms for the refusal text.
  for (int i = 0; i < 40 && !screen.Shows("80 x 25"); ++i)
    docs.Pump(50, [&](std::string_view bytes) { screen.Feed(bytes); });
  EXPECT_TRUE(screen.Shows("vrdocs needs a terminal of at least 80 x 25; this one is 80 x 24."));
  // It refuses with exit code 1 instead of drawing.
  EXPECT_EQ(docs.Wait(3000), 1);
}

}  // namespace
