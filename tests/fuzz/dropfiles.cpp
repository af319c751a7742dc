// A board's drop file, read by the parser of the kind its first byte picks
// (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, VRLOCAL.SYS) and, from a file, through
// the reader that finds and caps it. What comes out must keep the promises
// the game relies on: a printable name of at most 35 characters, minutes
// within 1..999, a node of one or two characters.
#include <cstdlib>

#include "FuzzSupport.h"
#include "door/DropFiles.h"
#include "text/Controls.h"

namespace {

void Check(const DropFileInfo& info) {
  if (info.CallerName.size() > static_cast<std::size_t>(MaxCallerName)) std::abort();
  if (PrintableOnly(info.CallerName) != info.CallerName) std::abort();
  if (info.MinutesLeft < 1 || info.MinutesLeft > MaxMinutes) std::abort();
  if (info.NodeNumber.empty() || info.NodeNumber.size() > 2) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view text = fuzz::AsText(data + 1, size - 1);
  switch (data[0] % 6) {
    case 0:
      Check(ParseDoor32Sys(text));
      break;
    case 1:
      Check(ParseDoorSys(text));
      break;
    case 2: {
      static const char nodes[] = "0159AZaz";
      Check(ParseDorInfo(text, std::string_view(&nodes[(data[0] >> 3) % 8], 1)));
      break;
    }
    case 3: {
      LocalIdentityResult r = ParseLocalIdentity(text);
      if (r.Identity) {
        if (r.Identity->CallerName.size() > static_cast<std::size_t>(MaxCallerName)) std::abort();
        if (r.Identity->MinutesLeft < 1 || r.Identity->MinutesLeft > MaxMinutes) std::abort();
      }
      break;
    }
    default: {
      static const char* const names[] = {"door32.sys", "DOOR.SYS", "dorinfo1.def", "DORINFO3.DEF"};
      fuzz::ClearFiles();
      const char* name = names[(data[0] >> 3) % 4];
      fuzz::WriteFile(name, text);
      DropFileResult r = data[0] % 6 == 4 ? ReadNamedDropFile(fuzz::ScratchPath() + name)
                                          : ReadDropFile(fuzz::ScratchPath(), (data[0] >> 5) & 1);
      if (r.Info) Check(*r.Info);
      break;
    }
  }
  return 0;
}
