/*
 * Decodes the picture byte format into steps and paints them into rows of cells. NextPictureStep
 * reads one step at a time and moves the shared position past it. DrawPicture calls it until it
 * returns nullopt, and in between keeps the colours, blink and cursor that each step changes.
 */
#include "screen/Picture.h"

#include <algorithm>

std::optional<PictureStep> NextPictureStep(std::string_view data, std::size_t& pos) {
  while (pos < data.size()) {
    const auto b = static_cast<std::uint8_t>(data[pos++]);
    if (b <= 15) return PictureStep{PictureStepKind::Foreground, b};
    if (b <= 23) return PictureStep{PictureStepKind::Background, static_cast<std::uint8_t>(b - 16)};
    if (b == 24) return PictureStep{PictureStepKind::NewLine};
    if (b == 25) {
      // A blank run with no count byte ends the picture. The break sets pos to the end, so later
      // calls also return nullopt.
      if (pos >= data.size()) break;
      const int count = static_cast<std::uint8_t>(data[pos++]) + 1;
      return PictureStep{PictureStepKind::Run, ' ', count};
    }
    if (b == 26) {
      // Both the count and the character must still be present.
      if (pos + 1 >= data.size()) break;
      const int count = static_cast<std::uint8_t>(data[pos]) + 1;
      const auto ch = static_cast<std::uint8_t>(data[pos + 1]);
      pos += 2;
      return PictureStep{PictureStepKind::Run, ch, count};
    }
    if (b == 27) return PictureStep{PictureStepKind::ToggleBlink};
    if (b >= 32) return PictureStep{PictureStepKind::Character, b};
  }
  pos = data.size();
  return std::nullopt;
}

void DrawPicture(std::span<ScreenCell> rows, std::string_view data) {
  const int rowCount = static_cast<int>(rows.size()) / ScreenColumns;
  int fg = 15, bg = 0;
  bool blink = false;
  int col = 1, row = 1;
  auto put = [&](std::uint8_t ch) {
    // Writes past column 80 or past the last row are dropped.
    if (col <= ScreenColumns && row <= rowCount)
      rows[static_cast<std::size_t>((row - 1) * ScreenColumns + col - 1)] = {ch, Attr(fg, bg, blink)};
  };
  std::size_t pos = 0;
  while (auto step = NextPictureStep(data, pos)) {
    switch (step->Kind) {
      case PictureStepKind::Foreground:
        fg = step->Value;
        break;
      case PictureStepKind::Background:
        bg = step->Value;
        break;
      case PictureStepKind::NewLine:
        col = 1;
        ++row;
        break;
      case PictureStepKind::ToggleBlink:
        blink = !blink;
        break;
      case PictureStepKind::Character:
        put(step->Value);
        ++col;
        break;
      case PictureStepKind::Run: {
        const int start = col;
        for (int i = 0; i < PictureRunDrawn(step->Count); ++i, ++col) put(step->Value);
        // The column moves by the full count, capped at 81. For example, a run of 200 at column 70
        // draws once and leaves col at 81.
        col = std::min(start + step->Count, ScreenColumns + 1);
        break;
      }
    }
  }
}
