/*
 * Implements StoreLock as a flock on a descriptor opened on the data folder. Every StoreLock in
 * the process shares the Held state: only the outermost one opens the folder and locks it, and
 * inner ones only count depth. The last destructor closes the descriptor, which drops the lock.
 * Each outermost hold is timed into Held.Figures, which StoreLockStatistics returns and an exit
 * handler can append to a file.
 */
#include "store/StoreLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/Door.h"
#include "files/RunError.h"
#include "store/Store.h"

namespace {

struct LockState {
  int Fd = -1;
  int Depth = 0;
  bool Exclusive = false;
  std::chrono::steady_clock::time_point Since;
  StoreLockFigures Figures;
} Held;

// An empty DataPath locks the current folder.
std::string LockedFolder() { return Config.DataPath.empty() ? std::string(".") : Config.DataPath; }

void Flock(int operation) {
  // flock blocks until granted. An interrupted wait is retried, and any other error becomes a
  // RunError.
  while (::flock(Held.Fd, operation) != 0)
    if (errno != EINTR) throw RunError(OpenErrorCode(errno), LockedFolder() + ": " + std::strerror(errno));
}

void WriteFigures() {
  const char* path = std::getenv("VRREALM_TEST_LOCK_STATS");
  // With the variable unset or empty, nothing is written.
  if (!path || !*path) return;
  const StoreLockFigures& f = Held.Figures;
  char line[200];
  int n = std::snprintf(line, sizeof line,
                        "pid=%ld write_holds=%llu max_write_hold_ns=%lld read_holds=%llu max_read_hold_ns=%lld\n",
                        static_cast<long>(::getpid()), static_cast<unsigned long long>(f.ExclusiveHolds),
                        static_cast<long long>(f.LongestExclusiveNs), static_cast<unsigned long long>(f.SharedHolds),
                        static_cast<long long>(f.LongestSharedNs));
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t put = ::write(fd, line, static_cast<std::size_t>(n));
  ::close(fd);
}

}  // namespace

// Whether this is the outer lock is decided once, at construction.
StoreLock::StoreLock(LockKind kind) : outer_(Held.Depth == 0) {
  const bool exclusive = kind == LockKind::Exclusive;
  if (outer_) {
    Held.Fd = ::open(LockedFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Held.Fd < 0) throw RunError(OpenErrorCode(errno), LockedFolder() + ": " + std::strerror(errno));
    try {
      Flock(exclusive ? LOCK_EX : LOCK_SH);
    } catch (...) {
      ::close(Held.Fd);
      Held.Fd = -1;
      throw;
    }
    Held.Exclusive = exclusive;
    // Only the outer lock sets Since, so the time measured covers the whole nested hold, any
    // upgrade included.
    Held.Since = std::chrono::steady_clock::now();
  } else if (exclusive && !Held.Exclusive) {
    // Turning a shared lock exclusive lets another writer in between: the
    // reads made under the shared lock may be stale. No step of the game
    // does this; it is allowed, not relied on.
    Flock(LOCK_EX);
    Held.Exclusive = true;
  }
  ++Held.Depth;
  // Counts every StoreLock, inner ones too.
  ++Door.StoreLocksHeld;
}

StoreLock::~StoreLock() {
  --Door.StoreLocksHeld;
  // Inner locks end here, leaving the lock held.
  if (--Held.Depth > 0) return;
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - Held.Since).count();
  StoreLockFigures& f = Held.Figures;
  if (Held.Exclusive) {
    ++f.ExclusiveHolds;
    if (ns > f.LongestExclusiveNs) f.LongestExclusiveNs = ns;
  } else {
    ++f.SharedHolds;
    if (ns > f.LongestSharedNs) f.LongestSharedNs = ns;
  }
  ::close(Held.Fd);  // frees the lock
  Held.Fd = -1;
  // Reset so the next outer lock records its own kind.
  Held.Exclusive = false;
}

StoreLockFigures StoreLockStatistics() { return Held.Figures; }

void RecordStoreLockFiguresAtExit() {
  // Guards against registering the exit handler more than once.
  static bool registered = false;
  if (registered) return;
  registered = true;
  std::atexit(WriteFigures);
}
