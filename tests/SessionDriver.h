#pragma once
// Plays vrrealm as a caller would, through one caller channel, and renders
// what the caller receives in a terminal emulator: tests assert on the screen
// the caller sees and on the realm's files afterwards, never on the bytes.
//
// The channels:
//  - Local: `vrrealm LOCAL` on a pseudo-terminal, the caller and display mode
//    from VRLOCAL.SYS; a UTF-8 locale gets UTF-8, any other locale the code
//    page 437 bytes as they are (the driver maps those to Unicode, as a
//    terminal set to code page 437 would show them).
//  - PtyDoor: a door on a pseudo-terminal left cooked with echo on, as hosts
//    start stdio doors; door32.sys in lower case, LF line ends, comm type 2
//    with socket handle -1 (or DOOR.SYS naming COM0:).
//  - Pipes: a door on plain pipes; door.sys with CR LF line ends (or
//    DOOR32.SYS with comm type 0).
//  - Telnet: a door handed the caller's socket, named in DOOR32.SYS (comm
//    type 2); the driver is the caller's telnet client: it offers its window
//    size, sends Return as CR NUL and keeps telnet commands off the screen.
// A door's output is code page 437 and is mapped to Unicode before the
// emulator sees it; a form feed clears the screen, as on BBS terminals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Process.h"
#include "TestSupport.h"
#include "VTermScreen.h"
#include "records/Records.h"
#include "text/CodePage437.h"

enum class Channel { Local, PtyDoor, Pipes, Telnet };
enum class DisplayMode { Ansi, Plain };
enum class LocalEncoding { Utf8, Cp437 };
// The stdio doors' drop file: the usual one of the channel, or one that
// names a local line (DOOR.SYS COM0: on the pty, DOOR32.SYS comm type 0 on
// the pipes), which hosts also write for a stdio door.
enum class DropFile { Usual, LocalLine };

inline const char* NameOf(Channel c) {
  switch (c) {
    case Channel::Local: return "Local";
    case Channel::PtyDoor: return "PtyDoor";
    case Channel::Pipes: return "Pipes";
    case Channel::Telnet: return "Telnet";
  }
  return "?";
}
inline const char* NameOf(DisplayMode m) { return m == DisplayMode::Ansi ? "Ansi" : "Plain"; }
inline const char* NameOf(LocalEncoding e) { return e == LocalEncoding::Utf8 ? "Utf8" : "Cp437"; }

// What a caller's telnet client does with the bytes of the line: telnet
// commands (IAC ...) are not for the screen, IAC IAC is a byte 255.
class TelnetReceiver {
 public:
  std::string Screenable(std::string_view bytes) {
    std::string shown;
    for (unsigned char c : bytes) {
      switch (state_) {
        case 0:
          if (c == 255) state_ = 1;
          else shown += static_cast<char>(c);
          break;
        case 1:  // after IAC
          if (c == 255) shown += static_cast<char>(c), state_ = 0;
          else if (c == 250) state_ = 3;
          else if (c >= 251) state_ = 2;
          else state_ = 0;
          break;
        case 2: state_ = 0; break;                       // the option of WILL/WONT/DO/DONT
        case 3: if (c == 255) state_ = 4; break;         // subnegotiation
        case 4: state_ = c == 240 ? 0 : 3; break;        // IAC SE ends it
      }
    }
    return shown;
  }

 private:
  int state_ = 0;
};

// Code page 437 bytes as a terminal set to that code page shows them: the
// bytes from 128 up become their Unicode characters in UTF-8; control bytes
// and escape sequences pass as they are.
inline std::string Cp437ForTheEmulator(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 128) out += c;
    else AppendUtf8(out, Cp437ToUnicode(b));
  }
  return out;
}

// Plays a program on a pseudo-terminal until some row of its screen shows
// text, or the time is up.
inline bool WaitFor(PtyProcess& program, EmulatedTerminal& screen, std::string_view text, int ms = 8000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (screen.Shows(text)) return true;
    program.Pump(50, [&](std::string_view bytes) { screen.Feed(bytes); });
  }
  return false;
}

