// vrrealm as a whole process in an installation made by vredit: the command
// line, local play, the gates, the lock, door calls from drop files on
// standard input and output and on a telnet socket, and the error log.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>

#include <filesystem>

#include "Process.h"
#include "SessionDriver.h"
#include "TestSupport.h"
#include "VTermScreen.h"
#include "courtyard/Realm.h"
#include "files/Files.h"
#include "records/Records.h"

namespace {

// Answers whatever the realm asks (a street attack may come on any pass:
// battle choices, pauses, yes/no questions) until the courtyard's command
// prompt is back; tells whether a street attacker came.
bool BackToTheCourtyard(PtyProcess& realm, EmulatedTerminal& screen, bool& attacked,
                        const char* battleChoice = "p") {
  for (int step = 0; step < 400; ++step) {
    realm.Pump(60, [&](std::string_view bytes) { screen.Feed(bytes); });
    if (screen.Shows("Thou art challenged in the street!!")) attacked = true;
    if (screen.Shows("Thy Battle Choice?")) {
      realm.Type(battleChoice);
    } else if (screen.Shows("Press RETURN to Continue")) {
      realm.Type("\r");
    } else if (screen.Shows("(Y/n)")) {
      realm.Type("n");
    } else if (screen.Shows("Thy Knightly Command?")) {
      return true;
    }
  }
  return false;
}

// From the title through a new knight's creation and the greeting checks.
::testing::AssertionResult EnterAsNewKnight(PtyProcess& realm, EmulatedTerminal& screen,
                                            const std::string& name) {
  const std::pair<const char*, std::string> steps[] = {
      {"Press ENTER/RETURN to Enter the Realm", "\r"},  {"Are these traits acceptable?", "y"},
      {"Enter thy Knights Name:", name + "\r"},         {"Be this thy chosen name? (y/N)", "y"},
      {"Thou hast no outstanding challenges...", "\r"},
  };
  for (const auto& [prompt, answer] : steps) {
    if (!WaitFor(realm, screen, prompt)) return ::testing::AssertionFailure() << "never saw: " << prompt;
    realm.Type(answer);
  }
  return ::testing::AssertionSuccess();
}

// From the title of a returning knight's call past the challenges' pause.
::testing::AssertionResult EnterAsReturningKnight(PtyProcess& realm, EmulatedTerminal& screen) {
  for (const char* prompt : {"Press ENTER/RETURN to Enter the Realm", "Thou hast no outstanding challenges..."}) {
    if (!WaitFor(realm, screen, prompt)) return ::testing::AssertionFailure() << "never saw: " << prompt;
    realm.Type("\r");
  }
  return ::testing::AssertionSuccess();
}

class CallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeInstallation(Game));
  }
  ProcessResult Realm(std::vector<std::string> words, const std::string& input = "",
                      ProcessOptions options = {}) {
    words.insert(words.begin(), Game + "vrrealm");
    options.Cwd = Game;
    options.Input = input;
    return RunProcess(words, options);
  }
  void WriteText(const std::string& name, const std::string& text) {
    WriteBytes(Game + name, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  ConfigRecord Config() {
    return DecodeConfig(std::span<const std::uint8_t, ConfigRecordSize>(ReadBytes(Game + "VRREALM.CFG")));
  }
  void SetConfig(const std::function<void(ConfigRecord&)>& change) {
    ConfigRecord c = Config();
    change(c);
    auto image = EncodeConfig(c);
    WriteBytes(Game + "VRREALM.CFG", image);
  }

  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
};

TEST_F(CallTest, AnyOtherWordGivesTheUsageText) {
  auto r = Realm({"foo"});
  EXPECT_EQ(r.ExitCode, 100);
  EXPECT_NE(r.Out.find("\a  Valid Paramaters: "), std::string::npos);
  EXPECT_NE(r.Out.find("    VRREALM MAINTAIN   -Clean the Game"), std::string::npos);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR")) << "no gate was reached";
}

TEST_F(CallTest, AMissingDataFileStopsTheStart) {
  std::remove((Game + "ENEMIES.VR").c_str());
  auto before = ReadBytes(Game + "VRREALM.CFG");
  auto r = Realm({"LOCAL"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(r.Out.find("Run VREDIT.EXE to create the Veldrun Knights Ver 1.3 Data Files."),
            std::string::npos);
  EXPECT_EQ(ReadBytes(Game + "VRREALM.CFG"), before) << "nothing is written";
}

TEST_F(CallTest, LocalPlayAsTheSysopTakesTheLockAndWritesTheDate) {
  SetConfig([](ConfigRecord& c) { c.LastRunDate = "long ago"; });
  auto before = ReadBytes(Game + "VRREALM.CFG");
  auto r = Realm({"local", "ignored"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("Press S to Stop Title Screen Display..."), std::string::npos) << r.Out;
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR")) << "the line went before the realm: the lock goes too";
  auto after = ReadBytes(Game + "VRREALM.CFG");
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 162, before.begin()));
  EXPECT_TRUE(std::equal(after.begin() + 418, after.end(), before.begin() + 418));
  EXPECT_NE(Config().LastRunDate, "long ago");
  for (const char* made : {"MESSAGE.VR", "MSGSIDX.VR", "VRCHALL.VR"})
    EXPECT_TRUE(FileExists(Game + made)) << made;
}

// A call finds today's date written by the day's first: the configuration is
// left as it is (no rewrite, which would give it a new inode); a file with
// more than the one record is still written back as exactly one.
TEST_F(CallTest, TheDateWrittenByTheDaysFirstCallLeavesTheConfigurationAlone) {
  auto inode = [&] {
    struct stat st {};
    EXPECT_EQ(::stat((Game + "VRREALM.CFG").c_str(), &st), 0);
    return st.st_ino;
  };
  Realm({"local"});
  const auto first = inode();
  const auto written = ReadBytes(Game + "VRREALM.CFG");
  Realm({"local"});
  EXPECT_EQ(inode(), first) << "not rewritten";
  EXPECT_EQ(ReadBytes(Game + "VRREALM.CFG"), written);

  auto longer = written;
  longer.insert(longer.end(), {1, 2, 3});
  WriteBytes(Game + "VRREALM.CFG", longer);
  Realm({"local"});
  EXPECT_EQ(ReadBytes(Game + "VRREALM.CFG"), written) << "one record again";
}

TEST_F(CallTest, BarredNamesAreTurnedAway) {
  WriteText("VRLOCAL.SYS", "smith\r\n30 0\r\n");
  WriteText("VRNOPLAY.LST", "Alfred\r\nthe knight SmItH of old\r\n");
  auto r = Realm({"LOCAL"}, "x\r");
  EXPECT_EQ(r.ExitCode, 50);
  EXPECT_NE(r.Out.find("Thou art not allowed within the Realm!!"), std::string::npos);
  EXPECT_EQ(r.Out.find('\x1b'), std::string::npos) << "VRLOCAL.SYS asked for plain text";
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));

  std::remove((Game + "VRNOPLAY.LST").c_str());
  EXPECT_EQ(Realm({"LOCAL"}).ExitCode, 0) << "no list bars nobody";
}

