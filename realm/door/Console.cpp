/*
 * Serves sysop consoles that connect over a Unix stream socket, accepting only peers of this
 * process's effective user or root. ConsoleListen creates the socket, ConsoleWatch adds its
 * descriptors to a poll set, and ConsoleRead accepts connections, sends output held back, reads
 * input and decodes it into DoorKeys. ConsoleShow and ConsoleBell give each console its own
 * rendering of the local screen, or a bell; bytes the socket will not take wait in the console's
 * buffer. A console that closes, fails or falls more than 1 MiB behind is marked gone and removed
 * by DropGone at the end of each pass. The console that typed last can be given the sysop's shell,
 * and its input is then ignored until the shell's end marker arrives.
 */
#include "door/Console.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int LoneEscapeMs = 250;            // as the caller's line: a lone Escape is Escape after this long
constexpr std::size_t MaxBacklog = 1 << 20;  // a console that reads nothing is let go beyond this
constexpr std::size_t MaxMarkerWait = 64 * 1024;  // input kept while waiting for the shell's end marker

struct Console {
  int Fd = -1;
  TerminalRenderer Renderer;
  std::string In;  // bytes not yet decoded
  // When the undecoded bytes in In began waiting: set when bytes land in an empty buffer and after
  // each decoded key, for the lone-Escape wait.
  std::int64_t InSinceMs = 0;
  std::string Out;  // bytes not yet taken by the socket
  bool Gone = false;
  bool InShell = false;  // its terminal runs the sysop's shell
};

int Listener = -1;
std::string SocketPath;
std::vector<std::unique_ptr<Console>> Consoles;
// The console whose key was decoded last; ConsoleShellBegin gives it the shell.
Console* LastTypist = nullptr;
Console* ShellConsole = nullptr;
// Set when the shell's console sends the end marker or is dropped; cleared by ConsoleShellBegin.
bool ShellFinished = false;

void Push(Console& c) {
  while (!c.Gone && !c.Out.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error return rather than a SIGPIPE.
    ssize_t n = ::send(c.Fd, c.Out.data(), c.Out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      c.Out.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Below the limit, the rest stays in Out for the next Push; ConsoleWatch asks for POLLOUT
      // while it is there.
      if (c.Out.size() > MaxBacklog) c.Gone = true;
      return;
    } else {
      c.Gone = true;
    }
  }
}

void Send(Console& c, std::string_view bytes) {
  c.Out.append(bytes);
  Push(c);
}

// Send, Push and ConsoleRead only mark a console gone; it is closed and erased here, after their
// loops over Consoles have ended, so no loop erases under itself.
void DropGone() {
  for (auto it = Consoles.begin(); it != Consoles.end();) {
    Console* c = it->get();
    if (!c->Gone) {
      ++it;
      continue;
    }
    // Erasing destroys the Console, so pointers to it are cleared first.
    if (c == LastTypist) LastTypist = nullptr;
    if (c == ShellConsole) {
      ShellConsole = nullptr;
      ShellFinished = true;  // nobody is left to wait for
    }
    ::close(c->Fd);
    it = Consoles.erase(it);
  }
}

void Accept() {
  for (;;) {
    // Takes every waiting connection; on the non-blocking listener, the first failure ends the
    // loop.
    int fd = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!ConsolePeerAllowed(fd)) {
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Console>();
    c->Fd = fd;
    Consoles.push_back(std::move(c));
  }
}

void Decode(Console& c, std::vector<DoorKey>& keys, std::int64_t nowMs) {
  if (c.InShell) {
    // Only the end of the shell counts; what was typed meanwhile was the shell's.
    std::size_t at = c.In.find(ConsoleShellEnded);
    if (at == std::string::npos) {
      // Keeps the last marker-length bytes, so a marker split across two reads is still found.
      if (c.In.size() > MaxMarkerWait) c.In.erase(0, c.In.size() - ConsoleShellEnded.size());
      return;
    }
    c.In.erase(0, at + ConsoleShellEnded.size());
    c.InShell = false;
    // The renderer forgets what it last drew, so the next ConsoleShow sends the whole screen.
    c.Renderer.Valid = false;  // the shell drew over the screen
    c.Renderer.ShownAttr = 0xFF;
    if (&c == ShellConsole) {
      ShellConsole = nullptr;
      ShellFinished = true;
    }
  }
  while (!c.In.empty()) {
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(c.In.data()), c.In.size());
    DecodeResult r = DecodeKey(bytes, true);
    if (r.Status == DecodeStatus::Partial) {
      // An incomplete sequence waits 250 ms from InSinceMs: an Escape that arrived at 1000 ms is
      // held at 1100 and decoded as a lone Escape at 1260.
      if (nowMs - c.InSinceMs < LoneEscapeMs) return;
      r = DecodeLoneEscape(bytes, true);
    }
    if (r.Status == DecodeStatus::Key) {
      DoorKey key = r.Key;
      // A line feed counts as Enter, as a carriage return does.
      if (!key.Extended && key.Code == 10) key.Code = 13;
      keys.push_back(key);
      LastTypist = &c;
    }
    // At least one byte goes, so a result of length 0 still moves the loop on.
    c.In.erase(0, std::max<std::size_t>(r.Length, 1));
    c.InSinceMs = nowMs;
  }
}

}  // namespace

