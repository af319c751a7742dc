#pragma once
// A terminal emulator for tests (libvterm): feed it the bytes a program sends
// to a terminal, then read back what a user would see. Colours come back as
// the CGA numbers of the game (0 black, 1 blue, ... 15 white): bold with
// colours 30-37 counts as the bright colour 8-15, as on a PC. A test program
// that includes this links PkgConfig::VTERM.

#include <vterm.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <stdexcept>
#include <string>
#include <string_view>

struct VTermCellColours {
  int Fg = -1;  // CGA colour 0-15; -1 the terminal's default (never set)
  int Bg = -1;  // CGA colour 0-7 (8-15 only for a bright background); -1 the default
  bool Blink = false;
};

class EmulatedTerminal {
 public:
  explicit EmulatedTerminal(int rows = 25, int cols = 80)
      : Rows(rows), Cols(cols), Vt(vterm_new(rows, cols)) {
    if (!Vt) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(Vt, 1);
    Screen = vterm_obtain_screen(Vt);
    vterm_screen_reset(Screen, 1);
    vterm_state_set_bold_highbright(vterm_obtain_state(Vt), 1);
  }
  ~EmulatedTerminal() { vterm_free(Vt); }
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(Vt, bytes.data(), bytes.size()); }

  // The character at (col, row), 1-based; a never-written cell is a blank.
  char32_t CharAt(int col, int row) const {
    const VTermScreenCell cell = CellAt(col, row);
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  }

  // Row 1..rows as UTF-8, trailing blanks removed.
  std::string RowText(int row) const {
    std::string text;
    for (int col = 1; col <= Cols; ++col) AppendUtf8(text, CharAt(col, row));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  // Whether any row shows text.
  bool Shows(std::string_view text) const { return Find(text).has_value(); }

  // Where text starts (column, row, 1-based) on the first row that shows it.
  std::optional<std::pair<int, int>> Find(std::string_view text) const {
    for (int row = 1; row <= Rows; ++row) {
      const std::string line = RowText(row);
      const std::size_t at = line.find(text);
      if (at == std::string::npos) continue;
      // The column counts characters, not UTF-8 bytes.
      int col = 1;
      for (std::size_t i = 0; i < at; ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
      return std::pair{col, row};
    }
    return std::nullopt;
  }

  VTermCellColours ColoursAt(int col, int row) const {
    const VTermScreenCell cell = CellAt(col, row);
    return {CgaOf(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)),
            CgaOf(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)), cell.attrs.blink != 0};
  }

  int CursorCol() const { return CursorPos().col + 1; }
  int CursorRow() const { return CursorPos().row + 1; }

 private:
  VTermScreenCell CellAt(int col, int row) const {
    VTermScreenCell cell{};
    if (col < 1 || col > Cols || row < 1 || row > Rows) return cell;
    vterm_screen_get_cell(Screen, VTermPos{row - 1, col - 1}, &cell);
    return cell;
  }

  VTermPos CursorPos() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(Vt), &pos);
    return pos;
  }

  // ANSI colour index (0 black 1 red 2 green 3 yellow 4 blue 5 magenta 6 cyan
  // 7 white, 8-15 bright) to CGA; -1 for a default or an RGB colour.
  static int CgaOf(const VTermColor& colour, bool isDefault) {
    static constexpr int AnsiToCga[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (isDefault || !VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -1;
    return (colour.indexed.idx & 8) | AnsiToCga[colour.indexed.idx & 7];
  }

  static void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  int Rows, Cols;
  VTerm* Vt;
  VTermScreen* Screen = nullptr;
};
