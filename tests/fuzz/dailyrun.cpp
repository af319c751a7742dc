// The daily run over damaged files: PLAYERS.VR, GUILDED.VR, VRCHALL.VR,
// VRTALES.VR, VRPLAYS.VR and VRNOKILL.LST (six parts of one input).
#include "FuzzSupport.h"
#include "maintain/Maintain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = fuzz::SplitParts(fuzz::AsText(data, size), 6);
  fuzz::ClearFiles();
  const char* names[] = {"PLAYERS.VR", "GUILDED.VR", "VRCHALL.VR", "VRTALES.VR", "VRPLAYS.VR", "VRNOKILL.LST"};
  for (int i = 0; i < 6; ++i)
    if (!parts[i].empty()) fuzz::WriteFile(names[i], parts[i]);
  fuzz::Realm realm;
  fuzz::Realm::Run([] {
    LoadGuilds();
    LoadRoster();
    CleanBarracks(Progress::Screen);
  });
  return 0;
}