TEST_F(CallTest, TheLockKeepsOtherNodesOut) {
  WriteText("VRUSERON.VR", "2\r\n");
  auto r = Realm({"SYSOP"}, "\r");
  EXPECT_EQ(r.ExitCode, 50);
  EXPECT_NE(r.Out.find("A Knight is already within the Realm..  Pray thee wait a while..."),
            std::string::npos);
  EXPECT_EQ(ReadText(Game + "VRUSERON.VR"), "2\r\n") << "another node's lock is left alone";

  WriteText("VRUSERON.VR", "1\r\n");
  EXPECT_EQ(Realm({"SYSOP"}).ExitCode, 0) << "this node's own stale lock is replaced";
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR")) << "and freed at the end of the call";
}

TEST_F(CallTest, AStdioDoorFromDoorSys) {
  std::string doorSys = "COM1:\r\n38400\r\n8\r\n3\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nWren Ashby\r\nMarsh\r\n";
  for (int line = 12; line <= 17; ++line) doorSys += "x\r\n";
  doorSys += "1800\r\n30\r\nGR\r\n";
  WriteText("DOOR.SYS", doorSys);
  WriteText("VRUSERON.VR", "3\r\n");  // only node 3 may take this one over
  auto r = Realm({});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("Press S to Stop Title Screen Display..."), std::string::npos) << r.Out;
  EXPECT_EQ(r.Out.find("\xE2"), std::string::npos) << "a door caller gets code page 437, not UTF-8";
  EXPECT_EQ(r.Out.find("A Knight is already within the Realm"), std::string::npos)
      << "the node of the drop file";
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

// Two nodes of a board, each with its drop file in a folder of its own named
// on the command line, while an earlier caller's drop file lies in the
// configured folder: each call is its own caller on its own node.
TEST_F(CallTest, EachNodeNamesItsOwnDropFile) {
  auto text = [](const std::string& t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
  WriteText("DOOR32.SYS",
            "1\r\n0\r\n38400\r\nA Host\r\n9\r\nOld Caller\r\nOld Caller\r\n10\r\n45\r\n1\r\n1\r\n");
  std::filesystem::create_directories(Dir.Path + "node1");
  std::filesystem::create_directories(Dir.Path + "node2");
  WriteBytes(Dir.Path + "node1/door32.sys",
             text("1\r\n0\r\n38400\r\nA Host\r\n4\r\nWren Ashby\r\nWren Ashby\r\n10\r\n45\r\n1\r\n1\r\n"));
  std::string doorSys = "COM1:\r\n38400\r\n8\r\n2\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nTom Tyler\r\nMarsh\r\n";
  for (int line = 12; line <= 17; ++line) doorSys += "x\r\n";
  WriteBytes(Dir.Path + "node2/DOOR.SYS", text(doorSys + "1800\r\n30\r\nGR\r\n"));
  const std::string node1 = Dir.Path + "node1", node2File = Dir.Path + "node2/DOOR.SYS";
  auto refusedAsBarred = [](const ProcessResult& r) {
    return r.Out.find("Thou art not allowed within the Realm!!") != std::string::npos;
  };

  WriteText("VRNOPLAY.LST", "Wren Ashby\r\n");
  EXPECT_TRUE(refusedAsBarred(Realm({node1}, "\r"))) << "node 1's caller is Wren Ashby";
  EXPECT_FALSE(refusedAsBarred(Realm({node2File})));
  WriteText("VRNOPLAY.LST", "Tom Tyler\r\n");
  EXPECT_FALSE(refusedAsBarred(Realm({node1})));
  EXPECT_TRUE(refusedAsBarred(Realm({node2File}, "\r"))) << "node 2's caller is Tom Tyler";
  std::remove((Game + "VRNOPLAY.LST").c_str());

  // A lock naming no process is taken over only by its own node.
  WriteText("VRUSERON.VR", "2\r\n");
  auto r = Realm({node1}, "\r");
  EXPECT_NE(r.Out.find("A Knight is already within the Realm"), std::string::npos) << "node 1 is not node 2";
  r = Realm({node2File});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out.find("A Knight is already within the Realm"), std::string::npos) << "node 2 is itself";
}

