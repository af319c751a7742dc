// A loopback host: a small board listening on 127.0.0.1 that, for each telnet
// connection, writes the node's drop file in a folder of its own and starts
// vrrealm the ways Linux hosts do: on a pseudo-terminal left cooked with echo
// on and the connection pumped through it, with the connection's socket
// inherited and named in DOOR32.SYS, and on plain pipes. Callers are raw
// socket clients whose screens are rendered by a terminal emulator.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "Process.h"
#include "SessionDriver.h"
#include "TestSupport.h"
#include "VTermScreen.h"
#include "courtyard/Realm.h"
#include "files/Files.h"
#include "records/Records.h"
#include "screen/Colours.h"
#include "text/CodePage437.h"

namespace {

enum class HostWay { Pty, Socket, Pipes };

const char* NameOf(HostWay way) {
  return way == HostWay::Pty ? "pty" : way == HostWay::Socket ? "socket" : "pipes";
}

// The gap between the hang-up's signals (boards wait seconds; short here).
constexpr int HangUpGapMs = 300;

// What a host does to the door's output before the caller gets it, when the
// door runs on a pty or pipes it pumps.
struct HostOutput {
  bool Cp437ToUtf8 = false;  // for UTF-8 terminals (ENiGMA½'s encoding: cp437, Synchronet's translation)
  bool LfToCrLf = false;     // ENiGMA½ turns every LF into CR LF
  // WWIV's way: the host looks at the door's output on a beat of its own,
  // asking before each read whether the door's process has ended; once it
  // has, the host stops reading and what is left in the pty or pipe never
  // reaches the caller.
  bool StopsReadingAtExit = false;
};

// One call on the host: the door's process and the pump between it and the
// connection. When the caller's line drops, the host hangs up a pty's door
// the way boards do: SIGHUP, then SIGTERM and SIGKILL a gap apart.
class HostedCall {
 public:
  // Starts argv in the folder startIn on the connection, the way given.
  HostedCall(HostWay way, int connection, const std::vector<std::string>& argv, const std::string& startIn,
             const std::string& inactivityMs, HostOutput output = {})
      : way_(way), conn_(connection), inactivityMs_(inactivityMs), output_(output) {
    flagsFound_ = ::fcntl(conn_, F_GETFL);
    if (way == HostWay::Pty) {
      winsize size{25, 80, 0, 0};
      if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
      ::tcgetattr(slave_, &found_);
      pid_ = ::fork();
      if (pid_ == 0) {
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) ::dup2(slave_, fd);
        Exec(argv, startIn);
      }
      doorIn_ = doorOut_ = master_;
    } else if (way == HostWay::Socket) {
      pid_ = ::fork();
      if (pid_ == 0) {
        int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        // The copy stays open across exec; dup2 onto itself would keep the
        // close-on-exec flag, so it is cleared then.
        if (conn_ == SocketNumber)
          ::fcntl(conn_, F_SETFD, 0);
        else
          ::dup2(conn_, SocketNumber);
        Exec(argv, startIn);
      }
    } else {
      int in[2], out[2];
      if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC)) return;
      pid_ = ::fork();
      if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        Exec(argv, startIn);
      }
      ::close(in[0]);
      ::close(out[1]);
      doorIn_ = in[1];
      doorOut_ = out[0];
    }
    pump_ = std::thread([this] { Pump(); });
  }
  ~HostedCall() {
    Wait(10000);
    if (pump_.joinable()) pump_.join();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    if (way_ == HostWay::Pipes) {
      if (doorIn_ >= 0) ::close(doorIn_);
      ::close(doorOut_);
    }
    ::close(conn_);
  }
  HostedCall(const HostedCall&) = delete;
  HostedCall& operator=(const HostedCall&) = delete;

  static constexpr int SocketNumber = 9;

  pid_t Pid() const { return pid_; }

  // The door's exit code once it has ended; -1 when it was killed.
  int Wait(int ms) {
    if (pid_ <= 0) return -1;
    if (!Ended(ms)) {
      ::kill(pid_, SIGKILL);
      Ended(5000);
    }
    std::lock_guard lock(waitMutex_);
    return exit_;
  }

  // The hang-up: SIGHUP, then SIGTERM and SIGKILL a gap apart while it lives.
  void HangUp() {
    for (int signal : {SIGHUP, SIGTERM, SIGKILL}) {
      if (Ended(HangUpGapMs)) return;
      {
        std::lock_guard lock(waitMutex_);
        signals_.push_back(signal);  // noted first: the door may end at once
      }
      ::kill(pid_, signal);
    }
  }

  bool Ended(int withinMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(withinMs);
    for (;;) {
      {
        std::lock_guard lock(waitMutex_);
        if (exit_ > -2) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          return true;
        }
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The pseudo-terminal's modes now, and as the host made it.
  termios ModesNow() const {
    termios modes{};
    ::tcgetattr(slave_, &modes);
    return modes;
  }
  const termios& ModesFound() const { return found_; }
  std::vector<int> SignalsSent() {
    std::lock_guard lock(waitMutex_);
    return signals_;
  }
  bool CallerDropped() const { return callerDropped_; }
  // From now on the host misses its caller's hang-up (as one host version
  // does when another node's connection ends meanwhile): no signal, no end
  // of input; only the door's own limits end the call.
  void MissHangUps() { missesHangUp_ = true; }

  // The connection's file status flags (blocking or not, ...) as the host
  // accepted it, and now: a door holding the same socket shares them.
  int ConnectionFlagsFound() const { return flagsFound_; }
  int ConnectionFlagsNow() const { return ::fcntl(conn_, F_GETFL); }

  // After the door: the host reads its caller's keys itself again, with a
  // blocking read once poll says there is something.
  std::string HostReads(int ms) {
    if (pump_.joinable()) pump_.join();
    std::string keys;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (keys.empty() && std::chrono::steady_clock::now() < deadline) {
      pollfd p{conn_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[256];
      ssize_t n = ::read(conn_, buffer, sizeof buffer);
      if (n <= 0) break;
      keys += FromCaller(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    return keys;
  }

 private:
  [[noreturn]] void Exec(const std::vector<std::string>& argv, const std::string& cwd) {
    ::setenv("VRREALM_TEST_SEED", "7", 1);
    if (!inactivityMs_.empty()) ::setenv("VRREALM_TEST_INACTIVITY_MS", inactivityMs_.c_str(), 1);
    process_detail::ExecChild(argv, cwd);
    ::_exit(127);
  }

  // The host's own telnet: commands and negotiation from the caller are
  // dropped (the door is not asked to speak telnet), CR NUL becomes CR.
  std::string FromCaller(std::string_view bytes) {
    std::string keys;
    for (unsigned char c : bytes) {
      switch (telnetState_) {
        case 0:
          if (c == 255)
            telnetState_ = 1;
          else if (c == 0 && lastWasCr_) {
          } else
            keys += static_cast<char>(c);
          lastWasCr_ = c == '\r';
          break;
        case 1:  // after IAC
          if (c == 255)
            keys += static_cast<char>(c), telnetState_ = 0;
          else if (c == 250)
            telnetState_ = 3;
          else if (c >= 251)
            telnetState_ = 2;
          else
            telnetState_ = 0;
          break;
        case 2:
          telnetState_ = 0;
          break;  // the option of WILL/WONT/DO/DONT
        case 3:
          if (c == 255) telnetState_ = 4;
          break;  // subnegotiation
        case 4:
          telnetState_ = c == 240 ? 0 : 3;
          break;
      }
    }
    return keys;
  }

  // What the host makes of the door's output on its way to the caller: its
  // own translations, then byte 255 doubled for telnet.
  std::string ForCaller(std::string_view bytes) const {
    std::string text;
    for (char c : bytes) {
      if (c == '\n' && output_.LfToCrLf) text += '\r';
      text += c;
    }
    if (output_.Cp437ToUtf8) text = Cp437ToUtf8(text);
    std::string out;
    for (char c : text) {
      out += c;
      if (static_cast<unsigned char>(c) == 255) out += c;
    }
    return out;
  }

  // Between the connection and the door until either ends; then the board
  // speaks to its caller again.
  void Pump() {
    bool callerGone = false;
    if (way_ != HostWay::Socket) {
      // A host that misses the hang-up goes on pumping the door's output
      // into nothing.
      bool lineOpen = true;
      auto lineLost = [&] {
        callerDropped_ = true;
        if (missesHangUp_) {
          lineOpen = false;
          return false;
        }
        callerGone = true;
        return true;
      };
      for (;;) {
        const bool onBeat = output_.StopsReadingAtExit;
        // On a beat the door's output waits for the next pass: only the
        // caller's keys wake the host. After the wait it asks whether the
        // door has ended; if so, the rest of the door's output is dropped.
        pollfd fds[2] = {{lineOpen ? conn_ : -1, POLLIN, 0}, {onBeat ? -1 : doorOut_, POLLIN, 0}};
        if (::poll(fds, 2, 50) < 0) break;
        if (onBeat) {
          if (Ended(0)) break;
          pollfd door{doorOut_, POLLIN, 0};
          if (::poll(&door, 1, 0) > 0) fds[1].revents = door.revents;
        }
        char buffer[4096];
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
          ssize_t n = ::read(conn_, buffer, sizeof buffer);
          if (n <= 0) {
            if (lineLost()) break;
            continue;
          }
          std::string keys = FromCaller(std::string_view(buffer, static_cast<std::size_t>(n)));
          if (!keys.empty() && ::write(doorIn_, keys.data(), keys.size()) < 0) break;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
          ssize_t n = ::read(doorOut_, buffer, sizeof buffer);
          if (n <= 0) break;  // the door closed its side (EIO from a pty)
          std::string out = ForCaller(std::string_view(buffer, static_cast<std::size_t>(n)));
          if (lineOpen && ::send(conn_, out.data(), out.size(), MSG_NOSIGNAL) < 0 && lineLost()) break;
        }
        if (Ended(0) && way_ == HostWay::Pty) {
          // The pty stays open on the host's side: drain what is left.
          pollfd p{doorOut_, POLLIN, 0};
          if (::poll(&p, 1, 0) <= 0) break;
        }
      }
    } else {
      // The door has the socket; the host watches for the caller going away
      // without taking the door's input.
      while (!Ended(50)) {
        pollfd p{conn_, POLLRDHUP, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP))) {
          callerGone = callerDropped_ = true;
          break;
        }
      }
    }
    if (callerGone) {
      // A pty's door hears of it by the hang-up signals; a pipe's by the end
      // of its input; the door holding the socket sees the close itself.
      if (way_ == HostWay::Pipes) {
        ::close(doorIn_);
        doorIn_ = -1;
      } else if (way_ == HostWay::Pty) {
        HangUp();
      }
    }
    Ended(10000);
    if (!callerDropped_) {
      const std::string back = "\r\nBack at the board.\r\n";
      ::send(conn_, back.data(), back.size(), MSG_NOSIGNAL);
    }
  }

  HostWay way_;
  int conn_;
  std::string inactivityMs_;
  HostOutput output_;
  int master_ = -1, slave_ = -1, doorIn_ = -1, doorOut_ = -1;
  pid_t pid_ = -1;
  termios found_{};
  int flagsFound_ = 0;
  std::mutex waitMutex_;
  int exit_ = -2;
  int telnetState_ = 0;
  bool lastWasCr_ = false;
  std::atomic<bool> callerDropped_{false};
  std::atomic<bool> missesHangUp_{false};
  std::vector<int> signals_;
  std::thread pump_;
};

// What a caller sees and types, whatever carries it: his screen is an
// emulator fed with what reaches his terminal.
// A new knight's way from the title to the courtyard: each prompt and the
// caller's answer.
const std::pair<const char*, std::string> NewKnightSteps[] = {
    {"Press ENTER/RETURN to Enter the Realm", "\r"},  {"Are these traits acceptable?", "y"},
    {"Enter thy Knights Name:", "Sir Wren\r"},        {"Be this thy chosen name? (y/N)", "y"},
    {"Thou hast no outstanding challenges...", "\r"},
};

class CallerScreen {
 public:
  virtual ~CallerScreen() = default;

  // Keys as the caller presses them; Return is "\r".
  virtual void Type(std::string_view keys) = 0;
  // Reads for up to ms into the screen; false when the line closed.
  virtual bool Pump(int ms) = 0;

  // The screen's rows, for a failure's message.
  std::string Rows() const {
    std::string rows;
    for (int row = 1; row <= 25; ++row) rows += Screen.RowText(row) + "\n";
    return rows;
  }
  bool Shows(const std::string& text) const { return Screen.Shows(text); }
  bool WaitFor(const std::string& text, int ms = 8000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Shows(text)) return true;
      if (!Pump(50)) return Shows(text);
    }
    return false;
  }
  // A new knight's way from the title into the courtyard: the steps of
  // NewKnightSteps, then BackToTheCourtyard.
  bool MakesANewKnight(bool& battle) {
    for (const auto& [prompt, answer] : NewKnightSteps) {
      if (!WaitFor(prompt)) return false;
      Type(answer);
    }
    return BackToTheCourtyard(battle);
  }

  // A returning knight's way from the title into the courtyard (see
  // BackToTheCourtyard for battle and stopAtBattle).
  bool EntersTheCourtyard(bool& battle, bool stopAtBattle = false) {
    if (!WaitFor("Press ENTER/RETURN to Enter the Realm")) return false;
    Type("\r");
    if (!WaitFor("Thou hast no outstanding challenges...")) return false;
    Type("\r");
    return BackToTheCourtyard(battle, stopAtBattle);
  }

  // From the courtyard's prompt: R, and Y to leave the knight there.
  bool LeavesTheKnightInTheCourtyard() {
    Type("r");
    if (!WaitFor("Dost thou leave thy Knight in the Courtyard? (y/N)")) return false;
    Type("y");
    return true;
  }

  // Answers whatever comes (a street attack may come on any pass) until the
  // courtyard's command prompt is back; tells whether a battle began.
  bool BackToTheCourtyard(bool& battle, bool stopAtBattle = false) {
    for (int step = 0; step < 300; ++step) {
      if (!Pump(60)) return false;
      if (Shows("Thy Battle Choice?")) {
        battle = true;
        if (stopAtBattle) return true;
        Type("p");
      } else if (Shows("Press RETURN to Continue")) {
        Type("\r");
      } else if (Shows("(Y/n)")) {
        Type("n");
      } else if (Shows("Thy Knightly Command?")) {
        return true;
      }
    }
    return false;
  }

  EmulatedTerminal Screen;
};

