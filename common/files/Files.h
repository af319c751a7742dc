#pragma once
// File helpers shared by the programs: existence tests, whole-file reads and
// the directory of the running program.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// True when the directory holds an entry of exactly this name (any type).
bool FileExists(const std::string& name);

// The directory of the running executable, with a trailing '/'.
std::string ExecutableDir();

// Reads a whole file; throws RunError (2 when missing, 5 when unreadable,
// 203 when longer than maxBytes).
std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::size_t maxBytes);

// Whether WriteWholeFile waits for the disk before the new file takes the
// old one's name.
enum class Flush {
  ToDisk,  // a crash of the machine, too, leaves the old file or the new one
  No,      // a file made anew often from the others (a bulletin): a killed
           // program still leaves the old or the new one, and the folder's
           // other writers are not held up by the disk's journal
};
// Writes a whole file through a temporary file in the same directory,
// renamed over the old one: a reader (or a crash) sees the old file or the
// new one, never half of either.
// Throws RunError 101 (or the open error) on failure.
void WriteWholeFile(const std::string& path, std::string_view bytes, Flush flush = Flush::ToDisk);
