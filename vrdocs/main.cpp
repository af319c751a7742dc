// vrdocs: pages through the player documentation in the terminal it is
// started from, and leaves that terminal as it found it.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Viewer.h"
#include "door/KeyDecoder.h"
#include "random/Random.h"

namespace {

constexpr int EscapeWaitMs = 50;  // how long a lone ESC waits for the rest of a sequence

volatile std::sig_atomic_t StopRequested = 0;
void RequestStop(int) { StopRequested = 1; }

bool LocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

void WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Raw keys, the alternate screen and a hidden cursor for as long as it lives.
struct TerminalSession {
  termios Saved{};
  bool Restore = false;
  TerminalSession() {
    if (::tcgetattr(STDIN_FILENO, &Saved) == 0) {
      termios raw = Saved;
      raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
      raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      Restore = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0;
    }
    WriteAll("\x1b[?1049h\x1b[?25l");
  }
  ~TerminalSession() {
    WriteAll("\x1b[0m\x1b[?25h\x1b[?1049l");
    if (Restore) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &Saved);
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
};

// Keys from standard input, decoded into the viewer's key codes.
struct KeyReader {
  bool Utf8 = true;
  std::vector<std::uint8_t> Pending;

  // Reads what arrives within ms; false when nothing came.
  bool ReadMore(int ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    std::uint8_t buffer[256];
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      if (n == 0 || errno != EINTR) StopRequested = 1;  // the terminal is gone
      return false;
    }
    Pending.insert(Pending.end(), buffer, buffer + n);
    return true;
  }

  std::optional<int> Take(const DecodeResult& r) {
    Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(r.Length));
    if (r.Status != DecodeStatus::Key) return std::nullopt;
    return r.Key.Extended ? 128 + r.Key.Code : r.Key.Code;
  }

  // The next key within ms, nullopt when none came (or a stop was asked).
  std::optional<int> Next(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!StopRequested) {
      if (!Pending.empty()) {
        DecodeResult r = DecodeKey(Pending, Utf8);
        if (r.Status == DecodeStatus::Partial) {
          if (ReadMore(EscapeWaitMs)) continue;
          r = DecodeLoneEscape(Pending, Utf8);
        }
        if (std::optional<int> key = Take(r)) return key;
        continue;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      ReadMore(static_cast<int>(left.count()));
    }
    return std::nullopt;
  }
};

}  // namespace

int main() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs("vrdocs shows the player documentation on a terminal; run it in one.\n", stderr);
    return 1;
  }
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
      (size.ws_col < ScreenColumns || size.ws_row < ScreenRows)) {
    std::fprintf(stderr, "vrdocs needs a terminal of at least %d x %d; this one is %d x %d.\n", ScreenColumns,
                 ScreenRows, size.ws_col, size.ws_row);
    return 1;
  }
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, RequestStop);
  Randomize();

  const bool utf8 = LocaleIsUtf8();
  TerminalSession session;
  TerminalRenderer renderer;
  renderer.Utf8 = utf8;
  KeyReader keys;
  keys.Utf8 = utf8;
  auto show = [&] { WriteAll(RenderScreen(renderer, LocalScreen)); };
  // Slides are drawn to the end: keys typed meanwhile wait in the terminal.
  const FrameSink frame = [&](int waitMs) {
    show();
    if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
  };
  auto waitForKey = [&](int ms) -> std::optional<int> {
    show();
    std::optional<int> key = keys.Next(ms);
    if (StopRequested) return DocKey::Escape;
    return key;
  };

  ViewerState viewer;
  StartViewer(viewer);
  while (!StopRequested && HandleKey(viewer, ReadViewerKey(viewer, waitForKey), frame)) {
  }
  StopViewer();
  return 0;
}
