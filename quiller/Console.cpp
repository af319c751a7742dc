#include "Console.h"

#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include "screen/LocalScreen.h"
#include "text/CodePage437.h"

namespace {

constexpr char Escape = 27;
constexpr int EscapeWaitMs = 30;  // how long the rest of an escape sequence may take to arrive

struct ConsoleState {
  bool Utf8 = false;
  int ShownAttr = -1;        // -1: unknown, the next write sends its colours
  std::string Output;        // waiting to be written
  std::deque<char> Pending;  // bytes read but not yet taken as keys
  bool InputEnded = false;
  bool LastWasCr = false;  // from a pipe, an LF right after a CR is the same line end
  bool InputIsTerminal = false;
  bool RawModeOn = false;
  termios Saved{};
};

ConsoleState& Console() {
  static ConsoleState state;
  return state;
}

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the console is gone; nothing more can be shown
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool LocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

void RestoreTerminal() {
  ConsoleState& c = Console();
  if (!c.RawModeOn) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &c.Saved);
  c.RawModeOn = false;
}

// A fatal signal: settings and colours back, then die of the same signal.
extern "C" void RestoreAndDie(int signal) {
  ConsoleState& c = Console();
  if (c.RawModeOn) ::tcsetattr(STDIN_FILENO, TCSANOW, &c.Saved);
  static const char reset[] = "\x1b[0m";
  ssize_t ignored = ::write(STDOUT_FILENO, reset, sizeof reset - 1);
  (void)ignored;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Reads what has arrived within timeoutMs into Pending; false when nothing came.
bool ReadInput(int timeoutMs) {
  ConsoleState& c = Console();
  if (c.InputEnded) return false;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int ready = ::poll(&p, 1, timeoutMs);
  if (ready <= 0) return false;
  char buffer[256];
  ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {
    c.InputEnded = true;
    return false;
  }
  c.Pending.insert(c.Pending.end(), buffer, buffer + n);
  return true;
}

// The next byte of input, waiting up to timeoutMs (-1: for ever); -1 when none.
int NextByte(int timeoutMs) {
  ConsoleState& c = Console();
  while (c.Pending.empty()) {
    if (c.InputEnded) return -1;
    if (!ReadInput(timeoutMs) && timeoutMs >= 0) return -1;
  }
  auto b = static_cast<unsigned char>(c.Pending.front());
  c.Pending.pop_front();
  return b;
}

// After an ESC: drops the rest of a cursor or function key's sequence (ESC [
// or ESC O, parameters, a final byte from 64 to 126). False when the ESC
// came alone: the Escape key itself.
bool DropEscapeSequence() {
  int next = NextByte(EscapeWaitMs);
  if (next != '[' && next != 'O') {
    if (next >= 0) Console().Pending.push_front(static_cast<char>(next));
    return false;
  }
  for (;;) {
    int b = NextByte(EscapeWaitMs);
    if (b < 0 || (b >= 64 && b <= 126)) return true;
  }
}

void SetColours(int fg, int bg, bool blink) {
  ConsoleState& c = Console();
  const auto attr = static_cast<std::uint8_t>((fg & 15) | (bg & 7) << 4 | (blink ? 0x80 : 0));
  if (attr == c.ShownAttr) return;
  // The same shortest change the game sends its callers.
  AppendAttrChange(c.Output, c.ShownAttr, attr);
  c.ShownAttr = attr;
}

}  // namespace

ConsoleSession::ConsoleSession() {
  ConsoleState& c = Console();
  c.Utf8 = LocaleIsUtf8();
  c.InputIsTerminal = ::isatty(STDIN_FILENO) == 1;
  if (c.InputIsTerminal && ::tcgetattr(STDIN_FILENO, &c.Saved) == 0) {
    termios raw = c.Saved;
    // Keys one by one, unechoed, Enter as CR; Ctrl-C still interrupts.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) c.RawModeOn = true;
  }
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, RestoreAndDie);
  std::atexit(RestoreTerminal);
}

ConsoleSession::~ConsoleSession() {
  ConsoleState& c = Console();
  if (c.ShownAttr != -1) c.Output += "\x1b[0m";
  c.ShownAttr = -1;
  ConsoleFlush();
  RestoreTerminal();
}

void ConsoleWrite(int fg, int bg, bool blink, std::string_view cp437Text) {
  ConsoleState& c = Console();
  SetColours(fg, bg, blink);
  c.Output += c.Utf8 ? Cp437ToUtf8(cp437Text) : std::string(cp437Text);
}

void ConsoleWrite(int fg, std::string_view cp437Text) { ConsoleWrite(fg, 0, false, cp437Text); }

void ConsoleWriteLn(int fg, std::string_view cp437Text) {
  ConsoleWrite(fg, cp437Text);
  ConsoleNewLine();
}

void ConsoleNewLine() { Console().Output += "\r\n"; }

void ConsoleClear() { Console().Output += "\x1b[2J\x1b[H"; }

void ConsoleFlush() {
  ConsoleState& c = Console();
  WriteAll(c.Output);
  c.Output.clear();
}

int ConsoleGetKey() {
  ConsoleFlush();
  ConsoleState& c = Console();
  for (;;) {
    int b = NextByte(-1);
    if (b < 0) throw ConsoleInputClosed();
    bool afterCr = c.LastWasCr;
    c.LastWasCr = b == '\r';
    if (b == Escape) {
      if (DropEscapeSequence()) continue;
      return Escape;
    }
    if (b == '\n') {
      if (afterCr) continue;
      return '\r';
    }
    return b;
  }
}

bool ConsoleKeyWaiting() {
  ConsoleFlush();
  ConsoleState& c = Console();
  if (c.Pending.empty()) ReadInput(0);
  return !c.Pending.empty();
}

void ConsoleDelay(int ms) {
  ConsoleFlush();
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
