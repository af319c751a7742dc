#include "start/Call.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "challenge/Challenges.h"
#include "courtyard/Realm.h"
#include "door/Console.h"
#include "door/Door.h"
#include "door/DropFiles.h"
#include "files/Files.h"
#include "maintain/Maintain.h"
#include "prompts/Prompts.h"
#include "random/Random.h"
#include "screen/Colours.h"
#include "screen/LocalScreen.h"
#include "scrolls/Scrolls.h"
#include "start/SysopKeys.h"
#include "store/CallState.h"
#include "store/Gates.h"
#include "store/News.h"
#include "store/StoreLock.h"
#include "store/Store.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

int PendingError = 0;  // a run-time error ended the call

// What the drop file said besides the caller's name: his other name and the
// file's own name, for the notice on the King's name.
struct DropFileNames {
  std::string Other, File;
} DropNames;

// ------------------------------------------------------------------ gates --

void Refuse(const char* message, int whiteLine) {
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
  DoorExit(50);
}

// How long the maintenance run waits for the callers in the realm to leave.
// Whole-process tests shorten it; a sysop never sets it.
std::chrono::milliseconds LockWait() {
  if (const char* ms = std::getenv("VRREALM_TEST_LOCK_WAIT_MS")) return std::chrono::milliseconds(std::atol(ms));
  return std::chrono::minutes(2);
}

// The gate. With every node at once, a caller goes in unless he is in
// the realm on another node already, and waits while the daily run readies
// the realm (for as long as it may take: its wait for the callers, and the
// run); one caller at a time, anyone in the realm turns him away.
void TakeLock() {
  constexpr const char* Busy = "A Knight is already within the Realm..  Pray thee wait a while...";
  const bool shared = Config.OneCallerAtATime == 0;
  const auto deadline = std::chrono::steady_clock::now() + 3 * LockWait();
  bool told = false;
  for (;;) {
    switch (PassGate(Call.NodeNumber, Call.CallerName, shared)) {
      case GateAnswer::Entered:
        // The caller waited on the realm, not asleep: his idle time starts now.
        if (told) Door.LastKeyMs = Door.Clock();
        return;
      case GateAnswer::Busy:
        Refuse(Busy, 0);
        return;
      case GateAnswer::SameCaller:
        Refuse("Thy Knight is already within the Realm on another node..", 0);
        return;
      case GateAnswer::Maintenance:
        if (std::chrono::steady_clock::now() >= deadline) Refuse(Busy, 0);
        if (!told) {
          DoorClearScreen();
          DoorNewLine();
          WriteCentredLn(Yellow, "The Realm is being readied for a new day..  Pray thee wait a moment...");
          DoorNewLine();
          told = true;
        }
        DoorDelay(250);
        break;
    }
  }
}

// ------------------------------------------------------------- maintenance --

std::string LockedBy(const std::string& holder) {
  return holder == MaintenanceNode ? "another maintenance run" : "node " + holder;
}

// Puts the maintenance run into the realm and waits up to wait for the
// callers in it to leave; new callers wait for the run meanwhile. Answers the
// node that still holds the realm when the wait ran out (the run is then out
// of the realm again).
std::optional<std::string> TakeMaintenanceLock(std::chrono::milliseconds wait) {
  const bool shared = Config.OneCallerAtATime == 0;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool told = false, in = false;
  for (;;) {
    std::optional<std::string> holder;
    if (!in) {
      if (std::optional<LockHolder> first = BeginMaintenance(shared))
        holder = first->Node;
      else
        in = true;
    }
    if (in) {
      std::vector<LockHolder> others = OthersInRealm();
      if (others.empty()) return std::nullopt;
      holder = others.front().Node;
    }
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      ReleaseLock();
      return holder;
    }
    if (!told) {
      LocalConsoleLine(7, "The Realm is locked by " + LockedBy(*holder) + ": waiting for it to be free...");
      LocalConsoleShow();
      told = true;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(250), deadline - now));
  }
}

void SayOnConsole(const std::string& line) {
  LocalConsoleLine(White, line);
  LocalConsoleShow();
}

