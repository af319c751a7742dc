/*
 * Runs one call into the realm from start to end. RunRealm prepares the local screen and random
 * draws, checks the data files and configuration, and handles the command word (MAINTAIN, LOCAL,
 * SYSOP). It then opens the door, identifies the caller from a drop file or locally, checks the
 * barred names, takes the one-node lock and enters the realm. From the door's opening on, every
 * end passes through EndOfCall, installed as the door's end hook, which writes the closing text,
 * frees the loaded tables and throws ProgramExit for RunRealm to turn into the exit code. A
 * run-time error is kept in PendingError so that EndOfCall reports it first.
 */
#include "call/Call.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "call/CallState.h"
#include "call/Prompts.h"
#include "call/Realm.h"
#include "challenge/Challenges.h"
#include "door/Door.h"
#include "door/DropFiles.h"
#include "files/Files.h"
#include "random/Random.h"
#include "screen/LocalScreen.h"
#include "scrolls/Scrolls.h"
#include "store/News.h"
#include "store/Store.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

// CGA colour numbers for this file's own output, used as foregrounds on black.
constexpr int White = 15, Yellow = 14, LightGreen = 10;

// Set by RunRealm's catch blocks before DoorExit; EndOfCall tests it first, so a run-time error is
// reported and becomes the exit code instead of the normal goodbye. RunRealm resets it to 0 on
// entry.
int PendingError = 0;  // a run-time error ended the call

// ------------------------------------------------------------ local console --

// Before a caller channel exists the local screen is standard output: drawn
// as on a terminal when it is one, written as plain lines otherwise.
void ConsoleLine(int fg, const std::string& text) {
  // On a terminal the line reaches standard output only through ConsoleShow's rendered frame;
  // otherwise ConsoleShow draws nothing, so the text is also written here as a plain line ending
  // in LF.
  ScreenSetAttr(Attr(fg, 0));
  ScreenPut(text + "\r\n");
  if (!::isatty(STDOUT_FILENO)) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
}

// Draws the whole local screen as UTF-8 terminal output only when standard output is a terminal;
// the flush happens in both cases, so ConsoleLine's plain lines also appear at once.
void ConsoleShow() {
  if (::isatty(STDOUT_FILENO)) {
    TerminalRenderer renderer;
    renderer.Utf8 = true;
    std::string frame = RenderScreen(renderer, LocalScreen);
    std::fwrite(frame.data(), 1, frame.size(), stdout);
    std::fputs("\r\n", stdout);
  }
  std::fflush(stdout);
}

// ------------------------------------------------------------------ gates --

void Refuse(const char* message, int whiteLine) {
  // A non-zero whiteLine selects the longer form headed by the King's line; either way the caller
  // must press Enter before the call ends.
  DoorClearScreen();
  DoorNewLine();
  if (whiteLine) {
    WriteCentredLn(Yellow, "And the King doth speak...");
    DoorNewLine();
    WriteCentredLn(White, message);
    DoorNewLine();
    DoorNewLine();
  } else {
    WriteCentredLn(White, message);
    DoorNewLine();
  }
  PressReturn();
  // EndOfCall maps reasons 0..9 to exit code 0 and keeps any other, so this 50 stays the exit
  // code.
  DoorExit(50);
}

// Creates the lock atomically: false when another node holds it.
bool CreateLock() {
  // O_EXCL makes the check and the creation one step, so of two nodes that both passed the
  // FileExists test only one succeeds. EEXIST alone counts as busy; every other failure becomes a
  // RunError.
  int fd = ::open(LockFile, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw RunError(OpenErrorCode(errno), std::string(LockFile) + ": " + std::strerror(errno));
  }
  // The lock holds the node number and CRLF, which LockHolder reads back to recognise this node's
  // own lock.
  std::string content = Call.NodeNumber + "\r\n";
  bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ::close(fd);
  if (!written) throw RunError(ErrorCode::WriteFailed, LockFile);
  return true;
}

// Gives the lock's first line without a trailing CR, cut to two characters for comparison with
// Call.NodeNumber; a missing or empty file gives an empty string, which matches no node.
std::string LockHolder() {
  std::ifstream in(LockFile, std::ios::binary);
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line.substr(0, 2);
}

