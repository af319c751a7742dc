#pragma once
// The board's drop files: who the caller is, how long he may stay, what his
// terminal shows and where his line is. A host writes one of DOOR32.SYS,
// DOOR.SYS or DORINFOn.DEF into the drop-file directory before it starts the
// game; the local player's identity comes from VRLOCAL.SYS instead.
//
// Every file here comes from outside the game and is treated as untrusted:
// files are read with a size cap, line ends may be CR LF or LF, a short file
// gives defaults for its missing lines, extra lines are ignored, and the
// caller's name is cleaned of anything that is not a printable character.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Where the caller's keys come from and where the game's output goes.
enum class CallerLine {
  Local,   // the sysop at the console: nobody on a line
  Stdio,   // standard input and output (the host runs the game on a pty or a pipe)
  Socket,  // an inherited socket descriptor, already connected to the caller
};

inline constexpr int MaxCallerName = 35;
inline constexpr int DefaultMinutes = 60;  // when a drop file gives no usable time
inline constexpr int MaxMinutes = 999;
// A drop file bigger than this is not a drop file.
inline constexpr std::size_t MaxDropFileBytes = 64 * 1024;

// End reasons for a drop file that cannot be had.
namespace DropFileReason {
inline constexpr int DorInfoNotFound = 4;
inline constexpr int DirectoryProblem = 6;
inline constexpr int DoorSysNotFound = 9;
}  // namespace DropFileReason

struct DropFileInfo {
  std::string CallerName;            // printable characters only, trimmed, at most 35; may be empty
  // The caller's other name where the file gives two (cleaned the same way):
  // DOOR32.SYS's real name (line 6) beside the alias the game uses, DOOR.SYS's
  // alias (line 36) beside the full name. Empty when there is none.
  std::string OtherName;
  int MinutesLeft = DefaultMinutes;  // always 1..999
  int DisplayMode = 1;               // 1 = ANSI, 0 = plain
  std::string NodeNumber = "1";      // at most 2 characters, never empty
  CallerLine Line = CallerLine::Stdio;
  int SocketHandle = -1;   // the descriptor when Line is Socket
  std::string SourceFile;  // the file read, as opened, for messages
};

// The entry of the directory dir (a prefix: empty for the current directory,
// otherwise ending in '/', which is supplied when missing) whose name equals
// name without regard to ASCII case, as the path dir + entry. An entry of
// exactly that name wins; among several others the lowest in byte order is
// taken. Nothing when there is no such entry or the directory cannot be
// listed.
std::optional<std::string> FindFileNoCase(const std::string& dir, std::string_view name);

struct DropFileResult {
  std::optional<DropFileInfo> Info;
  int Reason = 0;  // a DropFileReason when Info is empty
};

// Reads the drop file of the directory dir (a prefix as for FindFileNoCase).
// DOOR32.SYS wins when present. Otherwise, with useDoorSys, DOOR.SYS (reason
// 9 when it is missing); without it DORINFO1.DEF or, failing that, the single
// DORINFOn.DEF present (reason 4 when there is none, or several and no
// DORINFO1.DEF, since the game cannot tell which one is its own). A directory
// that cannot be listed, or a drop file that is not a regular file, cannot be
// read or is larger than MaxDropFileBytes, is reason 6.
DropFileResult ReadDropFile(const std::string& dir, bool useDoorSys);

// The kind of drop file a file name (without its folder) names, in any
// letter case: DOOR32.SYS, DOOR.SYS or DORINFOn.DEF (n a digit or letter).
enum class DropFileKind { None, Door32Sys, DoorSys, DorInfo };
DropFileKind KindOfDropFile(std::string_view fileName);

// Reads the drop file at path, a file the host named: its kind comes from its
// name. A name of no drop file, or a file that cannot be read as for
// ReadDropFile, is reason 6.
DropFileResult ReadNamedDropFile(const std::string& path);

// The parsers, on the text of one file.
//
// DOOR32.SYS: line 1 comm type, 2 handle, 6 real name, 7 alias, 9 minutes,
// 10 emulation, 11 node. Comm type 2 with a handle above 0 is a socket;
// comm type 0 is a local call; anything else is a stdio line. A host that
// runs the game on standard input and output must therefore not write comm
// type 0 for a remote caller. A blank alias gives the real name (and no
// other name). Line 9
// above 1440 (a day) is taken as seconds.
DropFileInfo ParseDoor32Sys(std::string_view text);
// DOOR.SYS: line 1 port ("COM0:" or "COM0" = local), 4 node, 10 name, 36 alias,
// 18 seconds left (19 minutes left when 18 gives none), 20 graphics ("GR" =
// ANSI).
DropFileInfo ParseDoorSys(std::string_view text);
// DORINFOn.DEF: line 4 port ("0" or "COM0" = local), 7-8 first and last name,
// 10 graphics (non-zero = ANSI), 12 minutes. node is the n of the file name:
// 1-9 stand for themselves, 0 for node 10, a letter for itself upper-cased.
DropFileInfo ParseDorInfo(std::string_view text, std::string_view node);

// VRLOCAL.SYS: the caller's name on the first line, then two whole numbers
// separated by blanks or line ends: minutes left and display mode (1 = ANSI).
struct LocalIdentity {
  std::string CallerName;  // cleaned as a drop file's name
  int MinutesLeft = 0;     // 1..999, as for a drop file
  int DisplayMode = 1;     // 1 = ANSI, 0 = plain
};
struct LocalIdentityResult {
  std::optional<LocalIdentity> Identity;
  int ErrorCode = 0;  // when Identity is empty: 100 (ends too early) or 106 (bad number)
};
LocalIdentityResult ParseLocalIdentity(std::string_view text);