// MAINTAIN: once a day unless forced; under the realm's lock, the lists
// loaded and the barracks cleaned; the lock goes at the end, an error's end
// included. Whatever the run did, or why it did nothing, goes into the daily
// log as well, for the sysop whose scheduler keeps no output.
int Maintain(bool force) {
  const std::chrono::milliseconds wait = LockWait();
  auto refused = [&]() -> bool {
    if (force) return false;
    std::optional<std::string> refusal = DailyRunRefusal(TodayJulian());
    if (!refusal) return false;
    SayOnConsole(*refusal);
    AppendDailyLog("not run: " + *refusal);
    return true;
  };
  // Asked before the lock, not to wait for a caller in vain; asked again
  // under it, for a run that aged the realm while this one waited.
  if (refused()) return 0;
  if (std::optional<std::string> holder = TakeMaintenanceLock(wait)) {
    SayOnConsole("The Realm is locked by " + LockedBy(*holder) + " (" + LockFile +
                 "): the Barracks were not cleaned.");
    AppendDailyLog("not run: the Realm is locked by " + LockedBy(*holder) + " (" + LockFile +
                   "); exit code 50");
    return 50;
  }
  std::string summary;
  try {
    if (refused()) {
      ReleaseLock();
      return 0;
    }
    LoadWeapons();
    LoadArmours();
    LoadMagics();
    LoadGuilds();
    LoadRoster();
    LoadFoes();
    summary = CleanBarracks(::isatty(STDOUT_FILENO) ? Progress::Terminal : Progress::PlainLines);
  } catch (const RunError& e) {
    ReleaseLock();
    AppendDailyLog("stopped: run-time error " + std::to_string(e.Code) + " (" + ErrorText(e.Code) +
                   "); exit code " + std::to_string(e.Code) + "; see " + ErrorLogFile);
    throw;
  } catch (const std::bad_alloc&) {
    ReleaseLock();
    AppendDailyLog("stopped: run-time error " + std::to_string(ErrorCode::HeapOverflow) + " (" +
                   ErrorText(ErrorCode::HeapOverflow) + ")");
    throw;
  } catch (...) {
    ReleaseLock();
    throw;
  }
  ReleaseLock();
  AppendDailyLog(std::string(AgedMark) + (force ? " (forced)" : "") + ": " + summary);
  return 0;
}

// ---------------------------------------------------------- identification --

bool IsSocket(int fd) {
  struct stat st {};
  return fd > 2 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

std::unique_ptr<CallerChannel> LocalChannel() {
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO))
    return OpenTerminalChannel(STDIN_FILENO, STDOUT_FILENO, true);
  return OpenStreamChannel(STDIN_FILENO, STDOUT_FILENO);
}

void SetCaller(std::unique_ptr<CallerChannel> channel, bool local) {
  Door.Caller = std::move(channel);
  Door.LocalMode = local;
}

// What is wrong with a drop-file path given on the command line, if anything:
// it must name a drop file or a folder.
std::optional<std::string> DropPathProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return path + ": " + std::strerror(errno) + " (the board's drop file or its folder was expected)";
  if (S_ISDIR(st.st_mode)) return std::nullopt;
  if (!S_ISREG(st.st_mode)) return path + ": neither a drop file nor a folder";
  if (KindOfDropFile(std::filesystem::path(path).filename().string()) == DropFileKind::None)
    return path + ": not a drop file (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF, in any letter case)";
  return std::nullopt;
}

// The caller from the board's drop file: the one named on the command line,
// the one in the folder named there, or the one in the configuration's
// DropFilePath.
void IdentifyFromDropFile(const std::optional<std::string>& named) {
  std::string folder = Config.DropFilePath;
  DropFileResult drop;
  if (named && std::filesystem::is_directory(*named)) {
    folder = *named;
    drop = ReadDropFile(folder, Config.UseDoorSys != 0);
  } else if (named) {
    folder = std::filesystem::path(*named).parent_path().string();
    drop = ReadNamedDropFile(*named);
  } else {
    drop = ReadDropFile(folder, Config.UseDoorSys != 0);
  }
  if (!drop.Info) DoorExit(drop.Reason);
  if (Config.UseExitInfo && !FindFileNoCase(folder, "EXITINFO.BBS")) DoorExit(EndReason::NoExitInfo);
  const DropFileInfo& info = *drop.Info;
  Call.CallerName = info.CallerName;
  DropNames = {info.OtherName, std::filesystem::path(info.SourceFile).filename().string()};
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
      SetCaller(IsSocket(info.SocketHandle) ? OpenTelnetChannel(info.SocketHandle) : nullptr, false);
      break;
    case CallerLine::Stdio:
      SetCaller(::isatty(STDIN_FILENO) ? OpenTerminalChannel(STDIN_FILENO, STDOUT_FILENO, false)
                                       : OpenStreamChannel(STDIN_FILENO, STDOUT_FILENO),
                false);
      break;
  }
}

