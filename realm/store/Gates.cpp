#include "store/Gates.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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
#include "text/Text.h"

namespace {

bool LockHeld = false;  // this process created the lock and has not removed it

// Serialises the look-then-remove steps on the lock among the game's
// processes (all start in this folder): without it two nodes that both find
// a stale lock could both remove "it", the second one removing the lock the
// first had just made, and both would enter. The advisory lock is on the
// folder itself, so no other file is needed and a killed holder frees it.
class FolderGuard {
 public:
  FolderGuard() : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FolderGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;

 private:
  int fd_;
};

}  // namespace

std::optional<LockHolder> ReadLock() {
  std::ifstream in(LockFile, std::ios::binary);
  if (!in) return std::nullopt;
  std::string node, pid;
  std::getline(in, node);
  std::getline(in, pid);
  for (std::string* line : {&node, &pid})
    if (!line->empty() && line->back() == '\r') line->pop_back();
  LockHolder holder;
  holder.Node = node.substr(0, 2);
  char* end = nullptr;
  long value = std::strtol(pid.c_str(), &end, 10);
  if (!pid.empty() && *end == '\0' && value > 0) holder.ProcessId = value;
  return holder;
}

bool IsStale(const LockHolder& holder) {
  if (holder.ProcessId <= 0) return false;
  // EPERM means the process exists under another user: it lives.
  return ::kill(static_cast<pid_t>(holder.ProcessId), 0) != 0 && errno == ESRCH;
}

bool CreateLock(const std::string& node) {
  // The whole content goes into a file of this process first and is then
  // linked under the lock's name, which fails when a lock exists: a reader
  // never finds a lock without its holder.
  const std::string content = node + "\r\n" + std::to_string(::getpid()) + "\r\n";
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
    // A file system without hard links: create and write in two steps.
    fd = ::open(LockFile, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) return false;
    if (fd < 0) throw RunError(OpenErrorCode(errno), std::string(LockFile) + ": " + std::strerror(errno));
    written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    if (!written) {
      std::remove(LockFile);
      throw RunError(ErrorCode::WriteFailed, LockFile);
    }
    linked = 0;
  }
  if (linked != 0) {
    if (err == EEXIST) return false;
    throw RunError(OpenErrorCode(err), std::string(LockFile) + ": " + std::strerror(err));
  }
  LockHeld = true;
  return true;
}

bool TakeOverStaleLock(const std::string& takenBy) {
  FolderGuard guard;
  std::optional<LockHolder> holder = ReadLock();
  if (!holder || !IsStale(*holder)) return false;
  std::remove(LockFile);
  LogNote("The lock " + std::string(LockFile) + " of node " + holder->Node + " (process " +
          std::to_string(holder->ProcessId) + ", no longer running) was taken over by " + takenBy + ".");
  return true;
}

bool RemoveLockWithoutProcess(const std::string& node) {
  FolderGuard guard;
  std::optional<LockHolder> holder = ReadLock();
  if (!holder || holder->ProcessId > 0 || holder->Node != node) return false;
  std::remove(LockFile);
  return true;
}

void ReleaseLock() {
  if (!LockHeld) return;
  LockHeld = false;
  std::optional<LockHolder> holder = ReadLock();
  if (holder && holder->ProcessId == ::getpid()) std::remove(LockFile);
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
