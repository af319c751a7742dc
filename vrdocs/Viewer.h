// The documentation viewer's logic on the local screen model (LocalScreen):
// the page state, the status bar, the slides between pages and the idle
// animation. Nothing here touches a terminal; the program's loop shows the
// screen and supplies the keys and the waiting.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "Pages.h"
#include "screen/LocalScreen.h"

// Keys as the viewer reads them: a character, or 128 + the scan code of an
// extended key.
namespace DocKey {
inline constexpr int Escape = 27;
inline constexpr int Home = 199, Up = 200, PageUp = 201, Left = 203, Right = 205, End = 207, Down = 208,
                     PageDown = 209;
}  // namespace DocKey

using PageCells = std::array<ScreenCell, ScreenColumns * DocPageRows>;

struct ViewerState {
  int Page = 1;        // 1..DocPageCount
  PageCells Next{};    // the page being shown next (buffer 1)
  int ColourStep = 0;  // index of the subject box's next colour
  int GlintTick = 14;  // 1..14; the first tick wraps and places a glint
  int GlintPlace = 0;  // 0 none, 1 column 68 row 2, 2 column 65 row 5
};

// Called after every step of a page change with the screen in its new state:
// show it, then wait waitMs (0 for a page that appears at once).
using FrameSink = std::function<void(int waitMs)>;

// Page n drawn into a fresh buffer.
PageCells DrawPage(int n);

// Saves the screen found into slot 2, draws page 1 and the whole status bar.
void StartViewer(ViewerState& viewer);
// Gives back the screen of slot 2.
void StopViewer();

// "Page: " and the counter on row 24.
void WritePageCounter(int page);

// Obeys one key; false for Escape, the viewer's end. A key that would move
// past the first or the last page, and any key without a meaning, changes
// nothing and shows no frame.
bool HandleKey(ViewerState& viewer, int key, const FrameSink& frame);

// One tick of the idle animation: the subject box's colour cycle and, on
// page 1, the glint over the sword.
void IdleTick(ViewerState& viewer);
// How long one idle tick waits for a key: 240 + Random(40) ms.
int IdleTickMs();

// Waits for a key, one idle tick at a time. waitForKey shows the screen and
// waits up to the given milliseconds for a key, nullopt when none came.
int ReadViewerKey(ViewerState& viewer, const std::function<std::optional<int>(int ms)>& waitForKey);
