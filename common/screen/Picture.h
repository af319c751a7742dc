// The run-length picture format of the game's title screen and of the player
// documentation pages.
//
// A picture is a byte string read in order:
//   0-15     foreground colour
//   16-23    background colour (value - 16)
//   24       new line
//   25 n     n + 1 blanks
//   26 n c   n + 1 copies of character c
//   27       blink on / off, for the writes that follow
//   28-31    nothing
//   32-255   the character itself
// A run (25, 26) whose operands are cut off by the end of the data ends the
// picture. Players start with colour 15 on 0, blink off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "screen/LocalScreen.h"

enum class PictureStepKind {
  Foreground,   // Value: the colour 0-15
  Background,   // Value: the colour 0-7
  NewLine,      //
  ToggleBlink,  //
  Character,    // Value: the character (a single byte 32-255)
  Run,          // Count copies of Value (25 n gives n + 1 blanks)
};

struct PictureStep {
  PictureStepKind Kind = PictureStepKind::NewLine;
  std::uint8_t Value = 0;
  int Count = 1;  // Run: n + 1, 1 to 256
};

// The step that starts at data[pos], advancing pos past it; bytes 28-31 are
// skipped. nullopt at the end of the data or at a run cut short.
std::optional<PictureStep> NextPictureStep(std::string_view data, std::size_t& pos);

// How many characters a run of count draws: a run longer than a line draws a
// single one (a damaged picture must not flood the screen).
constexpr int PictureRunDrawn(int count) { return count > ScreenColumns ? 1 : count; }

// Draws a picture straight into rows of 80 cells (row 1 first), from column 1
// of row 1. Runs draw PictureRunDrawn characters but move the column by their
// full count; cells right of column 80 and rows past the end are dropped.
void DrawPicture(std::span<ScreenCell> rows, std::string_view data);
