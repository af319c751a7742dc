// vrsysop: the sysop's console for a door call. Attaches to the socket the
// game offers for a node (VRSYSOPn.SCK, in the current folder or beside this
// program), shows the game's local screen, and sends the keys typed here as
// the game's local keyboard. Ctrl+] detaches and leaves the call alone.

#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "shell/Interpreter.h"

namespace {

constexpr char DetachKey = 0x1D;  // Ctrl+]
constexpr std::string_view ShellRequest = "\x1b_VRSHELL\x1b\\";
constexpr std::string_view ShellEnded = "\x1b_VRBACK\x1b\\";

termios Found{};
bool Raw = false;

void MakeRaw() {
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &Found) != 0) return;
  termios raw = Found;
  ::cfmakeraw(&raw);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  Raw = true;
}

void Restore() {
  if (Raw) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &Found);
  Raw = false;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string OwnDir() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string p(path, static_cast<std::size_t>(n));
  return p.substr(0, p.rfind('/') + 1);
}

// A connection to the game's socket at path: -1 when there is none, -2 when
// another user serves it.
int Connect(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  // The game runs as this user (or root): a socket another user put there
  // would get the sysop's keys and draw on his terminal.
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 ||
      (cred.uid != ::geteuid() && cred.uid != 0)) {
    ::close(fd);
    return -2;
  }
  return fd;
}

// The shell the game asked for, here in this terminal; then the game is told.
void RunShell(int fd) {
  Restore();
  WriteAll(STDOUT_FILENO, "\x1b[0m\x1b[2J\x1b[H");
  RunInterpreter();
  MakeRaw();
  WriteAll(fd, ShellEnded);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
    std::fprintf(stderr,
                 "usage: vrsysop [node]\n"
                 "  Attaches to the door call of the node (1 by default): run it in the game's folder.\n"
                 "  Ctrl+] detaches.\n");
    return argc == 2 ? 0 : 2;
  }
  std::signal(SIGPIPE, SIG_IGN);  // a call that ends under us is an error from write, not death
  std::string node = argc == 2 ? argv[1] : "1";
  if (node.empty() || node.size() > 3 || node.find_first_not_of("0123456789") != std::string::npos) {
    std::fprintf(stderr, "vrsysop: the node is a number of 1 to 3 digits\n");
    return 2;
  }
  const std::string name = "VRSYSOP" + node + ".SCK";
  int fd = Connect(name);
  if (fd == -1) fd = Connect(OwnDir() + name);
  if (fd == -2) {
    std::fprintf(stderr, "vrsysop: %s is served by another user, not by the game: refused\n", name.c_str());
    return 1;
  }
  if (fd < 0) {
    std::fprintf(stderr, "vrsysop: no door call on node %s here (%s: %s)\n", node.c_str(), name.c_str(),
                 std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr, "vrsysop: node %s; Ctrl+] detaches.\r\n", node.c_str());
  MakeRaw();
  bool gotAny = false;
  std::string held;  // output that may begin the shell request
  int code = 0;
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buffer[4096];
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) break;
      std::string_view typed(buffer, static_cast<std::size_t>(n));
      std::size_t detach = typed.find(DetachKey);
      if (!WriteAll(fd, typed.substr(0, detach))) break;
      if (detach != std::string_view::npos) break;
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        Restore();
        if (!gotAny) {
          std::fprintf(stderr, "\nvrsysop: the game refused this console (another user's?)\n");
          code = 1;
        } else {
          std::fprintf(stderr, "\r\nvrsysop: the call has ended\n");
        }
        ::close(fd);
        return code;
      }
      gotAny = true;
      held.append(buffer, static_cast<std::size_t>(n));
      for (;;) {
        std::size_t at = held.find(ShellRequest);
        if (at == std::string::npos) break;
        WriteAll(STDOUT_FILENO, std::string_view(held).substr(0, at));
        held.erase(0, at + ShellRequest.size());
        RunShell(fd);
      }
      // Keep back only what could be the start of a request cut in two.
      std::size_t keep = 0;
      for (std::size_t k = std::min(held.size(), ShellRequest.size() - 1); k > 0; --k)
        if (ShellRequest.substr(0, k) == std::string_view(held).substr(held.size() - k)) {
          keep = k;
          break;
        }
      WriteAll(STDOUT_FILENO, std::string_view(held).substr(0, held.size() - keep));
      held.erase(0, held.size() - keep);
    }
  }
  Restore();
  std::fprintf(stderr, "\r\nvrsysop: detached; the call goes on\n");
  ::close(fd);
  return code;
}
