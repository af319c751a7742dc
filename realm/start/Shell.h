#pragma once
// The sysop's shell: the command interpreter run as a child process while
// the caller waits.

#include <string>
#include <vector>

// The interpreter and its arguments: COMSPEC (its first word the program,
// the rest arguments), else SHELL, else /bin/sh; a name without a '/' is
// looked for in PATH; the first that names a runnable file wins.
std::vector<std::string> FindInterpreter();
// The prompt the shell is given, before the old one.
std::string ShellPrompt(const std::string& oldPrompt);
// Runs the interpreter in the terminal: PROMPT set for it, SIGINT and SIGQUIT
// left to it while the game waits; answers its exit code, negative when it
// could not be started.
int RunInterpreter();
// Alt+J: the local screen saved and cleared, the interpreter run in the
// sysop's terminal, the screen put back.
void RunSysopShell();
