// PLAYERS.VR and GUILDED.VR, then a caller's keys (three parts of one input):
// the roster loaded, every knight read and looked up by name and user, the
// roster sorted each way and the rankings bulletin written; then the caller
// pages the list of knights in the courtyard and the Hall of Knights.
#include "FuzzSupport.h"
#include "guild/Guilds.h"
#include "store/News.h"
#include "tavern/Streets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = fuzz::SplitParts(fuzz::AsText(data, size), 3);
  fuzz::ClearFiles();
  if (!parts[0].empty()) fuzz::WriteFile("PLAYERS.VR", parts[0]);
  if (!parts[1].empty()) fuzz::WriteFile("GUILDED.VR", parts[1]);
  fuzz::Realm realm(fuzz::Keys(parts[2]));
  fuzz::PlainKnight();
  fuzz::Realm::Run([] { LoadGuilds(); });
  fuzz::Realm::Run([] {
    LoadRoster();
    for (int n = 1; n <= RosterCount(); ++n) {
      const KnightEntry& entry = RosterEntry(n);
      KnightRecord k = ReadKnight(entry.RecordNumber);
      (void)FindKnightByName(k.Name);
      (void)FindKnightByUser(k.UserName);
    }
  });
  for (int order = 1; order <= 3; ++order) fuzz::Realm::Run([order] { SortRoster(order); });
  fuzz::Realm::Run([] { WriteRankBulletin(); });
  fuzz::Realm::Run([] { ListCourtyardKnights(); });
  fuzz::Realm::Run([] { HallOfKnights(); });
  return 0;
}
