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
#include "files/Files.h"
#include "records/Records.h"

namespace {

enum class HostWay { Pty, Socket, Pipes };

const char* NameOf(HostWay way) {
  return way == HostWay::Pty ? "pty" : way == HostWay::Socket ? "socket" : "pipes";
}

// The gap between the hang-up's signals (boards wait seconds; short here).
constexpr int HangUpGapMs = 300;

// One call on the host: the door's process and the pump between it and the
// connection. When the caller's line drops, the host hangs up a pty's door
// the way boards do: SIGHUP, then SIGTERM and SIGKILL a gap apart.
class HostedCall {
 public:
  HostedCall(HostWay way, int connection, const std::string& game, const std::string& doorArgument,
             const std::string& inactivityMs)
      : way_(way), conn_(connection), inactivityMs_(inactivityMs) {
    std::vector<std::string> argv = {game + "vrrealm", doorArgument};
    if (way == HostWay::Pty) {
      winsize size{25, 80, 0, 0};
      if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
      ::tcgetattr(slave_, &found_);
      pid_ = ::fork();
      if (pid_ == 0) {
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) ::dup2(slave_, fd);
        Exec(argv, game);
      }
      doorIn_ = doorOut_ = master_;
    } else if (way == HostWay::Socket) {
      pid_ = ::fork();
      if (pid_ == 0) {
        int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        // The copy stays open across exec; dup2 onto itself would keep the
        // close-on-exec flag, so it is cleared then.
        if (conn_ == SocketNumber) ::fcntl(conn_, F_SETFD, 0);
        else ::dup2(conn_, SocketNumber);
        Exec(argv, game);
      }
    } else {
      int in[2], out[2];
      if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC)) return;
      pid_ = ::fork();
      if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        Exec(argv, game);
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
          if (c == 255) telnetState_ = 1;
          else if (c == 0 && lastWasCr_) {
          } else keys += static_cast<char>(c);
          lastWasCr_ = c == '\r';
          break;
        case 1:  // after IAC
          if (c == 255) keys += static_cast<char>(c), telnetState_ = 0;
          else if (c == 250) telnetState_ = 3;
          else if (c >= 251) telnetState_ = 2;
          else telnetState_ = 0;
          break;
        case 2: telnetState_ = 0; break;  // the option of WILL/WONT/DO/DONT
        case 3: if (c == 255) telnetState_ = 4; break;  // subnegotiation
        case 4: telnetState_ = c == 240 ? 0 : 3; break;
      }
    }
    return keys;
  }

  // Between the connection and the door until either ends; then the board
  // speaks to its caller again.
  void Pump() {
    bool callerGone = false;
    if (way_ != HostWay::Socket) {
      for (;;) {
        pollfd fds[2] = {{conn_, POLLIN, 0}, {doorOut_, POLLIN, 0}};
        if (::poll(fds, 2, 50) < 0) break;
        char buffer[4096];
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
          ssize_t n = ::read(conn_, buffer, sizeof buffer);
          if (n <= 0) {
            callerGone = true;
            break;
          }
          std::string keys = FromCaller(std::string_view(buffer, static_cast<std::size_t>(n)));
          if (!keys.empty() && ::write(doorIn_, keys.data(), keys.size()) < 0) break;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
          ssize_t n = ::read(doorOut_, buffer, sizeof buffer);
          if (n <= 0) break;  // the door closed its side (EIO from a pty)
          std::string out;
          for (char c : std::string_view(buffer, static_cast<std::size_t>(n))) {
            out += c;
            if (static_cast<unsigned char>(c) == 255) out += c;
          }
          if (::send(conn_, out.data(), out.size(), MSG_NOSIGNAL) < 0) {
            callerGone = true;
            break;
          }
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
          callerGone = true;
          break;
        }
      }
    }
    if (callerGone) {
      // A pty's door hears of it by the hang-up signals; a pipe's by the end
      // of its input; the door holding the socket sees the close itself.
      callerDropped_ = true;
      if (way_ == HostWay::Pipes) {
        ::close(doorIn_);
        doorIn_ = -1;
      } else if (way_ == HostWay::Pty) {
        HangUp();
      }
    }
    Ended(10000);
    if (!callerGone) {
      const std::string back = "\r\nBack at the board.\r\n";
      ::send(conn_, back.data(), back.size(), MSG_NOSIGNAL);
    }
  }

  HostWay way_;
  int conn_;
  std::string inactivityMs_;
  int master_ = -1, slave_ = -1, doorIn_ = -1, doorOut_ = -1;
  pid_t pid_ = -1;
  termios found_{};
  std::mutex waitMutex_;
  int exit_ = -2;
  int telnetState_ = 0;
  bool lastWasCr_ = false;
  std::atomic<bool> callerDropped_{false};
  std::vector<int> signals_;
  std::thread pump_;
};

