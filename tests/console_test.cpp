// The sysop's console for door calls, as whole processes: vrrealm serving a
// DOOR32.SYS caller (on a socket, and on a pseudo-terminal), vrsysop on a
// pseudo-terminal of its own attaching, watching, chatting as the King and
// detaching; the socket's access rights and its removal.

#include "door/Console.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "Process.h"
#include "SessionDriver.h"
#include "TestSupport.h"
#include "VTermScreen.h"
#include "files/Files.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Connects to a Unix-domain socket; -1 when refused.
int ConnectTo(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What a stranger (user id 65534) gets from the socket, in a child process:
// 'C' no connection, 'E' connected and cut off without a byte, 'D' data.
char StrangersTry(const std::string& path) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return '?';
  pid_t child = ::fork();
  if (child == 0) {
    char result = 'C';
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
      int fd = ConnectTo(path);
      if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        char byte;
        result = ::poll(&p, 1, 3000) > 0 && ::read(fd, &byte, 1) > 0 ? 'D' : 'E';
      }
    } else {
      result = 'S';  // could not become the stranger
    }
    ssize_t ignored = ::write(pipeFds[1], &result, 1);
    (void)ignored;
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  char result = '?';
  ssize_t ignored = ::read(pipeFds[0], &result, 1);
  (void)ignored;
  ::close(pipeFds[0]);
  ::waitpid(child, nullptr, 0);
  return result;
}

