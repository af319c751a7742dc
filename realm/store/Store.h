#pragma once
// The game's data store: the configuration, the catalogue index lists, the
// roster of knights and the current knight. Every file is opened, used and
// closed around each access; failures are RunErrors with the game's error
// numbers.
//
// This folder is the game's third layer (the data store and the call's state):
// it may use the prompts, the door layer and common/.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/Records.h"

// ----------------------------------------------------------- configuration --

extern ConfigRecord Config;

// The full path of a data file: the configuration's DataPath used as a prefix.
std::string DataFile(const std::string& name);

// The first of the required files missing from ProgramDir, if any.
std::optional<std::string> MissingDataFile();
// The start-up check: true when every required file is there. Otherwise it
// writes the data-files message on the local console and answers false; the
// caller then ends the program with code 0.
bool CheckDataFiles();
inline constexpr const char* DataFilesMessage =
    "Run VREDIT.EXE to create the Veldrun Knights Ver 1.3 Data Files.";

// Reads ProgramDir + VRREALM.CFG into Config. Throws RunError when missing or short.
void ReadConfig();
// Writes VRREALM.CFG back as read, with LastRunDate set to today's DateText.
void WriteConfig();

// ------------------------------------------------------------ index lists --

struct WeaponItem {
  std::string Name;  // padded with blanks to 35
  std::uint8_t Level;
  std::int32_t Price;
  int RecordNumber;  // 0-based
  int ItemNumber;    // 1-based
};
struct ArmourItem {
  std::string Name;
  std::int32_t Price;
  std::uint8_t Level;
  int RecordNumber;
  int ItemNumber;
};
using MagicItem = ArmourItem;
struct GuildItem {
  std::string GuildName;
  std::uint8_t LevelNeeded;
  int RecordNumber;
  int GuildNumber;
};
struct FoeItem {
  std::string Name;
  std::uint8_t Level;
  int RecordNumber;
  int ItemNumber;
};

// One entry per record of PLAYERS.VR, in file order.
struct KnightEntry {
  std::string Name;      // padded with blanks to 35
  std::string VotedFor;  // padded with blanks to 35
  std::uint8_t Guild;
  std::uint8_t Level;
  std::uint16_t LastPlayed;
  std::int16_t HitPoints;
  std::uint8_t Whereabouts;
  int RecordNumber;  // 0-based position in PLAYERS.VR
  int Ordinal;       // RecordNumber + 1
  std::uint8_t Deleted;
  std::string UserName;  // the caller who plays him
};

struct RealmLists {
  std::vector<WeaponItem> Weapons;
  std::vector<ArmourItem> Armours;
  std::vector<MagicItem> Magics;
  std::vector<GuildItem> Guilds;
  std::vector<FoeItem> Foes;
  std::vector<KnightEntry> Roster;
};

extern RealmLists Lists;

// Record numbers are bytes in the game's lists: the realm addresses at most
// this many knights, and the roster holds no more.
inline constexpr int MaxKnightRecords = 256;
// The largest catalogue the game will load (its list counts are 16-bit).
inline constexpr int MaxCatalogueRecords = 65535;

void LoadWeapons();
void LoadArmours();
void LoadMagics();
void LoadGuilds();
void LoadFoes();
void FreeWeapons();
void FreeArmours();
void FreeMagics();
void FreeGuilds();
void FreeFoes();

// Entry n (1-based); n of 1 or less is the first entry. An n beyond the list
// (or any n of an empty list) is the run-time error "Range check".
const WeaponItem& WeaponEntry(int n);
const ArmourItem& ArmourEntry(int n);
const MagicItem& MagicEntry(int n);
const GuildItem& GuildEntry(int n);
const FoeItem& FoeEntry(int n);

// Full records of item n, read from disk at the record number entry n holds.
WeaponRecord ReadWeapon(int n);
ArmourRecord ReadArmour(int n);
MagicRecord ReadMagic(int n);
GuildRecord ReadGuild(int n);
FoeRecord ReadFoe(int n);
void WriteGuild(int n, const GuildRecord& record);
// Reads guild n, changes it and writes it back in one step under the store
// lock, so that no other node's change of the record is lost; answers the
// record as written. change must not wait for the caller.
GuildRecord UpdateGuild(int n, const std::function<void(GuildRecord&)>& change);

// ----------------------------------------------------------------- knights --

extern KnightRecord Knight;  // the current knight

void LoadRoster();
// Loads the roster again when PLAYERS.VR changed since it was loaded (another
// node's knight came, or a knight's record was written): lists shown to the
// caller show the realm as it is now.
void RefreshRoster();
void FreeRoster();
int RosterCount();
const KnightEntry& RosterEntry(int n);  // 1-based ordinal; Range check outside 1..count

// Ordinal of the first entry whose name, upper-cased and stripped, equals
// name treated the same way; -1 when none.
int FindKnightByName(const std::string& name);
// Ordinal of the first record of PLAYERS.VR whose UserName matches (upper-case,
// stripped); the number of records + 1 when none.
int FindKnightByUser(const std::string& userName);

KnightRecord ReadKnight(int recordNumber);
void WriteKnight(int recordNumber, const KnightRecord& record);
// Appends a knight at the end of PLAYERS.VR (creating the file when missing)
// and rebuilds the roster; answers its record number. Refused (RangeCheck)
// when the file already holds MaxKnightRecords knights.
int AppendKnight(const KnightRecord& record);
// Writes a knight back at its roster entry's record and refreshes that entry;
// does nothing when the call's no-save flag is set or no entry has its name.
// The current knight's record is merged with the stored one: what other nodes
// changed in it since it was read (a challenge fought, a vote cleared) is
// kept, and the current knight takes it on.
void SaveKnight(const KnightRecord& record);
// Another knight, read as before and changed into after across the caller's
// keys (a challenge fought against him, an operator's edit): written merged
// with what other nodes changed in his record meanwhile.
void SaveKnightOver(const KnightRecord& before, const KnightRecord& after);
// Reads knight recordNumber, changes him and writes him back in one step
// under the store lock; answers the record as written.
KnightRecord UpdateKnight(int recordNumber, const std::function<void(KnightRecord&)>& change);
// The current knight was just read from, or written to, recordNumber: the
// record his later saves are merged against.
void KnightLoaded(int recordNumber);
// Takes into the current knight what other nodes changed in his stored record.
void RefreshKnight();
// The three-way merge of a knight's record: mine and theirs both started from
// base. A field one side changed takes that side's value (mine when both
// did); gold, the loan, experience and hit points add up both sides'
// changes, within their bounds (a living knight stays alive).
KnightRecord MergeKnight(const KnightRecord& base, const KnightRecord& mine, const KnightRecord& theirs);
// A claim on one knight's record for the length of a fight against him (its
// key waits included): another node's claim on the same knight fails
// meanwhile. It is an open-file lock on the record's first byte in
// PLAYERS.VR, so the kernel frees it when the node dies. It is no store
// lock: it holds nothing else up.
class KnightClaim {
 public:
  explicit KnightClaim(int recordNumber);
  ~KnightClaim();
  KnightClaim(const KnightClaim&) = delete;
  KnightClaim& operator=(const KnightClaim&) = delete;
  bool Held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// Recomputes Offense and Defense from the attributes, at most 999 each.
void UpdateSkills(KnightRecord& record);

// Resets every list and the current knight (a fresh realm for each test).
void ResetStore();