// An installation made by vredit in dir (ending in '/'), the sysop Edmund.
inline ::testing::AssertionResult MakeInstallation(const std::string& dir) {
  auto made = RunProcess({VR_BIN_DIR "/vredit", "init", dir, "--sysop", "Edmund", "--board", "Lantern BBS"}, {});
  if (made.ExitCode != 0) return ::testing::AssertionFailure() << "vredit init: " << made.Err;
  return ::testing::AssertionSuccess();
}

inline std::vector<KnightRecord> StoredKnights(const std::string& game) {
  std::vector<KnightRecord> knights;
  const auto bytes = ReadBytes(game + "PLAYERS.VR");
  for (std::size_t at = 0; at + KnightRecordSize <= bytes.size(); at += KnightRecordSize)
    knights.push_back(
        DecodeKnight(std::span<const std::uint8_t, KnightRecordSize>(bytes.data() + at, KnightRecordSize)));
  return knights;
}

inline std::vector<NewsRecord> StoredNews(const std::string& game) {
  std::vector<NewsRecord> news;
  const auto bytes = ReadBytes(game + "VRPLAYS.VR");
  for (std::size_t at = 0; at + NewsRecordSize <= bytes.size(); at += NewsRecordSize)
    news.push_back(DecodeNews(std::span<const std::uint8_t, NewsRecordSize>(bytes.data() + at, NewsRecordSize)));
  return news;
}

struct SessionOptions {
  Channel Line = Channel::Local;
  DisplayMode Display = DisplayMode::Ansi;
  LocalEncoding Encoding = LocalEncoding::Utf8;  // the local channel's only
  DropFile Drop = DropFile::Usual;               // the stdio doors' only
  // The board's name for the caller; empty at the local terminal: no
  // VRLOCAL.SYS is written, so the one there (or the sysop) plays.
  std::string Caller = "Wren Ashby";
  int Node = 1;  // the stdio doors' node, and its folder
  std::vector<std::pair<std::string, std::string>> Environment;
};

class SessionDriver {
 public:
  using Clock = std::chrono::steady_clock;

  // game: the installation (ending in '/'), where the game is started and
  // the drop files are written.
  explicit SessionDriver(std::string game) : game_(std::move(game)) {}
  // The same, the call started at once.
  SessionDriver(std::string game, const SessionOptions& options) : game_(std::move(game)) { Start(options); }
  ~SessionDriver() {
    if (pid_ > 0 && exit_ == Running) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (readFd_ >= 0) ::close(readFd_);
    if (writeFd_ >= 0 && writeFd_ != readFd_) ::close(writeFd_);
  }
  SessionDriver(const SessionDriver&) = delete;
  SessionDriver& operator=(const SessionDriver&) = delete;

  // Writes the caller's drop file (or VRLOCAL.SYS) and starts the call.
  void Start(const SessionOptions& options) {
    options_ = options;
    const bool ansi = options.Display == DisplayMode::Ansi;
    std::vector<std::string> argv = {game_ + "vrrealm"};
    // The node's folder holds only this call's drop file.
    const std::string node = NodeDir();
    std::filesystem::remove_all(node);
    std::filesystem::create_directories(node);
    switch (options.Line) {
      case Channel::Local:
        if (!options.Caller.empty())
          WriteText(game_ + "VRLOCAL.SYS", options.Caller + "\r\n60 " + (ansi ? "1" : "0") + "\r\n");
        argv.push_back("LOCAL");
        break;
      case Channel::PtyDoor:
        if (options.Drop == DropFile::LocalLine) {
          WriteText(node + "DOOR.SYS", DoorSys("COM0:", ansi));
          argv.push_back(node);
        } else {
          WriteText(node + "door32.sys", Door32(2, -1, ansi, "\n"));
          argv.push_back(node + "door32.sys");
        }
        break;
      case Channel::Pipes:
        if (options.Drop == DropFile::LocalLine) WriteText(node + "DOOR32.SYS", Door32(0, 0, ansi, "\r\n"));
        else WriteText(node + "door.sys", DoorSys("COM1:", ansi));
        argv.push_back(node);
        break;
      case Channel::Telnet:
        WriteText(node + "DOOR32.SYS", Door32(2, SocketHandle, ansi, "\r\n"));
        argv.push_back(node);
        break;
    }
    local_ = options.Line == Channel::Local;
    cp437_ = !local_ || options.Encoding == LocalEncoding::Cp437;
    if (options.Line == Channel::Local || options.Line == Channel::PtyDoor) StartOnPty(argv);
    else StartOnPipesOrSocket(argv);
    if (options.Line == Channel::Telnet) {
      // What a client says first: it will tell its window size, and does.
      Send(std::string("\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0", 12));
    }
  }

