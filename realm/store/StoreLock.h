#pragma once
// The lock every node takes around one step of work on the stored realm: a
// read of the current records, the change, and the write. It is an advisory
// lock on the data folder, so a killed holder frees it at once. It is held
// for that step only, never across a key wait or a pause: the door layer
// checks this in debug builds.

#include <cstdint>

enum class LockKind {
  Shared,     // reads that must not see a write half done
  Exclusive,  // read, change, write
};

// Takes the lock for its lifetime. Nested locks in one process are one lock:
// an inner lock is free, and an exclusive one inside a shared one turns the
// lock exclusive until the outer one ends.
class StoreLock {
 public:
  explicit StoreLock(LockKind kind = LockKind::Exclusive);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  bool outer_;
};

// How often, and at most how long, this process held the lock.
struct StoreLockFigures {
  std::uint64_t ExclusiveHolds = 0, SharedHolds = 0;
  std::int64_t LongestExclusiveNs = 0, LongestSharedNs = 0;
};
StoreLockFigures StoreLockStatistics();
// When VRREALM_TEST_LOCK_STATS names a file (benchmarks and tests set it),
// the figures are appended there as one line when the program ends.
void RecordStoreLockFiguresAtExit();
