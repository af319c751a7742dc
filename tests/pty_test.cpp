// vrrealm as a door on the lines hosts give it: a pseudo-terminal left in
// cooked mode with echo on (as forkpty and node-pty leave it), a pair of
// pipes, and a telnet socket. The test is the caller: it types on the line
// and reads what the game sends back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "Process.h"
#include "TestSupport.h"
#include "door/Channel.h"
#include "records/Records.h"

namespace {

enum class LineKind { Pty, Pipes, Socket };

// The descriptor the host hands a socket door down as (DOOR32.SYS line 2).
constexpr int SocketHandle = 7;

// The modes node-pty gives a new pseudo-terminal: canonical input with echo,
// CR read as LF, LF written as CR LF.
termios HostModes() {
  int master = -1, slave = -1;
  termios modes{};
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    ::tcgetattr(slave, &modes);
    ::close(master);
    ::close(slave);
  }
  modes.c_iflag = BRKINT | ICRNL | IXON | IXANY | IMAXBEL | IUTF8;
  modes.c_oflag = OPOST | ONLCR;
  modes.c_lflag = ICANON | ISIG | IEXTEN | ECHO | ECHOE | ECHOK | ECHOKE | ECHOCTL;
  return modes;
}

// vrrealm started in an installation (its working directory) on one kind of
// line, the test at the caller's end.
class GameOnLine {
 public:
  GameOnLine(LineKind kind, const std::string& game) : kind_(kind) {
    std::vector<std::string> argv = {game + "vrrealm"};
    if (kind == LineKind::Pty) {
      // The line's modes are read before the game starts, so that they are
      // the host's and not what the game may already have made of them.
      termios modes = HostModes();
      winsize size{25, 80, 0, 0};
      int slave = -1;
      if (::openpty(&fd_, &slave, nullptr, &modes, &size) != 0) return;
      ::tcgetattr(slave, &Given);
      pid_ = ::fork();
      if (pid_ == 0) {
        ::close(fd_);
        if (::login_tty(slave) != 0) ::_exit(127);
        process_detail::ExecChild(argv, game);
      }
      ::close(slave);
      return;
    }
    int toGame[2] = {-1, -1}, fromGame[2] = {-1, -1};
    if (kind == LineKind::Pipes) {
      if (::pipe2(toGame, O_CLOEXEC) || ::pipe2(fromGame, O_CLOEXEC)) return;
    } else if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toGame)) {
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      int null = ::open("/dev/null", O_RDWR);
      for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
      if (kind == LineKind::Pipes) {
        ::dup2(toGame[0], 0);
        ::dup2(fromGame[1], 1);
      } else {
        ::dup2(toGame[1], SocketHandle);
        ::fcntl(SocketHandle, F_SETFD, 0);  // kept across exec even when dup2 had nothing to do
      }
      process_detail::ExecChild(argv, game);
    }
    if (kind == LineKind::Pipes) {
      ::close(toGame[0]);
      ::close(fromGame[1]);
      fd_ = fromGame[0];
      writeFd_ = toGame[1];
    } else {
      ::close(toGame[1]);
      fd_ = toGame[0];
    }
  }
  ~GameOnLine() {
    if (pid_ > 0 && exit_ == Running) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {fd_, writeFd_})
      if (fd >= 0) ::close(fd);
  }
  GameOnLine(const GameOnLine&) = delete;
  GameOnLine& operator=(const GameOnLine&) = delete;

  void Type(std::string_view keys) {
    ssize_t ignored = ::write(writeFd_ >= 0 ? writeFd_ : fd_, keys.data(), keys.size());
    (void)ignored;
  }

  // Reads until text arrives after Mark (then Mark moves past it) or ms pass.
  bool WaitFor(const std::string& text, int ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      std::size_t at = Output.find(text, Mark);
      if (at != std::string::npos) {
        FoundAt = at;
        Mark = at + text.size();
        return true;
      }
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !Read(static_cast<int>(left.count()))) return false;
    }
  }

  // The host's hang-up: SIGHUP for a pty, the end of the pipe, the socket shut.
  void HangUp() {
    if (kind_ == LineKind::Pty) {
      ::kill(pid_, SIGHUP);
    } else if (kind_ == LineKind::Pipes) {
      ::close(writeFd_);
      writeFd_ = -1;
    } else {
      ::shutdown(fd_, SHUT_RDWR);
    }
  }

  // The exit code, reading what the game still sends; -1 when it had to be killed.
  int Wait(int ms) {
    if (pid_ <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        return exit_ = -1;
      }
      if (!Read(20)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The pseudo-terminal's modes, read through the master side.
  termios Modes() const {
    termios modes{};
    EXPECT_EQ(::tcgetattr(fd_, &modes), 0) << std::strerror(errno);
    return modes;
  }

  pid_t Pid() const { return pid_; }
  termios Given{};  // a pty's modes as the host set them, before the game started

  std::string Output;       // every byte the game sent
  std::size_t Mark = 0;     // where the next WaitFor starts looking
  std::size_t FoundAt = 0;  // where the last WaitFor found its text

 private:
  static constexpr int Running = -2;

  // Appends what arrives within ms; false at the end of the line.
  bool Read(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return true;
    char buffer[4096];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    Output.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  LineKind kind_;
  pid_t pid_ = -1;
  int fd_ = -1;       // read from (and, but for pipes, written to)
  int writeFd_ = -1;  // the game's standard input, for pipes
  int exit_ = Running;
};

void PrintTo(LineKind kind, std::ostream* out) {
  *out << (kind == LineKind::Pty ? "Pty" : kind == LineKind::Pipes ? "Pipes" : "TelnetSocket");
}

void ExpectSameModes(const termios& before, const termios& after) {
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc), 0) << "control characters";
}

class DoorLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made =
        RunProcess({VR_BIN_DIR "/vredit", "init", Game, "--sysop", "Edmund", "--board", "Lantern BBS"}, {});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
  }
  void WriteText(const std::string& name, const std::string& text) {
    WriteBytes(Game + name, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  void UseDoorSys(bool use) {
    ConfigRecord c =
        DecodeConfig(std::span<const std::uint8_t, ConfigRecordSize>(ReadBytes(Game + "VRREALM.CFG")));
    c.UseDoorSys = use ? 1 : 0;
    auto image = EncodeConfig(c);
    WriteBytes(Game + "VRREALM.CFG", image);
  }
  // A returning knight of the caller's.
  void WriteKnightOf(const std::string& userName) {
    auto image = EncodeKnight(ReturningKnight("Sir " + userName, userName));
    WriteBytes(Game + "PLAYERS.VR", image);
  }

  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
};

// ------------------------------------------ terminal channels in-process --

// A pseudo-terminal as a host leaves it, for channels of this process.
struct HostPty {
  HostPty() {
    termios modes = HostModes();
    winsize size{25, 80, 0, 0};
    EXPECT_EQ(::openpty(&Master, &Slave, nullptr, &modes, &size), 0);
  }
  ~HostPty() {
    ::close(Slave);
    ::close(Master);
  }
  termios Modes() const {
    termios modes{};
    EXPECT_EQ(::tcgetattr(Slave, &modes), 0);
    return modes;
  }
  bool Raw() const {
    termios modes = Modes();
    return !(modes.c_lflag & (ICANON | ECHO)) && !(modes.c_iflag & ICRNL);
  }
  int Master = -1, Slave = -1;
};

TEST(TerminalChannel, TheFirstChannelOnATerminalSavesItsModesAndTheLastPutsThemBack) {
  HostPty pty;
  const termios found = pty.Modes();
  auto starting = OpenTerminalChannel(pty.Slave, pty.Slave, true);
  EXPECT_TRUE(pty.Raw());
  // The caller's channel, on another descriptor of the same terminal, while
  // the first is still open: then the first goes.
  const int other = ::dup(pty.Slave);
  auto caller = OpenTerminalChannel(other, other, false);
  starting.reset();
  EXPECT_TRUE(pty.Raw()) << "closing the first channel left the second's terminal raw";
  caller.reset();
  ExpectSameModes(found, pty.Modes());
  ::close(other);

  // Once put back, the terminal is saved afresh by the next channel.
  auto again = OpenTerminalChannel(pty.Slave, pty.Slave, false);
  EXPECT_TRUE(pty.Raw());
  again.reset();
  ExpectSameModes(found, pty.Modes());
}

TEST(TerminalChannel, RestoreTerminalsPutsTheModesBackOnce) {
  HostPty pty;
  const termios found = pty.Modes();
  auto caller = OpenTerminalChannel(pty.Slave, pty.Slave, false);
  RestoreTerminals();
  ExpectSameModes(found, pty.Modes());
  termios later = found;
  later.c_lflag &= ~static_cast<tcflag_t>(ECHO);  // whoever uses the terminal next
  ASSERT_EQ(::tcsetattr(pty.Slave, TCSANOW, &later), 0);
  caller.reset();
  EXPECT_EQ(pty.Modes().c_lflag, later.c_lflag)
      << "a channel closed after the end does not put them back again";
}

TEST(TerminalChannelDeathTest, AnUncaughtExceptionPutsTheModesBack) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must share this pseudo-terminal
  HostPty pty;
  const termios found = pty.Modes();
  EXPECT_DEATH(
      {
        auto caller = OpenTerminalChannel(pty.Slave, pty.Slave, false);
        std::terminate();  // what an exception nobody catches ends in
      },
      "");
  ExpectSameModes(found, pty.Modes());
}

