/*
 * Draws the caller's side of the game through the door layer: coloured text, boxed menus with a
 * shadow, menu key input, shop introductions and pictures decoded step by step from a compact code
 * string. Every write goes through WriteColour, which passes the shared Blink flag. ShowPicture
 * toggles Blink and ReplayScreen sets it for each run. MenuKey leaves MenuRedisplay for its
 * caller. CaptureScreen must run before ReplayScreen, which only sends back what the last capture
 * stored. TitlePicture builds a code string in the form that ShowPicture walks.
 */
#include "prompts/Prompts.h"

#include <array>

#include "door/Door.h"
#include "random/Random.h"
#include "screen/Colours.h"
#include "screen/LocalScreen.h"
#include "screen/Picture.h"
#include "text/Text.h"

// The blink bit sent with every WriteColour and WriteColourLn; ShowPicture starts it off, and
// ReplayScreen changes it only for the length of one run.
bool Blink = false;
// Set by MenuKey to whether the key it returned was '?', so that a caller knows to draw its menu
// again.
bool MenuRedisplay = false;

namespace {

// Rows 1-23 of the local screen (rows 24-25 hold the status bar).
constexpr int CaptureRows = 23;

// LastColumn is indexed by row 1..23, so its slot 0 is never used; LastRow is the last row holding
// a non-blank character, 0 when the screen is blank.
struct Capture {
  std::array<ScreenCell, ScreenColumns * CaptureRows> Cells{};
  std::array<int, CaptureRows + 1> LastColumn{};  // per row, 0 for an empty row
  int LastRow = 0;
};
Capture Captured;

// Frame characters of code page 437.
constexpr char TopLeft = '\xDA', Line = '\xC4', TopRight = '\xBF', Bar = '\xB3', TeeLeft = '\xC3',
               TeeRight = '\xB4', BottomLeft = '\xC0', BottomRight = '\xD9', Shade = '\xB0';

// Draws width line characters between the two corners, so the rule is width + 2 wide. No new line
// follows, which lets the caller add the shadow cell.
void Rule(char left, int width, char right) {
  WriteColour(Yellow, 0, std::string(1, left) + std::string(static_cast<std::size_t>(width), Line) + right);
}

// Indexed by shop kind - 1. A nullptr slot marks a shorter text and is skipped, not printed.
constexpr const char* ShopTexts[6][4] = {
    {"A burly man sits across the chamber behind a massive anvil.",
     "The heartbeat sound of metal striking metal continues as the",
     "heavy brow of the man's head lifts to gaze at you.", nullptr},
    {"\"The surest way to slay a beast is by the edge of one of my blades,\"", "starts the smitty.",
     "\"And far the better to defend thyself in combat...\"", "\"What canst I get ye?\" asks the smitty"},
    {"\"What better way to protect thy hide than with a hide crafted",
     "by the toughest of metals and leathers?\"", "asks the smitty, barely looking up from his work.",
     "\"Why even the King has been suited here!\""},
    {"From the center of the room comes a stench not unlike sour ale.",
     "A voice whispered in tones unheard echos from the shadows.",
     "Braving the unknown, you enter the shoppe...", nullptr},
    {"A small gnome of a man sits before a desk piled high", "with scraps of decaying parchment.",
     "The burning candle beside him illuminates the shadows",
     "against the wall enough to discern the bulky shapes of 3 guards."},
    {"A general meeting place for all the Knights of the Kingdom,",
     "the HALL of KNIGHTS offers a haven of refuge for competing", "guilds to meet on equal footing.",
     nullptr},
};

}  // namespace

// The door calls take the background before the foreground; these wrappers take the foreground
// first.
void WriteColour(int fg, int bg, std::string_view text) { DoorWrite(bg, fg, Blink, text); }
void WriteColourLn(int fg, int bg, std::string_view text) { DoorWriteLn(bg, fg, Blink, text); }

// DoorGotoXY takes the row first, the reverse of WriteAt's own order.
void WriteAt(int col, int row, int fg, int bg, std::string_view text) {
  DoorGotoXY(row, col);
  WriteColour(fg, bg, text);
}

void WriteCentredLn(int fg, std::string_view text) { WriteColourLn(fg, 0, CentreLine(text)); }

// Only a plain Enter (code 13, not extended) ends the wait; every other key is read and ignored.
void PressReturn() {
  WriteColour(Yellow, 0, CentreLine(" . . . Press RETURN to Continue . . . "));
  for (;;) {
    DoorKey key = DoorGetKey();
    if (!key.Extended && key.Code == 13) break;
  }
  DoorNewLine();
}

void MenuStopKeys(std::string_view keys) { DoorStopKeysOn(true, std::string(keys) + "?"); }