// A caller's telnet client: raw bytes on a socket, its screen an emulator.
class Caller {
 public:
  explicit Caller(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Caller() { Drop(); }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  bool Connected() const { return connected_; }
  // Keys as a telnet client sends them: Return is CR NUL.
  void Type(std::string_view keys) {
    std::string bytes;
    for (char c : keys) {
      bytes += c;
      if (c == '\r') bytes += '\0';
    }
    ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void Drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool Shows(const std::string& text) const { return Screen.Shows(text); }
  // Reads for up to ms; false when the line closed.
  bool Pump(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&p, 1, ms) <= 0) return true;
    char buffer[4096];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    // Telnet commands from the door are not for the screen.
    Screen.Feed(telnet_.Screenable(std::string_view(buffer, static_cast<std::size_t>(n))));
    return true;
  }
  bool WaitFor(const std::string& text, int ms = 8000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Shows(text)) return true;
      if (!Pump(50)) return Shows(text);
    }
    return false;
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

 private:
  int fd_ = -1;
  bool connected_ = false;
  TelnetReceiver telnet_;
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
  std::unique_ptr<HostedCall> Answer(HostWay way, int node, const std::string& caller,
                                     const std::string& inactivityMs = "") {
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return nullptr;
    int conn = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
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
      std::vector<std::string> lines = {"COM1:", "38400", "8", std::to_string(node), "38400", "Y", "Y", "Y",
                                        "Y", caller, "Marsh"};
      for (int line = 12; line <= 17; ++line) lines.push_back("x");
      for (const char* line : {"1800", "30", "GR"}) lines.push_back(line);
      Write(nodeDir + "door.sys", lines, "\r\n");
      argument = nodeDir;
    }
    return std::make_unique<HostedCall>(way, conn, Game, argument, inactivityMs);
  }

  static std::vector<std::string> Door32(int comm, int handle, const std::string& caller, int node) {
    return {std::to_string(comm), std::to_string(handle), "38400", "Loopback Host 1.0", "3", caller,
            caller, "10", "45", "1", std::to_string(node)};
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
  const std::pair<const char*, std::string> steps[] = {
      {"Press ENTER/RETURN to Enter the Realm", "\r"},
      {"Are these traits acceptable?", "y"},
      {"Enter thy Knights Name:", "Sir Wren\r"},
      {"Be this thy chosen name? (y/N)", "y"},
      {"Thou hast no outstanding challenges...", "\r"},
  };
  for (const auto& [prompt, answer] : steps) {
    ASSERT_TRUE(caller.WaitFor(prompt)) << "never saw: " << prompt;
    caller.Type(answer);
  }
  ASSERT_TRUE(caller.WaitFor("THE VELDRUN COURTYARD"));
  bool battle = false;
  ASSERT_TRUE(caller.BackToTheCourtyard(battle));
  caller.Type("r");
  ASSERT_TRUE(caller.WaitFor("Dost thou leave thy Knight in the Courtyard? (y/N)"));
  caller.Type("y");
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

INSTANTIATE_TEST_SUITE_P(LoopbackHost, EachWay,
                         ::testing::Values(HostWay::Pty, HostWay::Socket, HostWay::Pipes),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

// Two callers at once, on two nodes: the second is turned away by the lock
// and the first plays on.
TEST_F(LoopbackHost, ASecondCallerIsTurnedAwayByTheLock) {
  StoreOldKnight("Wren Ashby");
  Caller first(Port);
  auto firstCall = Answer(HostWay::Pty, 1, "Wren Ashby");
  ASSERT_TRUE(firstCall);
  ASSERT_TRUE(first.WaitFor("Press ENTER/RETURN to Enter the Realm"));
  first.Type("\r");
  ASSERT_TRUE(first.WaitFor("Thou hast no outstanding challenges..."));
  first.Type("\r");
  bool battle = false;
  ASSERT_TRUE(first.BackToTheCourtyard(battle));

  Caller second(Port);
  auto secondCall = Answer(HostWay::Socket, 2, "Tom Tyler");
  ASSERT_TRUE(secondCall);
  ASSERT_TRUE(second.WaitFor("A Knight is already within the Realm")) << [&] {
    std::string rows;
    for (int row = 1; row <= 25; ++row) rows += second.Screen.RowText(row) + "\n";
    return rows;
  }();
  second.Type("\r");
  EXPECT_EQ(secondCall->Wait(8000), 50);
  EXPECT_TRUE(second.WaitFor("Back at the board."));
  EXPECT_TRUE(FileExists(Game + "VRUSERON.VR")) << "the first caller's lock stands";

  first.Type("r");
  ASSERT_TRUE(first.WaitFor("Dost thou leave thy Knight in the Courtyard? (y/N)"));
  first.Type("y");
  EXPECT_EQ(firstCall->Wait(8000), 0);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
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
  ASSERT_TRUE(caller->WaitFor("Press ENTER/RETURN to Enter the Realm"));
  caller->Type("\r");
  ASSERT_TRUE(caller->WaitFor("Thou hast no outstanding challenges..."));
  caller->Type("\r");
  bool battle = false;
  ASSERT_TRUE(caller->BackToTheCourtyard(battle, GetParam().InBattle));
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
  ASSERT_TRUE(caller.WaitFor("Press ENTER/RETURN to Enter the Realm"));
  caller.Type("\r");
  ASSERT_TRUE(caller.WaitFor("Thou hast no outstanding challenges..."));
  caller.Type("\r");
  bool battle = false;
  ASSERT_TRUE(caller.BackToTheCourtyard(battle));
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

// A caller who stops typing (the host missed his hang-up) is ended by the
// game's inactivity limit wherever he waits: the knight saved once he is in
// the realm, the lock freed, the host's pty as it was.
TEST_F(LoopbackHost, ASilentCallerIsEndedByTheInactivityLimit) {
  struct Silence {
    const char* Where;
    std::string Keys;     // typed in the courtyard to get there
    const char* Screen;   // what the caller sees there
  };
  const Silence states[] = {
      {"the title", "", "Press ENTER/RETURN to Enter the Realm"},
      {"the courtyard", "", "Thy Knightly Command?"},
      {"the tavern", "t", "Ye Ol' TAVERN"},
      {"the Library", "l", "Ye Library of Scrolls"},
      {"the quests", "q", "Ye Unfinished Quests"},
      {"the bank's pause", "b", "A small gnome of a man sits before a desk piled high"},
  };
  for (const Silence& state : states) {
    SCOPED_TRACE(state.Where);
    StoreOldKnight("Wren Ashby");
    Caller caller(Port);
    auto call = Answer(HostWay::Pty, 1, "Wren Ashby", "1500");
    ASSERT_TRUE(call);
    ASSERT_TRUE(caller.WaitFor("Press ENTER/RETURN to Enter the Realm"));
    const bool inRealm = std::string(state.Screen) != "Press ENTER/RETURN to Enter the Realm";
    if (inRealm) {
      caller.Type("\r");
      ASSERT_TRUE(caller.WaitFor("Thou hast no outstanding challenges..."));
      caller.Type("\r");
      bool battle = false;
      ASSERT_TRUE(caller.BackToTheCourtyard(battle));
      caller.Type(state.Keys);
      ASSERT_TRUE(caller.WaitFor(state.Screen));
    }
    auto silentFrom = std::chrono::steady_clock::now();
    ASSERT_TRUE(call->Ended(10000)) << "the limit never ended the call";
    EXPECT_GE(std::chrono::steady_clock::now() - silentFrom, std::chrono::milliseconds(1000));
    EXPECT_EQ(call->Wait(0), 0);
    EXPECT_TRUE(call->SignalsSent().empty()) << "the game ended the call itself";
    EXPECT_TRUE(caller.WaitFor("Thou hast kept thy King waiting long enough..."));
    EXPECT_TRUE(SameModes(call->ModesNow(), call->ModesFound()));
    EXPECT_FALSE(FileExists(Game + "VRUSERON.VR")) << "the lock is gone";
    KnightRecord k = StoredKnight();
    if (inRealm) {
      EXPECT_NE(k.LastPlayed, 40000) << "the knight was saved";
      EXPECT_GT(k.TurnsLeft, 3);
    } else {
      EXPECT_EQ(k.LastPlayed, 40000) << "no knight entered the realm";
    }
  }
}

}  // namespace
