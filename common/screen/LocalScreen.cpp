#include "screen/LocalScreen.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "text/CodePage437.h"

// Of the window and slot error codes, 3 (no memory for a copy), 6 (releasing an empty
// slot) and 10 (a window while a slot is drawn into) cannot arise here: the
// copies live in LocalScreen and there is no release or slot drawing.

LocalScreenState LocalScreen;

namespace {

constexpr std::uint8_t ShadowAttr = Attr(8, 0);
constexpr std::uint8_t StatusAttr = Attr(0, 7);
constexpr int StatusBarTop = 24;  // the status bar holds rows 24 and 25

bool OnScreen(int col, int row) { return col >= 1 && col <= ScreenColumns && row >= 1 && row <= ScreenRows; }

ScreenCell& CellAt(int col, int row) { return LocalScreen.Cells[(row - 1) * ScreenColumns + (col - 1)]; }

void PutCell(int col, int row, std::uint8_t ch, std::uint8_t attr) {
  if (OnScreen(col, row)) CellAt(col, row) = {ch, attr};
}

void FillRows(int first, int last, std::uint8_t attr) {
  for (int row = first; row <= last; ++row)
    for (int col = 1; col <= ScreenColumns; ++col) CellAt(col, row) = {' ', attr};
}

// The frame characters of a box style: corners top-left, top-right,
// bottom-left, bottom-right, then the horizontal and the vertical line.
struct BoxChars {
  std::uint8_t TopLeft, TopRight, BottomLeft, BottomRight, Horizontal, Vertical;
};

BoxChars BoxCharsOf(int style) {
  switch (style) {
    case 0:
      return {' ', ' ', ' ', ' ', ' ', ' '};
    case 1:
    case 5:
      return {218, 191, 192, 217, 196, 179};  // ┌ ┐ └ ┘ ─ │
    case 2:
    case 6:
      return {201, 187, 200, 188, 205, 186};  // ╔ ╗ ╚ ╝ ═ ║
    case 3:
      return {214, 183, 211, 189, 196, 186};  // ╓ ╖ ╙ ╜ ─ ║
    case 4:
      return {213, 184, 212, 190, 205, 179};  // ╒ ╕ ╘ ╛ ═ │
    default: {
      auto ch = static_cast<std::uint8_t>(style);
      return {ch, ch, ch, ch, ch, ch};
    }
  }
}

bool HasShadow(int style) { return style == 5 || style == 6; }

// Scrolls rows 1..ScrollBottom up one row; the new bottom row is blank.
void ScrollUp() {
  const int bottom = LocalScreen.ScrollBottom;
  auto first = LocalScreen.Cells.begin();
  std::copy(first + ScreenColumns, first + bottom * ScreenColumns, first);
  FillRows(bottom, bottom, LocalScreen.CurrentAttr);
}

void LineFeed() {
  if (LocalScreen.CursorRow >= LocalScreen.ScrollBottom)
    ScrollUp();
  else
    ++LocalScreen.CursorRow;
}

}  // namespace

void ResetLocalScreen() { LocalScreen = LocalScreenState{}; }

void LocalWriteAt(int col, int row, int fg, int bg, std::string_view text) {
  const std::uint8_t attr = Attr(fg, bg);
  const int count = std::min<int>(static_cast<int>(text.size()), ScreenColumns);
  for (int i = 0; i < count; ++i) PutCell(col + i, row, static_cast<std::uint8_t>(text[i]), attr);
}

void LocalWriteCentred(int row, int fg, int bg, std::string_view text) {
  LocalWriteAt(ScreenColumns / 2 - static_cast<int>(text.size()) / 2, row, fg, bg, text);
}

std::uint8_t LocalCharAt(int col, int row) { return OnScreen(col, row) ? CellAt(col, row).Char : ' '; }

std::uint8_t LocalAttrAt(int col, int row) { return OnScreen(col, row) ? CellAt(col, row).Attr : 7; }