// A board caller whose drop file names him otherwise than the King, though
// his other name there, or his name in other letters, is the King's: most
// likely the sysop, named in VRREALM.CFG the way his board does not write
// his name. He enters as a knight (a name a caller may choose proves
// nothing), and is told why and how the sysop mends it.
void KingNameNotice() {
  const std::string& king = Config.SysopName;
  if (king.empty() || Call.CallerName == king) return;
  if (UpperCase(Call.CallerName) != UpperCase(king) &&
      (DropNames.Other.empty() || UpperCase(DropNames.Other) != UpperCase(king)))
    return;
  DoorClearScreen();
  DoorNewLine();
  WriteColourLn(Yellow, 0, "  The King of this Realm is named \"" + king + "\" in VRREALM.CFG,");
  WriteColourLn(White, 0, "  but this board's " + DropNames.File + " names thee \"" + Call.CallerName + "\":");
  WriteColourLn(White, 0, "  thou enterest as a Knight, without the King's powers.");
  DoorNewLine();
  WriteColourLn(White, 0, "  If thou art the King, set sysop_name to \"" + Call.CallerName + "\" with vredit");
  WriteColourLn(White, 0, "  (\"The King's name\" in the sysop's guide tells how).");
  DoorNewLine();
  PressReturn();
}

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
  if (Door.Caller)
    DoorFlush();
  else
    LocalConsoleShow();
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

void EndOfCall(int reason) {
  if (PendingError) {
    ReleaseLock();
    WriteErrorReport(PendingError);
    throw ProgramExit{PendingError};
  }
  // A caller who drops the line, runs out of time or falls asleep keeps what
  // he did: the knight is saved first, while the roster that finds his record
  // is still loaded (and so that the bulletins show him as he is).
  if (Call.InRealm && reason >= EndReason::CarrierLost && reason <= EndReason::Inactive) SaveKnight(Knight);
  if (Call.InRealm) {
    DoorClearScreen();
    DoorNewLine();
    WriteColour(LightGreen, 0, Strip(Centre("Ranking the Kingdom Knights...", 80, ' '), 'R', ' '));
    WriteNewsBulletin();
    WriteRankBulletin();
    DoorNewLine();
    DoorNewLine();
    FreeWeapons();
    FreeArmours();
    FreeMagics();
    FreeGuilds();
    FreeRoster();
    FreeFoes();
  }
  // Every end after the gate frees the realm, whether it was entered or not.
  ReleaseLock();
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
  DoorFlush();
  throw ProgramExit{reason >= 0 && reason <= 9 ? 0 : reason};
}

