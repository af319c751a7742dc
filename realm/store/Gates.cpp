#include "store/Gates.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "door/Door.h"
#include "files/Files.h"
#include "files/RunError.h"
#include "store/StoreLock.h"
#include "text/Text.h"

namespace {

bool LockHeld = false;  // this process has its entry in the list

bool Alive(const LockHolder& e) { return !IsStale(e); }
bool Mine(const LockHolder& e) { return e.ProcessId == static_cast<long>(::getpid()); }

// The list as the file holds it; a file of one entry without a caller keeps
// the two lines it always had.
std::string Format(const std::vector<LockHolder>& entries) {
  std::string text;
  for (const LockHolder& e : entries) {
    text += e.Node + "\r\n" + (e.ProcessId > 0 ? std::to_string(e.ProcessId) : "") + "\r\n";
    if (entries.size() > 1 || !e.Caller.empty()) text += e.Caller + "\r\n";
  }
  return text;
}

// Makes the list's file with its whole content: written under another name
// first and linked into place, so that no reader, and no program killed
// meanwhile, ever leaves an empty list. False when a file of that name came
// first (another program wrote one).
bool CreateWhole(const std::string& content) {
  const std::string temp = std::string(LockFile) + ".new" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw RunError(OpenErrorCode(errno), temp + ": " + std::strerror(errno));
  bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    throw RunError(ErrorCode::WriteFailed, LockFile);
  }
  int linked = ::link(temp.c_str(), LockFile);
  int err = errno;
  ::unlink(temp.c_str());
  if (linked != 0 && (err == EPERM || err == EOPNOTSUPP)) {
    // A file system without hard links: made and written in two steps.
    fd = ::open(LockFile, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) return false;
    if (fd < 0) throw RunError(OpenErrorCode(errno), std::string(LockFile) + ": " + std::strerror(errno));
    written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    if (!written) throw RunError(ErrorCode::WriteFailed, LockFile);
    return true;
  }
  if (linked != 0 && err == EEXIST) return false;
  if (linked != 0) throw RunError(OpenErrorCode(err), std::string(LockFile) + ": " + std::strerror(err));
  return true;
}

// Writes the list over the file in place, in one write, or removes the file
// when the list is empty. Called under the store lock, which every reader and
// writer of the list among the game's processes takes. A shorter list than
// the file's is padded with blanks, a last line that readers pass over, so
// that the file's length never has to shrink: a program killed at any
// moment leaves a whole list, and no step waits on the folder (a rename
// there waits behind other nodes' flushes to the disk, while every node
// waits for the store lock).
void WriteEntries(const std::vector<LockHolder>& entries) {
  if (entries.empty()) {
    std::remove(LockFile);
    return;
  }
  std::string content = Format(entries);
  int fd = ::open(LockFile, O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && CreateWhole(content)) return;
  if (fd < 0) fd = ::open(LockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0644);  // a program made it meanwhile
  if (fd < 0) throw RunError(OpenErrorCode(errno), std::string(LockFile) + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) > content.size())
    content.append(static_cast<std::size_t>(st.st_size) - content.size(), ' ');
  const bool written = ::pwrite(fd, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size());
  ::close(fd);
  if (!written) throw RunError(ErrorCode::WriteFailed, LockFile);
}

// The entries still standing: those of processes that are gone are cleared,
// each with a note in the log saying who found it; so is an entry of this
// node that names no process, when ownNode is given (an earlier call of this
// node left it). Answers whether anything was cleared.
bool ClearStale(std::vector<LockHolder>& entries, const std::string& clearedBy, const std::string* ownNode) {
  const std::size_t before = entries.size();
  std::erase_if(entries, [&](const LockHolder& e) {
    if (IsStale(e)) {
      LogNote("The lock " + std::string(LockFile) + " of node " + e.Node + " (process " +
              std::to_string(e.ProcessId) + ", no longer running) was taken over by " + clearedBy + ".");
      return true;
    }
    return ownNode && e.ProcessId <= 0 && e.Node == *ownNode;
  });
  return entries.size() != before;
}

LockHolder MyEntry(const std::string& node, const std::string& caller) {
  return LockHolder{node, static_cast<long>(::getpid()), caller};
}

}  // namespace