void LocalBox(int x1, int y1, int x2, int y2, int fg, int bg, int style) {
  if (x2 < x1 || y2 < y1) return;
  const std::uint8_t attr = Attr(fg, bg);
  const BoxChars frame = BoxCharsOf(style);
  for (int row = y1 + 1; row < y2; ++row) {
    PutCell(x1, row, frame.Vertical, attr);
    for (int col = x1 + 1; col < x2; ++col) PutCell(col, row, ' ', attr);
    PutCell(x2, row, frame.Vertical, attr);
  }
  for (int col = x1 + 1; col < x2; ++col) {
    PutCell(col, y1, frame.Horizontal, attr);
    PutCell(col, y2, frame.Horizontal, attr);
  }
  // Corners last: in a box one cell wide or high they are what remains.
  PutCell(x1, y1, frame.TopLeft, attr);
  PutCell(x2, y1, frame.TopRight, attr);
  PutCell(x1, y2, frame.BottomLeft, attr);
  PutCell(x2, y2, frame.BottomRight, attr);
  if (!HasShadow(style)) return;
  // The shadow recolours the cells and keeps their characters; a part off
  // the screen (a box at column 80 or row 25) is simply not drawn.
  for (int row = y1 + 1; row <= y2 + 1; ++row)
    if (OnScreen(x2 + 1, row)) CellAt(x2 + 1, row).Attr = ShadowAttr;
  for (int col = x1 + 1; col <= x2 + 1; ++col)
    if (OnScreen(col, y2 + 1)) CellAt(col, y2 + 1).Attr = ShadowAttr;
}

void OpenWindow(int x1, int y1, int x2, int y2, int fg, int bg, int style) {
  if (static_cast<int>(LocalScreen.Windows.size()) >= MaxWindows) {
    LocalScreen.LastError = ScreenErrorTooManyWindows;
    return;
  }
  // A window that is empty or off the screen saves nothing but is still
  // opened, so that every OpenWindow has its CloseWindow.
  SavedWindow saved;
  const int extra = HasShadow(style) ? 1 : 0;
  saved.X1 = std::max(x1, 1);
  saved.Y1 = std::max(y1, 1);
  saved.X2 = x2 < x1 ? 0 : std::min(x2 + extra, ScreenColumns);
  saved.Y2 = y2 < y1 ? 0 : std::min(y2 + extra, ScreenRows);
  for (int row = saved.Y1; row <= saved.Y2; ++row)
    for (int col = saved.X1; col <= saved.X2; ++col) saved.Under.push_back(CellAt(col, row));
  saved.CursorCol = LocalScreen.CursorCol;
  saved.CursorRow = LocalScreen.CursorRow;
  LocalScreen.Windows.push_back(std::move(saved));
  LocalBox(x1, y1, x2, y2, fg, bg, style);
  LocalScreen.LastError = ScreenErrorNone;
}

void CloseWindow() {
  LocalScreen.LastError = ScreenErrorNone;
  if (LocalScreen.Windows.empty()) return;
  const SavedWindow& saved = LocalScreen.Windows.back();
  auto under = saved.Under.begin();
  for (int row = saved.Y1; row <= saved.Y2; ++row)
    for (int col = saved.X1; col <= saved.X2; ++col) CellAt(col, row) = *under++;
  LocalScreen.CursorCol = saved.CursorCol;
  LocalScreen.CursorRow = saved.CursorRow;
  LocalScreen.Windows.pop_back();
}

void SaveScreen(int slot) {
  if (slot < 1 || slot > ScreenSlots) {
    LocalScreen.LastError = ScreenErrorSlotNumber;
    return;
  }
  LocalScreen.Slots[slot - 1] =
      ScreenSnapshot{LocalScreen.Cells, LocalScreen.CursorCol, LocalScreen.CursorRow};
  LocalScreen.LastError = ScreenErrorNone;
}