// The node must be one to three digits, else the name is empty; node "7" gives "VRSYSOP7.SCK".
std::string ConsoleSocketName(std::string_view node) {
  if (node.empty() || node.size() > 3 ||
      !std::all_of(node.begin(), node.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "";
  return "VRSYSOP" + std::string(node) + ".SCK";
}

bool ConsoleUidAllowed(uid_t peer, uid_t self) { return peer == self || peer == 0; }

bool ConsolePeerAllowed(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  // A failed query or a short answer refuses the peer.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return false;
  return ConsoleUidAllowed(cred.uid, ::geteuid());
}

bool ConsoleListen(const std::string& path) {
  // Stopping first lets a second call replace the first listener and its consoles.
  ConsoleStop();
  sockaddr_un address{};
  // The zeroed address keeps at least one NUL after a path shorter than sun_path.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) && !S_ISLNK(st.st_mode)) return false;  // not ours to remove
    ::unlink(path.c_str());
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  // Born 0600: no moment in which another user could connect.
  mode_t old = ::umask(0177);
  int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::umask(old);
  // When bind succeeded but chmod or listen failed, the socket file just made is removed.
  if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
    if (bound == 0) ::unlink(path.c_str());
    ::close(fd);
    return false;
  }
  Listener = fd;
  SocketPath = path;
  return true;
}

void ConsoleStop() {
  for (auto& c : Consoles) ::close(c->Fd);
  Consoles.clear();
  LastTypist = ShellConsole = nullptr;
  if (Listener >= 0) {
    ::close(Listener);
    Listener = -1;
    ::unlink(SocketPath.c_str());
    SocketPath.clear();
  }
}

bool ConsoleActive() { return Listener >= 0; }
int ConsoleCount() { return static_cast<int>(Consoles.size()); }

// POLLOUT is asked for only while output waits; a writable socket would otherwise wake every poll.
void ConsoleWatch(std::vector<pollfd>& fds) {
  if (Listener < 0) return;
  fds.push_back({Listener, POLLIN, 0});
  for (auto& c : Consoles)
    fds.push_back({c->Fd, static_cast<short>(POLLIN | (c->Out.empty() ? 0 : POLLOUT)), 0});
}

// True while a console outside the shell holds undecoded bytes, such as an Escape still inside its
// 250 ms wait.
bool ConsoleEscapePending() {
  return std::any_of(Consoles.begin(), Consoles.end(),
                     [](const auto& c) { return !c->In.empty() && !c->InShell; });
}

void ConsoleRead(std::vector<DoorKey>& keys, std::int64_t nowMs) {
  if (Listener < 0) return;
  Accept();
  for (auto& c : Consoles) {
    // Output held back since the last pass goes out before the new input is read.
    Push(*c);
    for (;;) {
      char buffer[1024];
      ssize_t n = ::recv(c->Fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        if (c->In.empty()) c->InSinceMs = nowMs;
        c->In.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      // Zero bytes means the peer closed; errno is looked at only after a failed recv, and an
      // interrupted read is left to the next pass.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) c->Gone = true;
      break;
    }
    if (!c->Gone) Decode(*c, keys, nowMs);
  }
  DropGone();
}

void ConsoleShow(const LocalScreenState& screen) {
  for (auto& c : Consoles) {
    // A console running the shell gets no frames; its terminal is the shell's meanwhile.
    if (c->InShell) continue;
    std::string frame = RenderScreen(c->Renderer, screen);
    if (!frame.empty()) Send(*c, frame);
  }
  DropGone();
}

void ConsoleBell() {
  for (auto& c : Consoles)
    if (!c->InShell) Send(*c, "\a");
  DropGone();
}

// With no console that has typed, or one already gone, no shell is begun. Otherwise true: if
// sending the request drops the console, DropGone marks the shell finished, so ConsoleShellDone is
// true at once.
bool ConsoleShellBegin() {
  ShellFinished = false;
  if (!LastTypist || LastTypist->Gone) return false;
  ShellConsole = LastTypist;
  ShellConsole->InShell = true;
  Send(*ShellConsole, ConsoleShellRequest);
  DropGone();
  return ShellConsole != nullptr || ShellFinished;
}

bool ConsoleShellDone() { return ShellFinished; }
