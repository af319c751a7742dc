#pragma once
// The realm's gates in the game's folder: the list of who is in the realm
// (VRUSERON.VR), the name lists (VRNOPLAY.LST,
// VRNOKILL.LST) and the log of the game's own notes and errors.

#include <optional>
#include <string>
#include <vector>

// The list of who is in the realm and the log live in the current
// directory: every node starts the game in the installation's folder.
inline constexpr const char* LockFile = "VRUSERON.VR";
inline constexpr const char* ErrorLogFile = "VR_Error.LOG";

// The maintenance run is in the list as node 0, which no caller's node can be
// (drop files give 1-99 or a letter).
inline constexpr const char* MaintenanceNode = "0";

// One entry of VRUSERON.VR. The file holds an entry per process in the
// realm, three lines each (node, process id, caller); a file of one entry
// without a caller is two lines, node and process id, as it always was, so
// that programs which read its first line read a node in play. An entry
// without a caller holds the realm for itself alone: the one-caller gate,
// the maintenance run, or another program that wrote only a node.
struct LockHolder {
  std::string Node;
  long ProcessId = 0;  // 0: the entry names no process
  std::string Caller;  // the caller's name as his board gives it; empty: the realm is his alone
};

// Every entry of the file, in its order; none when there is no file.
std::vector<LockHolder> ReadRealmEntries();
// The first entry; nothing when there is no file.
std::optional<LockHolder> ReadLock();
// An entry is stale when it names a process that no longer exists (killed,
// or the machine went down); one that names no process is never stale.
bool IsStale(const LockHolder& holder);

enum class GateAnswer {
  Entered,      // this process is in the list from now on, until ReleaseLock
  Busy,         // the realm is another's alone (or, one caller at a time, anyone's)
  SameCaller,   // this caller is in the realm on another node
  Maintenance,  // the daily run holds or waits for the realm
};
// The gate of a caller, in one step under the store lock: stale entries are
// cleared (with a note in the log), as is an entry of this node that names no
// process (left by an earlier call of the node); then the caller is let in or
// told why not. shared: every node plays at once; otherwise one caller at a
// time.
GateAnswer PassGate(const std::string& node, const std::string& caller, bool shared);
// The maintenance run's first step: in the list as node 0 unless another run
// is there or the realm is held alone by another; that holder is answered.
// One caller at a time, any entry holds it off; with every node at once, it
// goes in beside the callers, and new callers wait for it from then on.
std::optional<LockHolder> BeginMaintenance(bool shared);
// The entries other than this process's that are still alive: the callers the
// maintenance run waits for.
std::vector<LockHolder> OthersInRealm();
// True when a live process other than this one has this caller in the realm.
bool CallerInRealm(const std::string& caller);
// Removes this process's entry (the file goes with the last one); does nothing
// when it has none. Safe to call at every end.
void ReleaseLock();
bool HoldsLock();

// Appends a dated note to the log.
void LogNote(const std::string& text);

// True when name occurs (letters compared without regard to case) in some
// line of the text file; false when the file does not exist.
bool NameInList(const std::string& fileName, const std::string& name);
