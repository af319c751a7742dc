// VRTALES.VR, then a caller's keys (two parts of one input): the tales heard
// at the tavern, a new tale stored, and the tales heard again.
#include "FuzzSupport.h"
#include "tavern/Tavern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = fuzz::SplitParts(fuzz::AsText(data, size), 2);
  fuzz::ClearFiles();
  if (!parts[0].empty()) fuzz::WriteFile("VRTALES.VR", parts[0]);
  fuzz::Realm realm(fuzz::Keys(parts[1]));
  fuzz::PlainKnight();
  fuzz::Realm::Run([] { ListenToTales(); });
  fuzz::Realm::Run([] {
    TaleRecord tale;
    tale.Free = 0;
    tale.Teller = "Sir Fuzz";
    tale.Lines[1] = "A tale";
    StoreTale(tale);
  });
  fuzz::Realm::Run([] { ListenToTales(); });
  return 0;
}
