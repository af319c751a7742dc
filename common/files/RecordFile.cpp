/*
 * Gives indexed access to a file of fixed-size records, one whole record per call, through pread
 * and pwrite at offset n times the record size. The constructor opens the file in the mode given
 * and refuses anything but a regular file. Count insists on whole records, while WholeRecords
 * ignores a trailing fragment. Write may overwrite a record or append one exactly at the end. If
 * an append fails part-way, the file is cut back to its whole records.
 */
#include "files/RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/RunError.h"

RecordFile::RecordFile(std::string path, std::size_t recordSize, RecordFileMode mode)
    : path_(std::move(path)), recordSize_(recordSize), fd_(-1) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case RecordFileMode::Read:
      flags |= O_RDONLY;
      break;
    case RecordFileMode::Update:
      flags |= O_RDWR;
      break;
    case RecordFileMode::Create:
      // Create empties an existing file.
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
  }
  fd_ = ::open(path_.c_str(), flags, 0644);
  if (fd_ < 0) throw RunError(OpenErrorCode(errno), path_ + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw RunError(ErrorCode::AccessDenied, path_ + ": not a regular file");
  }
}

RecordFile::~RecordFile() { ::close(fd_); }

namespace {

std::uint64_t FileSize(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw RunError(ErrorCode::ReadPastEnd, path + ": " + std::strerror(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

std::size_t RecordFile::WholeRecords() const {
  // Rounds down: a 250-byte file of 100-byte records gives 2.
  return static_cast<std::size_t>(FileSize(fd_, path_) / recordSize_);
}

std::size_t RecordFile::Count() const {
  std::uint64_t size = FileSize(fd_, path_);
  // The same 250-byte file makes Count throw instead.
  if (size % recordSize_ != 0)
    throw RunError(ErrorCode::ReadPastEnd, path_ + ": " + std::to_string(size) +
                                               " bytes is not a whole number of " +
                                               std::to_string(recordSize_) + "-byte records");
  return static_cast<std::size_t>(size / recordSize_);
}

void RecordFile::Read(std::size_t n, std::span<std::uint8_t> record) const {
  if (record.size() != recordSize_)
    throw RunError(ErrorCode::RangeCheck, path_ + ": record buffer of the wrong size");
  std::size_t done = 0;
  while (done < recordSize_) {
    // Loops on short reads, continuing at the offset of the bytes still missing.
    ssize_t got =
        ::pread(fd_, record.data() + done, recordSize_ - done, static_cast<off_t>(n * recordSize_ + done));
    if (got < 0 && errno == EINTR) continue;
    // A read of zero bytes is the end of the file, so a record that is absent or cut short throws.
    if (got <= 0)
      throw RunError(ErrorCode::ReadPastEnd,
                     path_ + ": record " + std::to_string(n) + " is beyond the end of the file");
    done += static_cast<std::size_t>(got);
  }
}

void RecordFile::Write(std::size_t n, std::span<const std::uint8_t> record) {
  if (record.size() != recordSize_)
    throw RunError(ErrorCode::RangeCheck, path_ + ": record buffer of the wrong size");
  const std::size_t count = Count();
  // With 3 records, n = 3 appends a fourth; n = 4 would leave a gap and is refused.
  if (n > count)
    throw RunError(ErrorCode::ReadPastEnd,
                   path_ + ": record " + std::to_string(n) + " is beyond the end of the file");
  std::size_t done = 0;
  while (done < recordSize_) {
    ssize_t put =
        ::pwrite(fd_, record.data() + done, recordSize_ - done, static_cast<off_t>(n * recordSize_ + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write of zero bytes is reported as a full disk.
      const int err = put < 0 ? errno : ENOSPC;
      // A full disk or a size limit can take part of an appended record:
      // the file goes back to its whole records, or every later read of it
      // would fail.
      if (n == count) {
        // The result is ignored because the write error is thrown either way.
        [[maybe_unused]] int trimmed = ::ftruncate(fd_, static_cast<off_t>(count * recordSize_));
      }
      throw RunError(ErrorCode::WriteFailed, path_ + ": " + std::strerror(err));
    }
    done += static_cast<std::size_t>(put);
  }
}