TEST_F(CallTest, ADropFilePathThatNamesNothingEndsAtOnce) {
  auto configBefore = ReadBytes(Game + "VRREALM.CFG");
  WriteText("notes.txt", "hello\r\n");
  for (const std::string& path :
       {Dir.Path + "nowhere/", Dir.Path + "nowhere/DOOR32.SYS", Game + "notes.txt"}) {
    auto r = Realm({path});
    EXPECT_EQ(r.ExitCode, 100) << path;
    EXPECT_NE(r.Err.find("vrrealm: " + path + ": "), std::string::npos) << r.Err;
    EXPECT_TRUE(r.Out.empty()) << r.Out;
  }
  EXPECT_EQ(ReadBytes(Game + "VRREALM.CFG"), configBefore) << "nothing else happened";
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
  auto r = Realm({"DOOR32.SYS"});
  EXPECT_EQ(r.ExitCode, 100) << "a word without a '/' is still a word";
  EXPECT_NE(r.Out.find("Valid Paramaters"), std::string::npos);
}

TEST_F(CallTest, AMissingDropFileIsReported) {
  auto r = Realm({});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(r.Out.find(" Tell the King file \"DOOR.SYS\" was not found!! "), std::string::npos) << r.Out;
  SetConfig([](ConfigRecord& c) { c.UseDoorSys = 0; });
  r = Realm({});
  EXPECT_NE(r.Out.find(" Tell the King file \"DORINFO1.DEF\" was not found!! "), std::string::npos) << r.Out;
}

// A telnet caller on a socket handed down by the host.
class SocketCall : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, Pair), 0);
    WriteText("DOOR32.SYS",
              "2\r\n7\r\n38400\r\nA Host 1.0\r\n4\r\nWren Ashby\r\nWren\r\n10\r\n45\r\n1\r\n2\r\n");
    WriteText("VRUSERON.VR", "1\r\n");  // another node plays: the call waits at the refusal's pause
  }
  void TearDown() override {
    for (int fd : Pair)
      if (fd >= 0) ::close(fd);
  }
  ProcessResult Call(const std::string& typed) {
    std::thread caller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ssize_t ignored = ::write(Pair[0], typed.data(), typed.size());
      (void)ignored;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ::shutdown(Pair[0], SHUT_RDWR);
    });
    ProcessOptions options;
    options.PassFd = Pair[1];
    options.PassAs = 7;
    auto r = Realm({}, "", options);
    caller.join();
    return r;
  }
  int Pair[2] = {-1, -1};
};

TEST_F(SocketCall, KeysAmongTelnetCommandsThenTheLineDrops) {
  // IAC WILL NAWS, a window-size subnegotiation with an escaped 255, IAC NOP,
  // then keys that are not Return, and the line goes.
  std::string typed =
      "\xFF\xFB\x1F"
      "ab\xFF\xFA\x1F\x00\x50\xFF\xFF\xFF\xF0"
      "c\xFF\xF1"
      "d";
  auto r = Call(std::string(typed.data(), typed.size()));
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(r.Err.find(" CARRIER LOSS!!         "), std::string::npos) << r.Err;
  EXPECT_EQ(ReadText(Game + "VRUSERON.VR"), "1\r\n");
}

TEST_F(SocketCall, AReturnAmongTelnetCommandsAnswersThePause) {
  auto r =
      Call(std::string("\xFF\xFD\x01"
                       "x\r\0",
                       7));
  EXPECT_EQ(r.ExitCode, 50) << r.Out << "|" << r.Err;
}

TEST_F(CallTest, ARunTimeErrorIsLogged) {
  WriteText("VRLOCAL.SYS", "Bob\r\nthirty 1\r\n");
  auto r = Realm({"LOCAL"});
  EXPECT_EQ(r.ExitCode, 106);
  std::string log = ReadText(Game + "VR_Error.LOG");
  EXPECT_NE(log.find("Date : "), std::string::npos);
  EXPECT_NE(
      log.find("\r\n\r\nRun-time Error !!\r\n\r\nExitcode = 106 I/O ERROR      :Bad numeric format\r\n\r\n"),
      std::string::npos)
      << log;
}