// -------------------------------------------------- drop files on a pty --

// A drop file whose caller's line is standard input and output.
struct StdioDropFile {
  const char* Name;
  const char* File;
  std::string Text;
  bool UseDoorSys;
};

std::string DoorSysNaming(const std::string& port) {
  std::string text = port + "\r\n38400\r\n8\r\n3\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nWren Ashby\r\nMarsh\r\n";
  for (int line = 12; line <= 17; ++line) text += "x\r\n";
  return text + "1800\r\n30\r\nGR\r\n";
}

std::string Door32Sys(const std::string& commType, const std::string& handle) {
  return commType + "\r\n" + handle +
         "\r\n38400\r\nA Host 1.0\r\n4\r\nWren Ashby\r\nWren\r\n10\r\n45\r\n1\r\n2\r\n";
}

const StdioDropFile StdioDropFiles[] = {
    {"Door32SerialLine", "DOOR32.SYS", Door32Sys("1", "0"), true},
    {"Door32Local", "DOOR32.SYS", Door32Sys("0", "0"), true},
    {"Door32TelnetWithoutSocket", "DOOR32.SYS", Door32Sys("2", "-1"), true},
    {"DoorSysCom1", "DOOR.SYS", DoorSysNaming("COM1:"), true},
    {"DorInfoPort1", "DORINFO1.DEF",
     "Lantern BBS\r\nEdmund\r\nKing\r\nCOM1\r\n38400 "
     "BAUD,N,8,1\r\n0\r\nWren\r\nAshby\r\nMarsh\r\n1\r\n10\r\n45\r\n-1\r\n",
     false},
};

void PrintTo(const StdioDropFile& f, std::ostream* out) { *out << f.Name; }

class PtyDropFileTest : public DoorLineTest, public ::testing::WithParamInterface<StdioDropFile> {};

TEST_P(PtyDropFileTest, RawForTheCallAndGivenBackAsFound) {
  WriteText(GetParam().File, GetParam().Text);
  UseDoorSys(GetParam().UseDoorSys);
  GameOnLine realm(LineKind::Pty, Game);
  const termios before = realm.Given;
  ASSERT_TRUE((before.c_lflag & ICANON) && (before.c_lflag & ECHO)) << "the host leaves the line cooked";

  ASSERT_TRUE(realm.WaitFor("Press ENTER/RETURN to Enter the Realm"));
  const termios during = realm.Modes();
  EXPECT_FALSE(during.c_lflag & ICANON) << "keys come one by one";
  EXPECT_FALSE(during.c_lflag & ECHO) << "the line does not echo what the caller types";
  EXPECT_FALSE(during.c_iflag & ICRNL) << "CR reaches the game as CR";

  // A key the title ignores, then S, neither followed by Return.
  const std::size_t typedAt = realm.Output.size();
  realm.Type("z");
  realm.Type("S");
  EXPECT_TRUE(realm.WaitFor("VELDRUN KNIGHTS Version 1.3")) << "S alone ends the title";
  const std::string answer = realm.Output.substr(typedAt, realm.FoundAt - typedAt);
  EXPECT_EQ(answer.find_first_of("zS"), std::string::npos) << "echoed: " << testing::PrintToString(answer);

  ASSERT_TRUE(realm.WaitFor("Are these traits acceptable?"));
  realm.Type("q");
  EXPECT_EQ(realm.Wait(5000), 0);
  ExpectSameModes(before, realm.Modes());
}