void TakeLock() {
  constexpr const char* Busy = "A Knight is already within the Realm..  Pray thee wait a while...";
  // A lock of another node refuses the caller; one naming this node is removed and then taken
  // anew.
  if (FileExists(LockFile)) {
    if (LockHolder() != Call.NodeNumber) Refuse(Busy, 0);
    std::remove(LockFile);  // this node's earlier call did not end cleanly
  }
  if (!CreateLock()) Refuse(Busy, 0);  // another node took it in between
}

// ---------------------------------------------------------- identification --

bool IsSocket(int fd) {
  // Only descriptors above 2 qualify, so the standard streams are never taken for the caller's
  // socket; a failed fstat also gives false.
  struct stat st {};
  return fd > 2 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A raw terminal channel (third argument true, where the drop-file cases pass false) when both
// standard streams are terminals, otherwise a byte stream over them.
std::unique_ptr<CallerChannel> LocalChannel() {
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO))
    return OpenTerminalChannel(STDIN_FILENO, STDOUT_FILENO, true);
  return OpenStreamChannel(STDIN_FILENO, STDOUT_FILENO);
}

// A null channel is stored as it is; the socket case passes one when the handle is not a socket.
void SetCaller(std::unique_ptr<CallerChannel> channel, bool local) {
  Door.Caller = std::move(channel);
  Door.LocalMode = local;
}

// Takes the caller's name, node, minutes and display mode from the drop file in the configured
// place. A drop file that cannot be read ends the call with ReadDropFile's reason, and with
// UseExitInfo set an EXITINFO.BBS must also be found there, or the call ends with NoExitInfo.
void IdentifyFromDropFile() {
  DropFileResult drop = ReadDropFile(Config.DropFilePath, Config.UseDoorSys != 0);
  if (!drop.Info) DoorExit(drop.Reason);
  if (Config.UseExitInfo && !FindFileNoCase(Config.DropFilePath, "EXITINFO.BBS"))
    DoorExit(EndReason::NoExitInfo);
  const DropFileInfo& info = *drop.Info;
  Call.CallerName = info.CallerName;
  Call.NodeNumber = info.NodeNumber;
  Call.TimeLeft = info.MinutesLeft;
  Call.DisplayMode = info.DisplayMode;
  switch (info.Line) {
    case CallerLine::Local:
      // The drop file says the caller sits at this machine, but a door call
      // has no sysop keyboard: the terminal is the caller's, without hot keys.
      SetCaller(::isatty(STDIN_FILENO) ? OpenTerminalChannel(STDIN_FILENO, STDOUT_FILENO, false)
                                       : OpenStreamChannel(STDIN_FILENO, STDOUT_FILENO),
                true);
      break;
    case CallerLine::Socket:
      // A socket line needs a real socket descriptor; anything else leaves the door with no caller
      // channel.
      SetCaller(IsSocket(info.SocketHandle) ? OpenTelnetChannel(info.SocketHandle) : nullptr, false);
      break;
    // The caller's line is the standard streams, as for a local caller, but marked as remote.
    case CallerLine::Stdio:
      SetCaller(::isatty(STDIN_FILENO) ? OpenTerminalChannel(STDIN_FILENO, STDOUT_FILENO, false)
                                       : OpenStreamChannel(STDIN_FILENO, STDOUT_FILENO),
                false);
      break;
  }
}

// The caller is the configured sysop, with 999 minutes and display mode 1; with LOCAL and a
// VRLOCAL.SYS present, that file's identity replaces all three, and a file that does not parse
// ends the run with its RunError.
void IdentifyLocally(bool readLocalFile) {
  Call.CallerName = Config.SysopName;
  Call.TimeLeft = 999;
  Call.DisplayMode = 1;
  std::string path = DataFile("VRLOCAL.SYS");
  if (readLocalFile && FileExists(path)) {
    auto bytes = ReadWholeFile(path, 64 * 1024);
    LocalIdentityResult local =
        ParseLocalIdentity(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!local.Identity) throw RunError(local.ErrorCode, path + ": not a local caller's file");
    Call.CallerName = local.Identity->CallerName;
    Call.TimeLeft = local.Identity->MinutesLeft;
    Call.DisplayMode = local.Identity->DisplayMode;
  }
}

