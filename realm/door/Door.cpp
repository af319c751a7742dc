#include "door/Door.h"

#include <poll.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "door/Console.h"
#include "files/Files.h"
#include "screen/LocalScreen.h"
#include "text/Controls.h"
#include "text/Dates.h"
#include "text/Text.h"

DoorState Door;

namespace {

// Every other node waits while one holds a store lock: holding one across a
// key wait or a pause is a fault of the game, stopped here in debug builds.
void NoStoreLockWhileWaiting() {
#ifndef NDEBUG
  if (Door.StoreLocksHeld > 0 && !Door.Ending) {
    std::fputs("vrrealm: a store lock is held across a wait for the caller\n", stderr);
    std::abort();
  }
#endif
}


constexpr int LoneEscapeMs = 250;     // a lone Escape is Escape after this long
constexpr int IdleTickMs = 1000;      // the longest a key wait sleeps between idle checks
constexpr int StatusRedrawMs = 5000;  // the status bar's clock is redrawn this often
constexpr int PageLines = 23;         // lines of a shown file between pauses

volatile std::sig_atomic_t GotHangupSignal = 0;
void OnHangupSignal(int) { GotHangupSignal = 1; }

TerminalRenderer Renderer;  // what the local terminal shows, in local play
bool LineDead = false;      // the line was lost while the end-of-call work ran
bool LineWasLost = false;   // the line was lost, whenever it was

std::int64_t NowMs() { return Door.Clock(); }

bool AtLocalConsole() { return Door.Caller && Door.Caller->IsLocalConsole(); }
bool Ansi() { return Door.DisplayMode == 1; }

void LineLost() {
  LineWasLost = true;
  if (Door.Ending) {
    LineDead = true;
    return;
  }
  DoorExit(EndReason::CarrierLost);
}

void Send(std::string_view bytes) {
  if (LineDead || !Door.Caller) return;
  if (!Door.Caller->Send(bytes)) LineLost();
}

// Output for the caller: the local console is drawn from the local screen;
// any other caller gets the byte stream.
void Emit(std::string_view bytes) {
  if (AtLocalConsole() || !Door.Caller) return;
  Door.Pending.append(bytes);
  if (!Door.BufferedOutput || Door.Pending.size() >= 4096) DoorFlush();
}

void Mirror(std::string_view text) {
  if (Door.MirrorOn) ScreenPut(text);
}

// The local screen's attribute after an SGR sequence with these parameters,
// as a PC's ANSI driver shows it: 0 (or none) light grey on black, 1 and 22
// bright on and off, 5 and 25 blink on and off, 30-37 and 40-47 the
// foreground and background, 39 and 49 their defaults; others change nothing.
std::uint8_t AttrAfterSgr(std::uint8_t attr, std::string_view params) {
  static constexpr std::uint8_t AnsiToCga[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = std::min(params.find(';', at), params.size());
    int n = 0;
    bool number = true;
    for (char c : params.substr(at, end - at)) {
      if (c < '0' || c > '9' || n > 999) number = false;
      else n = n * 10 + (c - '0');
    }
    if (number) {
      if (n == 0) attr = 7;
      else if (n == 1) attr |= 0x08;
      else if (n == 22) attr &= 0xF7;
      else if (n == 5) attr |= 0x80;
      else if (n == 25) attr &= 0x7F;
      else if (n >= 30 && n <= 37) attr = static_cast<std::uint8_t>((attr & 0xF8) | AnsiToCga[n - 30]);
      else if (n == 39) attr = static_cast<std::uint8_t>((attr & 0xF8) | 7);
      else if (n >= 40 && n <= 47) attr = static_cast<std::uint8_t>((attr & 0x8F) | (AnsiToCga[n - 40] << 4));
      else if (n == 49) attr &= 0x8F;
    }
    if (end == params.size()) return attr;
    at = end + 1;
  }
}

// Keys ---------------------------------------------------------------------

bool Printable(std::uint8_t c) { return (c >= 32 && c <= 126) || (c >= 128 && c <= 254); }

char Upper(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : static_cast<char>(c);
}

void Queue(DoorKey key) {
  // CR LF and CR NUL are one Return; a lone LF is Return too. Only a real CR
  // pairs with what follows: a LF taken as Return does not, or every second
  // Return of a terminal that ends lines with LF would be lost.
  const bool cr = !key.Extended && key.Code == 13;
  if (!key.Extended && (key.Code == 10 || key.Code == 0) && Door.LastWasCR) {
    Door.LastWasCR = false;
    return;
  }
  Door.LastWasCR = cr;
  if (!key.Extended && key.Code == 10) key.Code = 13;
  Door.LastKeyMs = NowMs();
  Door.InactivityBells = 0;

  if (Door.StopKeysOn && !key.Extended && !Door.OutputStopped) {
    // Until the output is stopped, a key becomes the pending stop key (a
    // picture stops on any); a key of the set also cuts the rest of the
    // output short. Keys after the one that stopped it queue as usual: a
    // caller's terminal may send a menu key and its line end together.
    char c = Upper(key.Code);
    Door.PendingStopKey = static_cast<char>(key.Code);
    if (Door.StopSet.empty() || Door.StopSet.find(c) != std::string::npos) Door.OutputStopped = true;
    if (Door.StopKeep) return;  // DoorGetKey hands it out first
  }
  Door.Keys.emplace_back(key, AtLocalConsole());
}

void DecodeInput() {
  bool utf8 = Door.Caller && Door.Caller->InputIsUtf8();
  while (!Door.RawInput.empty()) {
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(Door.RawInput.data()),
                                        Door.RawInput.size());
    DecodeResult r = DecodeKey(bytes, utf8);
    std::size_t used = r.Length;
    if (r.Status == DecodeStatus::Partial) {
      if (NowMs() - Door.RawSinceMs < LoneEscapeMs) return;
      r = DecodeLoneEscape(bytes, utf8);  // the rest never came
      used = r.Length;
    }
    if (r.Status == DecodeStatus::Key) {
      Queue(r.Key);
    }
    Door.RawInput.erase(0, std::max<std::size_t>(used, 1));
    Door.RawSinceMs = NowMs();
  }
}