void RestoreScreen(int slot) {
  if (slot < 1 || slot > ScreenSlots) {
    LocalScreen.LastError = ScreenErrorSlotNumber;
    return;
  }
  const std::optional<ScreenSnapshot>& saved = LocalScreen.Slots[slot - 1];
  if (!saved) {
    LocalScreen.LastError = ScreenErrorEmptySlot;
    return;
  }
  LocalScreen.Cells = saved->Cells;
  LocalScreen.CursorCol = saved->CursorCol;
  LocalScreen.CursorRow = saved->CursorRow;
  LocalScreen.LastError = ScreenErrorNone;
}

void ScreenSetAttr(std::uint8_t attr) { LocalScreen.CurrentAttr = attr; }

void ScreenPut(std::string_view bytes) {
  LocalScreen.CursorCol = std::clamp(LocalScreen.CursorCol, 1, ScreenColumns);
  LocalScreen.CursorRow = std::clamp(LocalScreen.CursorRow, 1, LocalScreen.ScrollBottom);
  for (char byte : bytes) {
    const auto ch = static_cast<std::uint8_t>(byte);
    switch (ch) {
      case '\r':
        LocalScreen.CursorCol = 1;
        break;
      case '\n':
        LineFeed();
        break;
      case 8:
        LocalScreen.CursorCol = std::max(LocalScreen.CursorCol - 1, 1);
        break;
      case 7:
        break;
      case 12:
        ScreenClear();
        break;
      default:
        CellAt(LocalScreen.CursorCol, LocalScreen.CursorRow) = {ch, LocalScreen.CurrentAttr};
        if (LocalScreen.CursorCol < ScreenColumns) {
          ++LocalScreen.CursorCol;
        } else {
          LocalScreen.CursorCol = 1;
          LineFeed();
        }
    }
  }
}

void ScreenClear() {
  FillRows(1, LocalScreen.ScrollBottom, LocalScreen.CurrentAttr);
  LocalScreen.CursorCol = 1;
  LocalScreen.CursorRow = 1;
}

void ScreenGotoXY(int row, int col) {
  if (!OnScreen(col, row)) return;
  LocalScreen.CursorCol = col;
  LocalScreen.CursorRow = std::min(row, LocalScreen.ScrollBottom);
}

void ScreenStatusLines(std::string_view line1, std::string_view line2) {
  FillRows(StatusBarTop, ScreenRows, StatusAttr);
  LocalWriteAt(1, StatusBarTop, 0, 7, line1);
  LocalWriteAt(1, StatusBarTop + 1, 0, 7, line2);
}

void ScreenSetStatusBar(bool on) {
  if (on) {
    LocalScreen.ScrollBottom = StatusBarTop - 1;
    LocalScreen.CursorRow = std::min(LocalScreen.CursorRow, LocalScreen.ScrollBottom);
  } else {
    LocalScreen.ScrollBottom = ScreenRows;
    FillRows(StatusBarTop, ScreenRows, ScreenCell{}.Attr);
  }
}