class ConsoleCall : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made =
        RunProcess({VR_BIN_DIR "/vredit", "init", Game, "--sysop", "Edmund", "--board", "Lantern BBS"}, {});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    ASSERT_TRUE(FileExists(Game + "vrsysop")) << "init installs the console";
  }
  void WriteText(const std::string& name, const std::string& text) {
    WriteBytes(Game + name, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  std::unique_ptr<PtyProcess> Sysop() {
    return std::make_unique<PtyProcess>(std::vector<std::string>{Game + "vrsysop", "3"}, Game);
  }
  // Waits for the node's socket to appear.
  bool SocketUp() {
    for (int i = 0; i < 200 && !Exists(SocketPath); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Exists(SocketPath);
  }

  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
  std::string SocketPath = Game + "VRSYSOP3.SCK";
};

// The caller's side of a socket: what he was sent so far, and his keys.
struct SocketCaller {
  int Fd;
  std::string Seen;
  bool WaitFor(const std::string& text, int ms = 8000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Seen.find(text) != std::string::npos) return true;
      pollfd p{Fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(Fd, buffer, sizeof buffer);
      if (n <= 0) return false;
      Seen.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
  }
  void Type(std::string_view keys) {
    ssize_t ignored = ::write(Fd, keys.data(), keys.size());
    (void)ignored;
  }
};

// The sysop's part, the same on either line: attach, see the title the
// caller sees, chat as the King, end the chat and detach; the caller's own
// Escape and Alt+C never act.
void AttachChatAndDetach(PtyProcess& sysop, EmulatedTerminal& console,
                         const std::function<bool(const std::string&)>& callerSees,
                         const std::function<void(std::string_view)>& callerTypes) {
  ASSERT_TRUE(WaitFor(sysop, console, "Press ENTER/RETURN to Enter the Realm"))
      << "the console sees the caller's screen";
  callerTypes(
      "\x1b"
      "c");  // the caller's Alt+C is no hot key
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  sysop.Type(
      "\x1b"
      "c");  // Alt+C
  ASSERT_TRUE(callerSees("  \" I seek thy audience, \"")) << "the King approaches the caller";
  ASSERT_TRUE(WaitFor(sysop, console, "I seek thy audience"));
  sysop.Type("Hail");
  EXPECT_TRUE(callerSees("Hail")) << "the King's words";
  callerTypes("Well met\x1b");  // his Escape is an ordinary key: the chat goes on
  EXPECT_TRUE(WaitFor(sysop, console, "HailWell met"))
      << console.RowText(1) << "|" << console.RowText(2) << "|" << console.RowText(3) << "|"
      << console.RowText(4);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  sysop.Type("\x1b");
  EXPECT_TRUE(callerSees("  The King departs . . . "));
  EXPECT_TRUE(WaitFor(sysop, console, "Press ENTER/RETURN to Enter the Realm"))
      << "the caller's screen is put back";
  sysop.Type("\x1d");  // Ctrl+]: detach
  EXPECT_EQ(sysop.Wait(5000), 0);
}

TEST_F(ConsoleCall, OnATelnetSocketTheSysopAttachesChatsAndDetaches) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  WriteText("DOOR32.SYS",
            "2\r\n7\r\n38400\r\nA Host 1.0\r\n4\r\nWren Ashby\r\nWren\r\n3\r\n45\r\n1\r\n3\r\n");
  // A socket left by a call that was killed is taken over.
  {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, SocketPath.c_str());
    int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
  }
  ProcessResult result;
  std::thread realm([&] {
    ProcessOptions options;
    options.Cwd = Game;
    options.PassFd = pair[1];
    options.PassAs = 7;
    options.TimeoutMs = 60000;
    result = RunProcess({Game + "vrrealm"}, options);
  });
  // The realm thread must not outlive a failed assertion.
  struct Joiner {
    std::thread& T;
    int Fd;
    ~Joiner() {
      ::shutdown(Fd, SHUT_RDWR);
      if (T.joinable()) T.join();
    }
  } joiner{realm, pair[0]};
  SocketCaller caller{pair[0], ""};
  ASSERT_TRUE(caller.WaitFor("Press ENTER/RETURN to Enter the Realm")) << caller.Seen;
  ASSERT_TRUE(SocketUp());
  struct stat st {};
  ASSERT_EQ(::stat(SocketPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());

  // A stranger is kept out by the socket's mode, and by the game itself
  // when the mode lets him through.
  // (the folders on the way open to him, as a board's may be)
  ::chmod(Dir.Path.c_str(), 0755);
  ::chmod(Game.c_str(), 0755);
  EXPECT_EQ(StrangersTry(SocketPath), 'C');
  ::chmod(SocketPath.c_str(), 0666);
  EXPECT_EQ(StrangersTry(SocketPath), 'E');
  ::chmod(SocketPath.c_str(), 0600);

  {
    auto sysop = Sysop();
    EmulatedTerminal console;
    AttachChatAndDetach(
        *sysop, console, [&](const std::string& text) { return caller.WaitFor(text); },
        [&](std::string_view keys) { caller.Type(keys); });
  }
  // Two consoles watch at once; the call went on after the first left.
  auto first = Sysop(), second = Sysop();
  EmulatedTerminal one, two;
  EXPECT_TRUE(WaitFor(*first, one, "Press ENTER/RETURN to Enter the Realm"));
  EXPECT_TRUE(WaitFor(*second, two, "Press ENTER/RETURN to Enter the Realm"));

  ::shutdown(pair[0], SHUT_RDWR);  // the caller hangs up
  realm.join();
  ::close(pair[0]);
  ::close(pair[1]);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_FALSE(Exists(SocketPath)) << "the socket goes with the call";
  EXPECT_TRUE(WaitFor(*first, one, "the call has ended", 3000) || first->Wait(3000) == 0);
}

TEST_F(ConsoleCall, OnAPseudoTerminalTheSysopAttachesChatsAndDetaches) {
  WriteText("DOOR32.SYS",
            "0\r\n0\r\n38400\r\nA Host 1.0\r\n4\r\nWren Ashby\r\nWren\r\n3\r\n45\r\n1\r\n3\r\n");
  PtyProcess realm({Game + "vrrealm"}, Game);
  EmulatedTerminal callerScreen;
  std::string callerBytes;
  auto callerSees = [&](const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(8000);
    while (std::chrono::steady_clock::now() < deadline) {
      if (callerBytes.find(text) != std::string::npos) return true;
      realm.Pump(50, [&](std::string_view bytes) {
        callerBytes.append(bytes);
        callerScreen.Feed(bytes);
      });
    }
    return false;
  };
  ASSERT_TRUE(callerSees("Press ENTER/RETURN to Enter the Realm"));
  ASSERT_TRUE(SocketUp());
  {
    auto sysop = Sysop();
    EmulatedTerminal console;
    AttachChatAndDetach(*sysop, console, callerSees, [&](std::string_view keys) { realm.Type(keys); });
  }
  ::kill(realm.Pid(), SIGHUP);
  EXPECT_EQ(realm.Wait(8000), 0);
  EXPECT_FALSE(Exists(SocketPath));
}

TEST_F(ConsoleCall, ANodeWithoutACallHasNoConsole) {
  ProcessOptions options;
  options.Cwd = Game;
  auto r = RunProcess({Game + "vrsysop", "4"}, options);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("no door call on node 4"), std::string::npos) << r.Err;
  r = RunProcess({Game + "vrsysop", "../x"}, options);
  EXPECT_EQ(r.ExitCode, 2);
}

