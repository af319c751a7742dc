/*
 * Runs the courtyard's page to the King and the chat that may follow. PageKing tells the caller
 * about the messenger, opens a window with the caller's note on the sysop's local screen, and
 * chimes for up to 26 rounds while it polls the local keyboard. C leads to KingsAudience; anything
 * else leads to the messenger's empty-handed return. ChatLoop serves both sides of the chat,
 * telling the sysop's keys from the caller's by DoorGetKey's local flag. KingChat wraps ChatLoop
 * between CaptureScreen and ReplayScreen.
 */
#include "king/King.h"

#include <algorithm>
#include <string>

#include "door/Door.h"
#include "prompts/Prompts.h"
#include "screen/Colours.h"
#include "screen/LocalScreen.h"
#include "store/Store.h"
#include "text/Text.h"

namespace {

constexpr int ChatWidth = 71;    // the column a chat line may not pass
// Used only when the overflowing line holds no blank: its last ten characters, or the whole line
// if it is shorter, move down.
constexpr int CarryLength = 10;  // what moves on when a line has no blank
constexpr int PageRounds = 26;

// The colour of the dot of round n: the messenger's search fades.
int DotColour(int n) {
  // Five rounds per colour: 0 to 4 white, 5 to 9 light cyan, 10 to 14 light grey, 15 to 19 cyan,
  // and 20 onward dark grey, which is the last six of PageRounds.
  return n < 5 ? White : n < 10 ? LightCyan : n < 15 ? LightGrey : n < 20 ? Cyan : DarkGrey;
}

}  // namespace

void ChatLoop() {
  std::string line;
  int column = 1;
  for (;;) {
    bool local = false;
    DoorKey key = DoorGetKey(local);
    if (key.Extended) continue;
    std::uint8_t c = key.Code;
    // Escape ends the chat only from the sysop's keyboard; the caller's Escape reaches the
    // control-key filter below and is ignored.
    if (c == 27 && local) {
      DoorNewLine();
      DoorNewLine();
      WriteColour(White, Black, "  The King departs . . . ");
      DoorDelay(400);
      DoorClearScreen();
      return;
    }
    if (c == 13) {
      DoorNewLine();
      column = 1;
      line.clear();
      continue;
    }
    if (c == 8 || c == 127) {
      if (column > 1) {
        DoorEraseChar(' ');
        if (!line.empty()) line.pop_back();
        --column;
      }
      continue;
    }
    if (c < 32 || c > 126) continue;  // other control keys are ignored
    const int colour = local ? Yellow : LightCyan;
    WriteColour(colour, Black, std::string(1, static_cast<char>(c)));
    line += static_cast<char>(c);
    // column is the count of characters written plus one, so the 71st character takes it to 72 and
    // runs the wrap below.
    if (++column <= ChatWidth) continue;
    if (c == ' ') {
      DoorNewLine();
      line.clear();
      column = 1;
      continue;
    }
    // The word that crossed the edge moves whole to the next line; a line
    // without a blank gives up its last characters.
    std::size_t blank = line.rfind(' ');
    std::string carry = blank != std::string::npos
                            ? line.substr(blank + 1)
                            : line.substr(line.size() - std::min<std::size_t>(line.size(), CarryLength));
    // Blanks the carried characters here before writing them on the next line. For example, a line
    // ending "quick br" carries "br": two erasures, then "br" starts the new line and column
    // becomes 2.
    for (std::size_t i = 0; i < carry.size(); ++i) DoorEraseChar(' ');
    DoorNewLine();
    WriteColour(colour, Black, carry);
    line = carry;
    column = static_cast<int>(carry.size());
  }
}

void KingsAudience() {
  DoorClearScreen();
  WriteColour(White, Black, "  The King approaches . . . ");
  DoorDelay(400);
  WriteColour(White, Black, "  Laughing, he states mocking concern: ");
  DoorNewLine();
  WriteColour(Yellow, Black, "  \" Thy messenger best not be a reflection of thyself as a Knight!! \"");
  DoorNewLine();
  ChatLoop();
}

