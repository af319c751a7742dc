#pragma once
// Helpers shared by the tests: a scratch directory removed at the end,
// whole-file reads and writes of record images, texts looked for in what a
// caller was sent, and a returning knight.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "files/RunError.h"
#include "records/Records.h"

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vrtest.XXXXXX").string();
    Path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    if (Path.empty()) throw std::runtime_error("cannot make a scratch directory");
    Path += "/";
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string operator/(const std::string& name) const { return Path + name; }
  std::string Path;  // ends in '/'
};

// Whole files are read in one piece: a character at a time, the programs an
// installation holds take seconds to read in a sanitizer build.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char block[65536];
  while (in.read(block, sizeof block) || in.gcount() > 0) text.append(block, static_cast<std::size_t>(in.gcount()));
  return text;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  const std::string text = ReadText(path);
  return {text.begin(), text.end()};
}

inline void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// VRUSERON.VR's list without the blanks that pad a list shorter than the
// file once was.
inline std::string RealmList(const std::string& path) {
  std::string text = ReadText(path);
  const std::size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

// Sets the installation's gate (VRREALM.CFG in folder game): one caller at a
// time when on, every node at once when off.
inline void SetOneCallerAtATime(const std::string& game, bool on) {
  std::vector<std::uint8_t> config = ReadBytes(game + "VRREALM.CFG");
  config.at(144) = on ? 1 : 0;
  WriteBytes(game + "VRREALM.CFG", config);
}

// Writes a file of records, each encoded by the codec given.
template <class Record, class Encoder>
void WriteRecords(const std::string& path, const std::vector<Record>& records, Encoder encode) {
  std::vector<std::uint8_t> bytes;
  for (const Record& r : records) {
    auto image = encode(r);
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  WriteBytes(path, bytes);
}

// Whether text holds part.
inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Occurrences of needle in text, none overlapping.
inline int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
    ++n;
  return n;
}

// A knight of the board user's, last seen long ago with a few turns and a
// readied weapon: he goes from the title straight to the challenges' pause
// and the courtyard.
inline KnightRecord ReturningKnight(const std::string& name, const std::string& userName) {
  KnightRecord k;
  k.Name = name, k.UserName = userName;
  k.HitPoints = k.MaxHitPoints = 250;
  k.TurnsLeft = 3, k.LastPlayed = 40000;
  k.Guild = 1;
  k.Weapons[1] = k.LeftHand = 1;
  return k;
}

// The run-time error number an action ends with; 0 when it ends normally.
inline int ErrorCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& e) {
    return e.Code;
  }
  return 0;
}
