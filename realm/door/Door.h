#pragma once
// The door layer: every byte between the game and its caller passes here.
// It sends colours and text (ANSI or plain), reads keys and lines, mirrors
// the caller's screen on the local screen, runs the idle work inside every
// wait and write (carrier, minutes left, inactivity, status bar, hot keys),
// and ends the call through the end-of-call hook.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/Channel.h"
#include "door/KeyDecoder.h"

// End reasons raised by the door layer.
namespace EndReason {
inline constexpr int Normal = 0;
inline constexpr int CarrierLost = 1;
inline constexpr int TimeLimit = 2;
inline constexpr int Inactive = 3;
inline constexpr int NoDorInfo = 4;
inline constexpr int NoExitInfo = 5;
inline constexpr int DirectoryProblem = 6;
inline constexpr int NoDoorSys = 9;
}  // namespace EndReason

// Thrown to leave the program from anywhere once the end-of-call work is done;
// main returns ExitCode.
struct ProgramExit {
  int ExitCode;
};

struct HotKey {
  DoorKey Key;
  std::function<void()> Action;
};

struct StatusPageText {
  std::string Line1, Line2;
};

struct DoorState {
  std::unique_ptr<CallerChannel> Caller;
  bool LocalMode = true;  // the caller is at the local console
  bool MirrorOn = true;   // the caller's screen is mirrored on the local screen
  int DisplayMode = 1;    // 1 = ANSI, anything else plain text
  std::string NodeNumber = "1";
  int MinutesLeft = 999;
  int InactivityMinutes = 4;
  std::int64_t InactivityLimitMs = 0;  // a shorter limit set by tests; 0: InactivityMinutes
  bool BufferedOutput = false;  // buffer output and flush before each key wait
  ClockFunction Clock = SystemClockMs;

  // Idle work.
  std::int64_t StartMs = 0, LastMinuteMs = 0, LastKeyMs = 0, LastStatusMs = 0;
  int InactivityBells = 0;  // warnings given since the last key

  // Input: bytes not yet decoded, keys decoded and not yet read.
  std::string RawInput;
  std::int64_t RawSinceMs = 0;                 // when the undecoded bytes began waiting
  bool LastWasCR = false;                      // a LF or NUL right after a CR is part of that Return
  std::vector<std::pair<DoorKey, bool>> Keys;  // key, typed at the local console

  // Output.
  std::string Pending;  // bytes held back while output is buffered
  int SentAttr = -1;    // attribute the caller's terminal is set to (-1 unknown)

  // Stop keys: a key of the set typed during output cuts the output short.
  // Until then the last key typed waits in PendingStopKey; keys after the
  // one that stopped the output queue in Keys.
  bool StopKeysOn = false, StopKeep = false, OutputStopped = false;
  std::string StopSet;
  char PendingStopKey = 0;

  std::string WrapCarry;  // the word a full line passed on to the next wrapped line

  std::vector<HotKey> HotKeys;
  std::array<StatusPageText, 11> StatusPages;  // pages 1..10 (index 0 unused)
  int StatusPage = 10;                         // 10 = status bar off
  std::function<void(int)> EndOfCallHook;
  bool Ending = false;        // the end-of-call work is running
  bool HangupSignal = false;  // SIGHUP or SIGTERM arrived
  // Store locks this process holds (the store counts them here): a key wait
  // or a pause under one would stop every other node.
  int StoreLocksHeld = 0;
};

extern DoorState Door;

// Sets up a fresh door state (local mode, node 1) around a channel.
void DoorOpen(std::unique_ptr<CallerChannel> caller);
// Installs SIGHUP/SIGTERM handling (carrier loss) and ignores SIGPIPE.
void DoorInstallSignals();

// Ends the call: runs the end-of-call hook once with the reason (or exits
// with it when none is installed) and leaves the program.
[[noreturn]] void DoorExit(int reason);

// --------------------------------------------------------------- output --
void DoorWrite(int bg, int fg, bool blink, std::string_view text);
void DoorWriteLn(int bg, int fg, bool blink, std::string_view text);
void DoorNewLine();
void DoorClearScreen();
void DoorEraseChar(char ch);
void DoorSetColour(int bg, int fg, bool blink);
void DoorGotoXY(int row, int col);
void DoorBell();
void DoorFlush();
// After the call's last flush: waits (2 seconds at most) until the host has
// taken what was sent, so that a host that stops reading
// when the program ends still passes the last screen on. Nothing to wait
// for once the line is gone or a hang-up signal came.
void DoorDrain();

// ---------------------------------------------------------------- input --
// A key from the caller or the local keyboard; hot keys and F1-F10 typed at
// the local console are handled inside and never returned.
DoorKey DoorGetKey();
// The same, also telling whether the key came from the local keyboard.
DoorKey DoorGetKey(bool& local);
// True when a key is waiting (without waiting for one).
bool DoorKeyWaiting();
// The local keyboard alone (the sysop's answer to a page): whether one of
// its keys waits, and that key, taken from among the caller's (0 when none).
bool DoorLocalKeyWaiting();
DoorKey DoorLocalReadKey();
// The bell of the local console only (the sysop's chime); the caller hears nothing.
void DoorLocalBell();
// Around a program the sysop runs in the local terminal (the shell): the
// terminal is cleared and put back in its normal mode, then made raw again
// and redrawn whole from the local screen.
void DoorLeaveTerminal();
void DoorReturnToTerminal();
// The sysop's shell in the terminal of the console that typed last, when
// the sysop is at a console: waits until it ends. False when no console can.
bool DoorConsoleShell();
// An echoed line of at most maxLen printable characters; mode 1 upper-cases;
// a non-empty echo is shown in place of each character.
std::string DoorReadLine(std::string_view echo, int mode, int maxLen);
// A line for running text: a word that does not fit carries over to the next
// call. width 0 = 77, tab above 32 = 8, fg above 15 = 7. endedByReturn tells
// whether Return ended the line, leaving the cursor after it; a line ended
// by filling up has already moved the cursor to the next row.
std::string DoorReadWrapLine(int width, int tab, int fg, bool& endedByReturn);
// Writes prompt, waits for Y or N, echoes it, then erases both; answers 'Y' or 'N'.
char DoorAskKey(std::string_view prompt, int fg);
void DoorShowFile(const std::string& name);
void DoorStopKeysOn(bool keep, std::string_view set);
void DoorStopKeysOff();
// Drops every key not yet read.
void DoorPurge();
// Waits ms milliseconds, running the idle work.
void DoorDelay(int ms);
// The idle work without waiting (line, minutes left, inactivity since the
// last key), for long runs of work that neither write nor wait.
void DoorIdle();

// -------------------------------------------------------- status and state --
void DoorSetStatusPage(int n, std::string_view line1, std::string_view line2);
void DoorStatusPage(int n);
void DoorStatusRedraw();
bool DoorFossilPresent();
std::string DoorTime();  // "hh:mm:ss"
std::string DoorDate();  // "mm-dd-yy"