TEST_F(CallTest, LocalPlayInATerminal) {
  WriteText("VRUSERON.VR", "2\r\n");
  PtyProcess realm({Game + "vrrealm", "LOCAL"}, Game);
  EmulatedTerminal screen;
  EXPECT_TRUE(WaitFor(realm, screen, "A Knight is already within the Realm.."));
  realm.Type("\r");
  EXPECT_EQ(realm.Wait(5000), 50);
  termios after{};
  ASSERT_EQ(::tcgetattr(realm.Master(), &after), 0);
  EXPECT_TRUE(after.c_lflag & ECHO) << "the terminal is put back as it was";
  EXPECT_TRUE(after.c_lflag & ICANON);
}

TEST_F(CallTest, ANewKnightFromTheTitleToTheCourtyardAndHome) {
  PtyProcess realm({Game + "vrrealm", "LOCAL"}, Game);
  EmulatedTerminal screen;
  ASSERT_TRUE(EnterAsNewKnight(realm, screen, "Sir Edmund"));
  ASSERT_TRUE(WaitFor(realm, screen, "THE VELDRUN COURTYARD"));
  EXPECT_TRUE(WaitFor(realm, screen, "\u2502 KNIGHT: Sir Edmund")) << "the status bar of local play";
  realm.Type("s");
  ASSERT_TRUE(WaitFor(realm, screen, "Thy Mind, Body, and Sword"));
  EXPECT_TRUE(WaitFor(realm, screen, "Sir Edmund"));
  realm.Type("q");
  // The sysop's new knight is a game operator: he quits a street attacker
  // at once, so no fight can end this call before he leaves.
  bool attacked = false;
  ASSERT_TRUE(BackToTheCourtyard(realm, screen, attacked, "q"));
  realm.Type("r");
  ASSERT_TRUE(WaitFor(realm, screen, "Dost thou leave thy Knight in the Courtyard? (y/N)"));
  realm.Type("y");
  EXPECT_EQ(realm.Wait(5000), 0);

  EXPECT_EQ(ReadBytes(Game + "PLAYERS.VR").size(), KnightRecordSize);
  KnightRecord k =
      DecodeKnight(std::span<const std::uint8_t, KnightRecordSize>(ReadBytes(Game + "PLAYERS.VR")));
  EXPECT_EQ(k.Name, "Sir Edmund");
  EXPECT_EQ(k.Whereabouts, 255) << "left to wander the streets";
  EXPECT_EQ(ReadBytes(Game + "VRPLAYS.VR").size() % NewsRecordSize, 0u);
  EXPECT_GE(ReadBytes(Game + "VRPLAYS.VR").size(), 2 * NewsRecordSize);
  for (const char* bulletin : {"VRNEWS.ASC", "VRNEWS.ANS", "VRRANK.ASC", "VRRANK.ANS"})
    EXPECT_TRUE(FileExists(Game + bulletin)) << bulletin;
  EXPECT_NE(ReadText(Game + "VRRANK.ASC").find("Sir Edmund"), std::string::npos);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR")) << "the lock is gone";
}

