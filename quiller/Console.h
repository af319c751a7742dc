#pragma once
// The console quiller runs on: the terminal it was started from. Output goes
// to standard output in colours (ANSI SGR, sent on change only), code page
// 437 text translated to UTF-8 when the locale is UTF-8. Keys come from
// standard input: raw from a terminal, or byte by byte from a pipe or file, so
// that a run can be scripted.

#include <stdexcept>
#include <string_view>

// Puts a terminal on standard input into raw mode for its lifetime and gives
// the old settings back on every way out: destruction, exit, or a fatal signal.
struct ConsoleSession {
  ConsoleSession();
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;
};

// Thrown by ConsoleGetKey when standard input has ended: no key will come.
struct ConsoleInputClosed : std::runtime_error {
  ConsoleInputClosed() : std::runtime_error("standard input ended") {}
};

// Colours are CGA numbers: fg 0..15, bg 0..7; blink shows as SGR blink.
void ConsoleWrite(int fg, int bg, bool blink, std::string_view cp437Text);
void ConsoleWrite(int fg, std::string_view cp437Text);  // on black
void ConsoleWriteLn(int fg, std::string_view cp437Text);
void ConsoleNewLine();
void ConsoleClear();
void ConsoleFlush();

// The next key: Enter is 13 (from a pipe a line end counts as Enter, CR LF
// once); an escape sequence of a cursor or function key is dropped whole.
// Throws ConsoleInputClosed at the end of the input.
int ConsoleGetKey();
// True when a key is waiting; it stays for ConsoleGetKey.
bool ConsoleKeyWaiting();
// Waits ms milliseconds.
void ConsoleDelay(int ms);