// The sysop's consoles: waits for the caller's line and the consoles
// together, then takes the consoles' keys as the local keyboard's. Answers
// the time still to wait on the caller's line.
int PollConsoles(int timeoutMs) {
  std::vector<pollfd> fds;
  const int callerFd = Door.Caller->WaitFd();
  if (callerFd >= 0) fds.push_back({callerFd, POLLIN, 0});
  ConsoleWatch(fds);
  int wait = ConsoleEscapePending() ? std::min(timeoutMs, LoneEscapeMs / 5) : timeoutMs;
  if (callerFd < 0) wait = 0;  // a caller without a descriptor waits in its own Receive
  ::poll(fds.data(), fds.size(), wait);
  std::vector<DoorKey> keys;
  ConsoleRead(keys, NowMs());
  for (DoorKey key : keys) {
    Door.Keys.emplace_back(key, true);
    Door.LastKeyMs = NowMs();
  }
  ConsoleShow(LocalScreen);  // a console just attached sees the screen at once
  return callerFd < 0 ? timeoutMs : 0;
}

// Reads what the line holds, waiting at most timeoutMs.
void PollInput(int timeoutMs, bool keyWait = false) {
  if (!Door.Caller || LineDead) return;
  if (ConsoleActive()) timeoutMs = PollConsoles(timeoutMs);
  std::string got;
  bool alive = Door.Caller->Receive(got, timeoutMs, keyWait);
  if (GotHangupSignal) Door.HangupSignal = true;
  if (!alive || Door.HangupSignal) {
    LineLost();
    return;
  }
  if (!got.empty()) {
    if (Door.RawInput.empty()) Door.RawSinceMs = NowMs();
    Door.RawInput += got;
  }
  DecodeInput();
}

// The door's own status pages: 3 (times), 6 (caller), 7 (line), 8 (keys).
void FillOwnPage(int n) {
  char line[128];
  if (n == 3) {
    std::int64_t minutesOn = (NowMs() - Door.StartMs) / 60000;
    std::snprintf(line, sizeof line, "\xB3 TIME: %s  \xB3 ON FOR: %lld min  \xB3 TIME LEFT: %d min",
                  DoorTime().c_str(), static_cast<long long>(minutesOn), Door.MinutesLeft);
    Door.StatusPages[3] = {line, "\xB3 FLAGS: none"};
  } else if (n == 6) {
    Door.StatusPages[6] = {"\xB3 NODE: " + Door.NodeNumber + "  \xB3 DISPLAY: " + (Ansi() ? "ANSI" : "PLAIN"),
                           "\xB3 INACTIVITY LIMIT: " + IntToStr(Door.InactivityMinutes) + " min"};
  } else if (n == 7) {
    Door.StatusPages[7] = {std::string("\xB3 LINE: ") + (Door.LocalMode ? "LOCAL" : "REMOTE"), ""};
  } else if (n == 8) {
    Door.StatusPages[8] = {"\xB3 F1-F9 = status pages   F10 = status bar off", ""};
  }
}

