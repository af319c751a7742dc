#include "FoeList.h"

#include <algorithm>
#include <vector>

#include "files/Files.h"
#include "files/RecordFile.h"
#include "records/Records.h"
#include "text/Text.h"

namespace {

// Foe records hold item and record numbers in bytes: only the first 255
// entries of any file can be named.
constexpr std::size_t MaxListed = 255;

// Names of the first records of a catalogue, padded to 35; a partial record
// at the end of the file is ignored, a missing file gives no names.
template <std::size_t Size, class Decode>
std::vector<std::string> NameList(const std::string& path, Decode decode) {
  std::vector<std::string> names;
  if (!FileExists(path)) return names;
  RecordFile file(path, Size, RecordFileMode::Read);
  std::size_t count = std::min(file.WholeRecords(), MaxListed);
  RecordBytes<Size> bytes;
  for (std::size_t i = 0; i < count; ++i) {
    file.Read(i, bytes);
    names.push_back(PadRight(decode(bytes).Name, static_cast<int>(NameLength), ' '));
  }
  return names;
}

// The item line of item number n, or nothing for 0 or a number beyond the list.
void AddItemLine(std::string& out, const std::vector<std::string>& names, int n) {
  if (n < 1 || static_cast<std::size_t>(n) > names.size()) return;
  out += "      " + names[static_cast<std::size_t>(n - 1)] + "\r\n";
}

}  // namespace

std::string FoeListText(const std::string& dir) {
  std::vector<std::string> weapons = NameList<WeaponRecordSize>(dir + "WEAPONS.VR", DecodeWeapon);
  std::vector<std::string> armours = NameList<ArmourRecordSize>(dir + "ARMOURS.VR", DecodeArmour);

  std::string out;
  std::string foesPath = dir + "ENEMIES.VR";
  if (!FileExists(foesPath)) return out;

  out += Centre("Veldrun Knights Version 1.3   List of FOES", 70, ' ') + "\r\n";
  out += std::string(70, '\xC4') + "\r\n";  // code page 437 horizontal line

  RecordFile foes(foesPath, FoeRecordSize, RecordFileMode::Read);
  std::size_t count = std::min(foes.WholeRecords(), MaxListed);
  RecordBytes<FoeRecordSize> bytes;
  for (std::size_t i = 1; i <= count; ++i) {
    foes.Read(i - 1, bytes);
    FoeRecord foe = DecodeFoe(bytes);
    if (foe.Level == 255) continue;  // an empty slot keeps its number
    out += PadLeft(IntToStr(static_cast<std::int32_t>(i)), 3, ' ') + ": " +
           PadRight(foe.Name, static_cast<int>(NameLength), ' ') +
           " Level: " + PadLeft(IntToStr(foe.Level), 3, ' ') + "\r\n";
    AddItemLine(out, weapons, foe.Weapon1);
    AddItemLine(out, weapons, foe.Weapon2);
    AddItemLine(out, armours, foe.Armour1);
    AddItemLine(out, armours, foe.Armour2);
  }
  return out;
}