TEST_F(ConsoleCall, TheSysopsShellRunsInTheConsolesTerminalWhileTheCallerWaits) {
  WriteText("DOOR32.SYS",
            "0\r\n0\r\n38400\r\nA Host 1.0\r\n4\r\nWren Ashby\r\nWren\r\n3\r\n45\r\n1\r\n3\r\n");
  // The shell stays until the test lets it go (or for ten seconds at most).
  WriteText("shell.sh", "#!/bin/sh\necho \"$PROMPT\" > " + Game +
                            "prompt.txt\necho in the shell\nfor i in $(seq 100); do [ -e " + Game +
                            "release ] && break; sleep 0.1; done\n");
  ::chmod((Game + "shell.sh").c_str(), 0755);
  PtyProcess realm({Game + "vrrealm"}, Game);
  EmulatedTerminal callerScreen;
  ASSERT_TRUE(WaitFor(realm, callerScreen, "Press ENTER/RETURN to Enter the Realm"));
  ASSERT_TRUE(SocketUp());
  PtyProcess sysop({Game + "vrsysop", "3"}, Game, {{"COMSPEC", Game + "shell.sh"}});
  EmulatedTerminal console;
  ASSERT_TRUE(WaitFor(sysop, console, "Press ENTER/RETURN to Enter the Realm"));
  sysop.Type("\x1bj");  // Alt+J
  EXPECT_TRUE(WaitFor(sysop, console, "in the shell")) << "the shell is the console's";
  EXPECT_TRUE(WaitFor(realm, callerScreen, "The King is Exiting the Realm..  Pray thee wait but a moment..", 3000))
      << "the caller is told before the shell ends";
  EXPECT_FALSE(callerScreen.Shows("Thanks for thy patience")) << "the shell still runs";
  WriteText("release", "");
  EXPECT_TRUE(
      WaitFor(realm, callerScreen, "\"Thanks for thy patience..\" states the King upon returning..."));
  EXPECT_EQ(ReadText(Game + "prompt.txt"), "Type EXIT to return to Veldrun Knights... $_\n");
  EXPECT_TRUE(WaitFor(sysop, console, "states the King upon returning")) << "the console watches again";
  sysop.Type("\x1d");
  EXPECT_EQ(sysop.Wait(5000), 0);
  ::kill(realm.Pid(), SIGHUP);
  EXPECT_EQ(realm.Wait(8000), 0);
}