// Every key of the courtyard's table leads to its place: the place's own
// screen comes, and leaving it brings the courtyard back. A place added to
// the table needs its row here.
TEST_F(CallTest, EveryPlaceOfTheCourtyardIsReachedByItsKey) {
  struct Visit {
    char Key;
    const char* Screen;  // a text only the place's own screen shows
    const char* Leave;   // the keys that go back to the courtyard
  };
  const Visit visits[] = {
      {'A', "A burly man sits across the chamber behind a massive anvil.", "\rq"},
      {'B', "A small gnome of a man sits before a desk piled high", "\rq"},
      {'C', "Ye Roster Of Challenges", "q"},
      {'E', "Enter the Number of the Player to Edit (0 or RETURN to Exit):", "\r"},
      {'F', "Fighting Knights in the Courtyard", "q"},
      {'G', "guilds to meet on equal footing.", "\rq"},
      {'L', "Ye Library of Scrolls", "q"},
      {'M', "From the center of the room comes a stench not unlike sour ale.", "\rq"},
      // The page's window and chat: a note, the sysop answers C, then Escape ends the chat.
      {'P', "Send a messenger to find the King? (Y/N)", "yhello\rc\x1b"},
      {'Q', "Ye Unfinished Quests", "q"},
      {'S', "Thy Mind, Body, and Sword", "q"},
      {'T', "Ye Ol' TAVERN", "q"},
      {'V', "Ye Scrolls of Events", "q"},
      {'R', "Dost thou leave thy Knight in the Courtyard? (y/N)", "y"},  // last: it ends the call
  };
  for (const CourtyardPlace& place : CourtyardPlaces())
    EXPECT_TRUE(
        std::any_of(std::begin(visits), std::end(visits), [&](const Visit& v) { return v.Key == place.Key; }))
        << "no visit for the courtyard's " << place.Key;

  // The sysop's own knight, a game operator who may quit any street fight
  // at once, and sturdy enough that no street attacker on the many passes
  // through the courtyard ends the call.
  KnightRecord rover;
  rover.Name = "Sir Rover";
  rover.UserName = "Edmund";
  rover.HitPoints = rover.MaxHitPoints = 30000;
  rover.Guild = 1;
  rover.LastPlayed = 40000;
  rover.Fatigue = 10;
  for (AttributeTriple* a :
       {&rover.Strength, &rover.Dexterity, &rover.Wisdom, &rover.Constitution, &rover.Charisma})
    *a = {15, 0, 0};
  rover.Weapons[1] = 2;  // a knife that reaches a foe at a distance too
  rover.WeaponUses[1] = 100;
  rover.LeftHand = 1;
  auto image = EncodeKnight(rover);
  WriteBytes(Game + "PLAYERS.VR", image);

  PtyProcess realm({Game + "vrrealm", "LOCAL"}, Game);
  EmulatedTerminal screen;
  ASSERT_TRUE(EnterAsReturningKnight(realm, screen));
  for (const Visit& visit : visits) {
    bool attacked = false;
    ASSERT_TRUE(BackToTheCourtyard(realm, screen, attacked, "q")) << visit.Key;
    realm.Type(std::string(1, static_cast<char>(std::tolower(visit.Key))));
    EXPECT_TRUE(WaitFor(realm, screen, visit.Screen)) << "the courtyard's " << visit.Key;
    realm.Type(visit.Leave);
  }
  EXPECT_EQ(realm.Wait(5000), 0);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

// Two callers, one after the other, write each other scrolls and challenge
// each other; each finds at entry what the other left, and the duel is fought.
// A third knight never sees their private scrolls.
class TwoCallers : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    std::vector<KnightRecord> knights;
    for (const auto& [name, user] :
         {std::pair{"Sir Aldric", "Aldric Marsh"}, std::pair{"Sir Bors", "Bors Hale"},
          std::pair{"Sir Cedric", "Cedric Vane"}}) {
      KnightRecord k;
      k.Name = name;
      k.UserName = user;
      k.HitPoints = k.MaxHitPoints = 60;
      k.TurnsLeft = 3;
      k.LastPlayed = 40000;
      for (AttributeTriple* a : {&k.Strength, &k.Dexterity, &k.Wisdom, &k.Constitution, &k.Charisma})
        a->Value = 20;
      k.Weapons[1] = 1;
      k.LeftHand = 1;
      knights.push_back(k);
    }
    WriteRecords(Game + "PLAYERS.VR", knights, EncodeKnight);
  }
  // A call of the board user; ends when the session's steps are done.
  std::unique_ptr<PtyProcess> Call(const std::string& user) {
    WriteText("VRLOCAL.SYS", user + "\r\n60 1\r\n");
    return std::make_unique<PtyProcess>(
        std::vector<std::string>{Game + "vrrealm", "LOCAL"}, Game,
        std::vector<std::pair<std::string, std::string>>{{"VRREALM_TEST_SEED", "11"}});
  }
  // Types answer once prompt shows; fails the test when it never does.
  ::testing::AssertionResult Step(PtyProcess& realm, EmulatedTerminal& screen, const std::string& prompt,
                                  const std::string& answer) {
    if (!WaitFor(realm, screen, prompt)) return ::testing::AssertionFailure() << "never saw: " << prompt;
    realm.Type(answer);
    return ::testing::AssertionSuccess();
  }
  // In the Library: a scroll of one line, private or not (an empty addressee writes to all).
  ::testing::AssertionResult Scribe(PtyProcess& realm, EmulatedTerminal& screen, const std::string& to,
                                    const std::string& title, bool isPrivate, const std::string& line) {
    std::vector<std::pair<std::string, std::string>> steps = {{"Ye Library of Scrolls", "s"},
                                                              {"(RETURN for ALL KNIGHTS):", to + "\r"},
                                                              {"TITLE of SCROLL:", title + "\r"}};
    if (!to.empty()) steps.push_back({"Is this scroll PRIVATE? (Y/n)", isPrivate ? "y" : "n"});
    steps.insert(steps.end(), {{"01:", line + "\r"},
                               {"02:", "\r"},
                               {"urn Scroll ?", "s"},
                               {"Thou dost place the scroll in the library...", ""},
                               {"Press RETURN to Continue", "\r"}});
    for (const auto& [prompt, answer] : steps)
      if (auto r = Step(realm, screen, prompt, answer); !r) return r;
    return ::testing::AssertionSuccess();
  }
  // From the courtyard: a challenge to the knight of the roster index.
  ::testing::AssertionResult Challenge(PtyProcess& realm, EmulatedTerminal& screen,
                                       const std::string& index) {
    const std::pair<const char*, std::string> steps[] = {
        {"Thy Knightly Command?", "c"},   {"Ye Roster Of Challenges", "c"},
        {"Thy Choice? (N,P,E,D,?)", "e"}, {"Enter the Knight's Index Number", index + "\r"},
        {"Ye Roster Of Challenges", "q"},
    };
    for (const auto& [prompt, answer] : steps)
      if (auto r = Step(realm, screen, prompt, answer); !r) return r;
    return ::testing::AssertionSuccess();
  }
  // At entry: reads the Library's scrolls to the knight, then fights the challenge waiting.
  ::testing::AssertionResult ReadAndFight(PtyProcess& realm, EmulatedTerminal& screen,
                                          const std::string& title, const std::string& line,
                                          const std::string& challenger) {
    const std::pair<const char*, std::string> steps[] = {
        {"Press ENTER/RETURN to Enter the Realm", "\r"},
        {"Thou hast new scrolls in the Library.. Read now? (Y/n):", "y"},
        {"Thou art Reading Scrolls", "t"},
    };
    for (const auto& [prompt, answer] : steps)
      if (auto r = Step(realm, screen, prompt, answer); !r) return r;
    if (!WaitFor(realm, screen, title)) return ::testing::AssertionFailure() << "no scroll " << title;
    if (!screen.Shows("(PRIVATE)") || !screen.Shows(line))
      return ::testing::AssertionFailure() << "its body";
    const std::pair<const char*, std::string> rest[] = {
        {"eply  [S]top?", "\r"},           {"There be not another scroll here..", "\r"},
        {"Thou art Reading Scrolls", "q"}, {"Thou art Challenged!", "\r"},
        {"Thou art Challenged By:", "a"},  {"Enter the Challenge Index Number", "1\r"},
    };
    for (const auto& [prompt, answer] : rest)
      if (auto r = Step(realm, screen, prompt, answer); !r) return r;
    if (!WaitFor(realm, screen, "Thine Foe's Statistics") || !screen.Shows(challenger))
      return ::testing::AssertionFailure() << "no fight against " << challenger;
    bool attacked = false;
    if (!BackToTheCourtyard(realm, screen, attacked))
      return ::testing::AssertionFailure() << "the fight never ended";
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult Leave(PtyProcess& realm, EmulatedTerminal& screen) {
    bool attacked = false;
    if (!BackToTheCourtyard(realm, screen, attacked)) return ::testing::AssertionFailure() << "no courtyard";
    realm.Type("r");
    if (auto r = Step(realm, screen, "Dost thou leave thy Knight in the Courtyard? (y/N)", "y"); !r) return r;
    if (realm.Wait(5000) != 0) return ::testing::AssertionFailure() << "the call did not end normally";
    return ::testing::AssertionSuccess();
  }
  std::vector<ChallengeRecord> Challenges() {
    std::vector<ChallengeRecord> all;
    auto bytes = ReadBytes(Game + "VRCHALL.VR");
    for (std::size_t at = 0; at + ChallengeRecordSize <= bytes.size(); at += ChallengeRecordSize)
      all.push_back(DecodeChallenge(
          std::span<const std::uint8_t, ChallengeRecordSize>(bytes.data() + at, ChallengeRecordSize)));
    return all;
  }
};

