/*
 * Keeps the documentation viewer's screen model. DrawPage builds page n in a PageCells buffer, and
 * HandleKey makes it current through PreparePage, then copies it onto rows 1-23 of LocalScreen
 * either at once or by a slide that calls the FrameSink after each row or column. StartViewer must
 * run first: it saves the screen into slot 2, shows page 1 and draws rows 24-25, which later page
 * changes touch only through WritePageCounter. Between keys, ReadViewerKey runs IdleTick, which
 * recolours the subject box and, on page 1, steps a glint whose state lives in ViewerState.
 */
#include "Viewer.h"

#include <algorithm>

#include "random/Random.h"
#include "screen/Picture.h"
#include "text/Text.h"

namespace {

constexpr int StatusRow = 24;
constexpr int HintRow = 25;
constexpr int SlideRowMs = 10;      // wait after each row of an up or down slide
constexpr int SlideColumnMs = 3;    // wait after each column of a sideways slide
constexpr int SavedScreenSlot = 2;  // the screen found at start

constexpr std::array<int, 3> SubjectColours = {12, 15, 9};  // light red, white, light blue
constexpr int SubjectBackground = 3;

struct GlintFrame {
  std::uint8_t Char;
  int Fg;
};
// Ticks 1-8 of a glint; tick 6 changes nothing (Char 0).
constexpr std::array<GlintFrame, 8> Glint = {{
    {250, 14},
    {249, 15},
    {7, 7},
    {'+', 15},
    {197, 15},
    {0, 0},
    {'+', 7},
    {' ', 7},
}};
// A glint cycle lasts 14 ticks. Ticks 1-8 draw the Glint frames and ticks 9-14 draw nothing, then
// tick 15 wraps to 1 and picks a new place.
constexpr int GlintCycle = 14;

// Maps 1-based column and row to the row-major cell index; column 1, row 2 gives index
// ScreenColumns. There is no bounds check, so callers keep columns within 1..ScreenColumns.
ScreenCell& Visible(int col, int row) {
  return LocalScreen.Cells[static_cast<std::size_t>((row - 1) * ScreenColumns + col - 1)];
}

const ScreenCell& Cell(const PageCells& page, int col, int row) {
  return page[static_cast<std::size_t>((row - 1) * ScreenColumns + col - 1)];
}

void SetAttr(int col, int row, int count, std::uint8_t attr) {
  for (int i = 0; i < count; ++i) Visible(col + i, row).Attr = attr;
}

void CopyPageToScreen(const PageCells& page) {
  std::copy(page.begin(), page.end(), LocalScreen.Cells.begin());
}

PageCells VisiblePage() {
  PageCells page;
  std::copy_n(LocalScreen.Cells.begin(), page.size(), page.begin());
  return page;
}

void CopyRow(const PageCells& page, int from, int to) {
  for (int col = 1; col <= ScreenColumns; ++col) Visible(col, to) = Cell(page, col, from);
}

// Columns first..last of page to the visible rows, starting at column at.
void CopyColumns(const PageCells& page, int first, int last, int at) {
  for (int row = 1; row <= DocPageRows; ++row)
    for (int col = first; col <= last; ++col) Visible(at + col - first, row) = Cell(page, col, row);
}

// Rows 1-23 move down one row (down) or up one row; the row freed is blank.
void ScrollPageRows(bool down) {
  auto first = LocalScreen.Cells.begin();
  // Only the page rows move, so the status rows 24-25 are left alone. A downward move uses
  // copy_backward because the target range overlaps the source range above it.
  auto end = first + ScreenColumns * DocPageRows;
  if (down)
    std::copy_backward(first, end - ScreenColumns, end);
  else
    std::copy(first + ScreenColumns, end, first);
  const int freed = down ? 1 : DocPageRows;
  for (int col = 1; col <= ScreenColumns; ++col) Visible(col, freed) = ScreenCell{' ', Attr(7, 0)};
}

void SlideFromTop(const PageCells& page, const FrameSink& frame) {
  // Page rows go in bottom-up at row 1, each scroll pushing the earlier ones down. Row 23 enters
  // first and reaches row 23 after the 22 later scrolls, so every row ends in its own place.
  for (int r = DocPageRows; r >= 1; --r) {
    ScrollPageRows(true);
    CopyRow(page, r, 1);
    frame(SlideRowMs);
  }
}

void SlideFromBottom(const PageCells& page, const FrameSink& frame) {
  for (int r = 1; r <= DocPageRows; ++r) {
    ScrollPageRows(false);
    CopyRow(page, r, DocPageRows);
    frame(SlideRowMs);
  }
}

// The new page comes in from the left and pushes the old one out to the right.
void SlideFromLeft(const PageCells& page, const FrameSink& frame) {
  const PageCells old = VisiblePage();  // buffer 5
  // Each step shifts old columns 1..c right to start at ScreenColumns+1-c and puts the new page's
  // columns c..last at the left. The new page is copied second, so it wins where the two overlap,
  // and at c=1 the whole new page shows.
  for (int c = ScreenColumns; c >= 1; --c) {
    CopyColumns(old, 1, c, ScreenColumns + 1 - c);
    CopyColumns(page, c, ScreenColumns, 1);
    frame(SlideColumnMs);
  }
}

// The new page comes in from the right and pushes the old one out to the left.
void SlideFromRight(const PageCells& page, const FrameSink& frame) {
  const PageCells old = VisiblePage();
  // This mirrors SlideFromLeft: the old columns c..last shift left to column 1 while the new
  // page's columns 1..c fill in from the right edge.
  for (int c = 1; c <= ScreenColumns; ++c) {
    CopyColumns(old, c, ScreenColumns, 1);
    CopyColumns(page, 1, c, ScreenColumns + 1 - c);
    frame(SlideColumnMs);
  }
}

void DrawStatusBar(int page) {
  // Both status rows are blanked first; the hint row then takes its own attribute before any text
  // is written.
  for (int row = StatusRow; row <= HintRow; ++row)
    LocalWriteAt(1, row, 14, 4, std::string(ScreenColumns, ' '));
  SetAttr(1, HintRow, ScreenColumns, Attr(14, 1));
  LocalWriteAt(5, StatusRow, 15, 4, "Veldrun Knights Version 1.3 ");
  std::string marks = "\xFE\xAF";
  marks += std::string(21, ' ') + "\xAE\xFE";
  LocalWriteAt(34, StatusRow, 10, 4, marks);
  SetAttr(34, StatusRow, static_cast<int>(marks.size()), Attr(10, 4, true));
  LocalWriteAt(36, StatusRow, 14, 4, "PLAYER DOCUMENTATION");
  WritePageCounter(page);
  const std::string hint = ">>>>>>> USE: Arrow Keys to scroll through the pages, ESC to Exit <<<<<<<";
  LocalWriteCentred(HintRow, 15, 1, hint);
}

// Makes page n the current one and returns it; the visible rows are not
// touched yet.
const PageCells& PreparePage(ViewerState& viewer, int n) {
  // The page is kept in viewer.Next, so callers may hold the returned reference while slides
  // change LocalScreen step by step.
  viewer.Next = DrawPage(n);
  viewer.Page = n;
  WritePageCounter(n);
  return viewer.Next;
}

}  // namespace