// A caller pages the King from the courtyard of a door call: the console
// shows the page's window and rings, the sysop's C opens the audience.
TEST_F(ConsoleCall, APageReachesTheConsoleAndItsAnswerOpensTheAudience) {
  WriteText("DOOR32.SYS",
            "0\r\n0\r\n38400\r\nA Host 1.0\r\n4\r\nWren Ashby\r\nWren\r\n3\r\n45\r\n1\r\n3\r\n");
  PtyProcess realm({Game + "vrrealm"}, Game);
  EmulatedTerminal caller;
  const std::pair<const char*, std::string> steps[] = {
      {"Press ENTER/RETURN to Enter the Realm", "\r"},   {"Are these traits acceptable?", "y"},
      {"Enter thy Knights Name:", "Sir Wren\r"},         {"Be this thy chosen name? (y/N)", "y"},
      {"Thou hast no outstanding challenges...", "\r"},  {"Thy Knightly Command?", "p"},
      {"Send a messenger to find the King? (Y/N)", "y"}, {"What do you write?", "Come quickly\r"},
  };
  for (const auto& [prompt, answer] : steps) {
    ASSERT_TRUE(WaitFor(realm, caller, prompt)) << prompt;
    realm.Type(answer);
  }
  ASSERT_TRUE(SocketUp());
  PtyProcess sysop({Game + "vrsysop", "3"}, Game);
  EmulatedTerminal console;
  std::string consoleBytes;
  auto consoleSees = [&](const std::string& text) {
    for (int i = 0; i < 160 && !console.Shows(text); ++i)
      sysop.Pump(50, [&](std::string_view bytes) {
        consoleBytes.append(bytes);
        console.Feed(bytes);
      });
    return console.Shows(text);
  };
  EXPECT_TRUE(consoleSees("Sir Wren requests a chat..."));
  EXPECT_TRUE(consoleSees("\"Come quickly\""));
  EXPECT_TRUE(consoleSees("[C]-Chat with the player"));
  for (int i = 0; i < 40 && consoleBytes.find('\a') == std::string::npos; ++i)
    sysop.Pump(50, [&](std::string_view bytes) {
      consoleBytes.append(bytes);
      console.Feed(bytes);
    });
  EXPECT_NE(consoleBytes.find('\a'), std::string::npos) << "the chime";
  EXPECT_FALSE(caller.Shows("requests a chat")) << "the window is the sysop's";
  sysop.Type("c");
  EXPECT_TRUE(WaitFor(realm, caller, "Thy messenger best not be a reflection of thyself as a Knight!!"));
  EXPECT_FALSE(caller.Shows("The King be not in his Chambers"));
  realm.Type("Thank thee");
  EXPECT_TRUE(consoleSees("Thank thee"));
  sysop.Type("\x1b");
  EXPECT_TRUE(WaitFor(realm, caller, "The King departs"));
  sysop.Type("\x1d");
  EXPECT_EQ(sysop.Wait(5000), 0);
  ::kill(realm.Pid(), SIGHUP);
  EXPECT_EQ(realm.Wait(8000), 0);
}

