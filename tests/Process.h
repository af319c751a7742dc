#pragma once
// Runs a program as a whole process for tests: its standard input from a
// string, its output and error output captured, optionally with an extra
// descriptor handed down (a socket) or on a pseudo-terminal.

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct ProcessResult {
  int ExitCode = -1;  // -1 when it had to be killed
  std::string Out, Err;
};

struct ProcessOptions {
  std::string Cwd;
  std::string Input;  // written to standard input, which is then closed
  int PassFd = -1;    // a descriptor the child keeps, as number PassAs
  int PassAs = -1;
  int TimeoutMs = 20000;
};

namespace process_detail {
inline void ExecChild(const std::vector<std::string>& argv, const std::string& cwd) {
  if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

inline int WaitExit(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
}  // namespace process_detail

inline ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  int in[2], out[2], err[2];
  if (::pipe(in) || ::pipe(out) || ::pipe(err)) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd > 2) ::close(fd);
    if (options.PassFd >= 0) ::dup2(options.PassFd, options.PassAs);
    process_detail::ExecChild(argv, options.Cwd);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  std::signal(SIGPIPE, SIG_IGN);
  if (!options.Input.empty()) {
    ssize_t ignored = ::write(in[1], options.Input.data(), options.Input.size());
    (void)ignored;
  }
  ::close(in[1]);
  ProcessResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.TimeoutMs);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.Out : result.Err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  result.ExitCode = process_detail::WaitExit(pid, deadline + std::chrono::seconds(2));
  return result;
}

// A program on a pseudo-terminal of 80 x 25: the test reads what it draws and
// types keys; the terminal's settings can be read back after it ends.
class PtyProcess {
 public:
  PtyProcess(const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    winsize size{25, 80, 0, 0};
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::setenv("LANG", "C.UTF-8", 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
      process_detail::ExecChild(argv, cwd);
    }
  }
  ~PtyProcess() {
    if (pid_ > 0 && exit_ < -1) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  // Reads whatever arrives within ms and hands it to sink.
  void Pump(int ms, const std::function<void(std::string_view)>& sink) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      sink(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }
  void Type(std::string_view keys) {
    ssize_t ignored = ::write(master_, keys.data(), keys.size());
    (void)ignored;
  }
  int Wait(int ms) {
    exit_ = process_detail::WaitExit(pid_, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
    return exit_;
  }
  int Master() const { return master_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int exit_ = -2;
};