// A caller's telnet client made in the test: raw bytes on a socket.
class Caller : public CallerScreen {
 public:
  explicit Caller(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Caller() override { Drop(); }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  bool Connected() const { return connected_; }
  // Keys as a telnet client sends them: Return is CR NUL.
  void Type(std::string_view keys) override {
    std::string bytes;
    for (char c : keys) {
      bytes += c;
      if (c == '\r') bytes += '\0';
    }
    ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Bytes as they are, telnet commands included.
  void SendRaw(std::string_view bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  void Drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool Pump(int ms) override {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&p, 1, ms) <= 0) return true;
    char buffer[4096];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    // Telnet commands from the host or the door are not for the screen.
    Screen.Feed(telnet_.Screenable(std::string_view(buffer, static_cast<std::size_t>(n))));
    return true;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  TelnetReceiver telnet_;
};

// A real client program in the caller's terminal: Debian's telnet, or socat
// relaying a raw terminal to the port. The test is his keyboard; what the
// client prints is rendered by the emulator.
enum class Client { Telnet, Socat };

const char* NameOf(Client client) { return client == Client::Telnet ? "telnet" : "socat"; }

class ClientInTerminal : public CallerScreen {
 public:
  ClientInTerminal(Client client, int port)
      : process_(client == Client::Telnet
                     ? std::vector<std::string>{"/usr/bin/telnet", "127.0.0.1", std::to_string(port)}
                     : std::vector<std::string>{"/usr/bin/socat", "-,rawer",
                                                "TCP:127.0.0.1:" + std::to_string(port)},
                 "") {}

  void Type(std::string_view keys) override { process_.Type(keys); }
  bool Pump(int ms) override {
    bool open = true;
    pollfd p{process_.Master(), POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return true;
    char buffer[4096];
    ssize_t n = ::read(process_.Master(), buffer, sizeof buffer);
    if (n <= 0)
      open = false;
    else
      Screen.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    return open;
  }
  // The client's exit code once it ends by itself.
  int Wait(int ms) { return process_.Wait(ms); }

 private:
  PtyProcess process_;
};

class LoopbackHost : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made =
        RunProcess({VR_BIN_DIR "/vredit", "init", Game, "--sysop", "Edmund", "--board", "Lantern BBS"}, {});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listen_, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
    Port = ntohs(address.sin_port);
  }
  void TearDown() override { ::close(listen_); }

  // Answers the next connection on node `node`: the drop file the way this
  // kind of host writes it, then the door.
  // The next connection, greeted as boards do at once: the host will echo
  // and suppress go-ahead, which puts a telnet client in character mode. The
  // client's answers reach the host's pump, or the door that takes the
  // socket over. -1 when nobody calls.
  int AcceptCall() {
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return -1;
    int conn = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) return -1;
    const unsigned char negotiation[] = {255, 251, 1, 255, 251, 3};
    ::send(conn, negotiation, sizeof negotiation, MSG_NOSIGNAL);
    return conn;
  }