  // Keys as the caller types them (a telnet client sends Return as CR NUL
  // and a byte 255 as IAC IAC).
  void Type(std::string_view keys) {
    if (options_.Line != Channel::Telnet) return Send(keys);
    std::string bytes;
    for (char c : keys) {
      bytes += c;
      if (c == '\r') bytes += '\0';
      if (c == '\xFF') bytes += c;
    }
    Send(bytes);
  }

  // Reads what arrives for up to ms and renders it.
  void Pump(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!lineClosed_ && readFd_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{readFd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::max<long>(left, 0))) <= 0) return;
      char buffer[4096];
      const ssize_t n = ::read(readFd_, buffer, sizeof buffer);
      if (n <= 0) {  // the call is over: EOF, or EIO from a pty
        lineClosed_ = true;
        return;
      }
      std::string bytes(buffer, static_cast<std::size_t>(n));
      if (options_.Line == Channel::Telnet) bytes = telnet_.Screenable(bytes);
      std::string shown = cp437_ ? Cp437ForTheEmulator(bytes) : bytes;
      // A form feed clears a BBS terminal's screen (the game's plain-text
      // clear screen); the emulator, a VT100, would only move down a line.
      for (std::size_t at; (at = shown.find('\f')) != std::string::npos;) shown.replace(at, 1, "\x1b[2J\x1b[H");
      screen_.Feed(shown);
      transcript_ += shown;
      for (const std::string& text : Watched)
        if (Shows(text)) Seen.insert(text);
    }
  }

  bool Shows(std::string_view text) const { return screen_.Shows(text); }
  // Whether the line has closed (the call is over).
  bool LineClosed() const { return lineClosed_; }
  // Everything the terminal was given, escape sequences included: for the
  // message of a failing test.
  const std::string& Transcript() const { return transcript_; }
  // The row the cursor stands on: a prompt waiting for its answer.
  std::string CursorLine() const { return screen_.RowText(screen_.CursorRow()); }

  // Plays until some row shows text; false when the time is up or the line closed.
  bool WaitFor(std::string_view text, int ms = 8000) {
    for (const auto end = Clock::now() + std::chrono::milliseconds(ms);; Pump(50)) {
      if (Shows(text)) return true;
      if (Clock::now() > end || lineClosed_) return false;
    }
  }
  // Plays until the row of the cursor shows text.
  bool WaitForPrompt(std::string_view text, int ms = 8000) { return WaitForPromptOn(text, "", ms); }
  // The same on a screen that also shows screenText somewhere (many menus
  // ask the same "Thy Choice?").
  bool WaitForPromptOn(std::string_view text, std::string_view screenText, int ms = 8000) {
    for (const auto end = Clock::now() + std::chrono::milliseconds(ms);; Pump(50)) {
      if (CursorLine().find(text) != std::string::npos && (screenText.empty() || Shows(screenText))) return true;
      if (Clock::now() > end || lineClosed_) return false;
    }
  }
  // Types keys, then waits until the game has answered them: something
  // arrived, and then nothing more for a moment; so the next wait sees what
  // they brought and not the prompt they answered.
  void Answer(std::string_view keys) {
    const std::size_t before = transcript_.size();
    Type(keys);
    for (const auto end = Clock::now() + std::chrono::seconds(3);
         transcript_.size() == before && Clock::now() < end && !lineClosed_;)
      Pump(20);
    for (const auto end = Clock::now() + std::chrono::seconds(2); Clock::now() < end && !lineClosed_;) {
      const std::size_t seen = transcript_.size();
      Pump(60);
      if (transcript_.size() == seen) return;
    }
  }
  // Waits for the prompt at the cursor, then answers it.
  ::testing::AssertionResult Step(std::string_view prompt, std::string_view keys, int ms = 8000) {
    if (!WaitForPrompt(prompt, ms))
      return ::testing::AssertionFailure() << "never asked: " << prompt << "\n" << ScreenText();
    Answer(keys);
    return ::testing::AssertionSuccess();
  }

  // Answers what comes on the way (a fight: P; a pause: Return; a yes/no
  // question: N) until the cursor's row asks prompt.
  ::testing::AssertionResult PlayUntil(std::string_view prompt, int ms = 20000) {
    for (const auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
      Pump(50);
      const std::string line = CursorLine();
      if (line.find(prompt) != std::string::npos) return ::testing::AssertionSuccess();
      if (line.find("Thy Battle Choice?") != std::string::npos)
        Answer("p");
      else if (line.find("Press RETURN to Continue") != std::string::npos)
        Answer("\r");
      else if (line.find("(Y/n)") != std::string::npos || line.find("(y/N)") != std::string::npos)
        Answer("n");
    }
    return ::testing::AssertionFailure() << "never asked: " << prompt << "\n" << ScreenText();
  }

  // Rows 1-25 as UTF-8, trailing blanks removed.
  std::vector<std::string> Screen() const {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(screen_.RowText(row));
    return rows;
  }
  std::string ScreenText() const {
    std::string all;
    for (const std::string& row : Screen()) all += row + "\n";
    return all;
  }
  // Where text starts on the screen (column, row, 1-based), if it is shown.
  std::optional<std::pair<int, int>> Find(std::string_view text) const { return screen_.Find(text); }
  VTermCellColours ColoursAt(int col, int row) const { return screen_.ColoursAt(col, row); }
  char32_t CharAt(int col, int row) const { return screen_.CharAt(col, row); }

  // Whether the call ended within ms (the line is read meanwhile).
  bool Ended(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (exit_ != Running) return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        Pump(0);
        return true;
      }
      if (Clock::now() > end) return false;
      Pump(20);
      if (lineClosed_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The exit code; -1 when it was killed, -2 while it runs.
  int ExitCode() const { return exit_; }
  // Drops the line as a caller's modem or client would: a socket is shut
  // down, a pseudo-terminal's master closed (its session is hung up).
  void HangUp() {
    if (readFd_ >= 0) ::shutdown(readFd_, SHUT_RDWR);  // not a socket: nothing done
    if (writeFd_ >= 0 && writeFd_ != readFd_) ::close(writeFd_);
    if (readFd_ >= 0) ::close(readFd_);
    readFd_ = writeFd_ = -1;
    lineClosed_ = true;
  }
  // Waits up to ms for the call to end; answers the exit code.
  int Wait(int ms) {
    Ended(ms);
    return exit_;
  }
  pid_t Pid() const { return pid_; }

  // The realm's files.
  const std::string& Game() const { return game_; }
  std::vector<KnightRecord> Knights() const { return StoredKnights(game_); }
  // What the door wrote on standard error (pipes and socket channels).
  std::string Errors() const { return ReadText(NodeDir() + "stderr.txt"); }
  // Whether a watched text has shown at some time since it was watched.
  bool Saw(const std::string& text) const { return Seen.count(text) != 0; }

  // Texts noted whenever they show, for screens that pass before the test
  // looks (a news page that scrolls on, a fight's rounds).
  std::vector<std::string> Watched;
  std::set<std::string> Seen;

  static constexpr int SocketHandle = 7;
  static constexpr int Running = -2;

 private:
  std::string Door32(int commType, int handle, bool ansi, const std::string& end) const {
    std::string text;
    for (const std::string& line : {std::to_string(commType), std::to_string(handle), std::string("38400"),
                                    std::string("Loopback Host 1.0"), std::string("3"), options_.Caller,
                                    options_.Caller, std::string("10"), std::string("60"),
                                    std::string(ansi ? "1" : "0"), std::to_string(options_.Node)})
      text += line + end;
    return text;
  }
  std::string DoorSys(const std::string& port, bool ansi) const {
    std::string text = port + "\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\n" + options_.Caller +
                       "\r\nMarsh\r\n";
    for (int line = 12; line <= 17; ++line) text += "x\r\n";
    return text + "3600\r\n60\r\n" + (ansi ? "GR" : "NG") + "\r\n";
  }
  std::string NodeDir() const { return game_ + "node" + std::to_string(options_.Node) + "/"; }
  static void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  void SetEnvironment() const {
    const bool utf8 = !local_ || options_.Encoding == LocalEncoding::Utf8;
    ::setenv("LANG", utf8 ? "C.UTF-8" : "C", 1);
    ::setenv("LC_ALL", utf8 ? "C.UTF-8" : "C", 1);
    ::setenv("TERM", "xterm", 1);
    for (const auto& [name, value] : options_.Environment) ::setenv(name.c_str(), value.c_str(), 1);
  }
  // Local play and the stdio door on a pty: forkpty leaves the line cooked
  // with echo on, as hosts do.
  void StartOnPty(const std::vector<std::string>& argv) {
    winsize size{25, 80, 0, 0};
    int master = -1;
    {
      // Calls started by several threads at once: no other call's program
      // may inherit this master, or the line would not drop when it closes.
      std::lock_guard forking(ForkLock());
      pid_ = ::forkpty(&master, nullptr, nullptr, &size);
      if (pid_ == 0) {
        SetEnvironment();
        process_detail::ExecChild(argv, game_);
      }
      if (master >= 0) ::fcntl(master, F_SETFD, FD_CLOEXEC);
    }
    readFd_ = writeFd_ = master;
  }
  void StartOnPipesOrSocket(const std::vector<std::string>& argv) {
    const bool socket = options_.Line == Channel::Telnet;
    int toGame[2] = {-1, -1}, fromGame[2] = {-1, -1};
    if (socket ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toGame) != 0
               : ::pipe2(toGame, O_CLOEXEC) != 0 || ::pipe2(fromGame, O_CLOEXEC) != 0)
      return;
    std::signal(SIGPIPE, SIG_IGN);
    const std::string errors = NodeDir() + "stderr.txt";
    std::lock_guard forking(ForkLock());
    pid_ = ::fork();
    if (pid_ == 0) {
      int null = ::open("/dev/null", O_RDWR);
      int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      for (int fd = 0; fd <= 1; ++fd) ::dup2(null, fd);
      ::dup2(err, 2);
      if (socket) {
        ::dup2(toGame[1], SocketHandle);
        ::fcntl(SocketHandle, F_SETFD, 0);  // kept across exec even when dup2 had nothing to do
      } else {
        ::dup2(toGame[0], 0);
        ::dup2(fromGame[1], 1);
      }
      SetEnvironment();
      process_detail::ExecChild(argv, game_);
    }
    if (socket) {
      ::close(toGame[1]);
      readFd_ = writeFd_ = toGame[0];
    } else {
      ::close(toGame[0]);
      ::close(fromGame[1]);
      readFd_ = fromGame[0];
      writeFd_ = toGame[1];
    }
  }
  static std::mutex& ForkLock() {
    static std::mutex lock;
    return lock;
  }
  void Send(std::string_view bytes) {
    if (writeFd_ < 0) return;
    ssize_t ignored = ::write(writeFd_, bytes.data(), bytes.size());
    (void)ignored;
  }

  std::string game_;
  SessionOptions options_;
  bool local_ = true, cp437_ = false;
  pid_t pid_ = -1;
  int readFd_ = -1, writeFd_ = -1;
  bool lineClosed_ = false;
  int exit_ = Running;
  EmulatedTerminal screen_;
  std::string transcript_;
  TelnetReceiver telnet_;
};