INSTANTIATE_TEST_SUITE_P(StdioDoors, PtyDropFileTest, ::testing::ValuesIn(StdioDropFiles),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every way a call ends gives the line back with the modes it came with.
TEST_F(DoorLineTest, EveryEndGivesThePtyBackAsFound) {
  WriteText("DOOR32.SYS", Door32Sys("2", "-1"));
  const struct {
    const char* Name;
    std::function<void(GameOnLine&)> End;
    int ExitCode;
  } ends[] = {
      {"hang-up signal", [](GameOnLine& realm) { ::kill(realm.Pid(), SIGHUP); }, 0},
      {"terminate signal", [](GameOnLine& realm) { ::kill(realm.Pid(), SIGTERM); }, 0},
      {"run-time error",
       [this](GameOnLine& realm) {
         WriteText("PLAYERS.VR", "?");  // no whole knight: entering the realm fails
         realm.Type("\r");
       },
       100},
  };
  for (const auto& end : ends) {
    SCOPED_TRACE(end.Name);
    GameOnLine realm(LineKind::Pty, Game);
    const termios before = realm.Given;
    ASSERT_TRUE(realm.WaitFor("Press ENTER/RETURN to Enter the Realm"));
    end.End(realm);
    EXPECT_EQ(realm.Wait(10000), end.ExitCode);
    ExpectSameModes(before, realm.Modes());
  }
}

// ---------------------------------------------- line ends on every line --

class LineEndTest : public DoorLineTest, public ::testing::WithParamInterface<LineKind> {
 protected:
  // Starts a call of the knight's on the line, answering the title and the
  // challenges' pause with the line end given; true once the courtyard asks.
  ::testing::AssertionResult ToTheCourtyard(GameOnLine& realm, const std::string& lineEnd) {
    for (const char* prompt :
         {"Press ENTER/RETURN to Enter the Realm", "Thou hast no outstanding challenges..."}) {
      if (!realm.WaitFor(prompt)) return ::testing::AssertionFailure() << "never saw: " << prompt;
      realm.Type(lineEnd);
    }
    if (!realm.WaitFor("Thy Knightly Command?"))
      return ::testing::AssertionFailure() << "the Return after the challenges was lost";
    return ::testing::AssertionSuccess();
  }
  void SetUp() override {
    DoorLineTest::SetUp();
    WriteText("DOOR32.SYS", GetParam() == LineKind::Socket ? Door32Sys("2", std::to_string(SocketHandle))
                                                           : Door32Sys("2", "-1"));
    WriteKnightOf("Wren");
  }
};

TEST_P(LineEndTest, LoneLineFeedsInARowAreReturnsEach) {
  GameOnLine realm(GetParam(), Game);
  EXPECT_TRUE(ToTheCourtyard(realm, "\n"));
  realm.HangUp();
  EXPECT_EQ(realm.Wait(5000), 0);
}

TEST_P(LineEndTest, AMenuKeyWithItsLineEndInOnePacketOpensItsPlace) {
  GameOnLine realm(GetParam(), Game);
  ASSERT_TRUE(ToTheCourtyard(realm, "\r\n"));
  const std::size_t typedAt = realm.Output.size();
  realm.Type("S\r\n");
  EXPECT_TRUE(realm.WaitFor("Thy Mind, Body, and Sword")) << "S opens the knight's menu";
  EXPECT_EQ(realm.Output.substr(typedAt, realm.FoundAt - typedAt).find("THE VELDRUN COURTYARD"),
            std::string::npos)
      << "the courtyard was drawn again";
  realm.HangUp();
  EXPECT_EQ(realm.Wait(5000), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineEndTest,
                         ::testing::Values(LineKind::Pty, LineKind::Pipes, LineKind::Socket),
                         [](const auto& info) { return testing::PrintToString(info.param); });

}  // namespace