  std::unique_ptr<HostedCall> Answer(HostWay way, int node, const std::string& caller,
                                     const std::string& inactivityMs = "", HostOutput output = {}) {
    int conn = AcceptCall();
    if (conn < 0) return nullptr;
    const std::string nodeDir = Dir.Path + "nodes/node" + std::to_string(node) + "/";
    std::filesystem::create_directories(nodeDir);
    std::string argument;
    if (way == HostWay::Pty) {
      // ENiGMA's way: door32.sys in lower case, LF line ends, comm type 2
      // with socket handle -1; the folder's file passed as its path.
      Write(nodeDir + "door32.sys", Door32(2, -1, caller, node), "\n");
      argument = nodeDir + "door32.sys";
    } else if (way == HostWay::Socket) {
      // Synchronet's socket door: DOOR32.SYS in upper case, LF line ends,
      // comm type 2 and the inherited socket's number; the folder named.
      Write(nodeDir + "DOOR32.SYS", Door32(2, HostedCall::SocketNumber, caller, node), "\n");
      argument = nodeDir;
    } else {
      // A host that redirects standard input and output: door.sys in lower
      // case with CR LF line ends, the folder named.
      std::vector<std::string> lines = {
          "COM1:", "38400", "8", std::to_string(node), "38400", "Y", "Y", "Y", "Y", caller, "Marsh"};
      for (int line = 12; line <= 17; ++line) lines.push_back("x");
      for (const char* line : {"1800", "30", "GR"}) lines.push_back(line);
      Write(nodeDir + "door.sys", lines, "\r\n");
      argument = nodeDir;
    }
    return std::make_unique<HostedCall>(way, conn, std::vector<std::string>{Game + "vrrealm", argument}, Game,
                                        inactivityMs, output);
  }

