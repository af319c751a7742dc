#include "door/Channel.h"

#include <langinfo.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "door/Telnet.h"

std::int64_t SystemClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// ------------------------------------------------------------ descriptors --

// Writes every byte, waiting while the descriptor is full; false when the line is gone.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) < 0 && errno != EINTR) return false;
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Waits for input; appends what arrived. False when the line is gone.
bool ReadSome(int fd, std::string& out, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int ready = ::poll(&p, 1, timeoutMs);
  if (ready < 0) return errno == EINTR;  // a signal: let the caller look at it
  if (ready == 0) return true;
  if (p.revents & POLLNVAL) return false;
  char buffer[1024];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    out.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  return false;  // end of file, hang-up, reset
}

// Waits until the bytes written to fd and not yet taken by its reader are
// gone, at most maxMs: a pipe's unread bytes (FIONREAD, which Linux answers
// on the writing end too) or a socket's unsent and unacknowledged ones
// (SIOCOUTQ). A reader that has gone away ends the wait; so does a
// descriptor that is neither.
void DrainDescriptor(int fd, int maxMs) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  unsigned long request;
  if (S_ISFIFO(st.st_mode))
    request = FIONREAD;
  else if (S_ISSOCK(st.st_mode))
    request = SIOCOUTQ;
  else
    return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  for (;;) {
    int left = 0;
    if (::ioctl(fd, request, &left) != 0 || left <= 0) return;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    ::poll(nullptr, 0, 10);
  }
}

bool LocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// ------------------------------------------------------------- terminals --

// The one owner of the settings of every terminal the program uses. The
// first channel opened on a terminal saves its settings as found and makes it
// raw; a later channel on the same terminal (start-up opens one before it
// knows the caller, identifying him opens another) takes a hold on it and
// touches nothing, so the raw settings are never saved as the ones to put
// back. The settings found go back once: when the last hold is let go, or
// earlier through RestoreTerminals (at exit, on an uncaught exception).
// A fixed array, not a vector: it is read at exit, after static objects
// made since main began may already be gone.
struct HeldTerminal {
  int Fd = -1;          // the descriptor the settings go back through
  dev_t Device = 0;     // the terminal, whichever descriptor names it
  unsigned Serial = 0;  // tells a hold whether this is still its entry
  int Holds = 0;
  termios Found{};
};
constexpr std::size_t MaxTerminals = 4;
HeldTerminal Held[MaxTerminals];
unsigned LastSerial = 0;

bool TerminateHooked = false;
std::terminate_handler PreviousTerminate = nullptr;

[[noreturn]] void RestoreThenTerminate() {
  RestoreTerminals();
  if (PreviousTerminate) PreviousTerminate();
  std::abort();
}

void MakeRaw(int fd, termios settings) {
  settings.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag |= CS8;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSAFLUSH, &settings);
}

// A channel's hold on its terminal: raw from the first hold on it until the
// last is let go.
class TerminalHold {
 public:
  explicit TerminalHold(int fd) {
    struct stat st {};
    termios found{};
    if (::fstat(fd, &st) != 0 || ::tcgetattr(fd, &found) != 0) return;  // no terminal: nothing to hold
    for (HeldTerminal& t : Held)
      if (t.Holds > 0 && t.Device == st.st_rdev) {
        ++t.Holds;
        serial_ = t.Serial;
        return;
      }
    for (HeldTerminal& t : Held)
      if (t.Holds == 0) {
        if (!TerminateHooked) {
          PreviousTerminate = std::set_terminate(RestoreThenTerminate);
          TerminateHooked = true;
        }
        t = HeldTerminal{fd, st.st_rdev, ++LastSerial, 1, found};
        serial_ = t.Serial;
        MakeRaw(fd, found);
        return;
      }
    // More terminals than anyone uses at once: this one is left as it is.
  }
  ~TerminalHold() {
    if (serial_ == 0) return;
    for (HeldTerminal& t : Held)
      if (t.Serial == serial_ && t.Holds > 0 && --t.Holds == 0) ::tcsetattr(t.Fd, TCSAFLUSH, &t.Found);
  }
  TerminalHold(const TerminalHold&) = delete;
  TerminalHold& operator=(const TerminalHold&) = delete;

 private:
  unsigned serial_ = 0;  // 0: no terminal held
};

// --------------------------------------------------------------- channels --

