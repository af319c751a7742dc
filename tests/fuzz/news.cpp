// VRPLAYS.VR and PLAYERS.VR, then a caller's keys (three parts of one input):
// the courtyard's scrolls of events, which rewrites both bulletins from the
// files and shows them, and the news of the day added.
#include "FuzzSupport.h"
#include "store/News.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = fuzz::SplitParts(fuzz::AsText(data, size), 3);
  fuzz::ClearFiles();
  if (!parts[0].empty()) fuzz::WriteFile("VRPLAYS.VR", parts[0]);
  if (!parts[1].empty()) fuzz::WriteFile("PLAYERS.VR", parts[1]);
  fuzz::Realm realm(fuzz::Keys(parts[2]));
  fuzz::PlainKnight();
  fuzz::Realm::Run([] { LoadRoster(); });
  fuzz::Realm::Run([] { AddNews("Sir Fuzz did a deed"); });
  fuzz::Realm::Run([] { ScrollsOfEvents(); });
  return 0;
}