// Loops until a key in keys or '?' arrives, compared in upper case, so for keys "nq" a typed 'q'
// returns 'Q'. Extended keys are skipped. Afterwards the remaining input is purged, the colour is
// left light cyan by an empty write, and the stop keys are turned off.
char MenuKey(std::string_view keys, bool& local) {
  std::string allowed = UpperCase(keys) + "?";
  char key;
  for (;;) {
    DoorKey k = DoorGetKey(local);
    if (k.Extended) continue;
    key = UpperCase(std::string(1, static_cast<char>(k.Code)))[0];
    if (allowed.find(key) != std::string::npos) break;
  }
  MenuRedisplay = key == '?';
  DoorPurge();
  WriteColour(LightCyan, 0, "");
  DoorDelay(10);
  DoorStopKeysOff();
  return key;
}

char MenuKey(std::string_view keys) {
  bool local = false;
  return MenuKey(keys, local);
}

// The " [k]" prefix takes 4 columns, so the text is padded to width - 4 and the row comes out
// width wide. For width 30, the text is padded to 26. That is the width BoxedMenu's right bar
// expects.
MenuRow MenuItem(char key, std::string_view text, int width) {
  return MenuRow{{{LightBlue, " ["},
                  {White, std::string(1, key)},
                  {LightBlue, "]"},
                  {LightCyan, PadRight(text, width - 4, ' ')}}};
}

// Every row must be exactly width columns wide, or its right bar and shadow fall out of line. The
// shadow is a shade cell after each line plus a last line, indented one blank, of width + 2 shade
// cells.
void BoxedMenu(int width, std::string_view title, const std::vector<MenuRow>& rows) {
  Rule(TopLeft, width, TopRight);
  DoorNewLine();
  WriteColour(Yellow, 0, std::string(1, Bar));
  WriteColour(White, Blue, Centre(title, width, ' '));
  WriteColour(Yellow, 0, std::string(1, Bar));
  WriteColourLn(DarkGrey, 0, std::string(1, Shade));
  auto separator = [&] {
    Rule(TeeLeft, width, TeeRight);
    WriteColourLn(DarkGrey, 0, std::string(1, Shade));
  };
  separator();
  for (const MenuRow& row : rows) {
    if (row.Separator) {
      separator();
      continue;
    }
    WriteColour(Yellow, 0, std::string(1, Bar));
    for (const MenuSegment& s : row.Segments) WriteColour(s.Fg, 0, s.Text);
    WriteColour(Yellow, 0, std::string(1, Bar));
    WriteColourLn(DarkGrey, 0, std::string(1, Shade));
  }
  Rule(BottomLeft, width, BottomRight);
  WriteColourLn(DarkGrey, 0, std::string(1, Shade));
  WriteColourLn(DarkGrey, 0, " " + std::string(static_cast<std::size_t>(width + 2), Shade));
}

// The sum of count draws of Random(sides); a count of 0 or less gives 0.
int RollDice(int sides, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += Random(sides);
  return sum;
}

// Kinds outside 1..6 print nothing.
void ShopIntro(int kind) {
  if (kind < 1 || kind > 6) return;
  for (const char* line : ShopTexts[kind - 1])
    if (line) WriteColourLn(LightGreen, 0, Centre(line, 70, ' '));
}

// Starts white on black with blink off and sets the door colour again after every colour change. A
// run writes PictureRunDrawn(Count) copies of its character.
void ShowPicture(std::string_view data) {
  int fg = 15, bg = 0;
  Blink = false;
  DoorSetColour(bg, fg, Blink);
  std::size_t pos = 0;
  while (auto step = NextPictureStep(data, pos)) {
    switch (step->Kind) {
      case PictureStepKind::Foreground:
        fg = step->Value;
        DoorSetColour(bg, fg, Blink);
        break;
      case PictureStepKind::Background:
        bg = step->Value;
        DoorSetColour(bg, fg, Blink);
        break;
      case PictureStepKind::NewLine:
        DoorNewLine();
        break;
      case PictureStepKind::ToggleBlink:
        Blink = !Blink;
        break;
      case PictureStepKind::Run:
        WriteColour(fg, bg,
                    std::string(static_cast<std::size_t>(PictureRunDrawn(step->Count)),
                                static_cast<char>(step->Value)));
        break;
      case PictureStepKind::Character:
        WriteColour(fg, bg, std::string(1, static_cast<char>(step->Value)));
        // A key typed while the picture is sent replaces the pending "!".
        DoorKeyWaiting();
        // Any key other than the pending "!" stops the picture at once; the colour is still
        // restored before returning.
        if (Door.PendingStopKey != '!') {
          DoorSetColour(bg, fg, Blink);
          return;
        }
        break;
    }
  }
  DoorSetColour(bg, fg, Blink);
}