class TerminalChannel : public CallerChannel {
 public:
  TerminalChannel(int inFd, int outFd, bool localConsole)
      : in_(inFd), out_(outFd), local_(localConsole), utf8_(localConsole && LocaleIsUtf8()), hold_(inFd) {}
  bool Send(std::string_view bytes) override { return WriteAll(out_, bytes); }
  bool Receive(std::string& out, int timeoutMs, bool) override { return ReadSome(in_, out, timeoutMs); }
  bool IsLocalConsole() const override { return local_; }
  bool InputIsUtf8() const override { return utf8_; }
  int WaitFd() const override { return in_; }
  // The sysop's own terminal shows what it gets; a host's pseudo-terminal
  // hides how much its reader has taken, so its reader is given a fixed time.
  void Drain(int maxMs) override {
    if (local_) return;
    ::tcdrain(out_);
    ::poll(nullptr, 0, std::min(maxMs, PtyDrainMs));
  }

 private:
  int in_, out_;
  bool local_, utf8_;
  TerminalHold hold_;
};

class StreamChannel : public CallerChannel {
 public:
  StreamChannel(int inFd, int outFd) : in_(inFd), out_(outFd) {}
  bool Send(std::string_view bytes) override { return WriteAll(out_, bytes); }
  bool Receive(std::string& out, int timeoutMs, bool) override { return ReadSome(in_, out, timeoutMs); }
  int WaitFd() const override { return in_; }
  void Drain(int maxMs) override { DrainDescriptor(out_, maxMs); }

 private:
  int in_, out_;
};

class TelnetChannel : public CallerChannel {
 public:
  explicit TelnetChannel(int fd)
      : fd_(fd), link_([this](std::string_view raw) { alive_ = alive_ && WriteAll(fd_, raw); }) {}
  ~TelnetChannel() override { ::close(fd_); }
  bool Send(std::string_view bytes) override {
    link_.Send(bytes);
    return alive_;
  }
  bool Receive(std::string& out, int timeoutMs, bool) override {
    std::string raw;
    if (!ReadSome(fd_, raw, timeoutMs)) return false;
    if (!raw.empty()) out += link_.Receive(raw);
    return alive_;
  }
  int WaitFd() const override { return fd_; }
  void Drain(int maxMs) override {
    if (alive_) DrainDescriptor(fd_, maxMs);
  }

 private:
  int fd_;
  bool alive_ = true;
  TelnetLink link_;
};

ScriptedCaller* LastScript = nullptr;

class ScriptChannel : public CallerChannel {
 public:
  explicit ScriptChannel(ScriptedCaller* script) : script_(script) { LastScript = script; }
  ~ScriptChannel() override {
    if (LastScript == script_) LastScript = nullptr;
  }
  bool Send(std::string_view bytes) override {
    script_->Output.append(bytes);
    return true;
  }
  bool Receive(std::string& out, int timeoutMs, bool keyWait) override {
    if (!script_->Input.empty() && (keyWait || script_->TypeAhead)) {
      out += script_->Input.front();
      script_->Input.pop_front();
      script_->WaitedMs = 0;
      return true;
    }
    // Short pauses (delays, polls during output) pass; a key wait that the
    // script cannot answer ends in a dropped line.
    if (timeoutMs == 0) return true;
    if (keyWait && script_->HangUpWhenEmpty && script_->Input.empty() && script_->WaitedMs >= 5000)
      return false;
    script_->NowMs += timeoutMs;
    script_->WaitedMs += timeoutMs;
    return true;
  }
  bool IsLocalConsole() const override { return script_->Local; }

 private:
  ScriptedCaller* script_;
};

}  // namespace

std::unique_ptr<CallerChannel> OpenTerminalChannel(int inFd, int outFd, bool localConsole) {
  return std::make_unique<TerminalChannel>(inFd, outFd, localConsole);
}

std::unique_ptr<CallerChannel> OpenStreamChannel(int inFd, int outFd) {
  return std::make_unique<StreamChannel>(inFd, outFd);
}

void SuspendTerminals() {
  for (HeldTerminal& t : Held)
    if (t.Holds > 0) ::tcsetattr(t.Fd, TCSAFLUSH, &t.Found);
}

void ResumeTerminals() {
  for (HeldTerminal& t : Held)
    if (t.Holds > 0) MakeRaw(t.Fd, t.Found);
}

std::unique_ptr<CallerChannel> OpenTelnetChannel(int fd) { return std::make_unique<TelnetChannel>(fd); }

void RestoreTerminals() {
  for (HeldTerminal& t : Held)
    if (t.Holds > 0) {
      ::tcsetattr(t.Fd, TCSAFLUSH, &t.Found);
      t.Holds = 0;  // put back once; the holds still open no longer own it
    }
}

std::unique_ptr<CallerChannel> OpenScriptChannel(ScriptedCaller* script) {
  return std::make_unique<ScriptChannel>(script);
}

std::int64_t ScriptClockMs() { return LastScript ? LastScript->NowMs : 0; }