int RunRealm(const std::vector<std::string>& words) {
  PendingError = 0;
  // However the program leaves, a lock it took does not outlive it.
  struct LockRelease {
    ~LockRelease() {
      ReleaseLock();
      ConsoleStop();
    }
  } lockRelease;
  // A path (it holds a '/') names the board's drop file or its folder; one
  // that names neither ends the program before anything else happens.
  std::optional<std::string> dropPath;
  if (!words.empty() && words.front().find('/') != std::string::npos) {
    if (std::optional<std::string> problem = DropPathProblem(words.front())) {
      std::fprintf(stderr, "vrrealm: %s\n", problem->c_str());
      return 100;
    }
    dropPath = words.front();
  }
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
      Call = CallState{};
      DropNames = {};
      Call.ProgramDir = ExecutableDir();
      Blink = false;

      // S4: the data files and the configuration.
      if (!CheckDataFiles()) return 0;
      ReadConfig();
      WriteConfig();
      RecordStoreLockFiguresAtExit();

      // S5: scroll and challenge files exist from now on.
      EnsureScrollFiles();
      EnsureChallengeFile();

      // S6-S7: the command line.
      Call.InRealm = false;
      std::string word = words.empty() || dropPath ? "" : UpperCase(words.front());
      if (word == "MAINTAIN") return Maintain(words.size() > 1 && UpperCase(words[1]) == "--FORCE");
      if (!word.empty() && word != "LOCAL" && word != "SYSOP") {
        LocalConsoleLine(White, "");
        LocalConsoleLine(White, "\a  Valid Paramaters: ");
        LocalConsoleLine(White, "");
        LocalConsoleLine(White, "    VRREALM LOCAL      -Reads VRLOCAL.SYS if Found ");
        LocalConsoleLine(White, "    VRREALM SYSOP      -Reads Configuration for Sysop Name");
        LocalConsoleLine(White, "    VRREALM MAINTAIN   -Clean the Game");
        LocalConsoleLine(White, "    VRREALM MAINTAIN --force  -Clean it again on a day it was cleaned");
        LocalConsoleLine(White, "    VRREALM            -A Board call: the drop file in DropFilePath");
        LocalConsoleLine(White,
                         "    VRREALM path/      -A Board call: the drop file, or its folder, at path");
        LocalConsoleLine(White, "                        (%F in Synchronet, {dropFilePath} in ENiGMA,");
        LocalConsoleLine(White, "                         %E, %R or %D in WWIV)");
        LocalConsoleLine(White, "");
        LocalConsoleShow();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return 100;
      }

      // S8: the door from here on; every end passes through EndOfCall.
      // The signals first: a hang-up from here on ends the call in order and
      // gives the terminal back.
      DoorInstallSignals();
      DoorOpen(LocalChannel());
      Door.BufferedOutput = Config.BufferedOutput != 0;
      Door.InactivityMinutes = 4;
      // Whole-process tests shorten the inactivity limit; play never sets it.
      if (const char* ms = std::getenv("VRREALM_TEST_INACTIVITY_MS")) Door.InactivityLimitMs = std::atol(ms);
      Call.TimeLeft = 999;
      Door.EndOfCallHook = EndOfCall;
      InstallSysopKeys();

      // S9: who calls.
      if (word.empty())
        IdentifyFromDropFile(dropPath);
      else
        IdentifyLocally(word == "LOCAL");
      Door.NodeNumber = Call.NodeNumber;
      // A door call's sysop watches and types through a console.
      if (word.empty()) ConsoleListen(ConsoleSocketName(Call.NodeNumber));
      Door.MinutesLeft = Call.TimeLeft;
      Door.DisplayMode = Call.DisplayMode;

      // S10: the caller's line.
      if (!DoorFossilPresent()) {
        SetCaller(LocalChannel(), true);
        LocalConsoleLine(7, "Warning!! FOSSIL Driver Not Detected!! ");
        DoorFlush();
        DoorDelay(100);
        if (word != "LOCAL") DoorExit(100);
      }

      // S11: barred names.
      if (NameInList(DataFile("VRNOPLAY.LST"), Call.CallerName))
        Refuse("Thou art not allowed within the Realm!!", 1);

      // S12: the gate of the realm.
      TakeLock();
      if (word.empty()) KingNameNotice();

      // S13: into the realm, never to return.
      RealmEntrance();
    } catch (const RunError& e) {
      PendingError = e.Code;
      if (Door.Ending || !Door.EndOfCallHook) {
        WriteErrorReport(e.Code);
        return e.Code;
      }
      DoorExit(e.Code);
    } catch (const std::bad_alloc&) {
      PendingError = ErrorCode::HeapOverflow;
      if (Door.Ending || !Door.EndOfCallHook) {
        WriteErrorReport(PendingError);
        return PendingError;
      }
      DoorExit(PendingError);
    }
  } catch (const ProgramExit& exit) {
    DoorDrain();
    Door.Caller.reset();
    return exit.ExitCode;
  }
  return 0;
}