std::vector<LockHolder> ReadRealmEntries() {
  std::vector<LockHolder> entries;
  std::ifstream in(LockFile, std::ios::binary);
  if (!in) return entries;
  std::vector<std::string> lines;
  std::string line;
  // A list longer than any board's nodes is not one the game wrote.
  while (lines.size() < 3 * 1000 && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // The blanks that pad a list shorter than the file was.
  if (lines.size() > 1 && !lines.back().empty() && lines.back().find_first_not_of(' ') == std::string::npos)
    lines.pop_back();
  if (lines.empty()) lines.emplace_back();
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    LockHolder holder;
    holder.Node = lines[i].substr(0, 2);
    const std::string pid = i + 1 < lines.size() ? lines[i + 1] : "";
    char* end = nullptr;
    long value = std::strtol(pid.c_str(), &end, 10);
    if (!pid.empty() && *end == '\0' && value > 0) holder.ProcessId = value;
    if (i + 2 < lines.size()) holder.Caller = lines[i + 2].substr(0, 80);
    entries.push_back(holder);
  }
  return entries;
}

std::optional<LockHolder> ReadLock() {
  StoreLock lock(LockKind::Shared);
  std::vector<LockHolder> entries = ReadRealmEntries();
  if (entries.empty()) return std::nullopt;
  return entries.front();
}

bool IsStale(const LockHolder& holder) {
  if (holder.ProcessId <= 0) return false;
  // EPERM means the process exists under another user: it lives.
  return ::kill(static_cast<pid_t>(holder.ProcessId), 0) != 0 && errno == ESRCH;
}

GateAnswer PassGate(const std::string& node, const std::string& caller, bool shared) {
  StoreLock lock;
  std::vector<LockHolder> entries = ReadRealmEntries();
  const bool cleared = ClearStale(entries, "node " + node, &node);
  auto answer = [&](GateAnswer a) {
    if (cleared) WriteEntries(entries);
    return a;
  };
  for (const LockHolder& e : entries)
    if (e.Node == MaintenanceNode) return answer(shared ? GateAnswer::Maintenance : GateAnswer::Busy);
  if (!shared && !entries.empty()) return answer(GateAnswer::Busy);
  for (const LockHolder& e : entries)
    if (e.Caller.empty()) return answer(GateAnswer::Busy);
  for (const LockHolder& e : entries)
    if (NameKey(e.Caller) == NameKey(caller)) return answer(GateAnswer::SameCaller);
  // A caller's entry always names him: an empty name would read as the realm
  // held alone.
  entries.push_back(MyEntry(node, shared ? (caller.empty() ? std::string("?") : caller) : std::string()));
  WriteEntries(entries);
  LockHeld = true;
  return GateAnswer::Entered;
}

std::optional<LockHolder> BeginMaintenance(bool shared) {
  StoreLock lock;
  std::vector<LockHolder> entries = ReadRealmEntries();
  const bool cleared = ClearStale(entries, "the maintenance run", nullptr);
  std::optional<LockHolder> holder;
  for (const LockHolder& e : entries)
    if (!holder && (!shared || e.Caller.empty())) holder = e;
  if (holder) {
    if (cleared) WriteEntries(entries);
    return holder;
  }
  entries.push_back(MyEntry(MaintenanceNode, ""));
  WriteEntries(entries);
  LockHeld = true;
  return std::nullopt;
}

std::vector<LockHolder> OthersInRealm() {
  StoreLock lock(LockKind::Shared);
  std::vector<LockHolder> others;
  for (const LockHolder& e : ReadRealmEntries())
    if (!Mine(e) && Alive(e)) others.push_back(e);
  return others;
}

bool CallerInRealm(const std::string& caller) {
  for (const LockHolder& e : OthersInRealm())
    if (!e.Caller.empty() && NameKey(e.Caller) == NameKey(caller)) return true;
  return false;
}

void ReleaseLock() {
  if (!LockHeld) return;
  LockHeld = false;
  try {
    StoreLock lock;
    std::vector<LockHolder> entries = ReadRealmEntries();
    const std::size_t before = entries.size();
    std::erase_if(entries, Mine);
    if (entries.size() != before) WriteEntries(entries);
  } catch (const RunError&) {
    // At the end of the program: the entry stays, and names a process that
    // is gone, so the next one clears it.
  }
}

bool HoldsLock() { return LockHeld; }

void LogNote(const std::string& text) {
  if (std::FILE* log = std::fopen(ErrorLogFile, "ab")) {
    std::fprintf(log, "Date : %s At %s\r\n%s\r\n\r\n", DoorDate().c_str(), DoorTime().c_str(), text.c_str());
    std::fclose(log);
  }
}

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
  for (int i = 1; i <= m; ++i)
    skip[static_cast<std::size_t>(index(name[static_cast<std::size_t>(i - 1)]))] = m - i;

  std::ifstream in(fileName, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = line.substr(0, 255);
    const int n = static_cast<int>(line.size());
    for (int p = 0; p + m <= n;) {
      int j = m;
      while (j >= 1 && same(line[static_cast<std::size_t>(p + j - 1)], name[static_cast<std::size_t>(j - 1)]))
        --j;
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