void KingChat() {
  // Saves what the caller saw, so ReplayScreen can redraw it after the sysop's Escape ends
  // ChatLoop.
  CaptureScreen();
  DoorClearScreen();
  WriteColourLn(White, Black, "  The King approaches . . . ");
  DoorDelay(400);
  WriteColourLn(Yellow, Black, "  \" I seek thy audience, \"" + Knight.Name + "!\"");
  DoorNewLine();
  ChatLoop();
  ReplayScreen();
}

void PageKing() {
  DoorClearScreen();
  DoorNewLine();
  DoorNewLine();
  if (DoorAskKey("  Send a messenger to find the King? (Y/N)", Yellow) != 'Y') {
    DoorNewLine();
    return;
  }
  DoorNewLine();
  DoorNewLine();
  WriteColour(LightCyan, Black, "  You find a messanger in the tavern...");
  DoorNewLine();
  WriteColour(LightCyan, Black, "  More than a little tipsy, the messenger asks: ");
  DoorNewLine();
  WriteColour(LightGrey, Black, " \" What shhhould I tell the King it concccerns? \"");
  DoorNewLine();
  WriteColourLn(LightCyan, Black,
                "  Realizing that sending a tipsy messenger to request the King's audience");
  WriteColourLn(LightCyan, Black,
                "might not be the best idea you've ever had, you decide to write a one line");
  WriteColourLn(LightCyan, Black, "note to pin to the messenger's robe.");
  DoorNewLine();
  WriteColour(Yellow, Black, " What do you write? ");
  DoorSetColour(Black, White, false);
  const std::string note = DoorReadLine("", 0, 50);
  DoorNewLine();
  WriteColourLn(LightCyan, Black, "  You pin the note to the messenger, apologizing as he squeals");
  WriteColourLn(LightCyan, Black, "in pain from your lightly stabbing him in hopes of sobering him.");
  DoorNewLine();
  WriteColour(LightCyan, Black, "  He departs to locate the King ");

  // The sysop's window: only the local screen shows it.
  OpenWindow(5, 3, 75, 11, Yellow, Blue, 2);
  LocalWriteAt(6, 4, White, Red, PadRight("     " + Knight.Name + " requests a chat... ", 69));
  LocalWriteAt(6, 6, White, Blue, " The Note attached partially to the messenger's skin reads: ");
  LocalWriteAt(6, 7, Yellow, Blue, " \"" + note + "\" ");
  LocalWriteCentred(9, White, Blue, " [C]-Chat with the player                ");
  LocalWriteCentred(10, White, Blue, " [A]-Abort Chat (without player knowing) ");
  DoorFlush();

  // The dots go on to the end after A, so the caller cannot tell an abort
  // from an absent King.
  char answer = 0;
  for (int n = 0; n < PageRounds && answer != 'C'; ++n) {
    // Any answer but A rings the bell, including no key yet or an unknown key. A later key
    // replaces an earlier one, so C after A still opens the chat.
    if (answer != 'A') {
      DoorLocalBell();
      DoorDelay(225);  // the chime's length
    } else {
      DoorDelay(200);
    }
    WriteColour(DotColour(n), Black, ".");
    DoorDelay(300);
    if (DoorLocalKeyWaiting()) {
      DoorKey key = DoorLocalReadKey();
      // Lower-case letters drop by 32, so 'c' (99) becomes 'C' (67) and either case answers.
      if (!key.Extended)
        answer = static_cast<char>(key.Code >= 'a' && key.Code <= 'z' ? key.Code - 32 : key.Code);
    }
  }
  CloseWindow();
  DoorFlush();

  if (answer == 'C') {
    KingsAudience();
  } else {
    DoorClearScreen();
    DoorNewLine();
    DoorNewLine();
    WriteColour(LightCyan, Black, "  The messenger returns, apparently sobering.. ");
    DoorNewLine();
    WriteColour(LightGrey, Black, " \" The King be not in his Chambers... \" ");
    DoorNewLine();
    PressReturn();
  }
  DoorNewLine();
}
