// MSGSIDX.VR and MESSAGE.VR, then a caller's keys (three parts of one input):
// every index record and body read, and the Library's reader used.
#include "FuzzSupport.h"
#include "scrolls/Scrolls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = fuzz::SplitParts(fuzz::AsText(data, size), 3);
  fuzz::ClearFiles();
  if (!parts[0].empty()) fuzz::WriteFile("MSGSIDX.VR", parts[0]);
  if (!parts[1].empty()) fuzz::WriteFile("MESSAGE.VR", parts[1]);
  fuzz::Realm realm(fuzz::Keys(parts[2]));
  fuzz::PlainKnight();
  fuzz::Realm::Run([] {
    for (int n = 1; n <= ScrollCount(); ++n) {
      ScrollIndexRecord s = ReadScrollIndex(n);
      (void)BodyLines(ReadBody(s));
      (void)ScrollVisible(0, ScrollFilter::New, s);
    }
  });
  fuzz::Realm::Run([] { ReadScrolls(0); });
  return 0;
}
