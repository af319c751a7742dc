#include <algorithm>

#include "files/Files.h"
#include "files/RecordFile.h"
#include "store/CallState.h"
#include "store/Store.h"
#include "text/Text.h"

KnightRecord Knight;

namespace {

constexpr const char* PlayersFile = "PLAYERS.VR";

std::string NameKey(const std::string& name) { return UpperCase(Strip(name, 'B', ' ')); }

KnightEntry EntryFor(const KnightRecord& r, int recordNumber) {
  return KnightEntry{PadRight(r.Name, static_cast<int>(NameLength), ' '),
                     PadRight(r.VotedFor, static_cast<int>(NameLength), ' '),
                     r.Guild,
                     r.Level,
                     r.LastPlayed,
                     r.HitPoints,
                     r.Whereabouts,
                     recordNumber,
                     recordNumber + 1,
                     r.Deleted};
}

KnightRecord ReadKnightFrom(const RecordFile& file, std::size_t recordNumber) {
  RecordBytes<KnightRecordSize> bytes;
  file.Read(recordNumber, bytes);
  return DecodeKnight(bytes);
}

}  // namespace

void LoadRoster() {
  Lists.Roster.clear();
  std::string path = DataFile(PlayersFile);
  if (!FileExists(path)) return;
  RecordFile file(path, KnightRecordSize, RecordFileMode::Read);
  // Records past the first 256 cannot be addressed by a byte record number;
  // they stay out of the roster rather than alias an earlier record.
  std::size_t count = std::min<std::size_t>(file.Count(), MaxKnightRecords);
  Lists.Roster.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    Lists.Roster.push_back(EntryFor(ReadKnightFrom(file, i), static_cast<int>(i)));
}

void FreeRoster() { Lists.Roster.clear(); }

int RosterCount() { return static_cast<int>(Lists.Roster.size()); }

const KnightEntry& RosterEntry(int n) {
  if (n < 1 || n > RosterCount())
    throw RunError(ErrorCode::RangeCheck, "knight " + std::to_string(n) + " is not in the roster of " +
                                              std::to_string(RosterCount()));
  return Lists.Roster[static_cast<std::size_t>(n - 1)];
}

int FindKnightByName(const std::string& name) {
  std::string key = NameKey(name);
  for (const KnightEntry& entry : Lists.Roster)
    if (NameKey(entry.Name) == key) return entry.Ordinal;
  return -1;
}

int FindKnightByUser(const std::string& userName) {
  RecordFile file(DataFile(PlayersFile), KnightRecordSize, RecordFileMode::Read);
  std::string key = NameKey(userName);
  std::size_t count = file.Count();
  for (std::size_t i = 0; i < count; ++i)
    if (NameKey(ReadKnightFrom(file, i).UserName) == key) return static_cast<int>(i) + 1;
  return static_cast<int>(count) + 1;
}

KnightRecord ReadKnight(int recordNumber) {
  RecordFile file(DataFile(PlayersFile), KnightRecordSize, RecordFileMode::Read);
  return ReadKnightFrom(file, static_cast<std::size_t>(recordNumber));
}

void WriteKnight(int recordNumber, const KnightRecord& record) {
  RecordFile file(DataFile(PlayersFile), KnightRecordSize, RecordFileMode::Update);
  file.Write(static_cast<std::size_t>(recordNumber), EncodeKnight(record));
}

int AppendKnight(const KnightRecord& record) {
  std::string path = DataFile(PlayersFile);
  std::size_t recordNumber;
  {
    RecordFile file(path, KnightRecordSize,
                    FileExists(path) ? RecordFileMode::Update : RecordFileMode::Create);
    recordNumber = file.Count();
    if (recordNumber >= MaxKnightRecords)
      throw RunError(ErrorCode::RangeCheck,
                     path + " already holds " + std::to_string(MaxKnightRecords) + " knights");
    file.Write(recordNumber, EncodeKnight(record));
  }
  FreeRoster();
  LoadRoster();
  return static_cast<int>(recordNumber);
}

void SaveKnight(const KnightRecord& record) {
  if (Call.NoSave) return;
  std::string name = Strip(record.Name, 'B', ' ');
  auto entry = std::find_if(Lists.Roster.begin(), Lists.Roster.end(),
                            [&](const KnightEntry& e) { return Strip(e.Name, 'B', ' ') == name; });
  if (entry == Lists.Roster.end()) return;
  entry->VotedFor = PadRight(record.VotedFor, static_cast<int>(NameLength), ' ');
  entry->Guild = record.Guild;
  entry->Level = record.Level;
  entry->LastPlayed = record.LastPlayed;
  entry->HitPoints = record.HitPoints;
  entry->Whereabouts = record.Whereabouts;
  entry->Deleted = record.Deleted;

  std::string path = DataFile(PlayersFile);
  if (FileExists(path)) {
    WriteKnight(entry->RecordNumber, record);
  } else {
    RecordFile file(path, KnightRecordSize, RecordFileMode::Create);
    file.Write(0, EncodeKnight(record));
  }
}

void UpdateSkills(KnightRecord& r) {
  auto sum = [](const AttributeTriple& a) { return a.Value + a.Bonus; };
  int offense = sum(r.Strength) + sum(r.Dexterity) + sum(r.Wisdom);
  int defense = sum(r.Dexterity) + sum(r.Constitution) + sum(r.Wisdom);
  r.Offense = static_cast<std::int16_t>(std::min(offense, 999));
  r.Defense = static_cast<std::int16_t>(std::min(defense, 999));
}

void ResetStore() {
  Lists = RealmLists{};
  Knight = KnightRecord{};
}