void IdleWork(bool inKeyWait) {
  if (Door.Ending) return;
  std::int64_t now = NowMs();
  while (now - Door.LastMinuteMs >= 60000) {
    Door.LastMinuteMs += 60000;
    if (--Door.MinutesLeft <= 0) DoorExit(EndReason::TimeLimit);
  }
  if (inKeyWait) {
    std::int64_t idle = now - Door.LastKeyMs;
    std::int64_t limit = Door.InactivityLimitMs > 0 ? Door.InactivityLimitMs
                                                    : static_cast<std::int64_t>(Door.InactivityMinutes) * 60000;
    if (idle >= limit) {
      Send("\a\a\a");
      DoorExit(EndReason::Inactive);
    }
    if (idle >= limit - 60000 && Door.InactivityBells == 0) {
      Door.InactivityBells = 1;
      DoorBell();
      DoorFlush();
    }
  }
  if (Door.StatusPage != 10 && now - Door.LastStatusMs >= StatusRedrawMs) DoorStatusRedraw();
}

bool RunHotKey(DoorKey key) {
  for (const HotKey& hot : Door.HotKeys)
    if (hot.Key == key) {
      // The action is a screen of its own (a chat, a shell): the stop keys
      // of the output it interrupts are put aside until it is done.
      const bool on = Door.StopKeysOn, keep = Door.StopKeep, stopped = Door.OutputStopped;
      const std::string set = Door.StopSet;
      const char pending = Door.PendingStopKey;
      Door.StopKeysOn = Door.OutputStopped = false;
      Door.PendingStopKey = 0;
      hot.Action();
      Door.StopKeysOn = on;
      Door.StopKeep = keep;
      Door.OutputStopped = stopped;
      Door.StopSet = set;
      Door.PendingStopKey = pending;
      return true;
    }
  if (key.Extended && key.Code >= ScanCode::F1 && key.Code <= ScanCode::F10) {
    DoorStatusPage(key.Code - ScanCode::F1 + 1);  // F10 is page 10: the bar off
    return true;
  }
  return false;
}

}  // namespace

void DoorOpen(std::unique_ptr<CallerChannel> caller) {
  ClockFunction clock = Door.Clock;
  Door = DoorState{};
  Door.Clock = clock;
  Door.Caller = std::move(caller);
  Door.StartMs = Door.LastMinuteMs = Door.LastKeyMs = Door.LastStatusMs = NowMs();
  Renderer = TerminalRenderer{};
  Renderer.Utf8 = Door.Caller && Door.Caller->InputIsUtf8();
  LineDead = false;
  LineWasLost = false;
  GotHangupSignal = 0;
}

