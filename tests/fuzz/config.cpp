// VRREALM.CFG: read as the game starts, written back as the daily run does
// (only the last run's date changes), and read again: every other field must
// come back as it was read.
#include <cstdlib>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ClearFiles();
  fuzz::WriteFile("VRREALM.CFG", fuzz::AsText(data, size));
  fuzz::Realm realm;
  try {
    ReadConfig();
  } catch (const RunError&) {
    return 0;
  }
  ConfigRecord before = Config;
  WriteConfig();
  ReadConfig();
  Config.LastRunDate = before.LastRunDate;
  if (!(Config == before)) std::abort();
  return 0;
}
