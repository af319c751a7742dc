#pragma once
// The realm's world: its configuration and five catalogues, as the text
// definition a sysop edits (TOML) and as the binary files the game reads.

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records/Records.h"

struct World {
  ConfigRecord Config;
  std::vector<WeaponRecord> Weapons;
  std::vector<ArmourRecord> Armours;
  std::vector<MagicRecord> Magics;
  std::vector<GuildRecord> Guilds;
  std::vector<FoeRecord> Foes;
};

// Every problem found in a definition, each naming the file, the line, the
// entry and the field.
struct WorldErrors : std::runtime_error {
  std::vector<std::string> Problems;
  explicit WorldErrors(std::vector<std::string> problems);
};

// Reads a definition. Configuration keys it does not give keep their values
// from baseConfig. Throws WorldErrors listing every problem.
World ParseWorld(std::string_view text, const std::string& fileName, const ConfigRecord& baseConfig);

// Writes a definition that ParseWorld reads back to the same world.
std::string FormatWorld(const World& world, const std::string& heading);

// The catalogue files and the configuration, by name.
inline constexpr const char* WeaponsFile = "WEAPONS.VR";
inline constexpr const char* ArmoursFile = "ARMOURS.VR";
inline constexpr const char* MagicsFile = "MAGICAL.VR";
inline constexpr const char* GuildsFile = "GUILDED.VR";
inline constexpr const char* FoesFile = "ENEMIES.VR";
inline constexpr const char* ConfigFile = "VRREALM.CFG";

// Reads an installation's catalogues and configuration (dir ends in '/').
// Throws RunError naming the file when one is missing or damaged.
World ReadInstallation(const std::string& dir);
// Writes the five catalogues and the configuration into dir, each file whole.
void WriteWorldFiles(const std::string& dir, const World& world);