  static std::vector<std::string> Door32(int comm, int handle, const std::string& caller, int node) {
    return {std::to_string(comm),
            std::to_string(handle),
            "38400",
            "Loopback Host 1.0",
            "3",
            caller,
            caller,
            "10",
            "45",
            "1",
            std::to_string(node)};
  }
  static void Write(const std::string& path, const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  KnightRecord StoredKnight() {
    auto bytes = ReadBytes(Game + "PLAYERS.VR");
    EXPECT_GE(bytes.size(), KnightRecordSize);
    if (bytes.size() < KnightRecordSize) return {};
    return DecodeKnight(std::span<const std::uint8_t, KnightRecordSize>(bytes.data(), KnightRecordSize));
  }

  // A knight of this caller last seen long ago with few turns: entering gives
  // him the day's turns and today's date, which only the end of the call saves.
  void StoreOldKnight(const std::string& caller) {
    KnightRecord k;
    k.Name = "Sir Wren";
    k.UserName = caller;
    k.HitPoints = k.MaxHitPoints = 250;
    k.TurnsLeft = 3;
    k.LastPlayed = 40000;
    k.Guild = 1;
    k.GoldInHand = 1000;
    k.GameOp = 1;  // the editor's key is obeyed for game operators only
    // Charisma low enough that street attackers are not always put off.
    k.Strength = k.Dexterity = k.Wisdom = k.Constitution = k.Charisma = AttributeTriple{12, 0, 0};
    k.Weapons[1] = 1;
    k.LeftHand = 1;
    auto image = EncodeKnight(k);
    WriteBytes(Game + "PLAYERS.VR", image);
  }

  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
  int Port = 0;

 private:
  int listen_ = -1;
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

class EachWay : public LoopbackHost, public ::testing::WithParamInterface<HostWay> {};

// A caller makes a knight, reaches the courtyard and leaves; the board has
// its line back afterwards.
TEST_P(EachWay, ANewKnightFromTheTitleToTheCourtyardAndHome) {
  Caller caller(Port);
  ASSERT_TRUE(caller.Connected());
  auto call = Answer(GetParam(), 1, "Wren Ashby");
  ASSERT_TRUE(call);
  for (const auto& [prompt, answer] : NewKnightSteps) {
    ASSERT_TRUE(caller.WaitFor(prompt)) << "never saw: " << prompt;
    caller.Type(answer);
  }
  ASSERT_TRUE(caller.WaitFor("THE VELDRUN COURTYARD"));
  bool battle = false;
  ASSERT_TRUE(caller.BackToTheCourtyard(battle));
  ASSERT_TRUE(caller.LeavesTheKnightInTheCourtyard());
  EXPECT_EQ(call->Wait(8000), 0);
  EXPECT_TRUE(caller.WaitFor("Back at the board.")) << "the host speaks to its caller again";
  EXPECT_FALSE(call->CallerDropped());
  EXPECT_TRUE(call->SignalsSent().empty());

  KnightRecord k = StoredKnight();
  EXPECT_EQ(k.Name, "Sir Wren");
  EXPECT_EQ(k.UserName, "Wren Ashby");
  EXPECT_EQ(k.Whereabouts, 255);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR")) << "the lock is gone";
  if (GetParam() == HostWay::Pty) {
    EXPECT_TRUE(SameModes(call->ModesNow(), call->ModesFound())) << "the pty's modes as the host left them";
  }
}

// A host that stops reading the door's output once the door's process has
// ended (WWIV on its pty; a host on pipes could do the same): the game
// waits until its last screen has been taken, so the caller sees it whole
// before the board speaks again.
class HostReadsTheDoor : public LoopbackHost, public ::testing::WithParamInterface<HostWay> {};

TEST_P(HostReadsTheDoor, TheLastScreenReachesAHostThatStopsReadingAtTheDoorsEnd) {
  StoreOldKnight("Wren Ashby");
  Caller caller(Port);
  auto call = Answer(GetParam(), 1, "Wren Ashby", "", {.StopsReadingAtExit = true});
  ASSERT_TRUE(call);
  bool battle = false;
  ASSERT_TRUE(caller.EntersTheCourtyard(battle)) << caller.Rows();
  ASSERT_TRUE(caller.LeavesTheKnightInTheCourtyard());
  EXPECT_EQ(call->Wait(8000), 0);
  ASSERT_TRUE(caller.WaitFor("Back at the board.")) << caller.Rows();
  EXPECT_TRUE(caller.Shows("Ranking the Kingdom Knights...")) << caller.Rows();
  EXPECT_TRUE(caller.Shows(" Returning to Lantern BBS")) << caller.Rows();
}

// The door that holds the socket writes to the caller itself: no host reads it.
INSTANTIATE_TEST_SUITE_P(LoopbackHost, HostReadsTheDoor, ::testing::Values(HostWay::Pty, HostWay::Pipes),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

INSTANTIATE_TEST_SUITE_P(LoopbackHost, EachWay,
                         ::testing::Values(HostWay::Pty, HostWay::Socket, HostWay::Pipes),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

struct ClientCase {
  Client Program;
  HostWay Way;
};
void PrintTo(const ClientCase& c, std::ostream* out) { *out << NameOf(c.Program) << " " << NameOf(c.Way); }

class RealClient : public LoopbackHost, public ::testing::WithParamInterface<ClientCase> {};

// A real client program in the caller's terminal plays a short call each way
// the door is started: a new knight, the courtyard, the tavern, and home.
// Afterwards the host has its connection back: it writes to the caller and
// reads his keys, with the connection's flags and the pty's modes as it set
// them.
TEST_P(RealClient, PlaysAShortCallAndTheHostHasTheLineBack) {
  const ClientCase c = GetParam();
  const std::string program = c.Program == Client::Telnet ? "/usr/bin/telnet" : "/usr/bin/socat";
  ASSERT_TRUE(FileExists(program)) << program << " is installed by scripts/deps.sh --tests";
  ClientInTerminal caller(c.Program, Port);
  auto call = Answer(c.Way, 1, "Wren Ashby");
  ASSERT_TRUE(call);
  bool battle = false;
  ASSERT_TRUE(caller.MakesANewKnight(battle)) << caller.Rows();
  EXPECT_TRUE(caller.Shows("THE VELDRUN COURTYARD"));
  EXPECT_TRUE(caller.Shows("[R]eturn to the Realm of Lantern BBS")) << caller.Rows();
  caller.Type("t");
  ASSERT_TRUE(caller.WaitFor("Ye Ol' TAVERN")) << caller.Rows();
  caller.Type("q");
  ASSERT_TRUE(caller.BackToTheCourtyard(battle)) << caller.Rows();
  caller.Type("r");
  ASSERT_TRUE(caller.WaitFor("Dost thou leave thy Knight in the Courtyard? (y/N)")) << caller.Rows();
  caller.Type("y");
  EXPECT_EQ(call->Wait(8000), 0);
  ASSERT_TRUE(caller.WaitFor("Back at the board.")) << "the host writes to its caller again\n"
                                                    << caller.Rows();
  caller.Type("x");
  EXPECT_EQ(call->HostReads(5000), "x") << "the host reads its caller's keys again";
  EXPECT_EQ(call->ConnectionFlagsNow(), call->ConnectionFlagsFound());
  EXPECT_TRUE(call->SignalsSent().empty());
  if (c.Way == HostWay::Pty) {
    EXPECT_TRUE(SameModes(call->ModesNow(), call->ModesFound())) << "the pty's modes as the host left them";
  }
  KnightRecord k = StoredKnight();
  EXPECT_EQ(k.Name, "Sir Wren");
  EXPECT_EQ(k.UserName, "Wren Ashby");
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));

  // The board hangs up; the client sees its line end.
  call.reset();
  if (c.Program == Client::Telnet) {
    EXPECT_TRUE(caller.WaitFor("Connection closed by foreign host.")) << caller.Rows();
  }
  EXPECT_GE(caller.Wait(5000), 0) << "the client ended by itself";
}

INSTANTIATE_TEST_SUITE_P(
    LoopbackHost, RealClient,
    ::testing::Values(ClientCase{Client::Telnet, HostWay::Pty}, ClientCase{Client::Telnet, HostWay::Socket},
                      ClientCase{Client::Telnet, HostWay::Pipes}, ClientCase{Client::Socat, HostWay::Pty},
                      ClientCase{Client::Socat, HostWay::Socket}, ClientCase{Client::Socat, HostWay::Pipes}),
    [](const auto& info) { return std::string(NameOf(info.param.Program)) + "_" + NameOf(info.param.Way); });

// Two callers at once, on two nodes: the second is turned away by the lock
// and the first plays on.
TEST_F(LoopbackHost, ASecondCallerIsTurnedAwayByTheOneCallerGate) {
  SetOneCallerAtATime(Game, true);
  StoreOldKnight("Wren Ashby");
  Caller first(Port);
  auto firstCall = Answer(HostWay::Pty, 1, "Wren Ashby");
  ASSERT_TRUE(firstCall);
  bool battle = false;
  ASSERT_TRUE(first.EntersTheCourtyard(battle));

  Caller second(Port);
  auto secondCall = Answer(HostWay::Socket, 2, "Tom Tyler");
  ASSERT_TRUE(secondCall);
  ASSERT_TRUE(second.WaitFor("A Knight is already within the Realm")) << second.Rows();
  second.Type("\r");
  EXPECT_EQ(secondCall->Wait(8000), 50);
  EXPECT_TRUE(second.WaitFor("Back at the board."));
  EXPECT_TRUE(FileExists(Game + "VRUSERON.VR")) << "the first caller's lock stands";

  ASSERT_TRUE(first.LeavesTheKnightInTheCourtyard());
  EXPECT_EQ(firstCall->Wait(8000), 0);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

// Every node at once, the default: two callers play side by side, each
// courtyard names the other knight, and the first caller calling again from a
// third node is turned away while his knight plays.
TEST_F(LoopbackHost, CallersOnTwoNodesShareTheRealmAndAKnightPlaysOnOneNodeOnly) {
  StoreOldKnight("Wren Ashby");
  std::vector<KnightRecord> knights = StoredKnights(Game);
  KnightRecord tamsin = knights.at(0);
  tamsin.Name = "Dame Tamsin";
  tamsin.UserName = "Tom Tyler";
  knights.push_back(tamsin);
  WriteRecords(Game + "PLAYERS.VR", knights, EncodeKnight);

  Caller first(Port);
  auto firstCall = Answer(HostWay::Pty, 1, "Wren Ashby");
  ASSERT_TRUE(firstCall);
  bool battle = false;
  ASSERT_TRUE(first.EntersTheCourtyard(battle));

  Caller second(Port);
  auto secondCall = Answer(HostWay::Socket, 2, "Tom Tyler");
  ASSERT_TRUE(secondCall);
  ASSERT_TRUE(second.EntersTheCourtyard(battle)) << second.Rows();
  EXPECT_TRUE(second.Shows("Also in the Realm: Sir Wren")) << second.Rows();
  first.Type("\r");  // the menu again
  ASSERT_TRUE(first.BackToTheCourtyard(battle));
  EXPECT_TRUE(first.Shows("Also in the Realm: Dame Tamsin")) << first.Rows();

  Caller again(Port);
  auto againCall = Answer(HostWay::Socket, 3, "Wren Ashby");
  ASSERT_TRUE(againCall);
  ASSERT_TRUE(again.WaitFor("Thy Knight is already within the Realm on another node..")) << again.Rows();
  again.Type("\r");
  EXPECT_EQ(againCall->Wait(8000), 50);
  const std::string list = ReadText(Game + "VRUSERON.VR");
  EXPECT_EQ(Count(list, "\r\n"), 6) << "one entry for each caller in the realm: " << list;
  EXPECT_TRUE(Has(list, "1\r\n" + std::to_string(firstCall->Pid()) + "\r\nWren Ashby\r\n")) << list;

  ASSERT_TRUE(first.LeavesTheKnightInTheCourtyard());
  EXPECT_EQ(firstCall->Wait(8000), 0);
  ASSERT_TRUE(second.LeavesTheKnightInTheCourtyard());
  EXPECT_EQ(secondCall->Wait(8000), 0);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
  knights = StoredKnights(Game);
  ASSERT_EQ(knights.size(), 2u);
  EXPECT_EQ(knights[0].Whereabouts, 255);
  EXPECT_EQ(knights[1].Whereabouts, 255) << "both knights were saved, neither over the other";
}

struct DropCase {
  HostWay Way;
  bool InBattle;
};
void PrintTo(const DropCase& c, std::ostream* out) {
  *out << NameOf(c.Way) << (c.InBattle ? " in battle" : " in the courtyard");
}
void PrintTo(HostWay way, std::ostream* out) { *out << NameOf(way); }

class DroppedLine : public LoopbackHost, public ::testing::WithParamInterface<DropCase> {};

// The caller's line drops in the courtyard or in the middle of a street
// battle; the host hangs up its way (SIGHUP, SIGTERM, SIGKILL a gap apart for
// the pty, the end of the pipe; the socket the door holds simply closes):
// the knight is saved with the day's turns and date, and the lock goes.
TEST_P(DroppedLine, TheKnightIsSavedAndTheLockFreed) {
  StoreOldKnight("Wren Ashby");
  auto caller = std::make_unique<Caller>(Port);
  auto call = Answer(GetParam().Way, 1, "Wren Ashby");
  ASSERT_TRUE(call);
  bool battle = false;
  ASSERT_TRUE(caller->EntersTheCourtyard(battle, GetParam().InBattle));
  for (int pass = 0; GetParam().InBattle && !battle && pass < 40; ++pass) {
    caller->Type("\r");
    ASSERT_TRUE(caller->BackToTheCourtyard(battle, true));
  }
  if (GetParam().InBattle) {
    ASSERT_TRUE(battle) << "no street attack came";
  }
  caller->Drop();

  EXPECT_TRUE(call->Ended(8000));
  EXPECT_EQ(call->Wait(1000), 0) << "the door ended the call itself";
  if (GetParam().Way != HostWay::Socket) {
    EXPECT_TRUE(call->CallerDropped());
  }
  if (GetParam().Way != HostWay::Pty) {
    EXPECT_TRUE(call->SignalsSent().empty());
  } else {
    EXPECT_EQ(call->SignalsSent(), std::vector<int>{SIGHUP}) << "SIGHUP alone ended the call";
    EXPECT_TRUE(SameModes(call->ModesNow(), call->ModesFound())) << "the pty's modes as the host left them";
  }
  KnightRecord k = StoredKnight();
  EXPECT_EQ(k.Name, "Sir Wren");
  EXPECT_NE(k.LastPlayed, 40000) << "today's date was saved";
  EXPECT_GT(k.TurnsLeft, 3) << "the day's turns were saved";
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR")) << "the lock is gone";
}

INSTANTIATE_TEST_SUITE_P(LoopbackHost, DroppedLine,
                         ::testing::Values(DropCase{HostWay::Pty, false}, DropCase{HostWay::Pty, true},
                                           DropCase{HostWay::Socket, false}, DropCase{HostWay::Socket, true},
                                           DropCase{HostWay::Pipes, false}, DropCase{HostWay::Pipes, true}),
                         [](const auto& info) {
                           return std::string(NameOf(info.param.Way)) +
                                  (info.param.InBattle ? "_InBattle" : "_InTheCourtyard");
                         });

// The host hangs up while the caller is still on the line (its own time
// limit, the sysop's hang-up): SIGHUP, SIGTERM, SIGKILL a gap apart.
TEST_F(LoopbackHost, TheHostsHangUpSequenceSavesTheKnight) {
  StoreOldKnight("Wren Ashby");
  Caller caller(Port);
  auto call = Answer(HostWay::Pty, 1, "Wren Ashby");
  ASSERT_TRUE(call);
  bool battle = false;
  ASSERT_TRUE(caller.EntersTheCourtyard(battle));
  call->HangUp();
  EXPECT_EQ(call->Wait(3000), 0) << "SIGHUP alone ended the call";
  EXPECT_EQ(call->SignalsSent(), std::vector<int>{SIGHUP});
  EXPECT_TRUE(SameModes(call->ModesNow(), call->ModesFound()));
  EXPECT_TRUE(caller.WaitFor("Back at the board."));
  KnightRecord k = StoredKnight();
  EXPECT_NE(k.LastPlayed, 40000);
  EXPECT_GT(k.TurnsLeft, 3);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

// Where a silent caller is left: the keys typed from the courtyard to get
// there, each followed by a text its screen shows once the game waits again.
struct Silence {
  const char* Where;
  std::vector<std::pair<std::string, std::string>> Steps;
  bool InRealm = true;
  bool InBattle = false;  // courtyard passes until a street attacker comes
  HostWay Way = HostWay::Pty;
  // The caller's client keeps talking telnet while he is silent (no-ops and
  // window sizes, as terminals do by themselves): no key of his.
  bool ClientChatter = false;
  // The caller hangs up there and the host misses it.
  bool HangsUpUnnoticed = false;
};
void PrintTo(const Silence& s, std::ostream* out) { *out << s.Where; }

const std::string Title = "Press ENTER/RETURN to Enter the Realm";
const std::pair<std::string, std::string> ToTheTavern{"t", "Ye Ol' TAVERN"};
const std::pair<std::string, std::string> ToTheCorner{"g", "Ye GAMBLER'S CORNER"};
const std::pair<std::string, std::string> ToTheHall{"g", "guilds to meet on equal footing."};
const std::pair<std::string, std::string> ToTheLibrary{"l", "Ye Library of Scrolls"};
const std::pair<std::string, std::string> ToTheMessenger{"p", "Send a messenger to find the King? (Y/N)"};

const std::vector<std::pair<std::string, std::string>> ScrollHalfWritten = {ToTheLibrary,
                                                                            {"s", "(RETURN for ALL KNIGHTS)"},
                                                                            {"\r", "TITLE of SCROLL:"},
                                                                            {"To the realm\r", "01:"},
                                                                            {"Hail to al", "Hail to al"}};

// Every place of the courtyard (each key of its table has a row whose first
// step is that key), and inside them the waits that are not a menu's key: a
// battle, a line being typed, a wager, a throw being aimed.
const Silence Silences[] = {
    {"title", {}, false},
    {"courtyard", {}},
    {"blacksmith", {{"a", "A burly man sits across the chamber behind a massive anvil."}}},
    {"bank", {{"b", "A small gnome of a man sits before a desk piled high"}}},
    {"challenges", {{"c", "Ye Roster Of Challenges"}}},
    {"gameop_editor", {{"e", "Enter the Number of the Player to Edit (0 or RETURN to Exit):"}}},
    {"courtyard_knights", {{"f", "Fighting Knights in the Courtyard"}}},
    {"hall_of_knights_pause", {ToTheHall}},
    {"hall_of_knights", {ToTheHall, {"\r", "Ye Kingdom's HALL of KNIGHTS"}}},
    {"guild_hall", {ToTheHall, {"\r", "Ye Kingdom's HALL of KNIGHTS"}, {"e", "LEADER:"}}},
    {"library", {ToTheLibrary}},
    {"scroll_addressee", {ToTheLibrary, {"s", "(RETURN for ALL KNIGHTS)"}}},
    {"scroll_half_written", ScrollHalfWritten},
    {"magic_shop", {{"m", "From the center of the room comes a stench not unlike sour ale."}}},
    {"king_messenger", {ToTheMessenger}},
    {"king_note", {ToTheMessenger, {"y", "What do you write?"}, {"Sire, a wor", "Sire, a wor"}}},
    {"quests", {{"q", "Ye Unfinished Quests"}}},
    {"leave_question", {{"r", "Dost thou leave thy Knight in the Courtyard? (y/N)"}}},
    {"knight_screens", {{"s", "Thy Mind, Body, and Sword"}}},
    {"tavern", {ToTheTavern}},
    {"gamblers_corner", {ToTheTavern, ToTheCorner}},
    {"marrow_money_wager",
     {ToTheTavern,
      ToTheCorner,
      {"1", "Dost thou want instructions? (Y/n)"},
      {"n", "Amount to wager? (0 to Quit)"}}},
    {"dagger_toss_aim",
     {ToTheTavern,
      ToTheCorner,
      {"3", "Dost thou need instructions? (Y/n)"},
      {"n", "Dost thou wish to bet the 20 gold to throw? (y/N)"},
      {"y", "(((*)))"}}},
    {"scrolls_of_events", {{"v", "Ye Scrolls of Events"}}},
    {"street_battle", {}, true, true},
    // The limit on the other two ways of starting the door.
    {"courtyard_on_the_socket", {}, true, false, HostWay::Socket},
    {"courtyard_on_the_socket_with_telnet_chatter", {}, true, false, HostWay::Socket, true},
    {"street_battle_on_pipes", {}, true, true, HostWay::Pipes},
    // The hang-up the host missed: the door on its pty hears nothing more.
    {"courtyard_after_a_missed_hang_up", {}, true, false, HostWay::Pty, false, true},
    {"street_battle_after_a_missed_hang_up", {}, true, true, HostWay::Pty, false, true},
    {"scroll_half_written_after_a_missed_hang_up", ScrollHalfWritten, true, false, HostWay::Pty, false, true},
};

class SilentCaller : public LoopbackHost, public ::testing::WithParamInterface<Silence> {};

TEST(SilentCallerTable, EveryPlaceOfTheCourtyardHasARow) {
  for (const CourtyardPlace& place : CourtyardPlaces()) {
    const std::string key(1, static_cast<char>(std::tolower(place.Key)));
    EXPECT_TRUE(
        std::any_of(std::begin(Silences), std::end(Silences),
                    [&](const Silence& s) { return !s.Steps.empty() && s.Steps.front().first == key; }))
        << "no silent caller in " << place.What;
  }
}

// A caller who stops typing (the host missed his hang-up) is ended by the
// game's inactivity limit wherever he waits: the knight saved once he is in
// the realm, the lock freed, the host's pty as it was.
TEST_P(SilentCaller, IsEndedByTheInactivityLimit) {
  const Silence& state = GetParam();
  StoreOldKnight("Wren Ashby");
  Caller caller(Port);
  // A limit of four seconds: long enough that a busy machine (the tests run
  // many at once) never makes a step of the walk look like silence.
  auto call = Answer(state.Way, 1, "Wren Ashby", "4000");
  ASSERT_TRUE(call);
  ASSERT_TRUE(caller.WaitFor(Title));
  if (state.InRealm) {
    caller.Type("\r");
    ASSERT_TRUE(caller.WaitFor("Thou hast no outstanding challenges..."));
    caller.Type("\r");
    bool battle = false;
    ASSERT_TRUE(caller.BackToTheCourtyard(battle));
    for (int pass = 0; state.InBattle && !battle && pass < 40; ++pass) {
      caller.Type("\r");
      ASSERT_TRUE(caller.BackToTheCourtyard(battle, true));
    }
    if (state.InBattle) {
      ASSERT_TRUE(battle) << "no street attack came";
    }
    for (const auto& [keys, screen] : state.Steps) {
      caller.Type(keys);
      ASSERT_TRUE(caller.WaitFor(screen)) << "after " << keys << " never saw: " << screen << "\n"
                                          << caller.Rows();
    }
  }
  if (state.HangsUpUnnoticed) {
    call->MissHangUps();
    caller.Drop();
  }
  auto silentFrom = std::chrono::steady_clock::now();
  if (state.ClientChatter) {
    const std::string chatter = {'\xFF', '\xF1', '\xFF', '\xFA', '\x1F', '\x00',
                                 '\x50', '\x00', '\x19', '\xFF', '\xF0'};
    for (int beat = 0; beat < 50 && !call->Ended(300); ++beat) caller.SendRaw(chatter);
  }
  ASSERT_TRUE(call->Ended(15000)) << "the limit never ended the call\n" << caller.Rows();
  EXPECT_GE(std::chrono::steady_clock::now() - silentFrom, std::chrono::milliseconds(3000));
  EXPECT_EQ(call->Wait(0), 0);
  EXPECT_TRUE(call->SignalsSent().empty()) << "the game ended the call itself";
  if (!state.HangsUpUnnoticed) {
    EXPECT_TRUE(caller.WaitFor("Thou hast kept thy King waiting long enough...")) << caller.Rows();
  }
  if (state.Way == HostWay::Pty) {
    EXPECT_TRUE(SameModes(call->ModesNow(), call->ModesFound())) << "the pty's modes as the host left them";
  }
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR")) << "the lock is gone";
  KnightRecord k = StoredKnight();
  if (state.InRealm) {
    EXPECT_NE(k.LastPlayed, 40000) << "the knight was saved";
    EXPECT_GT(k.TurnsLeft, 3);
  } else {
    EXPECT_EQ(k.LastPlayed, 40000) << "no knight entered the realm";
  }
}

INSTANTIATE_TEST_SUITE_P(LoopbackHost, SilentCaller, ::testing::ValuesIn(Silences),
                         [](const auto& info) { return std::string(info.param.Where); });

// ------------------------------------------------- the guide's host entries --

// The folder the guide's examples install the game in; the test's own
// installation takes its place in each command.
const std::string GuideFolder = "/bbs/doors/realm";

// One host's entry as docs/SYSOP.md prints it, and the host's conventions
// around it: how it runs the command, where and how it writes the drop file.
struct HostEntry {
  const char* Name;
  std::vector<std::string> GuideTexts;  // each found word for word in the guide
  std::vector<std::string> Command;     // argv before substitution; every word is in a guide text
  std::string StartIn = GuideFolder;    // the start-up folder; empty: the host's own
  HostWay Way = HostWay::Pty;
  std::string NodeFolder;     // under the host's drop-file folder
  std::string DropFile;       // its name as the host writes it
  std::string Code;           // what the host substitutes in the command
  bool CodeIsFolder = false;  // the code stands for the folder, '/' at its end
  int CommType = 0;
  int Handle = -1;              // DOOR32.SYS line 2; SocketNumber for the inherited socket
  std::string TimeLeft = "45";  // DOOR32.SYS line 9 (WWIV writes seconds)
  std::string LineEnd = "\n";
  int Node = 1;
  bool HangsUp = false;  // the caller hangs up and the host sends SIGHUP
  HostOutput Output;     // the host's translation for a UTF-8 terminal, when it makes one
  // The sysop's user name as this host writes it in the drop file (line 7)
  // beside his real name, and the guide's row that tells him to name the
  // King so.
  std::string SysopUserName = "edmund";
  std::string KingRow;
};
void PrintTo(const HostEntry& e, std::ostream* out) { *out << e.Name; }

const HostEntry HostEntries[] = {
    // ENiGMA: a pty, door32.sys in <dropFiles>/node<N>/ in lower case, comm
    // type 2 with handle -1, 546 minutes, SIGHUP when the caller hangs up;
    // code page 437 made UTF-8 and every LF made CR LF on the way out.
    {.Name = "enigma",
     .GuideTexts = {"module: abracadabra", "dropFileType: DOOR32", "cmd: /bbs/doors/realm/vrrealm",
                    "args: [ \"{dropFilePath}\" ]", "cwd: /bbs/doors/realm", "io: stdio", "encoding: cp437"},
     .Command = {"/bbs/doors/realm/vrrealm", "{dropFilePath}"},
     .NodeFolder = "node3",
     .DropFile = "door32.sys",
     .Code = "{dropFilePath}",
     .CommType = 2,
     .TimeLeft = "546",
     .LineEnd = "\r\n",
     .Node = 3,
     .HangsUp = true,
     .Output = {.Cp437ToUtf8 = true, .LfToCrLf = true},
     .KingRow = "| ENiGMA½ | `dropFileType: DOOR32` | his user name, as he logs in |"},
    // Synchronet, Standard I/O: forkpty, DOOR32.SYS in the node folder,
    // upper case, comm type 0, LF line ends for native programs; the
    // character set translated for a UTF-8 terminal.
    {.Name = "synchronet_standard",
     .GuideTexts = {"| Command Line | `./vrrealm %F` |", "| I/O Method | Standard |",
                    "| Drop File Type | DOOR32.SYS |", "| Native Executable | Yes |",
                    "| Translate Character Set | Yes (when your version shows it) |"},
     .Command = {"./vrrealm", "%F"},
     .NodeFolder = "node2",
     .DropFile = "DOOR32.SYS",
     .Code = "%F",
     .Node = 2,
     .Output = {.Cp437ToUtf8 = true},
     .KingRow = "| Synchronet | DOOR32.SYS (Standard or Socket I/O) | his user name (alias) |"},
    // The same with Lowercase Filename (door32.sys), CR LF line ends (the
    // game reads either) and a terminal that shows code page 437 as it is.
    {.Name = "synchronet_standard_lowercase",
     .GuideTexts = {"| Command Line | `./vrrealm %F` |", "| Lowercase Filename | either |"},
     .Command = {"./vrrealm", "%F"},
     .NodeFolder = "node4",
     .DropFile = "door32.sys",
     .Code = "%F",
     .LineEnd = "\r\n",
     .Node = 4,
     .Output = {},
     .KingRow = "| Synchronet | DOOR32.SYS (Standard or Socket I/O) | his user name (alias) |"},
    // Synchronet, Socket I/O: standard input and output are /dev/null, the
    // socket is inherited and DOOR32.SYS says comm type 2 with its number.
    {.Name = "synchronet_socket",
     .GuideTexts = {"\"Socket\" I/O works too, with the same Command Line `./vrrealm %F`"},
     .Command = {"./vrrealm", "%F"},
     .Way = HostWay::Socket,
     .NodeFolder = "node5",
     .DropFile = "DOOR32.SYS",
     .Code = "%F",
     .CommType = 2,
     .Handle = HostedCall::SocketNumber,
     .Node = 5,
     .Output = {},
     .KingRow = "| Synchronet | DOOR32.SYS (Standard or Socket I/O) | his user name (alias) |"},
    // WWIV, STDIO: /bin/bash -c on a pty, door32.sys in the node's temp
    // folder, comm type 0 with the socket's number (%H) beside it, seconds.
    {.Name = "wwiv_stdio",
     .GuideTexts = {"runs a chain's command through `/bin/bash -c`",
                    "| Filename | `cd /bbs/doors/realm && ./vrrealm %E` |", "| Exec Mode | STDIO |"},
     .Command = {"/bin/bash", "-c", "cd /bbs/doors/realm && ./vrrealm %E"},
     .StartIn = "",
     .NodeFolder = "temp6",
     .DropFile = "door32.sys",
     .Code = "%E",
     .Handle = 7,
     .TimeLeft = "2700",
     .LineEnd = "\r\n",
     .Node = 6,
     .Output = {.StopsReadingAtExit = true},
     .SysopUserName = "EDMUND",
     .KingRow = "| WWIV | `%E` (door32.sys) | his user name, in capitals as WWIV keeps it |"},
    // Mystic: /bin/sh -c with standard input and output redirected, the
    // node's temp folder given as %P.
    {.Name = "mystic",
     .GuideTexts = {"starts a door through `/bin/sh -c`", "cd /bbs/doors/realm && ./vrrealm %P"},
     .Command = {"/bin/sh", "-c", "cd /bbs/doors/realm && ./vrrealm %P"},
     .StartIn = "",
     .Way = HostWay::Pipes,
     .NodeFolder = "temp7",
     .DropFile = "DOOR32.SYS",
     .Code = "%P",
     .CodeIsFolder = true,
     .Handle = 0,
     .LineEnd = "\r\n",
     .Node = 7,
     .Output = {},
     .KingRow = "| Mystic | DOOR32.SYS | his user name (handle) |"},
};

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The guide cannot drift from what the tests start: each entry's texts are
// in docs/SYSOP.md and each word of its command is in one of them; the
// shipped install-xtrn.ini runs the same command as the SCFG table.
TEST(SysopGuide, HoldsEveryHostEntryTheLoopbackHostRuns) {
  const std::string guide = ReadText(VR_SOURCE_DIR "/docs/SYSOP.md");
  ASSERT_FALSE(guide.empty());
  for (const HostEntry& entry : HostEntries) {
    SCOPED_TRACE(entry.Name);
    for (const std::string& text : entry.GuideTexts)
      EXPECT_NE(guide.find(text), std::string::npos) << "not in the guide: " << text;
    for (const std::string& word : entry.Command) {
      EXPECT_TRUE(std::any_of(entry.GuideTexts.begin(), entry.GuideTexts.end(),
                              [&](const std::string& t) { return t.find(word) != std::string::npos; }))
          << "the command's word " << word << " is in none of the guide's texts";
    }
  }
  const std::string ini = ReadText(VR_SOURCE_DIR "/docs/synchronet/install-xtrn.ini");
  EXPECT_NE(ini.find("\ncmd = ./vrrealm %F\n"), std::string::npos);
  EXPECT_NE(ini.find("\ntype = 12\n"), std::string::npos) << "DOOR32.SYS";
  EXPECT_NE(guide.find("Choose one type when you install the door"), std::string::npos);
}

// What the guide says of the hosts beside their entries: ENiGMA½'s letter
// case of the drop files, WWIV's chain editor, its "Multi user" setting and
// Synchronet's "Multiple Concurrent Users" (every node plays at once),
// the daily run once a day with --force, and in every host's section the
// daily log the run writes.
TEST(SysopGuide, SaysWhatSysopsMetUnderRealHosts) {
  const std::string raw = ReadText(VR_SOURCE_DIR "/docs/SYSOP.md");
  ASSERT_FALSE(raw.empty());
  // The guide's text with each run of blanks and line ends made one blank.
  std::string guide;
  for (char c : raw) {
    const char put = c == '\n' ? ' ' : c;
    if (put == ' ' && !guide.empty() && guide.back() == ' ') continue;
    guide += put;
  }
  for (const char* text : {
           "only `door32.sys` is written in lower case; `DOOR.SYS` and `DORINFO1.DEF` keep upper case",
           "In the chain editor (`//CE` at a menu prompt, or `*` in the list of chains)",
           "With \"Multi user\" at No, WWIV itself turns a second node's caller away",
           "| Multi user | Yes (WWIV's default is No); see below |",
           "| Multiple Concurrent Users | Yes | every node plays the realm at once;",
           "`vrrealm MAINTAIN --force` runs it all the same",
           "Every run appends one line to `VRDAILY.LOG` in the data folder",
           "| WWIV | `%E` (door32.sys) | his user name, in capitals as WWIV keeps it | `EDMUND` |",
       })
    EXPECT_NE(guide.find(text), std::string::npos) << "not in the guide: " << text;
  EXPECT_EQ(guide.find("CHAINEDIT"), std::string::npos) << "no such command on a stock WWIV 5";
  for (const char* host : {"## ENiGMA½", "## Synchronet", "## Mystic", "## WWIV"}) {
    const std::size_t from = raw.find(std::string("\n") + host + "\n");
    ASSERT_NE(from, std::string::npos) << host;
    const std::size_t to = raw.find("\n## ", from + 1);
    EXPECT_NE(raw.substr(from, to - from).find("VRDAILY.LOG"), std::string::npos)
        << host << "'s entry does not point to the daily log";
  }
}

class GuideEntry : public LoopbackHost, public ::testing::WithParamInterface<HostEntry> {
 protected:
  // Starts the entry's command for the caller on the next connection, the
  // way its host does: its drop file (at DropFile) names him realName and
  // userName.
  std::unique_ptr<HostedCall> StartEntry(const std::string& realName, const std::string& userName) {
    const HostEntry& entry = GetParam();
    const std::string game = Game.substr(0, Game.size() - 1);  // the guide's folders have no '/' at the end
    NodeDir = Dir.Path + "drop/" + entry.NodeFolder + "/";
    std::filesystem::create_directories(NodeDir);
    DropFile = NodeDir + entry.DropFile;
    Write(DropFile,
          {std::to_string(entry.CommType), std::to_string(entry.Handle), "38400", "Loopback Host 1.0", "3",
           realName, userName, "10", entry.TimeLeft, "1", std::to_string(entry.Node)},
          entry.LineEnd);
    std::vector<std::string> argv;
    for (const std::string& word : entry.Command)
      argv.push_back(
          Replaced(Replaced(word, GuideFolder, game), entry.Code, entry.CodeIsFolder ? NodeDir : DropFile));
    const std::string startIn = entry.StartIn.empty() ? Dir.Path : Replaced(entry.StartIn, GuideFolder, game);
    int conn = AcceptCall();
    if (conn < 0) return nullptr;
    return std::make_unique<HostedCall>(entry.Way, conn, argv, startIn, "", entry.Output);
  }
  // The caller leaves from the courtyard, or hangs up where his host's entry
  // says so; the call ends with 0.
  void Leave(Caller& caller, HostedCall& call) {
    if (GetParam().HangsUp) {
      caller.Drop();
    } else {
      ASSERT_TRUE(caller.LeavesTheKnightInTheCourtyard()) << caller.Rows();
      EXPECT_TRUE(caller.WaitFor("Back at the board.")) << caller.Rows();
    }
    EXPECT_EQ(call.Wait(8000), 0);
  }

  std::string NodeDir, DropFile;
};

// Each host's entry from the guide, started the way that host starts it:
// the caller's knight is made and he leaves (or, under ENiGMA, hangs up and
// the host sends SIGHUP); the game took its node from the drop file, the
// knight is stored under the caller's user name, the lock is gone, and when
// the host deletes its drop file the node's folder holds nothing of the game.
TEST_P(GuideEntry, StartsTheDoorTheWayItsHostDoes) {
  const HostEntry& entry = GetParam();
  Caller caller(Port);
  auto call = StartEntry("Wren Ashby", "wrenash");
  ASSERT_TRUE(call);
  const std::string nodeDir = NodeDir, file = DropFile;
  bool battle = false;
  ASSERT_TRUE(caller.MakesANewKnight(battle)) << caller.Rows();
  if (entry.Output.Cp437ToUtf8) {
    // The host's translation shows the courtyard's frame on a UTF-8 terminal,
    // in its colour.
    int row = 1;
    while (row <= 25 && caller.Screen.RowText(row).find("\u250C\u2500\u2500\u2500") == std::string::npos)
      ++row;
    ASSERT_LE(row, 25) << "no frame\n" << caller.Rows();
    int col = 1;
    while (col <= 80 && caller.Screen.CharAt(col, row) != U'\u250C') ++col;
    EXPECT_EQ(caller.Screen.ColoursAt(col, row).Fg, Yellow);
  }
  EXPECT_EQ(ReadText(Game + "VRUSERON.VR").substr(0, std::to_string(entry.Node).size() + 1),
            std::to_string(entry.Node) + "\r")
      << "the lock holds the drop file's node";
  if (entry.HangsUp) {
    caller.Drop();
    EXPECT_TRUE(call->Ended(8000));
    EXPECT_EQ(call->SignalsSent(), std::vector<int>{SIGHUP}) << "SIGHUP alone ended the call";
  } else {
    caller.Type("r");
    ASSERT_TRUE(caller.WaitFor("Dost thou leave thy Knight in the Courtyard? (y/N)")) << caller.Rows();
    caller.Type("y");
    EXPECT_TRUE(caller.WaitFor("Back at the board.")) << caller.Rows();
    // The last screen reached the caller, whatever the host's way of reading.
    EXPECT_TRUE(caller.Shows("Ranking the Kingdom Knights...")) << caller.Rows();
    EXPECT_TRUE(caller.Shows(" Returning to Lantern BBS")) << caller.Rows();
    EXPECT_TRUE(call->SignalsSent().empty());
  }
  EXPECT_EQ(call->Wait(8000), 0);
  if (entry.Way == HostWay::Pty) {
    EXPECT_TRUE(SameModes(call->ModesNow(), call->ModesFound())) << "the pty's modes as the host left them";
  }
  call.reset();

  KnightRecord k = StoredKnight();
  EXPECT_EQ(k.Name, "Sir Wren");
  EXPECT_EQ(k.UserName, "wrenash") << "DOOR32.SYS names the caller by his user name";
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR")) << "the lock is gone";
  std::filesystem::remove(file);  // the host's clean-up after the call
  EXPECT_TRUE(std::filesystem::is_empty(nodeDir)) << "the game left something in the host's node folder";
}

// The sysop installs the game as the guide tells him for his host, naming
// the King the way that host's drop file names him: his own call is the
// King's (the courtyard offers the game operators' E). Installed with his
// real name instead (the guide followed loosely), his call is an ordinary
// knight's, and the game tells him so and how to mend it.
TEST_P(GuideEntry, TheSysopNamedAsTheGuideSaysIsTheKing) {
  const HostEntry& entry = GetParam();
  const std::string guide = ReadText(VR_SOURCE_DIR "/docs/SYSOP.md");
  EXPECT_NE(guide.find(entry.KingRow), std::string::npos) << "the guide's row for this host: " << entry.KingRow;
  const std::string realName = "Edmund Hale";
  auto made = RunProcess(
      {VR_BIN_DIR "/vredit", "init", Game, "--force", "--sysop", entry.SysopUserName, "--board", "Lantern BBS"}, {});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  EXPECT_NE(made.Out.find("DOOR32.SYS gives his user name"), std::string::npos) << made.Out;
  const std::string edit = "dit thy Knight (Only Game-Ops see this)";
  {
    Caller caller(Port);
    auto call = StartEntry(realName, entry.SysopUserName);
    ASSERT_TRUE(call);
    bool battle = false;
    ASSERT_TRUE(caller.MakesANewKnight(battle)) << caller.Rows();
    EXPECT_TRUE(caller.Shows(edit)) << "the King has his powers\n" << caller.Rows();
    Leave(caller, *call);
  }
  KnightRecord k = StoredKnight();
  EXPECT_EQ(k.UserName, entry.SysopUserName);
  EXPECT_EQ(k.GameOp, 1);

  // The King named by his real name, as the sysop of the report typed it.
  auto config = ReadBytes(Game + "VRREALM.CFG");
  ASSERT_EQ(config.size(), ConfigRecordSize);
  ConfigRecord c = DecodeConfig(std::span<const std::uint8_t, ConfigRecordSize>(config.data(), ConfigRecordSize));
  c.SysopName = realName;
  WriteBytes(Game + "VRREALM.CFG", EncodeConfig(c));
  k.GameOp = 0;  // as a knight made before the King's name changed
  WriteBytes(Game + "PLAYERS.VR", EncodeKnight(k));
  {
    Caller caller(Port);
    auto call = StartEntry(realName, entry.SysopUserName);
    ASSERT_TRUE(call);
    ASSERT_TRUE(caller.WaitFor("The King of this Realm is named \"Edmund Hale\" in VRREALM.CFG,")) << caller.Rows();
    EXPECT_TRUE(caller.Shows("but this board's " + entry.DropFile + " names thee \"" + entry.SysopUserName + "\":"))
        << caller.Rows();
    EXPECT_TRUE(caller.Shows("If thou art the King, set sysop_name to \"" + entry.SysopUserName + "\" with vredit"))
        << caller.Rows();
    caller.Type("\r");
    bool battle = false;
    ASSERT_TRUE(caller.EntersTheCourtyard(battle)) << caller.Rows();
    EXPECT_FALSE(caller.Shows(edit)) << "a knight's powers only\n" << caller.Rows();
    Leave(caller, *call);
  }
  EXPECT_EQ(StoredKnight().GameOp, 0);
}

INSTANTIATE_TEST_SUITE_P(LoopbackHost, GuideEntry, ::testing::ValuesIn(HostEntries),
                         [](const auto& info) { return std::string(info.param.Name); });

// One caller, the same user under ENiGMA, comes in through each drop-file
// type in turn: each names him differently (DOOR32.SYS his user name,
// DOOR.SYS his real name, DORINFO the user name's first word twice), so each
// type makes him a new knight. The guide tells sysops to keep one type.
TEST_F(LoopbackHost, EachDropFileTypeNamesTheCallerDifferently) {
  struct TypeCase {
    const char* File;
    std::vector<std::string> Lines;
    const char* Knight;
    const char* UserName;
  };
  std::vector<std::string> doorSys = {"COM1:", "38400", "8", "1",          "38400", "Y",
                                      "Y",     "Y",     "Y", "Wren Ashby", "Marsh"};
  for (int line = 12; line <= 17; ++line) doorSys.push_back("x");
  for (const char* line : {"1800", "30", "GR"}) doorSys.push_back(line);
  const TypeCase types[] = {
      {"door32.sys",
       {"2", "-1", "38400", "ENiGMA", "3", "Wren Ashby", "wrenash", "10", "546", "1", "1"},
       "Sir Wren",
       "wrenash"},
      {"door.sys", doorSys, "Sir Ashby", "Wren Ashby"},
      {"dorinfo1.def",
       {"Lantern BBS", "Edmund", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "wrenash", "wrenash", "Marsh", "1",
        "10", "546", "-1"},
       "Sir Marsh",
       "wrenash wrenash"},
  };
  const std::string nodeDir = Dir.Path + "drop/node1/";
  for (const TypeCase& type : types) {
    SCOPED_TRACE(type.File);
    std::filesystem::remove_all(nodeDir);  // the host deletes the last call's files
    std::filesystem::create_directories(nodeDir);
    Write(nodeDir + type.File, type.Lines, "\r\n");
    Caller caller(Port);
    int conn = AcceptCall();
    ASSERT_GE(conn, 0);
    HostedCall call(HostWay::Pty, conn, {Game + "vrrealm", nodeDir + type.File}, Game, "");
    ASSERT_TRUE(caller.WaitFor("Press ENTER/RETURN to Enter the Realm"));
    caller.Type("\r");
    ASSERT_TRUE(caller.WaitFor("Are these traits acceptable?")) << "a new knight for this name\n"
                                                                << caller.Rows();
    caller.Type("y");
    ASSERT_TRUE(caller.WaitFor("Enter thy Knights Name:"));
    caller.Type(std::string(type.Knight) + "\r");
    ASSERT_TRUE(caller.WaitFor("Be this thy chosen name? (y/N)"));
    caller.Type("y");
    ASSERT_TRUE(caller.WaitFor("Thou hast no outstanding challenges..."));
    caller.Type("\r");
    bool battle = false;
    ASSERT_TRUE(caller.BackToTheCourtyard(battle)) << caller.Rows();
    ASSERT_TRUE(caller.LeavesTheKnightInTheCourtyard());
    EXPECT_EQ(call.Wait(8000), 0);
  }
  auto bytes = ReadBytes(Game + "PLAYERS.VR");
  ASSERT_EQ(bytes.size(), std::size(types) * KnightRecordSize) << "three knights for one caller";
  for (std::size_t i = 0; i < std::size(types); ++i) {
    KnightRecord k = DecodeKnight(std::span<const std::uint8_t, KnightRecordSize>(
        bytes.data() + i * KnightRecordSize, KnightRecordSize));
    EXPECT_EQ(k.Name, types[i].Knight);
    EXPECT_EQ(k.UserName, types[i].UserName) << types[i].File;
  }
  const std::string guide = ReadText(VR_SOURCE_DIR "/docs/SYSOP.md");
  EXPECT_NE(
      guide.find("| DORINFOn.DEF | lines 7 and 8, first and last name | the user name's first word, twice |"),
      std::string::npos);
}

}  // namespace