TEST_F(TwoCallers, WriteEachOtherScrollsAndFightTheirChallenges) {
  {  // Bors writes to Aldric, privately and to all, and challenges him.
    auto realm = Call("Bors Hale");
    EmulatedTerminal screen;
    ASSERT_TRUE(Step(*realm, screen, "Press ENTER/RETURN to Enter the Realm", "\r"));
    ASSERT_TRUE(Step(*realm, screen, "Thou hast no outstanding challenges...", "\r"));
    ASSERT_TRUE(Step(*realm, screen, "Thy Knightly Command?", "l"));
    ASSERT_TRUE(Scribe(*realm, screen, "Sir Aldric", "A secret for thee", true, "Meet me at dawn."));
    ASSERT_TRUE(Scribe(*realm, screen, "", "Tidings for all", false, "The tourney is near."));
    ASSERT_TRUE(Step(*realm, screen, "Ye Library of Scrolls", "q"));
    bool attacked = false;
    ASSERT_TRUE(BackToTheCourtyard(*realm, screen, attacked));
    ASSERT_TRUE(Challenge(*realm, screen, "1"));
    ASSERT_TRUE(Leave(*realm, screen));
  }
  ASSERT_EQ(Challenges().size(), 1u);
  EXPECT_EQ(Challenges()[0].Challenger, "Sir Bors");
  EXPECT_EQ(Challenges()[0].Defender, "Sir Aldric");

  {  // Aldric is greeted with the scroll and the challenge, fights, then answers in kind.
    auto realm = Call("Aldric Marsh");
    EmulatedTerminal screen;
    ASSERT_TRUE(ReadAndFight(*realm, screen, "A secret for thee", "Meet me at dawn.", "Sir Bors"));
    realm->Type("l");
    ASSERT_TRUE(Scribe(*realm, screen, "Sir Bors", "For thine eyes only", true, "I shall be there."));
    ASSERT_TRUE(Scribe(*realm, screen, "", "News from Aldric", false, "All is well."));
    ASSERT_TRUE(Step(*realm, screen, "Ye Library of Scrolls", "q"));
    bool attacked = false;
    ASSERT_TRUE(BackToTheCourtyard(*realm, screen, attacked));
    ASSERT_TRUE(Challenge(*realm, screen, "2"));
    ASSERT_TRUE(Leave(*realm, screen));
  }
  {  // Bors in turn.
    auto realm = Call("Bors Hale");
    EmulatedTerminal screen;
    ASSERT_TRUE(ReadAndFight(*realm, screen, "For thine eyes only", "I shall be there.", "Sir Aldric"));
    ASSERT_TRUE(Leave(*realm, screen));
  }
  for (const ChallengeRecord& c : Challenges()) EXPECT_EQ(c.Closed, 1) << c.Challenger << " fought";
  const std::string news = ReadText(Game + "VRNEWS.ASC");
  EXPECT_NE(news.find("Sir Aldric ACCEPTS CHALLENGE!!!!"), std::string::npos) << news;
  EXPECT_NE(news.find("Sir Bors ACCEPTS CHALLENGE!!!!"), std::string::npos);

  // Cedric: no scroll waits for him, and every filter of the reader shows
  // him the two public scrolls at most, never a private one.
  auto realm = Call("Cedric Vane");
  EmulatedTerminal screen;
  const std::vector<std::string> secrets = {"A secret for thee", "Meet me at dawn.", "For thine eyes only",
                                            "I shall be there."};
  int publicSeen = 0;
  // Plays until done() holds, checking every screen on the way.
  auto until = [&](const std::function<bool()>& done) {
    for (int step = 0; step < 100; ++step) {
      realm->Pump(50, [&](std::string_view bytes) { screen.Feed(bytes); });
      for (const std::string& secret : secrets) EXPECT_FALSE(screen.Shows(secret)) << secret;
      if (done()) return true;
    }
    return false;
  };
  auto play = [&](const std::string& text) { return until([&] { return screen.Shows(text); }); };
  ASSERT_TRUE(play("Press ENTER/RETURN to Enter the Realm"));
  realm->Type("\r");
  ASSERT_TRUE(play("Thou hast no new scrolls in the Library.."));
  ASSERT_TRUE(Step(*realm, screen, "Thou hast no outstanding challenges...", "\r"));
  ASSERT_TRUE(Step(*realm, screen, "Thy Knightly Command?", "l"));
  ASSERT_TRUE(Step(*realm, screen, "Ye Library of Scrolls", "r"));
  for (const char* filter : {"a", "n", "t", "f"}) {
    ASSERT_TRUE(play("Thou art Reading Scrolls"));
    realm->Type(filter);
    for (int shown = 0;; ++shown) {
      ASSERT_LT(shown, 3) << filter;
      ASSERT_TRUE(until([&] { return screen.Shows("eply  [S]top?") || screen.Shows("Press RETURN"); }));
      if (screen.Shows("Press RETURN")) break;
      const std::string title = screen.Shows("Tidings for all")    ? "Tidings for all"
                                : screen.Shows("News from Aldric") ? "News from Aldric"
                                                                    : "";
      ASSERT_FALSE(title.empty()) << filter;
      ++publicSeen;
      realm->Type("\r");
      ASSERT_TRUE(until([&] { return !screen.Shows(title) || screen.Shows("Press RETURN"); }));
    }
    realm->Type("\r");
  }
  EXPECT_EQ(publicSeen, 4) << "the two public scrolls under All and under New";
  ASSERT_TRUE(play("Thou art Reading Scrolls"));
  realm->Type("q");
  ASSERT_TRUE(Step(*realm, screen, "Ye Library of Scrolls", "q"));
  ASSERT_TRUE(Leave(*realm, screen));
}

