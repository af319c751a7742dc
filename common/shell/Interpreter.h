#pragma once
// The command interpreter run as a child process in the terminal, for the
// sysop's shell (the game's, and vrsysop's in a console's own terminal).

#include <string>
#include <vector>

// The interpreter and its arguments: COMSPEC (its first word the program,
// the rest arguments), else SHELL, else /bin/sh; a name without a '/' is
// looked for in PATH; the first that names a runnable file wins.
std::vector<std::string> FindInterpreter();
// The prompt the shell is given, before the old one.
std::string ShellPrompt(const std::string& oldPrompt);
// Runs the interpreter in the terminal: PROMPT set for it, SIGINT and SIGQUIT
// left to it while this program waits; answers its exit code, negative when
// it could not be started.
int RunInterpreter();
