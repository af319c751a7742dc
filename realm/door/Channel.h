#pragma once
// The caller's channel: where the door layer sends bytes and reads them.
// Backends: the terminal the program runs in (local play), standard input
// and output (a host's stdio door), an inherited telnet socket, and a script
// for tests.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

class CallerChannel {
 public:
  virtual ~CallerChannel() = default;
  // Sends bytes; false when the line is gone (carrier loss).
  virtual bool Send(std::string_view bytes) = 0;
  // Waits at most timeoutMs for input and appends what arrived to out; false
  // when the line is gone. A signal may end the wait early. keyWait tells
  // that the door waits for a key (rather than pausing or peeking).
  virtual bool Receive(std::string& out, int timeoutMs, bool keyWait) = 0;
  // True when this channel is the local console (the sysop's keyboard and
  // screen): its keys may be hot keys, and it is drawn from the local screen.
  virtual bool IsLocalConsole() const { return false; }
  // True when typed text arrives as UTF-8 (a local terminal in a UTF-8 locale).
  virtual bool InputIsUtf8() const { return false; }
  // The descriptor input arrives on, for waits that watch other descriptors
  // too (the sysop's consoles); -1 when there is none to watch.
  virtual int WaitFd() const { return -1; }
  // Before the program ends: waits, at most maxMs, until the bytes sent have
  // been taken by whoever reads the line (the host, the network). Some hosts
  // stop reading a door's output the moment its process ends and drop what
  // is left, so that the caller would never see the last screen.
  virtual void Drain(int /*maxMs*/) {}
};

// How long a pseudo-terminal's reader is given for the last screen: what it
// has not read cannot be seen from the door's side, so the wait is this
// fixed one.
inline constexpr int PtyDrainMs = 300;

// Milliseconds on a monotonic clock; tests replace it with a clock they move.
using ClockFunction = std::int64_t (*)();
std::int64_t SystemClockMs();

// The terminal on the given descriptors. Both local play and a stdio door on
// a pseudo-terminal use it. A terminal is raw (no echo, keys one by one) from
// the first channel opened on it until the last one on it is closed; its
// settings are saved once, as the first channel found them, and put back
// then, or by RestoreTerminals on any other way out. Opening a second channel
// on a terminal already in use changes nothing.
std::unique_ptr<CallerChannel> OpenTerminalChannel(int inFd, int outFd, bool localConsole);
// Standard input and output that are not a terminal (pipes, sockets).
std::unique_ptr<CallerChannel> OpenStreamChannel(int inFd, int outFd);
// An inherited telnet socket.
std::unique_ptr<CallerChannel> OpenTelnetChannel(int fd);
// Puts every terminal still held back as it was found, once (at exit, and on
// an uncaught exception before the program aborts); the channels still open
// no longer own it.
void RestoreTerminals();

// Puts every held terminal back in its found settings for a while (a shell
// run from the game), and raw again afterwards.
void SuspendTerminals();
void ResumeTerminals();

// A scripted caller for tests: keys in, bytes out, and a clock of its own that
// moves only when the door waits for input that the script does not hold.
struct ScriptedCaller {
  std::deque<std::string> Input;  // chunks, each delivered by one Receive
  std::string Output;             // every byte sent
  std::int64_t NowMs = 0;         // the script's clock
  bool HangUpWhenEmpty = true;    // an exhausted script is a dropped line once the door has waited 5 s for it
  std::int64_t WaitedMs = 0;      // how long the door has waited since the last input
  bool TypeAhead = false;         // chunks arrive on any look at the line, even while output runs;
                                  // otherwise only when the door waits for a key (as a caller
                                  // answers a prompt), so that purges and pauses do not eat them
  bool Local = false;             // act as the local console
};
// The channel reads from and writes to *script, which must outlive it.
std::unique_ptr<CallerChannel> OpenScriptChannel(ScriptedCaller* script);
// The clock of the scripted caller last opened (for SetDoorClock).
std::int64_t ScriptClockMs();