TEST_F(CallTest, AKnightFightsAStreetAttackerToTheEnd) {
  // A fixed seed (the test-only VRREALM_TEST_SEED) makes the session the same every run.
  PtyProcess realm({Game + "vrrealm", "LOCAL"}, Game, {{"VRREALM_TEST_SEED", "7"}});
  EmulatedTerminal screen;
  ASSERT_TRUE(EnterAsNewKnight(realm, screen, "Sir Brawn"));

  // Pass through the courtyard until someone attacks in the street, then
  // fight, answering every question, until the battle is over.
  bool attacked = false, over = false;
  for (int pass = 0; pass < 30 && !attacked; ++pass) {
    realm.Type("\r");
    over = BackToTheCourtyard(realm, screen, attacked);
  }
  ASSERT_TRUE(attacked) << "no street attack came";
  if (over) {
    realm.Type("r");
    ASSERT_TRUE(WaitFor(realm, screen, "Dost thou leave thy Knight in the Courtyard? (y/N)"));
    realm.Type("y");
  }
  EXPECT_EQ(realm.Wait(5000), 0) << "the call ends normally, whether the knight won, fled or died";
  KnightRecord k =
      DecodeKnight(std::span<const std::uint8_t, KnightRecordSize>(ReadBytes(Game + "PLAYERS.VR")));
  EXPECT_EQ(k.Name, "Sir Brawn");
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

TEST_F(CallTest, ALostLineInTheRealmSavesTheKnight) {
  // The sysop's own knight, last seen long ago with few turns: entering gives
  // him the day's turns and today's date, which only the end of the call saves.
  auto image = EncodeKnight(ReturningKnight("Sir Edmund", "Edmund"));
  WriteBytes(Game + "PLAYERS.VR", image);

  PtyProcess realm({Game + "vrrealm", "LOCAL"}, Game);
  EmulatedTerminal screen;
  ASSERT_TRUE(EnterAsReturningKnight(realm, screen));
  ASSERT_TRUE(WaitFor(realm, screen, "Thy Knightly Command?"));
  ::kill(realm.Pid(), SIGHUP);
  EXPECT_EQ(realm.Wait(3000), 0);

  KnightRecord saved =
      DecodeKnight(std::span<const std::uint8_t, KnightRecordSize>(ReadBytes(Game + "PLAYERS.VR")));
  EXPECT_EQ(saved.TurnsLeft, 50) << "the day's turns were saved";
  EXPECT_NE(saved.LastPlayed, 40000);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR")) << "the lock is gone";
  EXPECT_TRUE(FileExists(Game + "VRRANK.ASC"));
}

// A call that ends before the realm, or a process killed outright, must not
// keep the other nodes or the daily run out.
class LockAfterACall : public CallTest {
 protected:
  // Node 2's caller, from a drop file in a folder of his node named on the
  // command line; his line (a pipe) drops at the title.
  ProcessResult OtherNodesCall() {
    std::filesystem::create_directories(Dir.Path + "node2");
    WriteBytes(Dir.Path + "node2/door32.sys",
               Bytes("1\r\n0\r\n38400\r\nA Host 1.0\r\n4\r\nTom Tyler\r\nTom\r\n10\r\n45\r\n1\r\n2\r\n"));
    return Realm({Dir.Path + "node2/"});
  }
  void ExpectTheRealmIsFree() {
    auto call = OtherNodesCall();
    EXPECT_EQ(call.ExitCode, 0) << call.Err;
    EXPECT_NE(call.Out.find("Press S to Stop Title Screen Display..."), std::string::npos);
    EXPECT_EQ(call.Out.find("A Knight is already within the Realm"), std::string::npos);
    EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));

    auto start = std::chrono::steady_clock::now();
    auto run = Realm({"MAINTAIN"});
    EXPECT_EQ(run.ExitCode, 0) << run.Out;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20))
        << "it did not wait for the lock";
    EXPECT_EQ(run.Out.find("locked by"), std::string::npos) << run.Out;
  }
  static std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
};