void DoorInstallSignals() {
  struct sigaction action {};
  action.sa_handler = OnHangupSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a wait returns at once and sees the flag
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

void DoorExit(int reason) {
  if (!Door.Ending) {
    Door.Ending = true;
    if (Door.EndOfCallHook) Door.EndOfCallHook(reason);
  }
  DoorFlush();
  throw ProgramExit{reason};
}

// --------------------------------------------------------------- output --

void DoorFlush() {
  if (ConsoleActive()) ConsoleShow(LocalScreen);
  if (!Door.Caller) return;
  if (AtLocalConsole()) {
    std::string frame = RenderScreen(Renderer, LocalScreen);
    if (!frame.empty()) Send(frame);
    return;
  }
  if (Door.Pending.empty()) return;
  std::string bytes;
  bytes.swap(Door.Pending);
  Send(bytes);
}

void DoorDrain() {
  constexpr int DrainLimitMs = 2000;
  if (!Door.Caller || LineWasLost || GotHangupSignal || Door.HangupSignal) return;
  Door.Caller->Drain(DrainLimitMs);
}

void DoorSetColour(int bg, int fg, bool blink) {
  std::uint8_t attr = Attr(fg, bg, blink);
  ScreenSetAttr(attr);
  if (!Ansi() || attr == Door.SentAttr) return;
  std::string sgr;
  AppendAttrChange(sgr, Door.SentAttr, attr);
  Door.SentAttr = attr;
  Emit(sgr);
}

void DoorWrite(int bg, int fg, bool blink, std::string_view text) {
  if (Door.StopKeysOn) {
    PollInput(0);
    if (Door.OutputStopped) return;
  }
  DoorSetColour(bg, fg, blink);
  // Texts typed by callers and kept in the realm's files reach this write
  // from every screen; files from older versions or edited by hand may hold
  // control sequences, which no caller's terminal may be handed.
  const std::string shown = PrintableOnly(text);
  Mirror(shown);
  Emit(shown);
  if (!Door.BufferedOutput) DoorFlush();
  IdleWork(false);
}

void DoorWriteLn(int bg, int fg, bool blink, std::string_view text) {
  DoorWrite(bg, fg, blink, text);
  if (!Door.OutputStopped) DoorNewLine();
}

void DoorNewLine() {
  if (Door.StopKeysOn && Door.OutputStopped) return;
  Mirror("\r\n");
  Emit("\r\n");
  if (!Door.BufferedOutput) DoorFlush();
}

void DoorClearScreen() {
  if (Door.MirrorOn) ScreenClear();
  Emit(Ansi() ? "\x1b[2J\x1b[H" : "\f");
  if (!Door.BufferedOutput) DoorFlush();
}

void DoorEraseChar(char ch) {
  const char bytes[] = {'\b', ch, '\b'};
  Mirror(std::string_view(bytes, 3));
  Emit(std::string_view(bytes, 3));
  if (!Door.BufferedOutput) DoorFlush();
}

void DoorGotoXY(int row, int col) {
  if (!Ansi() || row > 25 || col > 80 || row < 1 || col < 1) return;
  ScreenGotoXY(row, col);
  Emit("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H");
  if (!Door.BufferedOutput) DoorFlush();
}

void DoorBell() {
  Mirror("\a");
  if (AtLocalConsole())
    Send("\a");
  else
    Emit("\a");
}

// ---------------------------------------------------------------- input --

bool DoorKeyWaiting() {
  PollInput(0);
  return !Door.Keys.empty() || (Door.StopKeep && Door.PendingStopKey != 0);
}

bool DoorLocalKeyWaiting() {
  PollInput(0);
  return std::any_of(Door.Keys.begin(), Door.Keys.end(), [](const auto& k) { return k.second; });
}

DoorKey DoorLocalReadKey() {
  PollInput(0);
  for (auto it = Door.Keys.begin(); it != Door.Keys.end(); ++it)
    if (it->second) {
      DoorKey key = it->first;
      Door.Keys.erase(it);
      return key;
    }
  return DoorKey{};
}

void DoorLocalBell() {
  if (AtLocalConsole()) Send("\a");
  ConsoleBell();
}

bool DoorConsoleShell() {
  if (!ConsoleActive() || !ConsoleShellBegin()) return false;
  // The caller waits meanwhile; his line and his time are still looked after.
  while (!ConsoleShellDone() && Door.Caller && !LineDead) {
    PollInput(IdleTickMs);
    Door.Keys.clear();  // neither side's keys are answers to anything now
    IdleWork(false);
  }
  Door.LastKeyMs = NowMs();
  DoorFlush();
  return true;
}

void DoorLeaveTerminal() {
  DoorFlush();
  if (AtLocalConsole()) Send("\x1b[0m\x1b[2J\x1b[H");
  SuspendTerminals();
}

void DoorReturnToTerminal() {
  ResumeTerminals();
  Renderer.Valid = false;
  Renderer.ShownAttr = 0xFF;
  Door.LastKeyMs = NowMs();  // the sysop was busy, not the caller asleep
  DoorFlush();
}

DoorKey DoorGetKey(bool& local) {
  NoStoreLockWhileWaiting();
  DoorFlush();
  for (;;) {
    if (Door.StopKeep && Door.PendingStopKey != 0) {
      DoorKey key{static_cast<std::uint8_t>(Door.PendingStopKey), false};
      Door.PendingStopKey = 0;
      local = AtLocalConsole();
      return key;
    }
    if (!Door.Keys.empty()) {
      auto [key, fromLocal] = Door.Keys.front();
      Door.Keys.erase(Door.Keys.begin());
      if (fromLocal && RunHotKey(key)) {
        DoorFlush();
        continue;
      }
      local = fromLocal;
      return key;
    }
    if (LineDead) {
      local = false;
      return DoorKey{13, false};  // the end-of-call work waits for nobody
    }
    IdleWork(true);
    PollInput(Door.RawInput.empty() ? IdleTickMs : LoneEscapeMs / 5, true);
  }
}

DoorKey DoorGetKey() {
  bool local = false;
  return DoorGetKey(local);
}

std::string DoorReadLine(std::string_view echo, int mode, int maxLen) {
  std::string line;
  maxLen = std::clamp(maxLen, 0, 255);
  for (;;) {
    DoorKey key = DoorGetKey();
    if (key.Extended) continue;
    std::uint8_t c = key.Code;
    if (c == 13) break;
    if (c == 8 || c == 127 || c == 16) {
      if (!line.empty()) {
        line.pop_back();
        DoorEraseChar(' ');
      }
      continue;
    }
    if (!Printable(c)) continue;
    if (static_cast<int>(line.size()) >= maxLen) {
      DoorBell();
      DoorFlush();
      continue;
    }
    char ch = mode == 1 ? Upper(c) : static_cast<char>(c);
    line += ch;
    std::string shown = echo.empty() ? std::string(1, ch) : std::string(echo);
    Mirror(shown);
    Emit(shown);
    if (!Door.BufferedOutput) DoorFlush();
  }
  return line;
}

std::string DoorReadWrapLine(int width, int tab, int fg, bool& endedByReturn) {
  endedByReturn = false;
  if (width <= 0) width = 77;
  width = std::min(width, 255);
  if (tab > 32 || tab < 1) tab = 8;
  if (fg > 15 || fg < 0) fg = 7;
  DoorSetColour(0, fg, false);
  std::string line;
  line.swap(Door.WrapCarry);
  auto echo = [](std::string_view text) {
    Mirror(text);
    Emit(text);
    if (!Door.BufferedOutput) DoorFlush();
  };
  echo(line);
  for (;;) {
    DoorKey key = DoorGetKey();
    if (key.Extended) continue;
    std::uint8_t c = key.Code;
    if (c == 13) {
      endedByReturn = true;
      return line;
    }
    if (c == 8 || c == 127 || c == 16) {
      if (!line.empty()) {
        line.pop_back();
        DoorEraseChar(' ');
      }
      continue;
    }
    if (c == 9) {
      int spaces = tab - static_cast<int>(line.size()) % tab;
      spaces = std::min(spaces, width - static_cast<int>(line.size()));
      line.append(static_cast<std::size_t>(spaces), ' ');
      echo(std::string(static_cast<std::size_t>(spaces), ' '));
      if (static_cast<int>(line.size()) >= width) {
        DoorNewLine();
        return line;
      }
      continue;
    }
    if (!Printable(c)) continue;
    if (static_cast<int>(line.size()) < width) {
      line += static_cast<char>(c);
      echo(std::string(1, static_cast<char>(c)));
      continue;
    }
    // The line is full: a blank ends it; otherwise its last word moves on.
    if (c != ' ') {
      std::size_t blank = line.rfind(' ');
      if (blank != std::string::npos) {
        std::string word = line.substr(blank + 1);
        for (std::size_t i = 0; i < word.size(); ++i) DoorEraseChar(' ');
        line.erase(blank);
        Door.WrapCarry = word;
      }
      Door.WrapCarry += static_cast<char>(c);
    }
    DoorNewLine();
    return line;
  }
}

char DoorAskKey(std::string_view prompt, int fg) {
  DoorWrite(0, fg, false, prompt);
  char answer;
  for (;;) {
    DoorKey key = DoorGetKey();
    if (key.Extended) continue;
    answer = Upper(key.Code);
    if (answer == 'Y' || answer == 'N') break;
  }
  DoorWrite(0, fg, false, std::string(1, answer));
  for (std::size_t i = 0; i <= prompt.size(); ++i) DoorEraseChar(' ');
  return answer;
}

void DoorShowFile(const std::string& name) {
  if (!FileExists(name)) {
    DoorWriteLn(0, 7, false, "File Not Found : " + name);
    return;
  }
  std::string text;
  try {
    auto bytes = ReadWholeFile(name, 1 << 20);
    text.assign(bytes.begin(), bytes.end());
  } catch (const std::exception&) {
    DoorWriteLn(0, 7, false, "File Not Found : " + name);
    return;
  }
  bool pause = true;
  int lines = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.back() == '\x1a') line.pop_back();  // end-of-file mark of old text files
    // The file's own codes go to the caller as they are; the local mirror
    // shows the text in the colours its SGR codes choose (other codes are
    // left out).
    Emit(line);
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        const std::size_t params = i + 2;
        i += 2;
        while (i < line.size() && !(line[i] >= '@' && line[i] <= '~')) ++i;
        if (i < line.size() && line[i] == 'm') {
          Mirror(plain);
          plain.clear();
          ScreenSetAttr(AttrAfterSgr(LocalScreen.CurrentAttr, std::string_view(line).substr(params, i - params)));
        }
        continue;
      }
      plain += line[i];
    }
    Mirror(plain);
    DoorNewLine();
    Door.SentAttr = -1;  // the file may have changed the caller's colours

    // S stops and P pauses while the file runs; other keys wait their turn.
    PollInput(0);
    if (!Door.Keys.empty() && !Door.Keys.front().first.Extended) {
      char c = Upper(Door.Keys.front().first.Code);
      if (c == 'S' || c == 'P') Door.Keys.erase(Door.Keys.begin());
      if (c == 'S') return;
      if (c == 'P') DoorGetKey();
    }
    if (pause && ++lines >= PageLines && at < text.size()) {
      lines = 0;
      DoorWrite(0, 7, false, "Continue? (Y/n/=) ");
      char c = Upper(DoorGetKey().Code);
      for (int i = 0; i < 18; ++i) DoorEraseChar(' ');
      if (c == 'N') return;
      if (c == '=') pause = false;
    }
  }
}

