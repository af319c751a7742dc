/*
 * Tests the drop-file readers: the three file parsers, the local identity parser, the case-blind
 * file finder and ReadDropFile, which picks a file in a directory and parses it. Most parser cases
 * start from one fixed line table per format and replace only the lines under test, so every other
 * field keeps a known value. Parser results go through ExpectSame, usually twice, once with CRLF
 * ends and once with every carriage return removed. ReadDropFile cases write real files into a
 * ScratchDir and check the chosen file, the caller, the node and the reason code.
 */
#include "door/DropFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// Appends eol after every line, the last one too, so {"a", "b"} with "\n" gives "a\nb\n" and an
// empty vector gives an empty string.
std::string Join(const std::vector<std::string>& lines, std::string_view eol) {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(eol);
  return text;
}

// A whole file whose lines are the given ones, line n replaced as asked.
std::string File(std::vector<std::string> lines, const std::map<int, std::string>& set,
                 std::string_view eol = "\r\n") {
  // Line numbers count from 1, as the formats do; the map is ordered, so replacements go in rising
  // line order.
  for (const auto& [n, value] : set) {
    if (lines.size() < static_cast<std::size_t>(n)) lines.resize(static_cast<std::size_t>(n));
    lines[static_cast<std::size_t>(n) - 1] = value;
  }
  return Join(lines, eol);
}

const std::vector<std::string> Door32Lines = {
    "2",               // comm type
    "5",               // handle
    "38400",           // baud
    "Some Host 3.1",   // software
    "7",               // user record
    "Percival Smith",  // real name
    "Sir Percival",    // alias
    "100",             // security
    "45",              // minutes
    "1",               // emulation
    "3",               // node
};

// Five lines a row: 1-5, 6-10, ... (10 name, 18 seconds, 19 minutes, 20 graphics).
const std::vector<std::string> DoorSysLines = {
    "COM1:",       "38400",    "8",          "2",         "38400",
    "Y",           "Y",        "Y",          "Y",         "Percival Smith",
    "Camelot, UK", "555-1234", "555-1234",   "SECRET",    "100",
    "12",          "01-01-24", "3600",       "60",        "GR",
    "23",          "N",        "1,2,3",      "7",         "01-31-24",
    "7",           "Y",        "0",          "0",         "0",
    "9999",        "01-01-24", "C:\\WORK\\", "C:\\BBS\\", "Sysop",
    "Percy",       "00:05",    "Y",          "Y",         "Y",
    "14",          "9999",     "01-01-24",   "00:05",     "00:05",
    "9999",        "0",        "0",          "0",         "None",
    "0",           "0",
};

const std::vector<std::string> DorInfoLines = {
    "The Round Table",
    "Arthur",
    "Pendragon",
    "COM1",
    "2400 BAUD,N,8,1",
    "0",
    "Percival",
    "Smith",
    "Camelot",
    "1",
    "100",
    "45",
    "-1",
};

// Only these six fields are compared; OtherName and SourceFile are checked in the tests that care
// about them.
void ExpectSame(const DropFileInfo& got, const DropFileInfo& want) {
  EXPECT_EQ(got.CallerName, want.CallerName);
  EXPECT_EQ(got.MinutesLeft, want.MinutesLeft);
  EXPECT_EQ(got.DisplayMode, want.DisplayMode);
  EXPECT_EQ(got.NodeNumber, want.NodeNumber);
  EXPECT_EQ(got.Line, want.Line);
  EXPECT_EQ(got.SocketHandle, want.SocketHandle);
}

// The handle defaults to -1 because every non-socket line reports -1.
DropFileInfo Info(std::string name, int minutes, int display, std::string node, CallerLine line,
                  int handle = -1) {
  DropFileInfo info;
  info.CallerName = std::move(name);
  info.MinutesLeft = minutes;
  info.DisplayMode = display;
  info.NodeNumber = std::move(node);
  info.Line = line;
  info.SocketHandle = handle;
  return info;
}

