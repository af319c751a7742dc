// The world's five catalogues (WEAPONS.VR, ARMOURS.VR, MAGICAL.VR, GUILDED.VR,
// ENEMIES.VR, in that order, parts of one input): loaded into the game's
// lists and every entry's full record read back, as the shops and battles do.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = fuzz::SplitParts(fuzz::AsText(data, size), 5);
  fuzz::ClearFiles();
  const char* names[] = {"WEAPONS.VR", "ARMOURS.VR", "MAGICAL.VR", "GUILDED.VR", "ENEMIES.VR"};
  for (int i = 0; i < 5; ++i)
    if (!parts[i].empty()) fuzz::WriteFile(names[i], parts[i]);
  fuzz::Realm realm;
  // Each list alone, so that one damaged file does not hide the others.
  fuzz::Realm::Run([] {
    LoadWeapons();
    for (std::size_t n = 1; n <= Lists.Weapons.size(); ++n) (void)ReadWeapon(static_cast<int>(n));
  });
  fuzz::Realm::Run([] {
    LoadArmours();
    for (std::size_t n = 1; n <= Lists.Armours.size(); ++n) (void)ReadArmour(static_cast<int>(n));
  });
  fuzz::Realm::Run([] {
    LoadMagics();
    for (std::size_t n = 1; n <= Lists.Magics.size(); ++n) (void)ReadMagic(static_cast<int>(n));
  });
  fuzz::Realm::Run([] {
    LoadGuilds();
    for (std::size_t n = 1; n <= Lists.Guilds.size(); ++n) (void)ReadGuild(static_cast<int>(n));
  });
  fuzz::Realm::Run([] {
    LoadFoes();
    for (std::size_t n = 1; n <= Lists.Foes.size(); ++n) (void)ReadFoe(static_cast<int>(n));
  });
  return 0;
}