PageCells DrawPage(int n) {
  PageCells page;
  page.fill(ScreenCell{' ', Attr(7, 0)});
  DrawPicture(page, DocPage(n));
  return page;
}

void StartViewer(ViewerState& viewer) {
  SaveScreen(SavedScreenSlot);
  viewer = ViewerState{};
  CopyPageToScreen(DrawPage(1));
  viewer.Next = VisiblePage();
  DrawStatusBar(viewer.Page);
}

void StopViewer() { RestoreScreen(SavedScreenSlot); }

void WritePageCounter(int page) {
  LocalWriteAt(61, StatusRow, 14, 4, "Page: ");
  LocalWriteAt(67, StatusRow, 10, 4, PadLeft(IntToStr(page), 2) + " of " + IntToStr(DocPageCount));
}

bool HandleKey(ViewerState& viewer, int key, const FrameSink& frame) {
  // The page is read before PreparePage changes viewer.Page, so the neighbour is counted from the
  // page shown.
  const int page = viewer.Page;
  switch (key) {
    case DocKey::Escape:
      return false;
    case DocKey::Home:
    case DocKey::PageUp:
      CopyPageToScreen(PreparePage(viewer, 1));
      frame(0);
      break;
    case DocKey::End:
    case DocKey::PageDown:
      CopyPageToScreen(PreparePage(viewer, DocPageCount));
      frame(0);
      break;
    case DocKey::Up:
      if (page > 1) SlideFromTop(PreparePage(viewer, page - 1), frame);
      break;
    case DocKey::Down:
      if (page < DocPageCount) SlideFromBottom(PreparePage(viewer, page + 1), frame);
      break;
    case DocKey::Left:
      if (page > 1) SlideFromLeft(PreparePage(viewer, page - 1), frame);
      break;
    case DocKey::Right:
      if (page < DocPageCount) SlideFromRight(PreparePage(viewer, page + 1), frame);
      break;
    default:
      break;
  }
  return true;
}

void IdleTick(ViewerState& viewer) {
  // ColourStep runs 0, 1, 2, 0 and so on, one colour per tick.
  const int colour = SubjectColours[static_cast<std::size_t>(viewer.ColourStep)];
  viewer.ColourStep = (viewer.ColourStep + 1) % static_cast<int>(SubjectColours.size());
  SetAttr(SubjectFirstCol, SubjectRow, SubjectLastCol - SubjectFirstCol + 1, Attr(colour, SubjectBackground));
  // The glint state freezes on other pages and resumes from where it stopped when page 1 returns.
  if (viewer.Page != 1) return;
  if (++viewer.GlintTick > GlintCycle) {
    viewer.GlintTick = 1;
    viewer.GlintPlace = Random(3);
  }
  // Place 0 leaves this whole cycle blank.
  if (viewer.GlintPlace == 0 || viewer.GlintTick > static_cast<int>(Glint.size())) return;
  const GlintFrame& shown = Glint[static_cast<std::size_t>(viewer.GlintTick - 1)];
  // Frame 6 leaves the previous glint character standing for one more tick.
  if (shown.Char == 0) return;
  const int col = viewer.GlintPlace == 1 ? 68 : 65;
  const int row = viewer.GlintPlace == 1 ? 2 : 5;
  Visible(col, row) = ScreenCell{shown.Char, Attr(shown.Fg, 0)};
}

int IdleTickMs() { return 240 + Random(40); }

int ReadViewerKey(ViewerState& viewer, const std::function<std::optional<int>(int ms)>& waitForKey) {
  for (;;) {
    // The tick runs before the wait, so the screen that waitForKey shows already has this tick's
    // change.
    IdleTick(viewer);
    if (std::optional<int> key = waitForKey(IdleTickMs())) return *key;
  }
}
