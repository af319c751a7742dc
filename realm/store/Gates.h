#pragma once
// The realm's gates in the game's folder: the lock that lets one node at a
// time into the realm (VRUSERON.VR), the name lists (VRNOPLAY.LST,
// VRNOKILL.LST) and the log of the game's own notes and errors.

#include <optional>
#include <string>

// The lock and the log live in the current directory: every node starts the
// game in the installation's folder.
inline constexpr const char* LockFile = "VRUSERON.VR";
inline constexpr const char* ErrorLogFile = "VR_Error.LOG";

// The maintenance run holds the lock as node 0, which no caller's node can be
// (drop files give 1-99 or a letter).
inline constexpr const char* MaintenanceNode = "0";

// What a lock says: the holder's node on the first line (what other programs
// read) and, when the game wrote it, the holder's process id on the second.
struct LockHolder {
  std::string Node;
  long ProcessId = 0;  // 0: the lock names no process
};

// The lock's holder; nothing when there is no lock.
std::optional<LockHolder> ReadLock();
// A lock is stale when it names a process that no longer exists (killed, or
// the machine went down); one that names no process is never stale.
bool IsStale(const LockHolder& holder);
// Creates the lock atomically, naming node and this process: false when a
// lock exists. From then on this process holds it until ReleaseLock.
bool CreateLock(const std::string& node);
// Removes a lock that names a process that is gone, with a note in the log
// saying who takes it over. False when there is no such lock.
bool TakeOverStaleLock(const std::string& takenBy);
// Removes a lock of node that names no process (left by an earlier call of
// that node); false when the lock is another one, or there is none.
bool RemoveLockWithoutProcess(const std::string& node);
// Removes the lock when this process holds it (and the file still names this
// process); does nothing otherwise. Safe to call at every end.
void ReleaseLock();
bool HoldsLock();

// Appends a dated note to the log.
void LogNote(const std::string& text);

// True when name occurs (letters compared without regard to case) in some
// line of the text file; false when the file does not exist.
bool NameInList(const std::string& fileName, const std::string& name);
