// The realm's gates on files other programs may write: the list VRUSERON.VR
// and a name list (VRNOPLAY.LST), with the caller's name (three parts of one
// input). The list's fast search must agree with a plain one: a name is
// listed when it occurs in a line (cut to 255 characters), letters compared
// without regard to case.
#include <unistd.h>

#include <cstdlib>

#include "FuzzSupport.h"
#include "store/Gates.h"
#include "text/Text.h"

namespace {

bool Same(char a, char b) { return UpperCase(std::string(1, a)) == UpperCase(std::string(1, b)); }

bool PlainSearch(std::string_view list, const std::string& name) {
  while (!list.empty()) {
    std::size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, 255);
    for (std::size_t p = 0; p + name.size() <= line.size() && p < line.size(); ++p) {
      std::size_t j = 0;
      while (j < name.size() && Same(line[p + j], name[j])) ++j;
      if (j == name.size()) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = fuzz::SplitParts(fuzz::AsText(data, size), 3);
  fuzz::ClearFiles();
  fuzz::WriteFile(LockFile, parts[0]);
  fuzz::WriteFile("VRNOPLAY.LST", parts[1]);
  // The lock lives in the current directory: the scratch folder, for this
  // input only (libFuzzer keeps its corpus by relative paths).
  static const std::string home = std::filesystem::current_path();
  if (::chdir(fuzz::ScratchPath().c_str()) != 0) std::abort();
  std::optional<LockHolder> holder = ReadLock();
  const std::vector<LockHolder> entries = ReadRealmEntries();
  if (::chdir(home.c_str()) != 0) std::abort();
  if (!holder || holder->Node.size() > 2 || holder->ProcessId < 0) std::abort();
  if (entries.empty() || entries.size() > 1000 || entries.front().Node != holder->Node) std::abort();
  for (const LockHolder& e : entries)
    if (e.Node.size() > 2 || e.ProcessId < 0 || e.Caller.size() > 80) std::abort();
  const std::string name(parts[2]);
  if (NameInList(fuzz::ScratchPath() + "VRNOPLAY.LST", name) != PlainSearch(parts[1], name)) std::abort();
  return 0;
}