TEST_F(LockAfterACall, ALineDroppedAtTheTitle) {
  {
    PtyProcess realm({Game + "vrrealm", "LOCAL"}, Game);
    EmulatedTerminal screen;
    ASSERT_TRUE(WaitFor(realm, screen, "Press ENTER/RETURN to Enter the Realm"));
    EXPECT_TRUE(FileExists(Game + "VRUSERON.VR")) << "the call holds the lock";
    ::kill(realm.Pid(), SIGHUP);
    EXPECT_EQ(realm.Wait(3000), 0);
  }
  ExpectTheRealmIsFree();
}

TEST_F(LockAfterACall, QuitAtTheTraits) {
  {
    PtyProcess realm({Game + "vrrealm", "LOCAL"}, Game);
    EmulatedTerminal screen;
    ASSERT_TRUE(WaitFor(realm, screen, "Press ENTER/RETURN to Enter the Realm"));
    realm.Type("\r");
    ASSERT_TRUE(WaitFor(realm, screen, "Are these traits acceptable?"));
    realm.Type("q");
    EXPECT_EQ(realm.Wait(5000), 0);
  }
  EXPECT_FALSE(FileExists(Game + "PLAYERS.VR") && !ReadBytes(Game + "PLAYERS.VR").empty()) << "nothing saved";
  ExpectTheRealmIsFree();
}

TEST_F(LockAfterACall, AProcessKilledInTheCourtyard) {
  {
    PtyProcess realm({Game + "vrrealm", "LOCAL"}, Game);
    EmulatedTerminal screen;
    ASSERT_TRUE(EnterAsNewKnight(realm, screen, "Sir Gone"));
    ASSERT_TRUE(WaitFor(realm, screen, "Thy Knightly Command?"));
    ::kill(realm.Pid(), SIGKILL);
    realm.Wait(3000);
  }
  ASSERT_TRUE(FileExists(Game + "VRUSERON.VR")) << "nothing could remove it";
  ExpectTheRealmIsFree();
  std::string log = ReadText(Game + "VR_Error.LOG");
  EXPECT_NE(log.find("of node 1 (process "), std::string::npos) << log;
  EXPECT_NE(log.find("no longer running) was taken over by node 2."), std::string::npos) << log;
}

TEST_F(LockAfterACall, ALivingHoldersLockIsRespected) {
  // A lock naming a living process (this test) holds against every node and
  // the daily run; one naming no process holds against other nodes.
  WriteText("VRUSERON.VR", "1\r\n" + std::to_string(::getpid()) + "\r\n");
  auto call = OtherNodesCall();
  EXPECT_NE(call.Out.find("A Knight is already within the Realm"), std::string::npos);
  auto run = RunProcess({"/usr/bin/env", "VRREALM_TEST_LOCK_WAIT_MS=300", Game + "vrrealm", "MAINTAIN"},
                        {Game, "", -1, -1, 10000});
  EXPECT_EQ(run.ExitCode, 50);
  EXPECT_EQ(ReadText(Game + "VRUSERON.VR"), "1\r\n" + std::to_string(::getpid()) + "\r\n");
  EXPECT_EQ(Realm({"LOCAL"}, "\r").ExitCode, 50) << "not even node 1 takes a living call's lock";
  WriteText("VRUSERON.VR", "1\r\n");
  EXPECT_NE(OtherNodesCall().Out.find("A Knight is already within the Realm"), std::string::npos);
}

TEST_F(CallTest, AHangUpSignalEndsTheCallAtOnce) {
  WriteText("VRUSERON.VR", "2\r\n");
  PtyProcess realm({Game + "vrrealm", "LOCAL"}, Game);
  realm.Pump(800, [](std::string_view) {});
  auto start = std::chrono::steady_clock::now();
  ::kill(realm.Pid(), SIGHUP);
  EXPECT_EQ(realm.Wait(3000), 0) << "carrier loss ends the call normally";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