// Shows the six report lines on the local screen, sends them to the caller's line when there is
// one, appends them to the error log with CRLF ends, and then holds the screen for five seconds.
void WriteErrorReport(int code) {
  std::array<std::string, 6> lines = {"Date : " + DoorDate() + " At " + DoorTime(),
                                      "",
                                      "Run-time Error !!",
                                      "",
                                      "Exitcode = " + std::to_string(code) + " " + ErrorText(code),
                                      ""};
  for (const std::string& line : lines) {
    ScreenSetAttr(Attr(7, 0));
    ScreenPut(line + "\r\n");
  }
  // Without a caller channel the report can only reach standard output through ConsoleShow; the
  // same choice picks the kind of wait below.
  if (Door.Caller)
    DoorFlush();
  else
    ConsoleShow();
  // A log that cannot be opened is passed over, and the report still completes.
  if (std::FILE* log = std::fopen(ErrorLogFile, "ab")) {
    for (const std::string& line : lines) std::fprintf(log, "%s\r\n", line.c_str());
    std::fclose(log);
  }
  if (Door.Caller)
    DoorDelay(5000);
  else
    std::this_thread::sleep_for(std::chrono::seconds(5));
}

}  // namespace

// Builds the error text from a padded kind chosen by code range and the code's description, or
// else the number itself. Example: 101 gives "I/O ERROR      :Disk write error", 120 gives "I/O
// ERROR      :120", and 0 or 300 falls under UNKNOWN ERROR.
std::string ErrorText(int code) {
  const char* kind = code >= 1 && code <= 99      ? "DOS ERROR      :"
                     : code >= 100 && code <= 149 ? "I/O ERROR      :"
                     : code >= 150 && code <= 199 ? "CRITICAL ERROR :"
                     : code >= 200 && code <= 249 ? "FATAL ERROR    :"
                                                  : "UNKNOWN ERROR  :";
  static const std::pair<int, const char*> Descriptions[] = {
      {2, "File not found"},
      {3, "Path not found"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {6, "Bad file handle"},
      {12, "Bad file access code"},
      {15, "Bad drive number"},
      {16, "Can't remove current dir"},
      {17, "Can't rename across drives"},
      {100, "Disk read error, read past eof on Typed File"},
      {101, "Disk write error"},
      {102, "File not assigned"},
      {103, "File not open"},
      {104, "File not open for input"},
      {105, "File not open for output"},
      {106, "Bad numeric format"},
      {150, "Disk is write-protected"},
      {151, "Unknown diskette unit"},
      {152, "Drive not ready"},
      {153, "Unknown command"},
      {154, "CRC error in data"},
      {155, "Bad drive request structure length"},
      {156, "Disk seek error"},
      {157, "Unknown diskette type"},
      {158, "Sector not found"},
      {159, "Printer out of paper"},
      {160, "Device write fault"},
      {161, "Device read fault"},
      {162, "Hardware failure"},
      {200, "Division by zero"},
      {201, "Range check"},
      {202, "Stack overflow"},
      {203, "Heap overflow (Not enough memory to run)"},
      {204, "Bad pointer operation"},
      {205, "Floating point overflow"},
      {206, "Floating point underflow"},
      {207, "Bad floating point operation"},
  };
  for (const auto& [number, text] : Descriptions)
    if (number == code) return std::string(kind) + text;
  return std::string(kind) + std::to_string(code);
}

// True when name occurs, without regard to case, anywhere inside some line of fileName; a missing
// file gives false. Each line loses a trailing CR and is cut to 255 characters before it is
// searched.
bool NameInList(const std::string& fileName, const std::string& name) {
  if (!FileExists(fileName)) return false;
  // Boyer-Moore with a bad-character table of 27 entries: A..Z in either case,
  // and one entry for every other character.
  auto index = [](char c) {
    char u = UpperCase(std::string(1, c))[0];
    return (u >= 'A' && u <= 'Z') ? u - 'A' : 26;
  };
  auto same = [](char a, char b) { return UpperCase(std::string(1, a)) == UpperCase(std::string(1, b)); };
  const int m = static_cast<int>(name.size());
  std::array<int, 27> skip;
  skip.fill(m);
  // Each entry ends as the distance from that character's last place in name to the name's end;
  // characters absent from name keep m. Example with "ABA": m is 3, and the steps set A to 2, then
  // B to 1, then A to 0, leaving every other entry at 3.
  for (int i = 1; i <= m; ++i)
    skip[static_cast<std::size_t>(index(name[static_cast<std::size_t>(i - 1)]))] = m - i;

  std::ifstream in(fileName, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = line.substr(0, 255);
    const int n = static_cast<int>(line.size());
    // p is the start of the window in the line; the window is compared from its right end, with j
    // counting down from m.
    for (int p = 0; p + m <= n;) {
      int j = m;
      while (j >= 1 && same(line[static_cast<std::size_t>(p + j - 1)], name[static_cast<std::size_t>(j - 1)]))
        --j;
      // j at 0 means every character matched. The p < n test fails only for an empty name, so an
      // empty name matches any non-empty line and no empty one.
      if (j == 0) {
        if (p < n) return true;
        break;
      }
      // Align the line's character with its last place in the name (not past
      // the mismatch), or move one place on.
      int shift = skip[static_cast<std::size_t>(index(line[static_cast<std::size_t>(p + j - 1)]))] - (m - j);
      p += std::max(1, shift);
    }
  }
  return false;
}

// The door's end hook, reached with the reason of every end. A pending run-time error comes first:
// its report is written and its code becomes the exit code, with no goodbye. Otherwise, inside the
// realm, the bulletins are written, the lock is removed and the tables are freed; then the
// reason's message is shown. Every path ends by throwing ProgramExit.
void EndOfCall(int reason) {
  if (PendingError) {
    WriteErrorReport(PendingError);
    throw ProgramExit{PendingError};
  }
  // InRealm is cleared before the door opens, so a call refused at the barred-names or lock check
  // never removes the lock file, which may belong to another node.
  if (Call.InRealm) {
    DoorClearScreen();
    DoorNewLine();
    WriteColour(LightGreen, 0, Strip(Centre("Ranking the Kingdom Knights...", 80, ' '), 'R', ' '));
    WriteNewsBulletin();
    WriteRankBulletin();
    DoorNewLine();
    DoorNewLine();
    std::remove(LockFile);
    FreeWeapons();
    FreeArmours();
    FreeMagics();
    FreeGuilds();
    FreeRoster();
    FreeFoes();
  }
  DoorStatusPage(10);
  auto say = [](const char* text) {
    DoorNewLine();
    WriteColourLn(White, 0, text);
  };
  switch (reason) {
    case EndReason::Normal:
      DoorNewLine();
      WriteColourLn(White, 0, " Returning to " + Config.BoardName);
      break;
    case EndReason::CarrierLost:
      // Local screen only: the caller is gone.
      ScreenSetAttr(Attr(7, 0));
      ScreenPut(" CARRIER LOSS!!         \r\n");
      if (Door.LocalMode) DoorFlush();
      if (!::isatty(STDERR_FILENO) && !Door.LocalMode) std::fputs(" CARRIER LOSS!!         \n", stderr);
      break;
    case EndReason::TimeLimit:
      say(" Thou hast exceeded Thine Time Limit!  ");
      break;
    case EndReason::Inactive:
      say(" Thou hast kept thy King waiting long enough...");
      break;
    case EndReason::NoDorInfo:
      say(" Tell the King file \"DORINFO1.DEF\" was not found!! ");
      break;
    case EndReason::NoExitInfo:
      say(" Tell the King file \"EXITINFO.BBS\" was not found!! ");
      break;
    case EndReason::DirectoryProblem:
      say(" The King is having Directory problems!! ");
      break;
    case 7:
      say(" CTS Error!  Inform the King, PLEASE!! ");
      break;
    case 8:
      DoorNewLine();
      break;
    case EndReason::NoDoorSys:
      say(" Tell the King file \"DOOR.SYS\" was not found!! ");
      break;
    default:
      break;
  }
  // Reasons in the range CarrierLost..Inactive save the knight's record before the call ends.
  if (Call.InRealm && reason >= EndReason::CarrierLost && reason <= EndReason::Inactive) SaveKnight(Knight);
  DoorFlush();
  // Example: Normal, or any reason from 0 to 9, exits with 0; DoorExit(100) after a missing driver
  // exits with 100.
  throw ProgramExit{reason >= 0 && reason <= 9 ? 0 : reason};
}

// Returns the process exit code: 0 after MAINTAIN or when data files are missing, 100 for an
// unknown command word, an error code when a RunError or an allocation failure ends the run, or
// the code of the ProgramExit that each door end throws.
int RunRealm(const std::vector<std::string>& words) {
  PendingError = 0;
  try {
    try {
      // S1-S3: the local screen, the random generator, the program's place.
      ResetLocalScreen();
      LocalWriteCentred(3, 10, 0, "\xFE \xFE \xFE                                  \xFE \xFE \xFE");
      LocalWriteCentred(3, 14, 0, "Veldrun Knights 1.3  -  a realm for every caller");
      ScreenGotoXY(8, 1);
      Randomize();
      // Whole-process tests fix the draws with this; play never sets it.
      if (const char* seed = std::getenv("VRREALM_TEST_SEED")) SeedRandom(std::strtoull(seed, nullptr, 10));
      // Each run starts from a fresh CallState, so nothing of an earlier run in the same process
      // carries over.
      Call = CallState{};
      Call.ProgramDir = ExecutableDir();
      Blink = false;

      // S4: the data files and the configuration.
      if (auto missing = MissingDataFile()) {
        ConsoleLine(7, "");
        ConsoleLine(White, CentreLine(DataFilesMessage, 80));
        ConsoleLine(7, "");
        ConsoleShow();
        return 0;
      }
      ReadConfig();
      WriteConfig();

      // S5: scroll and challenge files exist from now on.
      EnsureScrollFiles();
      EnsureChallengeFile();

      // S6-S7: the command line.
      Call.InRealm = false;
      // Only the first word counts, compared in upper case, so "local" acts as LOCAL.
      std::string word = words.empty() ? "" : UpperCase(words.front());
      // MAINTAIN loads each table and returns 0 without opening the door or identifying a caller.
      if (word == "MAINTAIN") {
        LoadWeapons();
        LoadArmours();
        LoadMagics();
        LoadGuilds();
        LoadRoster();
        LoadFoes();
        return 0;
      }
      if (!word.empty() && word != "LOCAL" && word != "SYSOP") {
        ConsoleLine(White, "");
        ConsoleLine(White, "\a  Valid Paramaters: ");
        ConsoleLine(White, "");
        ConsoleLine(White, "    VRREALM LOCAL      -Reads VRLOCAL.SYS if Found ");
        ConsoleLine(White, "    VRREALM SYSOP      -Reads Configuration for Sysop Name");
        ConsoleLine(White, "    VRREALM MAINTAIN   -Clean the Game");
        ConsoleLine(White, "");
        ConsoleShow();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // The usage text stays on screen for one second before the run returns 100.
        return 100;
      }

      // S8: the door from here on; every end passes through EndOfCall.
      DoorOpen(LocalChannel());
      DoorInstallSignals();
      Door.BufferedOutput = Config.BufferedOutput != 0;
      Door.InactivityMinutes = 4;
      Call.TimeLeft = 999;
      // Set last in this step: the error handlers below call DoorExit only once this hook is set,
      // and before that they report the error and return the code themselves.
      Door.EndOfCallHook = EndOfCall;

      // S9: who calls.
      if (word.empty())
        IdentifyFromDropFile();
      else
        IdentifyLocally(word == "LOCAL");
      // Copied after identification so that the door works with the identified caller's node,
      // minutes and display mode.
      Door.NodeNumber = Call.NodeNumber;
      Door.MinutesLeft = Call.TimeLeft;
      Door.DisplayMode = Call.DisplayMode;

      // S10: the caller's line.
      if (!DoorFossilPresent()) {
        SetCaller(LocalChannel(), true);
        ConsoleLine(7, "Warning!! FOSSIL Driver Not Detected!! ");
        DoorFlush();
        DoorDelay(100);
        if (word != "LOCAL") DoorExit(100);
      }

      // S11: barred names.
      if (NameInList(DataFile("VRNOPLAY.LST"), Call.CallerName))
        Refuse("Thou art not allowed within the Realm!!", 1);

      // S12: one node in the realm at a time.
      TakeLock();

      // S13: into the realm, never to return.
      RealmEntrance();
    } catch (const RunError& e) {
      // Before the hook exists, or while the door is already ending, the error is reported here
      // and its code returned; otherwise DoorExit ends the call, and EndOfCall finds PendingError
      // and reports it.
      PendingError = e.Code;
      if (Door.Ending || !Door.EndOfCallHook) {
        WriteErrorReport(e.Code);
        return e.Code;
      }
      DoorExit(e.Code);
    } catch (const std::bad_alloc&) {
      // An allocation failure becomes the HeapOverflow code and ends the same way as a RunError.
      PendingError = ErrorCode::HeapOverflow;
      if (Door.Ending || !Door.EndOfCallHook) {
        WriteErrorReport(PendingError);
        return PendingError;
      }
      DoorExit(PendingError);
    }
  } catch (const ProgramExit& exit) {
    // The caller's channel is released before the exit code is returned.
    Door.Caller.reset();
    return exit.ExitCode;
  }
  return 0;
}
