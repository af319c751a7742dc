/*
 * Loads the five catalogue files (weapons, armours, magic items, guilds, foes) into the shared
 * Lists as short items. The Entry functions look items up by one-based number. The Read functions
 * use an entry's RecordNumber to fetch the whole record from its file again. Guild records can
 * also be written back, under the store lock, and an empty list makes every lookup throw
 * RangeCheck.
 */
#include "files/Files.h"
#include "files/RecordFile.h"
#include "store/Store.h"
#include "store/StoreLock.h"
#include "text/Text.h"

RealmLists Lists;

namespace {

std::string PaddedName(const std::string& name) { return PadRight(name, static_cast<int>(NameLength), ' '); }

// Builds a list from every record of a catalogue file: an empty list when the
// file is missing; a file that is no whole number of records, or too large to
// hold, is a run-time error.
template <std::size_t Size, class Item, class Decode, class MakeItem>
void LoadList(const char* fileName, std::vector<Item>& list, Decode decode, MakeItem makeItem) {
  // Cleared first, so a reload replaces the list rather than appending to it, and a missing file
  // leaves it empty.
  list.clear();
  std::string path = DataFile(fileName);
  if (!FileExists(path)) return;
  std::vector<std::uint8_t> bytes = ReadWholeFile(path, Size * MaxCatalogueRecords);
  // With 20-byte records, 60 bytes give three items, while 61 bytes throw ReadPastEnd.
  if (bytes.size() % Size != 0)
    throw RunError(ErrorCode::ReadPastEnd, path + ": " + std::to_string(bytes.size()) +
                                               " bytes is not a whole number of " + std::to_string(Size) +
                                               "-byte records");
  std::size_t count = bytes.size() / Size;
  list.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto record = decode(std::span<const std::uint8_t, Size>(bytes.data() + i * Size, Size));
    // makeItem gets each decoded record with its zero-based place in the file.
    list.push_back(makeItem(record, static_cast<int>(i)));
  }
}

template <class Item>
const Item& EntryOf(const std::vector<Item>& list, int n, const char* what) {
  // n counts from 1. Of a five-entry list, n = 3 gives list[2], n = 6 throws RangeCheck, and n of
  // 0 or below gives list[0]; an empty list throws for any n.
  if (list.empty() || n > static_cast<int>(list.size()))
    throw RunError(ErrorCode::RangeCheck, std::string(what) + " " + std::to_string(n) +
                                              " is not in the list of " + std::to_string(list.size()));
  return list[n <= 1 ? 0 : static_cast<std::size_t>(n - 1)];
}

template <std::size_t Size, class Decode>
auto ReadRecordAt(const char* fileName, int recordNumber, Decode decode) {
  // The file is opened afresh on each read, so the record is the file as it stands now, not as the
  // list was loaded.
  RecordFile file(DataFile(fileName), Size, RecordFileMode::Read);
  RecordBytes<Size> bytes;
  file.Read(static_cast<std::size_t>(recordNumber), bytes);
  return decode(bytes);
}

}  // namespace

void LoadWeapons() {
  // Each item takes the zero-based index and the one-based position as its last two fields.
  LoadList<WeaponRecordSize>("WEAPONS.VR", Lists.Weapons, DecodeWeapon, [](const WeaponRecord& r, int i) {
    return WeaponItem{PaddedName(r.Name), r.Level, r.Price, i, i + 1};
  });
}

void LoadArmours() {
  LoadList<ArmourRecordSize>("ARMOURS.VR", Lists.Armours, DecodeArmour, [](const ArmourRecord& r, int i) {
    return ArmourItem{PaddedName(r.Name), r.Price, r.Level, i, i + 1};
  });
}

void LoadMagics() {
  LoadList<MagicRecordSize>("MAGICAL.VR", Lists.Magics, DecodeMagic, [](const MagicRecord& r, int i) {
    return MagicItem{PaddedName(r.Name), r.Price, r.Level, i, i + 1};
  });
}

void LoadGuilds() {
  LoadList<GuildRecordSize>("GUILDED.VR", Lists.Guilds, DecodeGuild, [](const GuildRecord& r, int i) {
    return GuildItem{PaddedName(r.GuildName), r.LevelNeeded, i, i + 1};
  });
}

void LoadFoes() {
  LoadList<FoeRecordSize>("ENEMIES.VR", Lists.Foes, DecodeFoe, [](const FoeRecord& r, int i) {
    return FoeItem{PaddedName(r.Name), r.Level, i, i + 1};
  });
}

// After a list is cleared, its Entry and Read functions throw RangeCheck until it is loaded again.
void FreeWeapons() { Lists.Weapons.clear(); }
void FreeArmours() { Lists.Armours.clear(); }
void FreeMagics() { Lists.Magics.clear(); }
void FreeGuilds() { Lists.Guilds.clear(); }
void FreeFoes() { Lists.Foes.clear(); }

const WeaponItem& WeaponEntry(int n) { return EntryOf(Lists.Weapons, n, "weapon"); }
const ArmourItem& ArmourEntry(int n) { return EntryOf(Lists.Armours, n, "armour"); }
const MagicItem& MagicEntry(int n) { return EntryOf(Lists.Magics, n, "magic item"); }
const GuildItem& GuildEntry(int n) { return EntryOf(Lists.Guilds, n, "guild"); }
const FoeItem& FoeEntry(int n) { return EntryOf(Lists.Foes, n, "foe"); }

// Looks up the entry by n, then rereads that entry's whole record from the file.
WeaponRecord ReadWeapon(int n) {
  return ReadRecordAt<WeaponRecordSize>("WEAPONS.VR", WeaponEntry(n).RecordNumber, DecodeWeapon);
}
ArmourRecord ReadArmour(int n) {
  return ReadRecordAt<ArmourRecordSize>("ARMOURS.VR", ArmourEntry(n).RecordNumber, DecodeArmour);
}
MagicRecord ReadMagic(int n) {
  return ReadRecordAt<MagicRecordSize>("MAGICAL.VR", MagicEntry(n).RecordNumber, DecodeMagic);
}
GuildRecord ReadGuild(int n) {
  // Only guild records, which WriteGuild changes, are read under the shared store lock.
  StoreLock lock(LockKind::Shared);
  return ReadRecordAt<GuildRecordSize>("GUILDED.VR", GuildEntry(n).RecordNumber, DecodeGuild);
}
FoeRecord ReadFoe(int n) {
  return ReadRecordAt<FoeRecordSize>("ENEMIES.VR", FoeEntry(n).RecordNumber, DecodeFoe);
}

void WriteGuild(int n, const GuildRecord& record) {
  StoreLock lock;
  RecordFile file(DataFile("GUILDED.VR"), GuildRecordSize, RecordFileMode::Update);
  file.Write(static_cast<std::size_t>(GuildEntry(n).RecordNumber), EncodeGuild(record));
}

// Holds the store lock from the read through the write, so no other writer's change to this guild
// falls between them; returns the record as written.
GuildRecord UpdateGuild(int n, const std::function<void(GuildRecord&)>& change) {
  StoreLock lock;
  GuildRecord record = ReadGuild(n);
  change(record);
  WriteGuild(n, record);
  return record;
}
