/*
 * Keeps the in-memory roster of PLAYERS.VR and the current knight in step with a file that every
 * node writes. LoadRoster reads the records under a shared store lock and stamps the file by
 * inode, size and modification time, so RefreshRoster reloads only when that stamp moved or was
 * too young to trust. Saves of the current knight go through a three-way merge against
 * KnightAsStored, the record as last read or written, so that changes other nodes made since then
 * survive. KnightLoaded must run after the current knight is read or written, or the merge has no
 * base and SaveKnight treats him like any other knight. KnightClaim is a per-record open-file
 * lock, separate from the store lock.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <limits>

#include "files/Files.h"
#include "files/RecordFile.h"
#include "store/CallState.h"
#include "store/Store.h"
#include "store/StoreLock.h"
#include "text/Text.h"

// The current knight; SaveKnight and RefreshKnight replace it with the merged record.
KnightRecord Knight;

namespace {

// The current knight's record as it stood when last read or written, and
// where it is: what his saves merge against.
struct StoredKnight {
  KnightRecord Record;
  // -1 until KnightLoaded runs, and RefreshKnight and IsCurrentKnight then do nothing or answer
  // false.
  int RecordNumber = -1;
} KnightAsStored;

// What PLAYERS.VR was when the roster was loaded: a change of any of these
// means another write.
struct FileStamp {
  ino_t Inode = 0;
  off_t Size = -1;
  std::int64_t ModifiedNs = -1;
  // Equal only when inode, size and time all match, so a file replaced by one of the same size
  // still counts as changed.
  bool operator==(const FileStamp&) const = default;
} RosterStamp;
// The file's time stamp ticks coarsely (a few milliseconds): a write in the
// same tick as the load leaves the stamp as it was. A roster loaded while its
// stamp was that young is loaded again at the next refresh, whatever the stamp.
bool RosterStampYoung = false;

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  // A missing file gives the default stamp, so a roster loaded while the file was missing is not
  // reloaded until the file appears.
  if (::stat(path.c_str(), &st) != 0) return FileStamp{};
  // Nanoseconds since the epoch: tv_sec 10 and tv_nsec 5 give 10000000005.
  return FileStamp{st.st_ino, st.st_size,
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool Young(const FileStamp& stamp) {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t nowNs = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  // Young means written within the last 100 ms. A missing file's ModifiedNs of -1 is never young.
  return nowNs - stamp.ModifiedNs < 100'000'000;
}

constexpr const char* PlayersFile = "PLAYERS.VR";

// Ordinal is recordNumber + 1. Names are padded to NameLength, as the roster's comparisons expect.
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
                     r.Deleted,
                     r.UserName};
}

KnightRecord ReadKnightFrom(const RecordFile& file, std::size_t recordNumber) {
  RecordBytes<KnightRecordSize> bytes;
  file.Read(recordNumber, bytes);
  return DecodeKnight(bytes);
}

}  // namespace

// The stamp is taken under the shared lock, which no writer holds at the same time, so it
// describes the same file contents the loop reads.
void LoadRoster() {
  StoreLock lock(LockKind::Shared);
  // Cleared first, so a missing file leaves an empty roster.
  Lists.Roster.clear();
  std::string path = DataFile(PlayersFile);
  RosterStamp = StampOf(path);
  RosterStampYoung = Young(RosterStamp);
  if (!FileExists(path)) return;
  RecordFile file(path, KnightRecordSize, RecordFileMode::Read);
  // Records past the first 256 cannot be addressed by a byte record number;
  // they stay out of the roster rather than alias an earlier record.
  std::size_t count = std::min<std::size_t>(file.Count(), MaxKnightRecords);
  Lists.Roster.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    Lists.Roster.push_back(EntryFor(ReadKnightFrom(file, i), static_cast<int>(i)));
}

void RefreshRoster() {
  // Takes no lock itself; LoadRoster takes its own.
  if (RosterStampYoung || StampOf(DataFile(PlayersFile)) != RosterStamp) LoadRoster();
}

void FreeRoster() {
  Lists.Roster.clear();
  RosterStamp = FileStamp{};
  RosterStampYoung = false;
}

int RosterCount() { return static_cast<int>(Lists.Roster.size()); }

// Ordinals are 1-based: 0 or count + 1 throws RangeCheck.
const KnightEntry& RosterEntry(int n) {
  if (n < 1 || n > RosterCount())
    throw RunError(ErrorCode::RangeCheck, "knight " + std::to_string(n) + " is not in the roster of " +
                                              std::to_string(RosterCount()));
  return Lists.Roster[static_cast<std::size_t>(n - 1)];
}

// Searches the loaded roster only, so a knight added by another node is found only after a
// refresh.
int FindKnightByName(const std::string& name) {
  std::string key = NameKey(name);
  for (const KnightEntry& entry : Lists.Roster)
    if (NameKey(entry.Name) == key) return entry.Ordinal;
  return -1;
}

// Reads the file itself rather than the roster, so it sees records past 256 and knights added
// since the last load. A miss answers one past the last record's ordinal.
int FindKnightByUser(const std::string& userName) {
  StoreLock lock(LockKind::Shared);
  RecordFile file(DataFile(PlayersFile), KnightRecordSize, RecordFileMode::Read);
  std::string key = NameKey(userName);
  std::size_t count = file.Count();
  for (std::size_t i = 0; i < count; ++i)
    if (NameKey(ReadKnightFrom(file, i).UserName) == key) return static_cast<int>(i) + 1;
  return static_cast<int>(count) + 1;
}

KnightRecord ReadKnight(int recordNumber) {
  StoreLock lock(LockKind::Shared);
  RecordFile file(DataFile(PlayersFile), KnightRecordSize, RecordFileMode::Read);
  return ReadKnightFrom(file, static_cast<std::size_t>(recordNumber));
}

void WriteKnight(int recordNumber, const KnightRecord& record) {
  StoreLock lock;
  RecordFile file(DataFile(PlayersFile), KnightRecordSize, RecordFileMode::Update);
  file.Write(static_cast<std::size_t>(recordNumber), EncodeKnight(record));
}

// The count and the write happen under one exclusive lock, so two nodes appending cannot take the
// same record number.
int AppendKnight(const KnightRecord& record) {
  std::string path = DataFile(PlayersFile);
  std::size_t recordNumber;
  {
    StoreLock lock;
    RecordFile file(path, KnightRecordSize,
                    FileExists(path) ? RecordFileMode::Update : RecordFileMode::Create);
    recordNumber = file.Count();
    // A file already holding 256 records is refused before anything is written.
    if (recordNumber >= MaxKnightRecords)
      throw RunError(ErrorCode::RangeCheck,
                     path + " already holds " + std::to_string(MaxKnightRecords) + " knights");
    file.Write(recordNumber, EncodeKnight(record));
  }
  FreeRoster();
  LoadRoster();
  return static_cast<int>(recordNumber);
}

namespace {

// The roster entry of the knight of this name, the roster loaded again when
// another node's knight is not in it yet; nothing when none has the name.
KnightEntry* EntryNamed(const std::string& knightName) {
  // Both sides go through the same Strip before comparing.
  const std::string name = Strip(knightName, 'B', ' ');
  auto find = [&]() -> KnightEntry* {
    auto entry = std::find_if(Lists.Roster.begin(), Lists.Roster.end(),
                              [&](const KnightEntry& e) { return Strip(e.Name, 'B', ' ') == name; });
    return entry == Lists.Roster.end() ? nullptr : &*entry;
  };
  KnightEntry* entry = find();
  // A miss costs one refresh and one second search. The refresh reloads only if the file changed.
  if (!entry) {
    RefreshRoster();
    entry = find();
  }
  return entry;
}

// Copies the fields the roster shows, but leaves Name, UserName, RecordNumber and Ordinal alone,
// so the entry keeps its identity.
void Refresh(KnightEntry& entry, const KnightRecord& record) {
  entry.VotedFor = PadRight(record.VotedFor, static_cast<int>(NameLength), ' ');
  entry.Guild = record.Guild;
  entry.Level = record.Level;
  entry.LastPlayed = record.LastPlayed;
  entry.HitPoints = record.HitPoints;
  entry.Whereabouts = record.Whereabouts;
  entry.Deleted = record.Deleted;
}

bool IsCurrentKnight(const KnightRecord& record) {
  return KnightAsStored.RecordNumber >= 0 && Strip(record.Name, 'B', ' ') == Strip(Knight.Name, 'B', ' ');
}

template <class T>
T AddChanges(T base, T mine, T theirs, std::int64_t low, std::int64_t high) {
  std::int64_t sum = static_cast<std::int64_t>(mine) + theirs - base;
  return static_cast<T>(std::clamp(sum, low, high));
}

}  // namespace

KnightRecord MergeKnight(const KnightRecord& base, const KnightRecord& mine, const KnightRecord& theirs) {
  // Starts from theirs. Each listed field takes mine only when mine differs from base, so mine
  // wins when both changed it.
  KnightRecord out = theirs;
#define VR_MERGE(field) \
  if (!(mine.field == base.field)) out.field = mine.field
  VR_MERGE(Name);
  VR_MERGE(VotedFor);
  VR_MERGE(Challenged);
  VR_MERGE(Deleted);
  VR_MERGE(LastPlayed);
  VR_MERGE(Level);
  VR_MERGE(TurnsLeft);
  VR_MERGE(Fatigue);
  VR_MERGE(MaxHitPoints);
  VR_MERGE(Guild);
  VR_MERGE(Whereabouts);
  VR_MERGE(Whereabouts2);
  VR_MERGE(Strength);
  VR_MERGE(Dexterity);
  VR_MERGE(Wisdom);
  VR_MERGE(Constitution);
  VR_MERGE(Charisma);
  VR_MERGE(Offense);
  VR_MERGE(Defense);
  VR_MERGE(OffenseSkill);
  VR_MERGE(DefenseSkill);
  VR_MERGE(MagicSkill);
  VR_MERGE(LeftHand);
  VR_MERGE(RightHand);
  VR_MERGE(ArmourWorn);
  VR_MERGE(ShieldHeld);
  VR_MERGE(MagicReady1);
  VR_MERGE(MagicReady2);
  VR_MERGE(Weapons);
  VR_MERGE(Armours);
  VR_MERGE(Magics);
  VR_MERGE(MagicCount);
  VR_MERGE(QuestKeys);
  VR_MERGE(QuestsDone);
  VR_MERGE(WeaponUses);
  VR_MERGE(ArmourRounds);
  VR_MERGE(MagicUses);
  VR_MERGE(GameOp);
  VR_MERGE(Poisoned);
  VR_MERGE(PoisonLevel);
  VR_MERGE(UserName);
#undef VR_MERGE
  // Gold and loan stay within 0..INT32_MAX, so spending on both sides cannot drive them negative.
  constexpr std::int64_t MaxGold = std::numeric_limits<std::int32_t>::max();
  out.GoldInHand = AddChanges(base.GoldInHand, mine.GoldInHand, theirs.GoldInHand, 0, MaxGold);
  out.GoldInBank = AddChanges(base.GoldInBank, mine.GoldInBank, theirs.GoldInBank, 0, MaxGold);
  out.Loan = AddChanges(base.Loan, mine.Loan, theirs.Loan, 0, MaxGold);
  out.Experience = AddChanges(base.Experience, mine.Experience, theirs.Experience, -32768, 32767);
  // The upper bound is the largest of the merged maximum and either side's current value. With max
  // 30, base 10 and both sides healed to 30, the sum of 50 becomes 30.
  out.HitPoints = AddChanges(base.HitPoints, mine.HitPoints, theirs.HitPoints, -32768,
                             std::max<std::int64_t>(out.MaxHitPoints, std::max(mine.HitPoints, theirs.HitPoints)));
  // Another node's deed never kills a knight who is alive here.
  if (mine.HitPoints > 0 && out.HitPoints < 1) out.HitPoints = 1;
  return out;
}

// The base for later merges is a copy of Knight as it stands now.
void KnightLoaded(int recordNumber) { KnightAsStored = StoredKnight{Knight, recordNumber}; }

void RefreshKnight() {
  if (KnightAsStored.RecordNumber < 0 || Call.NoSave) return;
  const KnightRecord stored = ReadKnight(KnightAsStored.RecordNumber);
  // An unchanged stored record means there is nothing to take in, and Knight keeps its own edits.
  if (stored == KnightAsStored.Record) return;
  Knight = MergeKnight(KnightAsStored.Record, Knight, stored);
  // The stored record becomes the new base, so the same changes by others are not added a second
  // time at the next merge.
  KnightAsStored.Record = stored;
}

void SaveKnight(const KnightRecord& record) {
  if (Call.NoSave) return;
  std::string path = DataFile(PlayersFile);
  // With no file yet, the record becomes record 0 and the roster and merge base are left as they
  // were.
  if (!FileExists(path)) {
    StoreLock lock;
    RecordFile file(path, KnightRecordSize, RecordFileMode::Create);
    file.Write(0, EncodeKnight(record));
    return;
  }
  if (IsCurrentKnight(record)) {
    // Read, merge and write happen under one exclusive lock, so no node can write between them.
    // ReadKnight and WriteKnight nest inside it.
    StoreLock lock;
    const KnightRecord merged = MergeKnight(KnightAsStored.Record, record, ReadKnight(KnightAsStored.RecordNumber));
    WriteKnight(KnightAsStored.RecordNumber, merged);
    // The written record is the new base, and Knight takes on what others changed.
    KnightAsStored.Record = merged;
    Knight = merged;
    if (KnightEntry* entry = EntryNamed(merged.Name)) Refresh(*entry, merged);
    return;
  }
  // A knight other than the current one is written whole, with no merge.
  KnightEntry* entry = EntryNamed(record.Name);
  if (!entry) return;
  Refresh(*entry, record);
  WriteKnight(entry->RecordNumber, record);
}

void SaveKnightAt(int ordinal, const KnightRecord& record) {
  // Writes even under the no-save flag; SaveOpponent checks it first. A bad ordinal makes at()
  // throw std::out_of_range.
  KnightEntry& entry = Lists.Roster.at(static_cast<std::size_t>(ordinal - 1));
  WriteKnight(entry.RecordNumber, record);
  Refresh(entry, record);
}

void SaveKnightOver(const KnightRecord& before, const KnightRecord& after) {
  if (Call.NoSave) return;
  // The current knight merges against KnightAsStored, not against the caller's before.
  if (IsCurrentKnight(after)) return SaveKnight(after);
  KnightEntry* entry = EntryNamed(after.Name);
  if (!entry) return;
  // before and after act as base and mine, and the stored record as theirs, all read and written
  // inside UpdateKnight's lock.
  Refresh(*entry, UpdateKnight(entry->RecordNumber,
                               [&](KnightRecord& stored) { stored = MergeKnight(before, after, stored); }));
}

KnightRecord UpdateKnight(int recordNumber, const std::function<void(KnightRecord&)>& change) {
  // The exclusive lock is held while change runs.
  StoreLock lock;
  KnightRecord record = ReadKnight(recordNumber);
  change(record);
  WriteKnight(recordNumber, record);
  return record;
}

// Locks one byte at recordNumber * KnightRecordSize with F_OFD_SETLK, which fails at once instead
// of waiting. A file that will not open leaves held_ false.
KnightClaim::KnightClaim(int recordNumber) {
  fd_ = ::open(DataFile(PlayersFile).c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return;
  struct flock claim {};
  claim.l_type = F_WRLCK;
  claim.l_whence = SEEK_SET;
  claim.l_start = static_cast<off_t>(recordNumber) * static_cast<off_t>(KnightRecordSize);
  claim.l_len = 1;
  held_ = ::fcntl(fd_, F_OFD_SETLK, &claim) == 0;
}

KnightClaim::~KnightClaim() {
  if (fd_ >= 0) ::close(fd_);  // frees the claim
}

void UpdateSkills(KnightRecord& r) {
  auto sum = [](const AttributeTriple& a) { return a.Value + a.Bonus; };
  // Wisdom counts toward both sums. For example, Strength 10+2, Dexterity 8+0 and Wisdom 5+1 give
  // Offense 26.
  int offense = sum(r.Strength) + sum(r.Dexterity) + sum(r.Wisdom);
  int defense = sum(r.Dexterity) + sum(r.Constitution) + sum(r.Wisdom);
  r.Offense = static_cast<std::int16_t>(std::min(offense, 999));
  r.Defense = static_cast<std::int16_t>(std::min(defense, 999));
}

// Clearing the stamp with the lists means the next refresh after new data is written will load it.
void ResetStore() {
  Lists = RealmLists{};
  Knight = KnightRecord{};
  KnightAsStored = StoredKnight{};
  RosterStamp = FileStamp{};
  RosterStampYoung = false;
}