// The bytes go to disk as given, so CR, LF, end marks and control bytes reach the parser
// unchanged.
void WriteText(const std::string& path, std::string_view text) {
  WriteBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

// The same name rule for every source of a caller's name.
TEST(CallerNames, AreCleanedTrimmedAndCutTo35InEveryFile) {
  struct Case {
    std::string Raw, Name;
  };
  // The expected rule: escape sequences are removed whole, control bytes are removed, other high
  // bytes stay, blanks are trimmed and the result is cut to 35 bytes and trimmed again. Worked
  // case: 34 A's plus " Bee" is cut to 34 A's and a space, and the trailing space then goes.
  const Case cases[] = {
      {"Sir Percival", "Sir Percival"},
      {"   Sir Percival   ", "Sir Percival"},
      {"\x1b[2J\x1b[31mSir Evil\x1b[0m", "Sir Evil"},  // sequences go whole
      {"\x1b]0;title\aSir Evil", "Sir Evil"},
      {"\aSir\b Bob\x7f", "Sir Bob"},
      {"\t Gawain \t", "Gawain"},
      {"Jos\x82 \x8e", "Jos\x82 \x8e"},
      {"\xffMordred", "Mordred"},
      {std::string(40, 'A'), std::string(35, 'A')},
      {std::string(34, 'A') + " Bee", std::string(34, 'A')},          // cut, then the trailing blank goes
      {"\a\b\x7f" + std::string(35, 'B'), std::string(35, 'B')},     // removed bytes take no room
      {"\x1b\x1b\x1b" + std::string(35, 'B'), std::string(34, 'B')},  // ESC B is a sequence: it takes a B
      {"\a\b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Raw);
    EXPECT_EQ(ParseDoor32Sys(File(Door32Lines, {{6, ""}, {7, c.Raw}}, "\n")).CallerName, c.Name);
    EXPECT_EQ(ParseDoorSys(File(DoorSysLines, {{10, c.Raw}})).CallerName, c.Name);
    EXPECT_EQ(ParseDorInfo(File(DorInfoLines, {{7, c.Raw}, {8, ""}}), "1").CallerName, c.Name);
    // Local identity also needs a second line with minutes and display mode, or it fails with
    // error 100, so "30 1" is appended.
    const auto local = ParseLocalIdentity(c.Raw + "\r\n30 1\r\n");
    ASSERT_TRUE(local.Identity);
    EXPECT_EQ(local.Identity->CallerName, c.Name);
  }
}

// Beside the name the game knows a caller by, the other one a file gives
// (to tell a sysop named in the configuration by the wrong one).
TEST(CallerNames, TheOtherNameIsTheOneTheGameDoesNotUse) {
  struct Case {
    const char* What;
    DropFileInfo Got;
    const char *Caller, *Other;
  };
  std::vector<std::string> shortDoorSys(DoorSysLines.begin(), DoorSysLines.begin() + 31);
  const Case cases[] = {
      {"DOOR32.SYS", ParseDoor32Sys(File(Door32Lines, {})), "Sir Percival", "Percival Smith"},
      {"DOOR32.SYS, blank alias", ParseDoor32Sys(File(Door32Lines, {{7, " "}})), "Percival Smith", ""},
      {"DOOR32.SYS, no real name", ParseDoor32Sys(File(Door32Lines, {{6, ""}})), "Sir Percival", ""},
      {"DOOR32.SYS, cleaned", ParseDoor32Sys(File(Door32Lines, {{6, "\x1b[2J Percy \a"}})), "Sir Percival",
       "Percy"},
      {"DOOR.SYS", ParseDoorSys(File(DoorSysLines, {})), "Percival Smith", "Percy"},
      {"DOOR.SYS of 31 lines", ParseDoorSys(File(shortDoorSys, {})), "Percival Smith", ""},
      {"DORINFO1.DEF", ParseDorInfo(File(DorInfoLines, {}), "1"), "Percival Smith", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(c.Got.CallerName, c.Caller);
    EXPECT_EQ(c.Got.OtherName, c.Other);
  }
}

TEST(Door32Sys, RealWorldShapes) {
  struct Case {
    const char* What;
    std::string Text;
    DropFileInfo Want;
  };
  const Case cases[] = {
      {"socket door", File(Door32Lines, {}), Info("Sir Percival", 45, 1, "3", CallerLine::Socket, 5)},
      {"stdio door, fixed 546 minutes", File(Door32Lines, {{1, "2"}, {2, "-1"}, {9, "546"}, {11, "1"}}),
       Info("Sir Percival", 546, 1, "1", CallerLine::Stdio)},
      {"comm type 0, time in seconds, plain terminal",
       File(Door32Lines, {{1, "0"}, {2, "0"}, {9, "2700"}, {10, "0"}, {11, "2"}}),
       Info("Sir Percival", 45, 0, "2", CallerLine::Local)},
      {"serial line", File(Door32Lines, {{1, "1"}, {2, "1"}}),
       Info("Sir Percival", 45, 1, "3", CallerLine::Stdio)},
      {"blank alias: the real name", File(Door32Lines, {{7, "  "}}),
       Info("Percival Smith", 45, 1, "3", CallerLine::Socket, 5)},
      {"extra lines, blanks around values, DOS end mark",
       File(Door32Lines, {{1, " 2 "}, {2, "\t5"}, {9, "45  "}, {14, "extra"}}) + "\x1a garbage\n",
       Info("Sir Percival", 45, 1, "3", CallerLine::Socket, 5)},
      {"byte-order mark", "\xEF\xBB\xBF" + File(Door32Lines, {}),
       Info("Sir Percival", 45, 1, "3", CallerLine::Socket, 5)},
      {"short file", "2\n9\n", Info("", DefaultMinutes, 1, "1", CallerLine::Socket, 9)},
      {"empty file", "", Info("", DefaultMinutes, 1, "1", CallerLine::Stdio)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ExpectSame(ParseDoor32Sys(c.Text), c.Want);
    // Cases already written with "\n" come through unchanged, so they are checked twice in the
    // same form.
    std::string lf = c.Text;  // the same file with LF line ends
    std::erase(lf, '\r');
    ExpectSame(ParseDoor32Sys(lf), c.Want);
  }
}

TEST(Door32Sys, CallerLineFromCommTypeAndHandle) {
  struct Case {
    std::string CommType, Handle;
    CallerLine Line;
    int SocketHandle;
  };
  // Only comm type "2" with a handle above zero that fits a descriptor gives a socket; a zero,
  // negative, blank, non-numeric or oversized handle falls back to stdio with -1. Comm type "0" is
  // always local, and every other value is stdio.
  const Case cases[] = {
      {"2", "5", CallerLine::Socket, 5},
      {"2", "1023", CallerLine::Socket, 1023},
      {"2", "-1", CallerLine::Stdio, -1},
      {"2", "0", CallerLine::Stdio, -1},
      {"2", "", CallerLine::Stdio, -1},
      {"2", "five", CallerLine::Stdio, -1},
      {"2", "99999999999", CallerLine::Stdio, -1},  // no descriptor is that large
      {"0", "-1", CallerLine::Local, -1},
      {"0", "7", CallerLine::Local, -1},  // comm type 0 is local whatever the handle
      {"1", "1", CallerLine::Stdio, -1},
      {"3", "5", CallerLine::Stdio, -1},
      {"", "5", CallerLine::Stdio, -1},
      {"telnet", "5", CallerLine::Stdio, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.CommType + "/" + c.Handle);
    const DropFileInfo info = ParseDoor32Sys(File(Door32Lines, {{1, c.CommType}, {2, c.Handle}}, "\n"));
    EXPECT_EQ(info.Line, c.Line);
    EXPECT_EQ(info.SocketHandle, c.SocketHandle);
  }
}

TEST(Door32Sys, MinutesLeftAreKeptSane) {
  struct Case {
    std::string Line9;
    int Minutes;
  };
  // Values from 1 to 1440 are minutes capped at 999; larger values are seconds divided by 60 with
  // the remainder dropped, so 1441 gives 24 and 5430 gives 90, while 86400 gives 1440 and is then
  // capped at 999. Zero, negative, fractional, non-numeric and overflowing values give
  // DefaultMinutes.
  const Case cases[] = {
      {"45", 45},
      {"1", 1},
      {"999", 999},
      {"1000", 999},
      {"1440", 999},  // a day: still minutes
      {"1441", 24},   // more than a day: seconds
      {"3600", 60},
      {"5430", 90},
      {"86400", 999},
      {"0", DefaultMinutes},
      {"-1", DefaultMinutes},
      {"", DefaultMinutes},
      {"N/A", DefaultMinutes},
      {"45.5", DefaultMinutes},
      {"99999999999999999999", DefaultMinutes},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseDoor32Sys(File(Door32Lines, {{9, c.Line9}})).MinutesLeft, c.Minutes) << c.Line9;
}

TEST(Door32Sys, OnlyEmulationZeroIsPlain) {
  // The emulation is read as a number, so "00" counts as zero too; a blank or non-numeric line
  // stays ANSI.
  const std::pair<std::string, int> cases[] = {{"0", 0}, {"00", 0}, {"1", 1}, {"2", 1},
                                               {"3", 1}, {"4", 1},  {"", 1},  {"ANSI", 1}};
  for (const auto& [emulation, mode] : cases)
    EXPECT_EQ(ParseDoor32Sys(File(Door32Lines, {{10, emulation}})).DisplayMode, mode) << emulation;
  EXPECT_EQ(ParseDoor32Sys("2\n5\n").DisplayMode, 1);  // no line 10 at all
}

TEST(NodeNumbers, AreOneOrTwoDigitsElseOne) {
  const std::pair<std::string, std::string> cases[] = {
      {"3", "3"},   {"12", "12"}, {"99", "99"}, {"07", "7"}, {" 4 ", "4"}, {"0", "1"},
      {"100", "1"}, {"-2", "1"},  {"A", "1"},   {"1a", "1"}, {"", "1"},
  };
  for (const auto& [line, node] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(ParseDoor32Sys(File(Door32Lines, {{11, line}})).NodeNumber, node);
    EXPECT_EQ(ParseDoorSys(File(DoorSysLines, {{4, line}})).NodeNumber, node);
  }
  EXPECT_EQ(ParseDoor32Sys(File(Door32Lines, {}).substr(0, 30)).NodeNumber, "1");
}

TEST(DoorSys, RealWorldShapes) {
  const std::vector<std::string> thirtyOne(DoorSysLines.begin(), DoorSysLines.begin() + 31);
  struct Case {
    const char* What;
    std::string Text;
    DropFileInfo Want;
  };
  const Case cases[] = {
      {"52 lines", File(DoorSysLines, {}), Info("Percival Smith", 60, 1, "2", CallerLine::Stdio)},
      {"31 lines, local, COM0 without colon, trailing blanks",
       File(thirtyOne, {{1, "COM0"}, {4, "1 "}, {10, "Percival Smith   "}, {18, "5430"}, {19, "90"}}),
       Info("Percival Smith", 90, 1, "1", CallerLine::Local)},
      {"31 lines and blank ones", File(thirtyOne, {{1, "COM0:"}}) + "\r\n\r\n\r\n",
       Info("Percival Smith", 60, 1, "2", CallerLine::Local)},
      {"no graphics", File(DoorSysLines, {{20, "NG"}}),
       Info("Percival Smith", 60, 0, "2", CallerLine::Stdio)},
      {"cut before the time", File(DoorSysLines, {}).substr(0, 90),
       Info("Percival Smith", DefaultMinutes, 0, "2", CallerLine::Stdio)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ExpectSame(ParseDoorSys(c.Text), c.Want);
    std::string lf = c.Text;
    std::erase(lf, '\r');
    ExpectSame(ParseDoorSys(lf), c.Want);
  }
}

TEST(DoorSys, PortGraphicsAndTime) {
  // Only port COM0, in any case and with or without the colon, is local; any other port, blank
  // included, is stdio.
  const std::pair<std::string, CallerLine> ports[] = {
      {"COM0:", CallerLine::Local}, {"COM0", CallerLine::Local},   {"com0:", CallerLine::Local},
      {"COM1:", CallerLine::Stdio}, {"COM10:", CallerLine::Stdio}, {"", CallerLine::Stdio},
  };
  for (const auto& [port, line] : ports)
    EXPECT_EQ(ParseDoorSys(File(DoorSysLines, {{1, port}})).Line, line) << port;

  // Only "GR" in any case selects ANSI; every other value, blank included, is plain.
  const std::pair<std::string, int> graphics[] = {{"GR", 1}, {"gr", 1}, {"NG", 0}, {"7E", 0}, {"", 0}};
  for (const auto& [gr, mode] : graphics)
    EXPECT_EQ(ParseDoorSys(File(DoorSysLines, {{20, gr}})).DisplayMode, mode) << gr;

  struct Time {
    std::string Seconds, Minutes;
    int Want;
  };
  const Time times[] = {
      {"3600", "60", 60},       {"5430", "1", 90},  // the seconds win over the minutes
      {"30", "0", 1},           {"0", "25", 25},     {"", "25", 25},    {"x", "25", 25},
      {"-60", "25", 25},        {"999999", "", 999}, {"", "5000", 999}, {"0", "0", DefaultMinutes},
      {"", "", DefaultMinutes},
  };
  for (const Time& t : times)
    EXPECT_EQ(ParseDoorSys(File(DoorSysLines, {{18, t.Seconds}, {19, t.Minutes}})).MinutesLeft, t.Want)
        << t.Seconds << "/" << t.Minutes;
}

TEST(DorInfo, RealWorldShapes) {
  struct Case {
    const char* What;
    std::string Text;
    DropFileInfo Want;
  };
  const Case cases[] = {
      {"serial caller, baud with framing", File(DorInfoLines, {}),
       Info("Percival Smith", 45, 1, "1", CallerLine::Stdio)},
      {"console", File(DorInfoLines, {{4, "COM0"}, {5, "0"}}),
       Info("Percival Smith", 45, 1, "1", CallerLine::Local)},
      {"port 0, graphics 2", File(DorInfoLines, {{4, "0"}, {10, "2"}}),
       Info("Percival Smith", 45, 1, "1", CallerLine::Local)},
      {"plain, one name", File(DorInfoLines, {{8, ""}, {10, "0"}}),
       Info("Percival", 45, 0, "1", CallerLine::Stdio)},
      {"blanks around the names", File(DorInfoLines, {{7, "  Percival "}, {8, " Smith  "}}),
       Info("Percival Smith", 45, 1, "1", CallerLine::Stdio)},
      {"last name only", File(DorInfoLines, {{7, ""}}), Info("Smith", 45, 1, "1", CallerLine::Stdio)},
      {"no time", File(DorInfoLines, {{12, "0"}}),
       Info("Percival Smith", DefaultMinutes, 1, "1", CallerLine::Stdio)},
      {"too much time", File(DorInfoLines, {{12, "2000"}}),
       Info("Percival Smith", 999, 1, "1", CallerLine::Stdio)},
      {"short file", Join({"BBS", "A", "B", "COM0"}, "\n"),
       Info("", DefaultMinutes, 0, "1", CallerLine::Local)},
      {"extra lines", File(DorInfoLines, {{20, "more"}}),
       Info("Percival Smith", 45, 1, "1", CallerLine::Stdio)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ExpectSame(ParseDorInfo(c.Text, "1"), c.Want);
    std::string lf = c.Text;
    std::erase(lf, '\r');
    ExpectSame(ParseDorInfo(lf, "1"), c.Want);
  }
}

TEST(DorInfo, NodeFromTheFileName) {
  // The node comes from the text given in place of the DORINFO file-name digit: digits 1 to 9
  // stay, "0" means node 10, a letter is upper-cased, "12" is kept, and "#" or an empty text give
  // "1".
  const std::pair<std::string, std::string> cases[] = {
      {"1", "1"}, {"3", "3"},   {"9", "9"}, {"0", "10"}, {"a", "A"},
      {"F", "F"}, {"12", "12"}, {"#", "1"}, {"", "1"},
  };
  for (const auto& [n, node] : cases)
    EXPECT_EQ(ParseDorInfo(File(DorInfoLines, {}), n).NodeNumber, node) << n;
}

TEST(FindFileNoCase, ExactNameFirstThenAnyCase) {
  ScratchDir dir;
  WriteText(dir / "DOOR.SYS", "x");
  WriteText(dir / "door.sys", "x");
  WriteText(dir / "door32.sys", "x");

  // An exact name wins over a case-blind match even though other spellings exist.
  EXPECT_EQ(FindFileNoCase(dir.Path, "DOOR.SYS"), dir / "DOOR.SYS");
  EXPECT_EQ(FindFileNoCase(dir.Path, "door.sys"), dir / "door.sys");
  // With no exact match, the lowest matching name in byte order is chosen; upper-case letters sort
  // before lower-case ones, so "DOOR.SYS" beats "door.sys". The whole name must match, so
  // "DOOR32.SY" finds nothing.
  EXPECT_EQ(FindFileNoCase(dir.Path, "Door.Sys"), dir / "DOOR.SYS");  // the lowest in byte order
  EXPECT_EQ(FindFileNoCase(dir.Path, "DOOR32.SYS"), dir / "door32.sys");
  EXPECT_EQ(FindFileNoCase(dir.Path, "DORINFO1.DEF"), std::nullopt);
  EXPECT_EQ(FindFileNoCase(dir.Path, "DOOR32.SY"), std::nullopt);

  // dir.Path ends in a slash, which pop_back removes to show that the slash is optional.
  std::string noSlash = dir.Path;
  noSlash.pop_back();
  EXPECT_EQ(FindFileNoCase(noSlash, "DOOR32.SYS"), dir / "door32.sys");
  EXPECT_EQ(FindFileNoCase(dir / "missing/", "DOOR32.SYS"), std::nullopt);
}

TEST(ReadDropFile, ChoosesTheFileLikeTheHostWroteIt) {
  // Each kind of file names a different caller, so the name tells which was read.
  const std::string door32 = File(Door32Lines, {{7, "Door32 Caller"}}, "\n");
  const std::string doorSys = File(DoorSysLines, {{10, "DoorSys Caller"}});
  const std::string dorInfo = File(DorInfoLines, {{7, "DorInfo"}, {8, "Caller"}});
  struct Case {
    std::vector<std::pair<std::string, std::string>> Files;
    bool UseDoorSys;
    std::string Read;  // the file read, empty when none
    std::string Caller;
    std::string Node;
    int Reason;
  };
  // door32.sys is chosen first whatever the flag. With the flag on, DOOR.SYS comes next and
  // DORINFO files are never read, so a lone DORINFO1.DEF gives DoorSysNotFound. With it off,
  // DOOR.SYS is ignored: DORINFO1.DEF wins, otherwise a single DORINFO file with one character in
  // the number position is read and gives the node. Names with no character or two characters
  // there, and other near names, are not drop files. Success has reason 0.
  const Case cases[] = {
      {{{"door32.sys", door32}, {"DOOR.SYS", doorSys}, {"DORINFO1.DEF", dorInfo}},
       false,
       "door32.sys",
       "Door32 Caller",
       "3",
       0},
      {{{"door32.sys", door32}, {"DOOR.SYS", doorSys}, {"DORINFO1.DEF", dorInfo}},
       true,
       "door32.sys",
       "Door32 Caller",
       "3",
       0},
      {{{"DOOR.SYS", doorSys}, {"DORINFO1.DEF", dorInfo}}, true, "DOOR.SYS", "DoorSys Caller", "2", 0},
      {{{"door.sys", doorSys}}, true, "door.sys", "DoorSys Caller", "2", 0},
      {{{"DOOR.SYS", doorSys}, {"DORINFO1.DEF", dorInfo}}, false, "DORINFO1.DEF", "DorInfo Caller", "1", 0},
      {{{"dorinfo1.def", dorInfo}}, false, "dorinfo1.def", "DorInfo Caller", "1", 0},
      {{{"DORINFO3.DEF", dorInfo}}, false, "DORINFO3.DEF", "DorInfo Caller", "3", 0},
      {{{"dorinfoa.def", dorInfo}}, false, "dorinfoa.def", "DorInfo Caller", "A", 0},
      {{{"DORINFO0.DEF", dorInfo}}, false, "DORINFO0.DEF", "DorInfo Caller", "10", 0},
      {{{"DORINFO2.DEF", "junk"}, {"DORINFO1.DEF", dorInfo}},
       false,
       "DORINFO1.DEF",
       "DorInfo Caller",
       "1",
       0},
      // Two others and no DORINFO1.DEF: the game cannot tell which is its own.
      {{{"DORINFO2.DEF", dorInfo}, {"DORINFO3.DEF", dorInfo}},
       false,
       "",
       "",
       "",
       DropFileReason::DorInfoNotFound},
      {{{"DORINFO.DEF", dorInfo},
        {"DORINFO12.DEF", dorInfo},
        {"DORINFO_.DEF", dorInfo},
        {"door32.sys.bak", door32}},
       false,
       "",
       "",
       "",
       DropFileReason::DorInfoNotFound},
      {{{"DOOR.SYS", doorSys}}, false, "", "", "", DropFileReason::DorInfoNotFound},
      {{}, false, "", "", "", DropFileReason::DorInfoNotFound},
      {{{"DORINFO1.DEF", dorInfo}}, true, "", "", "", DropFileReason::DoorSysNotFound},
      {{}, true, "", "", "", DropFileReason::DoorSysNotFound},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // The flag and the file names go into the trace so a failure tells which case it was.
    std::string trace = c.UseDoorSys ? "DOOR.SYS on:" : "DOOR.SYS off:";
    for (const auto& [name, text] : c.Files) {
      trace += " " + name;
      WriteText(dir / name, text);
    }
    SCOPED_TRACE(trace);
    const DropFileResult result = ReadDropFile(dir.Path, c.UseDoorSys);
    EXPECT_EQ(result.Reason, c.Reason);
    if (c.Read.empty()) {
      EXPECT_FALSE(result.Info);
      continue;
    }
    ASSERT_TRUE(result.Info);
    EXPECT_EQ(result.Info->SourceFile, dir / c.Read);
    EXPECT_EQ(result.Info->CallerName, c.Caller);
    EXPECT_EQ(result.Info->NodeNumber, c.Node);
  }
}

TEST(ReadDropFile, FindsTheFileInTheCurrentDirectory) {
  ScratchDir dir;
  WriteText(dir / "door32.sys", File(Door32Lines, {}, "\n"));
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path);
  // An empty directory means the current one, and SourceFile is then the bare file name.
  const DropFileResult result = ReadDropFile("", false);
  // The old directory is restored before the asserts, so a failed ASSERT cannot leave the process
  // inside the scratch directory.
  std::filesystem::current_path(before);
  ASSERT_TRUE(result.Info);
  EXPECT_EQ(result.Info->SourceFile, "door32.sys");
  EXPECT_EQ(result.Info->CallerName, "Sir Percival");
}

TEST(ReadDropFile, ProblemsWithTheDirectoryOrTheFileAreReason6) {
  {
    ScratchDir dir;
    // A missing directory and a plain file used as a directory both count as directory problems,
    // with the flag off or on.
    EXPECT_EQ(ReadDropFile(dir / "missing/", false).Reason, DropFileReason::DirectoryProblem);
    WriteText(dir / "plain", "not a directory");
    EXPECT_EQ(ReadDropFile(dir / "plain/", true).Reason, DropFileReason::DirectoryProblem);
  }
  {
    // A found file that cannot be read is a problem, not a reason to try the next kind.
    ScratchDir dir;
    WriteText(dir / "DORINFO1.DEF", File(DorInfoLines, {}));
    // A directory named DOOR32.SYS is found first and cannot be read; the readable DORINFO1.DEF is
    // not tried after it.
    std::filesystem::create_directory(dir / "DOOR32.SYS");
    const DropFileResult result = ReadDropFile(dir.Path, false);
    EXPECT_FALSE(result.Info);
    EXPECT_EQ(result.Reason, DropFileReason::DirectoryProblem);
  }
  {
    ScratchDir dir;
    // A symlink to nothing is found by name but cannot be opened.
    std::filesystem::create_symlink(dir / "nowhere", dir / "door32.sys");
    EXPECT_EQ(ReadDropFile(dir.Path, false).Reason, DropFileReason::DirectoryProblem);
  }
  {
    ScratchDir dir;  // a pipe must not block the read
    // Opening a FIFO for reading waits for a writer, so this test would hang if the reader opened
    // it.
    ASSERT_EQ(::mkfifo((dir / "door.sys").c_str(), 0600), 0);
    EXPECT_EQ(ReadDropFile(dir.Path, true).Reason, DropFileReason::DirectoryProblem);
  }
  {
    // Up to the cap a file is read whatever its padding; one byte more is refused.
    ScratchDir dir;
    std::string text = File(Door32Lines, {});
    // Newlines pad the file to exactly MaxDropFileBytes; the parser ignores the blank lines, so
    // the caller still reads normally.
    text += std::string(MaxDropFileBytes - text.size(), '\n');
    WriteText(dir / "DOOR32.SYS", text);
    const DropFileResult fits = ReadDropFile(dir.Path, false);
    ASSERT_TRUE(fits.Info);
    EXPECT_EQ(fits.Info->CallerName, "Sir Percival");
    WriteText(dir / "DOOR32.SYS", text + "\n");
    const DropFileResult tooBig = ReadDropFile(dir.Path, false);
    EXPECT_FALSE(tooBig.Info);
    EXPECT_EQ(tooBig.Reason, DropFileReason::DirectoryProblem);
  }
}

TEST(LocalIdentity, ReadsNameMinutesAndDisplayMode) {
  struct Case {
    std::string Text, Name;
    int Minutes, Display;
  };
  // The whole first line is the name; the next non-blank text gives minutes, then display mode, on
  // one line or two, and words after them are ignored. Only display 1 (also written "+1") is ANSI.
  // Minutes of 0 or below give DefaultMinutes and 5000 is capped at 999. An empty name is still a
  // success, and text after 0x1a is ignored.
  const Case cases[] = {
      {"Sir Percival\r\n60 1\r\n", "Sir Percival", 60, 1},
      {"Sir Percival\n60\n0\n", "Sir Percival", 60, 0},
      {"Sir Percival\n\n  120\t1  and more words\nmore lines\n", "Sir Percival", 120, 1},
      {"Sir Percival\n30 2", "Sir Percival", 30, 0},  // only 1 is ANSI
      {"Sir Percival\n0 1\n", "Sir Percival", DefaultMinutes, 1},
      {"Sir Percival\n-5 1\n", "Sir Percival", DefaultMinutes, 1},
      {"Sir Percival\n5000 +1\n", "Sir Percival", 999, 1},
      {"\n30 1\n", "", 30, 1},
      {"  " + std::string(40, 'K') + "\n30 1\n", std::string(35, 'K'), 30, 1},
      {"\x1b[5mSir\x1b[0m Bob\r\n30 1\x1a", "Sir Bob", 30, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const LocalIdentityResult result = ParseLocalIdentity(c.Text);
    EXPECT_EQ(result.ErrorCode, 0);
    ASSERT_TRUE(result.Identity);
    EXPECT_EQ(result.Identity->CallerName, c.Name);
    EXPECT_EQ(result.Identity->MinutesLeft, c.Minutes);
    EXPECT_EQ(result.Identity->DisplayMode, c.Display);
  }
}

TEST(LocalIdentity, AFileThatDoesNotParseGivesTheReadError) {
  // Error 100 means the minutes and mode were not both found: the text ends, only blanks follow,
  // or the end mark cuts them off. Error 106 means a token is there but is not a whole integer, or
  // is too large to accept, so 99999 fails where 5000 is capped.
  const std::pair<std::string, int> cases[] = {
      {"", 100},
      {"Sir Percival", 100},
      {"Sir Percival\n", 100},
      {"Sir Percival 60 1\n", 100},  // the whole first line is the name
      {"Sir Percival\r\n60\r\n", 100},
      {"Sir Percival\n60\n  \n\t\n", 100},
      {"Sir Percival\n60\x1a 1\n", 100},  // nothing after the end mark
      {"Sir Percival\nsixty 1\n", 106},
      {"Sir Percival\n60 x\n", 106},
      {"Sir Percival\n60abc 1\n", 106},
      {"Sir Percival\n60 1.5\n", 106},
      {"Sir Percival\n- 1\n", 106},
      {"Sir Percival\n+-6 1\n", 106},
      {"Sir Percival\n99999 1\n", 106},
  };
  for (const auto& [text, error] : cases) {
    const LocalIdentityResult result = ParseLocalIdentity(text);
    EXPECT_FALSE(result.Identity) << text;
    EXPECT_EQ(result.ErrorCode, error) << text;
  }
}