// In local play the terminal is the sysop's: the status bar, the hot keys,
// the chat and the shell work there.
TEST_F(ConsoleCall, LocalPlayHasTheSysopsKeysAndStatusBar) {
  WriteText("shell.sh", "#!/bin/sh\necho in the local shell; sleep 1\n");
  ::chmod((Game + "shell.sh").c_str(), 0755);
  PtyProcess realm({Game + "vrrealm", "SYSOP"}, Game, {{"COMSPEC", Game + "shell.sh"}});
  EmulatedTerminal screen;
  ASSERT_TRUE(WaitFor(realm, screen, "Press ENTER/RETURN to Enter the Realm"));
  EXPECT_FALSE(Exists(SocketPath) || Exists(Game + "VRSYSOP1.SCK")) << "local play offers no console";
  realm.Type("\x1b[20~");  // F9
  EXPECT_TRUE(WaitFor(realm, screen, "ALT + [C]hat    [D]elete   [J]ump to DOS"));
  EXPECT_NE(screen.RowText(25).find("[G]ameOp  [H]ang-Up (Return to BBS)"), std::string::npos);
  realm.Type("\x1b[B");  // Down: 0 turns wrap to 255, on page 1
  EXPECT_TRUE(WaitFor(realm, screen, "TURNS LEFT: 255"));
  realm.Type(
      "\x1b"
      "c");
  EXPECT_TRUE(WaitFor(realm, screen, "I seek thy audience"));
  realm.Type("Hail");
  EXPECT_TRUE(WaitFor(realm, screen, "Hail"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  realm.Type("\x1b");
  EXPECT_TRUE(WaitFor(realm, screen, "Press ENTER/RETURN to Enter the Realm"));
  realm.Type("\x1bj");
  EXPECT_TRUE(WaitFor(realm, screen, "in the local shell"));
  EXPECT_TRUE(WaitFor(realm, screen, "states the King upon returning..."));
  realm.Type("\x1b[21~");  // F10: the bar off
  EXPECT_TRUE(WaitFor(realm, screen, "Press ENTER/RETURN to Enter the Realm"));
  for (int i = 0; i < 20 && !screen.RowText(24).empty(); ++i)
    realm.Pump(50, [&](std::string_view bytes) { screen.Feed(bytes); });
  EXPECT_EQ(screen.RowText(24), "");
  realm.Type("\x1bh");  // Alt+H
  EXPECT_TRUE(WaitFor(realm, screen, "The Royal Guard \"escorts\" thee to the gate.."));
  EXPECT_EQ(realm.Wait(8000), 0);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

// A socket served by another user (one who could write to the folder) is
// not the game's: vrsysop neither sends it the sysop's keys nor shows what it sends.
TEST_F(ConsoleCall, VrsysopRefusesASocketServedByAnotherUser) {
  ::chmod(Dir.Path.c_str(), 0755);
  ::chmod(Game.c_str(), 0777);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t server = ::fork();
  if (server == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, SocketPath.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0)
      ::_exit(1);
    ::chmod(SocketPath.c_str(), 0777);
    ssize_t ignored = ::write(ready[1], "r", 1);
    int peer = ::accept(fd, nullptr, nullptr);
    ignored = ::write(peer, "\x1b]0;spoofed\x07", 13);
    (void)ignored;
    ::sleep(3);
    ::_exit(0);
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ProcessOptions options;
  options.Cwd = Game;
  auto r = RunProcess({Game + "vrsysop", "3"}, options);
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("is served by another user, not by the game: refused"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Out.find("spoofed"), std::string::npos);
}

// ------------------------------------------------------ the socket itself --

TEST(ConsoleSocket, OnlyTheSameUserOrRootMayAttach) {
  struct Case {
    uid_t Peer, Self;
    bool Allowed;
  } cases[] = {{1000, 1000, true}, {0, 1000, true}, {1001, 1000, false}, {65534, 0, false}, {0, 0, true}};
  for (const Case& c : cases)
    EXPECT_EQ(ConsoleUidAllowed(c.Peer, c.Self), c.Allowed) << c.Peer << " " << c.Self;
}

TEST(ConsoleSocket, TheNameComesOnlyFromANodeNumber) {
  EXPECT_EQ(ConsoleSocketName("1"), "VRSYSOP1.SCK");
  EXPECT_EQ(ConsoleSocketName("123"), "VRSYSOP123.SCK");
  for (const char* bad : {"", "1234", "../1", "1/", "a"}) EXPECT_EQ(ConsoleSocketName(bad), "") << bad;
}

TEST(ConsoleSocket, WhatACallerTypesIsDrawnNeverSentRaw) {
  // A caller who types the shell's marker (or any escape sequence) puts
  // glyphs on the screen: the console's terminal never gets the bytes.
  ResetLocalScreen();
  ScreenPut(std::string(ConsoleShellRequest) + "\x1b[2J\x07");
  TerminalRenderer renderer;
  std::string frame = RenderScreen(renderer, LocalScreen);
  EXPECT_EQ(frame.find(ConsoleShellRequest), std::string::npos);
  EXPECT_EQ(frame.find("\x1b_"), std::string::npos);
  EXPECT_EQ(frame.find('\a'), std::string::npos);
}

TEST(ConsoleSocket, AFileThatIsNoSocketIsLeftAloneAndNoConsoleOffered) {
  ScratchDir dir;
  std::string path = dir.Path + "VRSYSOP1.SCK";
  WriteBytes(path, std::vector<std::uint8_t>{'k', 'e', 'e', 'p'});
  EXPECT_FALSE(ConsoleListen(path));
  EXPECT_FALSE(ConsoleActive());
  EXPECT_EQ(ReadText(path), "keep");
  std::filesystem::remove(path);
  ASSERT_TRUE(ConsoleListen(path));
  int fd = ConnectTo(path);
  ASSERT_GE(fd, 0);
  std::vector<DoorKey> keys;
  ConsoleRead(keys, 0);
  EXPECT_EQ(ConsoleCount(), 1);
  ConsoleStop();
  EXPECT_FALSE(Exists(path));
  ::close(fd);
}

}  // namespace