void DoorStopKeysOn(bool keep, std::string_view set) {
  Door.StopKeysOn = true;
  Door.StopKeep = keep;
  Door.OutputStopped = false;
  Door.StopSet = UpperCase(set);
}

void DoorStopKeysOff() {
  Door.StopKeysOn = false;
  Door.OutputStopped = false;
}

void DoorPurge() {
  PollInput(0);
  Door.Keys.clear();
  Door.RawInput.clear();
}

void DoorDelay(int ms) {
  NoStoreLockWhileWaiting();
  DoorFlush();
  std::int64_t until = NowMs() + ms;
  // A lost line has nobody to pause for, and nothing to wait on.
  for (std::int64_t left = ms; left > 0 && Door.Caller && !LineDead; left = until - NowMs()) {
    PollInput(static_cast<int>(std::min<std::int64_t>(left, IdleTickMs)));
    IdleWork(false);
  }
}

void DoorIdle() {
  PollInput(0);
  IdleWork(true);
}

// -------------------------------------------------------- status and state --

void DoorSetStatusPage(int n, std::string_view line1, std::string_view line2) {
  if (n < 1 || n > 10) return;
  Door.StatusPages[static_cast<std::size_t>(n)] = {std::string(line1.substr(0, 78)),
                                                   std::string(line2.substr(0, 78))};
}

void DoorStatusPage(int n) {
  if (n < 1 || n > 10) return;
  Door.StatusPage = n;
  if (n == 10) {
    ScreenSetStatusBar(false);
  } else {
    ScreenSetStatusBar(true);
    DoorStatusRedraw();
  }
  DoorFlush();
}

void DoorStatusRedraw() {
  Door.LastStatusMs = NowMs();
  int n = Door.StatusPage;
  if (n < 1 || n > 9) return;
  if (n == 3 || n == 6 || n == 7 || n == 8) FillOwnPage(n);
  const StatusPageText& page = Door.StatusPages[static_cast<std::size_t>(n)];
  ScreenStatusLines(page.Line1, page.Line2);
}

bool DoorFossilPresent() { return Door.Caller != nullptr && !LineDead; }

std::string DoorTime() {
  LocalTime t = Now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.Hour % 100, t.Minute % 100, t.Second % 100);
  return text;
}

std::string DoorDate() {
  LocalTime t = Now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", t.Month % 100, t.Day % 100, t.Year % 100);
  return text;
}
