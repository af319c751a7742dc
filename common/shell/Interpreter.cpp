/*
 * Finds a command interpreter and runs it as a child process in the same terminal, the way
 * system() does. FindInterpreter tries COMSPEC, then SHELL, then /bin/sh. Each variable is split
 * on whitespace, and its first word is resolved through Locate and Runnable, so the result can go
 * straight to execv. RunInterpreter ignores SIGINT and SIGQUIT in the game while the child runs
 * and restores them afterwards. It also gives the child a PROMPT built by ShellPrompt.
 */
#include "shell/Interpreter.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

// A file counts only if stat succeeds, it is a regular file (directories are rejected even though
// they carry execute bits), and access grants execute to the real user.
bool Runnable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A program name: as given when it holds a '/', else the first PATH folder that has it.
std::string Locate(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return Runnable(name) ? name : "";
  const char* path = std::getenv("PATH");
  // When PATH is unset, /usr/bin and /bin are searched in that order.
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty PATH entry (as in "/bin::/usr/bin") means the current directory, as shells treat
    // it.
    if (folder.empty()) folder = ".";
    if (folder.back() != '/') folder += '/';
    if (Runnable(folder + name)) return folder + name;
  }
  return "";
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::stringstream in(text);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

}  // namespace

std::vector<std::string> FindInterpreter() {
  for (const char* variable : {"COMSPEC", "SHELL"}) {
    const char* value = std::getenv(variable);
    // The value is split on any whitespace with no quoting, so a program path that contains a
    // blank cannot be named here.
    std::vector<std::string> words = Words(value ? value : "");
    if (words.empty()) continue;
    std::string program = Locate(words.front());
    if (program.empty()) continue;
    // execv does not search PATH, so the located full path replaces the bare name, and the
    // remaining words stay as arguments.
    words.front() = program;
    return words;
  }
  return {"/bin/sh"};
}

std::string ShellPrompt(const std::string& oldPrompt) {
  return "Type EXIT to return to Veldrun Knights... $_" + oldPrompt;
}

int RunInterpreter() {
  std::vector<std::string> words = FindInterpreter();
  const char* old = std::getenv("PROMPT");
  const std::string prompt = ShellPrompt(old ? old : "");

  // The game waits as system() does: the terminal's interrupt keys belong to the shell.
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // The keys are ignored before forking, so there is no moment where Ctrl-C could hit the game
  // while the child exists.
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  pid_t child = ::fork();
  if (child == 0) {
    // The child restores the dispositions saved before the fork and sets PROMPT only in its own
    // environment, so the game's PROMPT is unchanged; if execv returns, the child leaves with 127.
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::setenv("PROMPT", prompt.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int result = -1;
  // result stays -1 when fork failed or the child ended by a signal rather than by exit.
  if (child > 0) {
    int status = 0;
    pid_t done;
    do done = ::waitpid(child, &status, 0);
    while (done < 0 && errno == EINTR);
    if (done == child && WIFEXITED(status)) result = WEXITSTATUS(status);
  }
  // Restored on every path, including a failed fork.
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return result;
}
