#include "door/Channel.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <vector>

#include "door/Telnet.h"

std::int64_t SystemClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// ------------------------------------------------------------ descriptors --

// Terminal settings to put back: kept outside the channels so that every way
// out (normal end, run-time error, signal) can restore them.
struct SavedTerminal {
  int Fd;
  termios Settings;
};
std::vector<SavedTerminal>& SavedTerminals() {
  static std::vector<SavedTerminal> saved;
  return saved;
}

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

bool LocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// --------------------------------------------------------------- channels --

class TerminalChannel : public CallerChannel {
 public:
  TerminalChannel(int inFd, int outFd, bool localConsole)
      : in_(inFd), out_(outFd), local_(localConsole), utf8_(localConsole && LocaleIsUtf8()) {
    termios settings{};
    if (::tcgetattr(in_, &settings) == 0) {
      SavedTerminals().push_back({in_, settings});
      termios raw = settings;
      raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
      raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
      raw.c_cflag |= CS8;
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::tcsetattr(in_, TCSAFLUSH, &raw);
    }
  }
  ~TerminalChannel() override {
    auto& saved = SavedTerminals();
    for (auto it = saved.begin(); it != saved.end(); ++it)
      if (it->Fd == in_) {
        ::tcsetattr(in_, TCSAFLUSH, &it->Settings);
        saved.erase(it);
        break;
      }
  }
  bool Send(std::string_view bytes) override { return WriteAll(out_, bytes); }
  bool Receive(std::string& out, int timeoutMs, bool) override { return ReadSome(in_, out, timeoutMs); }
  bool IsLocalConsole() const override { return local_; }
  bool InputIsUtf8() const override { return utf8_; }

 private:
  int in_, out_;
  bool local_, utf8_;
};

class StreamChannel : public CallerChannel {
 public:
  StreamChannel(int inFd, int outFd) : in_(inFd), out_(outFd) {}
  bool Send(std::string_view bytes) override { return WriteAll(out_, bytes); }
  bool Receive(std::string& out, int timeoutMs, bool) override { return ReadSome(in_, out, timeoutMs); }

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
    if (keyWait && script_->HangUpWhenEmpty && script_->Input.empty() && script_->WaitedMs >= 5000) return false;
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

std::unique_ptr<CallerChannel> OpenTelnetChannel(int fd) { return std::make_unique<TelnetChannel>(fd); }

void RestoreTerminals() {
  for (const SavedTerminal& t : SavedTerminals()) ::tcsetattr(t.Fd, TCSAFLUSH, &t.Settings);
}

std::unique_ptr<CallerChannel> OpenScriptChannel(ScriptedCaller* script) {
  return std::make_unique<ScriptChannel>(script);
}

std::int64_t ScriptClockMs() { return LastScript ? LastScript->NowMs : 0; }
