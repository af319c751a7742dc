/*
 * Maps the errno of a failed open to the programs' ErrorCode values, tests whether a name exists,
 * finds the running executable's directory, and reads or writes whole files. Reads refuse anything
 * that is not a regular file or is over a size cap, and they throw RunError. Writes go to a
 * per-process temporary file that is renamed over the target. With Flush::ToDisk the file is
 * fsynced before the rename and its directory after it. FileDescriptor closes each descriptor on
 * every exit path, including a throw.
 */
#include "files/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "files/RunError.h"

// Any errno not listed, such as EACCES or EISDIR, falls to AccessDenied.
int OpenErrorCode(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return ErrorCode::FileNotFound;
    case ENOTDIR:
      return ErrorCode::PathNotFound;
    case EMFILE:
    case ENFILE:
      return ErrorCode::TooManyOpenFiles;
    case EROFS:
      return ErrorCode::WriteProtected;
    case ENOMEM:
      return ErrorCode::HeapOverflow;
    default:
      return ErrorCode::AccessDenied;
  }
}

bool FileExists(const std::string& name) {
  struct stat st {};
  // lstat counts a dangling symbolic link as existing; an empty name is false without a system
  // call.
  return !name.empty() && ::lstat(name.c_str(), &st) == 0;
}

std::string ExecutableDir() {
  char buf[PATH_MAX];
  // If the link cannot be read, the current directory "./" is the answer.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  // For example, "/opt/vr/bin/vrrealm" gives "/opt/vr/bin/", keeping the slash so callers can
  // append a file name.
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

namespace {

// Owns one descriptor and closes it when it goes out of scope, so a RunError thrown mid-read or
// mid-write does not leak it; copying is deleted so a descriptor is never closed twice.
struct FileDescriptor {
  int Fd;
  explicit FileDescriptor(int fd) : Fd(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (Fd >= 0) ::close(Fd);
  }
};

// Makes a rename in the directory of path durable.
void SyncDirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  // "game/PLAYERS.VR" gives "game/", and a bare name gives "."; a directory that will not open is
  // passed over without an error.
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  FileDescriptor d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.Fd >= 0) ::fsync(d.Fd);
}

}  // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::size_t maxBytes) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Fd < 0) throw RunError(OpenErrorCode(errno), path + ": " + std::strerror(errno));
  struct stat st {};
  // st_size is only trusted for a regular file, so directories and devices are refused here.
  if (::fstat(file.Fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw RunError(ErrorCode::AccessDenied, path + ": not a regular file");
  // The size is checked before the buffer is allocated, so an oversized file costs no memory.
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
    throw RunError(ErrorCode::HeapOverflow, path + ": " + std::to_string(st.st_size) +
                                                " bytes is more than the " + std::to_string(maxBytes) +
                                                " this file may hold");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(file.Fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw RunError(ErrorCode::ReadPastEnd, path + ": " + std::strerror(errno));
    if (n == 0) break;  // the file shrank while we read it
    done += static_cast<std::size_t>(n);
  }
  // Trims the buffer to the bytes actually read; bytes added after the fstat are not read.
  bytes.resize(done);
  return bytes;
}

void WriteWholeFile(const std::string& path, std::string_view bytes, Flush flush) {
  // The pid in the name keeps two processes writing the same path from sharing a temporary file,
  // and the same directory keeps the rename on one filesystem.
  std::string temp = path + ".tmp" + std::to_string(::getpid());
  {
    FileDescriptor file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.Fd < 0) throw RunError(OpenErrorCode(errno), temp + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(file.Fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throw RunError(ErrorCode::WriteFailed, path + ": " + std::strerror(err));
      }
      done += static_cast<std::size_t>(n);
    }
    // On the disk before it takes the old file's name: a crash leaves the
    // old file or the new one, never a short one.
    if (flush == Flush::ToDisk && ::fsync(file.Fd) != 0) {
      int err = errno;
      ::unlink(temp.c_str());
      throw RunError(ErrorCode::WriteFailed, path + ": " + std::strerror(err));
    }
  }
  // On failure the temporary file is removed and the old file is left as it was.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw RunError(ErrorCode::WriteFailed, path + ": " + std::strerror(err));
  }
  // Without this fsync of the directory, a machine crash could lose the rename even though the
  // data itself is on disk.
  if (flush == Flush::ToDisk) SyncDirectoryOf(path);
}