// Resets the earlier capture first, so LastColumn and LastRow describe only this screen.
void CaptureScreen() {
  Captured = Capture{};
  for (int row = 1; row <= CaptureRows; ++row)
    for (int col = 1; col <= ScreenColumns; ++col) {
      ScreenCell cell{LocalCharAt(col, row), LocalAttrAt(col, row)};
      Captured.Cells[static_cast<std::size_t>((row - 1) * ScreenColumns + col - 1)] = cell;
      if (cell.Char != ' ') {
        Captured.LastColumn[static_cast<std::size_t>(row)] = col;
        Captured.LastRow = row;
      }
    }
}

// Cells of one attribute in a row are sent as one write. The attribute byte holds the foreground
// in bits 0-3, the background in bits 4-6 and blink in bit 7; 0x9E gives yellow-14 on 1, blinking.
// Blanks past a row's LastColumn are not sent, and no new line follows the last row.
void ReplayScreen() {
  for (int row = 1; row <= Captured.LastRow; ++row) {
    int last = Captured.LastColumn[static_cast<std::size_t>(row)];
    std::string runText;
    // -1 matches no attribute, so the first cell always starts a run; flush does nothing while the
    // text is empty.
    int runAttr = -1;
    auto flush = [&] {
      if (runText.empty()) return;
      bool saved = Blink;
      Blink = (runAttr & 0x80) != 0;
      WriteColour(runAttr & 15, (runAttr >> 4) & 7, runText);
      Blink = saved;
      runText.clear();
    };
    for (int col = 1; col <= last; ++col) {
      const ScreenCell& cell = Captured.Cells[static_cast<std::size_t>((row - 1) * ScreenColumns + col - 1)];
      if (cell.Attr != runAttr) {
        flush();
        runAttr = cell.Attr;
      }
      runText += static_cast<char>(cell.Char);
    }
    flush();
    if (row != Captured.LastRow) DoorNewLine();
  }
}

// The codes are the ones the comment below lists. A line of 41 characters is indented by (80 - 41)
// / 2 = 19 blanks, written as 25 then 18. An empty line gets its colour and new line but no
// blanks. The closing code 25 27 indents the motto by 28 blanks.
std::string TitlePicture() {
  // The name in block letters, drawn with full blocks (219) and shaded by
  // colour: 25 n = n+1 blanks, 24 = new line, 0-15 = colour.
  static constexpr const char* Art[] = {
      "#   # ##### #     ####  ####  #   # #   #", "#   # #     #     #   # #   # #   # ##  #",
      "#   # ####  #     #   # ####  #   # # # #", " # #  #     #     #   # #  #  #   # #  ##",
      "  #   ##### ##### ####  #   #  ###  #   #", "",
      "#   # #   # ###  #### #   # ##### #### ",   "#  #  ##  #  #  #     #   #   #  #     ",
      "###   # # #  #  #  ## #####   #   ###  ",   "#  #  #  ##  #  #   # #   #   #      # ",
      "#   # #   # ###  #### #   #   #  ####  ",
  };
  // One colour per entry of Art, taken in the same order.
  static constexpr int Colours[] = {14, 14, 6, 6, 4, 0, 11, 11, 3, 3, 1};
  std::string picture;
  picture += '\x18';
  for (std::size_t line = 0; line < std::size(Art); ++line) {
    std::string_view text = Art[line];
    picture += static_cast<char>(Colours[line]);
    int indent = (80 - static_cast<int>(text.size())) / 2;
    if (!text.empty()) picture += {'\x19', static_cast<char>(indent - 1)};
    for (char c : text) picture += c == '#' ? '\xDB' : ' ';
    picture += '\x18';
  }
  picture += '\x18';
  picture += '\x0A';
  picture += {'\x19', '\x1B'};
  picture += "~ A Tale of Steel and Sorcery ~";
  picture += '\x18';
  return picture;
}

// The fixed parts take 26 columns, so, as PadRight pads "one", the row is leadBlanks + 26 +
// onePadding wide. The caller picks both numbers to fill its box.
MenuRow PageKeysRow(int leadBlanks, int onePadding) {
  return MenuRow{{{Yellow, std::string(static_cast<std::size_t>(leadBlanks), ' ')},
                  {LightBlue, "["},
                  {White, "N"},
                  {LightBlue, "]"},
                  {LightCyan, "ext  "},
                  {LightBlue, "["},
                  {White, "P"},
                  {LightBlue, "]"},
                  {LightCyan, "revious  "},
                  {LightBlue, "   ["},
                  {White, "D"},
                  {LightBlue, "]"},
                  {LightCyan, PadRight("one", onePadding)}}};
}