std::string ScreenRowText(int row) {
  if (row < 1 || row > ScreenRows) return {};
  std::string text;
  for (int col = 1; col <= ScreenColumns; ++col) text += static_cast<char>(CellAt(col, row).Char);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

namespace {

// What the PC shows for the control bytes 0-31 and 127, which
// Cp437ToUnicode keeps as control characters (a terminal must never see them).
constexpr std::array<char32_t, 32> ControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t HouseGlyph = 0x2302;  // byte 127
// The same for a terminal that takes the bytes as they are: ASCII stand-ins.
constexpr std::string_view ControlStandIns = " @@*****#o#*****><|!PS_|^v><L-^v";
static_assert(ControlStandIns.size() == ControlGlyphs.size());

// CGA colour n is ANSI colour CgaToAnsi[n & 7] (plus brightness for 8-15).
constexpr std::array<int, 8> CgaToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendGlyph(std::string& out, std::uint8_t ch, bool utf8) {
  if (!utf8) {
    out += ch < 32 ? ControlStandIns[ch] : ch == 127 ? '^' : static_cast<char>(ch);
    return;
  }
  AppendUtf8(out, ch < 32 ? ControlGlyphs[ch] : ch == 127 ? HouseGlyph : Cp437ToUnicode(ch));
}

// SGR with a reset first, so that bold and blink never linger.
void AppendCursorTo(std::string& out, int col, int row) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

}  // namespace

void AppendAttrChange(std::string& out, int shown, std::uint8_t attr) {
  if (shown == attr) return;
  const bool bold = attr & 0x08, blink = attr & 0x80;
  const int fg = CgaToAnsi[attr & 7], bg = CgaToAnsi[(attr >> 4) & 7];
  // Older terminals know no code that turns bold or blink off alone: a reset
  // does, and the colours must then be set again.
  const bool reset = shown < 0 || ((shown & 0x08) && !bold) || ((shown & 0x80) && !blink);
  std::string sgr;
  auto add = [&sgr](std::string_view part) {
    if (!sgr.empty()) sgr += ';';
    sgr += part;
  };
  if (reset) add("0");
  if (bold && (reset || !(shown & 0x08))) add("1");
  if (blink && (reset || !(shown & 0x80))) add("5");
  if (reset || (shown & 7) != (attr & 7)) add("3" + std::to_string(fg));
  if (reset || ((shown >> 4) & 7) != ((attr >> 4) & 7)) add("4" + std::to_string(bg));
  out += "\x1b[" + sgr + "m";
}

std::string RenderScreen(TerminalRenderer& r, const LocalScreenState& screen) {
  std::string out;
  if (!r.Valid) {
    out += "\x1b[0m\x1b[2J";
    r.ShownAttr = 0xFF;
    r.ShownCursorCol = r.ShownCursorRow = 0;
  }
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int col = 1; col <= ScreenColumns; ++col) {
      const std::size_t i = (row - 1) * ScreenColumns + (col - 1);
      const ScreenCell& cell = screen.Cells[i];
      if (r.Valid && r.Shown[i] == cell) continue;
      if (r.ShownCursorCol != col || r.ShownCursorRow != row) AppendCursorTo(out, col, row);
      if (r.ShownAttr != cell.Attr) AppendAttrChange(out, r.ShownAttr == 0xFF ? -1 : r.ShownAttr, cell.Attr);
      AppendGlyph(out, cell.Char, r.Utf8);
      r.Shown[i] = cell;
      r.ShownAttr = cell.Attr;
      // After column 80 the terminal waits to wrap (or, on some, already has):
      // the position is unknown until the next cursor move, which every
      // further write and the final placement make. So the bottom-right cell
      // never scrolls the screen.
      r.ShownCursorRow = row;
      r.ShownCursorCol = col < ScreenColumns ? col + 1 : 0;
    }
  }
  const int col = std::clamp(screen.CursorCol, 1, ScreenColumns);
  const int row = std::clamp(screen.CursorRow, 1, ScreenRows);
  if (r.ShownCursorCol != col || r.ShownCursorRow != row) AppendCursorTo(out, col, row);
  r.ShownCursorCol = col;
  r.ShownCursorRow = row;
  r.Valid = true;
  return out;
}

void LocalConsoleLine(int fg, std::string_view text) {
  ScreenSetAttr(Attr(fg, 0));
  ScreenPut(std::string(text) + "\r\n");
  if (!::isatty(STDOUT_FILENO)) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
}

void LocalConsoleShow() {
  if (::isatty(STDOUT_FILENO)) {
    TerminalRenderer renderer;
    std::string frame = RenderScreen(renderer, LocalScreen);
    std::fwrite(frame.data(), 1, frame.size(), stdout);
    std::fputs("\r\n", stdout);
  }
  std::fflush(stdout);
}
