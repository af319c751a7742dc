#pragma once
// The sysop's consoles: during a door call the sysop has no screen or
// keyboard on the caller's line, so the door offers its local screen and
// keyboard on a Unix-domain socket in the game's folder, one per node.
// vrsysop attaches to it from any terminal of the machine: it is sent the
// local screen (status bar and sysop windows included) as the terminal
// drawing of a TerminalRenderer, and what it types is the local keyboard.
//
// The socket is an access right: it is made with mode 0600, only a peer of
// the game's own user id or root is accepted (SO_PEERCRED), and it is
// removed at the end of the call; a stale one is removed at the start.
// The caller's bytes never reach this path: they arrive on the caller's
// channel alone.

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/KeyDecoder.h"
#include "screen/LocalScreen.h"

// The socket's name for a node: "VRSYSOP" + node + ".SCK"; empty (no
// console) unless the node is 1 to 3 digits, since the drop file names it.
std::string ConsoleSocketName(std::string_view node);
// Listens on path; false (and no console) when it cannot. A socket or link
// left there by an earlier call is removed first; any other file is left
// alone and no console is offered.
bool ConsoleListen(const std::string& path);
// Detaches every console and removes the socket.
void ConsoleStop();
bool ConsoleActive();
int ConsoleCount();  // consoles attached

// Whether a peer of user id peer may attach to a game run as self.
bool ConsoleUidAllowed(uid_t peer, uid_t self);
// The same for a connected socket, through its peer's credentials.
bool ConsolePeerAllowed(int fd);

// ---- for the door layer's waits and writes
// Adds the descriptors a wait should watch.
void ConsoleWatch(std::vector<pollfd>& fds);
// True while a console's bytes wait to be told apart from a lone Escape.
bool ConsoleEscapePending();
// Takes new consoles and the keys the consoles typed (nowMs for a lone Escape).
void ConsoleRead(std::vector<DoorKey>& keys, std::int64_t nowMs);
// Brings every console's terminal up to the local screen.
void ConsoleShow(const LocalScreenState& screen);
// Rings every console's bell.
void ConsoleBell();

// ---- the shell in a console's own terminal
// Asks the console that typed last to run its shell; false when none can.
bool ConsoleShellBegin();
// True once that console says its shell has ended (or it went away).
bool ConsoleShellDone();

// The markers of the shell: the game asks, the console answers when done.
inline constexpr std::string_view ConsoleShellRequest = "\x1b_VRSHELL\x1b\\";
inline constexpr std::string_view ConsoleShellEnded = "\x1b_VRBACK\x1b\\";
