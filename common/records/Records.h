#pragma once
// Every record layout of the realm's data files, in one place: the in-memory
// record, its size, and a codec that decodes it from exactly that many bytes
// and encodes it back. Files are little-endian; a string[N] field takes N + 1
// bytes (length byte first).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files/RunError.h"

// A fixed array numbered from 1, as the record tables number slots and keys.
// An index outside 1..N is the run-time error "Range check".
template <class T, std::size_t N>
struct Slots {
  std::array<T, N> Items{};

  static constexpr int Count = static_cast<int>(N);
  T& operator[](int i) { return Items[Checked(i)]; }
  const T& operator[](int i) const { return Items[Checked(i)]; }
  bool operator==(const Slots&) const = default;

 private:
  static std::size_t Checked(int i) {
    if (i < 1 || i > Count)
      throw RunError(ErrorCode::RangeCheck,
                     "slot " + std::to_string(i) + " is outside 1.." + std::to_string(N));
    return static_cast<std::size_t>(i - 1);
  }
};

inline constexpr std::size_t NameLength = 35;  // every name field is string[35]

// ---------------------------------------------------------------- knights --

struct AttributeTriple {
  std::uint8_t Value = 0;  // 10..18 for a new knight
  std::uint8_t Bonus = 0;  // added by magic while BonusTurns last
  std::uint8_t BonusTurns = 0;
  bool operator==(const AttributeTriple&) const = default;
};

struct KnightRecord {
  std::string Name;
  std::string VotedFor;
  std::string Challenged;
  std::uint8_t Deleted = 0;
  std::uint16_t LastPlayed = 0;  // day number
  std::uint8_t Level = 0;
  std::uint8_t TurnsLeft = 0;
  std::uint8_t Fatigue = 0;
  std::int16_t Experience = 0;
  std::int32_t GoldInHand = 0;
  std::int32_t GoldInBank = 0;
  std::int32_t Loan = 0;
  std::int16_t HitPoints = 0;
  std::int16_t MaxHitPoints = 0;
  std::uint8_t Guild = 0;
  std::uint8_t Whereabouts = 0;
  std::uint8_t Whereabouts2 = 0;
  AttributeTriple Strength, Dexterity, Wisdom, Constitution, Charisma;
  std::int16_t Offense = 0;
  std::int16_t Defense = 0;
  Slots<std::uint8_t, 5> OffenseSkill;  // [1] melee, [2] missile, [3] enchanted
  Slots<std::uint8_t, 5> DefenseSkill;
  Slots<std::uint8_t, 5> MagicSkill;  // [1] level, [2] minimum, [3] maximum points
  std::int16_t LeftHand = 0;          // slot numbers 1..10, 0 = empty
  std::int16_t RightHand = 0;
  std::int16_t ArmourWorn = 0;
  std::int16_t ShieldHeld = 0;
  std::int16_t MagicReady1 = 0;
  std::int16_t MagicReady2 = 0;
  Slots<std::uint8_t, 10> Weapons;  // catalogue item numbers, 0 = vacant
  Slots<std::uint8_t, 10> Armours;
  Slots<std::uint8_t, 10> Magics;
  Slots<std::uint8_t, 10> MagicCount;
  Slots<std::uint8_t, 100> QuestKeys;
  Slots<std::uint8_t, 10> QuestsDone;
  Slots<std::uint8_t, 10> WeaponUses;
  Slots<std::uint8_t, 10> ArmourRounds;
  Slots<std::uint8_t, 10> MagicUses;
  std::uint8_t GameOp = 0;
  std::uint8_t Poisoned = 0;
  std::uint8_t PoisonLevel = 0;
  std::string UserName;
  bool operator==(const KnightRecord&) const = default;
};

// ------------------------------------------------------------- catalogues --

struct WeaponRecord {
  std::string Name;
  std::uint8_t TwoHanded = 0;
  std::uint8_t Enchantment = 0;  // above 1: strikes magical foes
  std::uint8_t Reserved38 = 0;
  std::int32_t Price = 0;
  std::int16_t Damage = 0;
  std::uint8_t Level = 0;
  std::uint8_t Range = 0;    // 0 any distance, 1 close only, 2 at a distance only
  std::uint8_t MaxUses = 0;  // 255 never wears
  bool operator==(const WeaponRecord&) const = default;
};

struct ArmourRecord {
  std::string Name;
  std::uint8_t IsShield = 0;
  std::int32_t Price = 0;
  std::uint8_t Reserved41 = 0;
  std::int16_t Absorb = 0;
  std::uint8_t Level = 0;
  std::uint8_t Reserved45 = 0;
  std::uint8_t Rounds = 0;  // 255 never wears
  bool operator==(const ArmourRecord&) const = default;
};

struct MagicRecord {
  std::string Name;
  std::uint8_t Effect = 0;  // 1..8
  std::int32_t Price = 0;
  std::int16_t Power = 0;
  std::uint8_t Level = 0;
  std::uint8_t Duration = 0;
  std::uint8_t MaxUses = 0;
  bool operator==(const MagicRecord&) const = default;
};

struct FoeRecord {
  std::string Name;
  std::uint8_t Level = 0;  // 255: an unused slot
  std::uint8_t Weapon1 = 0;
  std::uint8_t Weapon2 = 0;
  std::uint8_t Armour1 = 0;
  std::uint8_t Armour2 = 0;
  std::int16_t Gold = 0;
  std::int16_t HitPoints = 0;
  std::int16_t Offense = 0;
  std::int16_t Defense = 0;
  std::uint8_t Poisonous = 0;
  std::uint8_t Magical = 0;
  std::uint8_t WeaponsTakeable = 0;
  std::uint8_t ArmoursTakeable = 0;
  std::uint8_t FoeKind = 0;  // set: random foe encounters; clear: random monster encounters
  bool operator==(const FoeRecord&) const = default;
};

struct GuildRecord {
  std::string GuildName;
  std::string Leader;
  std::uint8_t LevelNeeded = 0;  // 255 keeps the guild out of the guild list
  std::int16_t MembershipFee = 0;
  std::int16_t LeaderPay = 0;
  std::int16_t MemberCount = 0;
  std::array<std::uint8_t, 100> Reserved{};  // kept as read
  bool operator==(const GuildRecord&) const = default;
};

// ------------------------------------------------------------------ tales --

struct TaleRecord {
  std::uint8_t Free = 1;         // non-zero: a free slot
  Slots<std::string, 10> Lines;  // string[70] each
  std::string Teller;
  std::uint16_t ToldOn = 0;  // day number
  std::uint8_t Reserved749 = 0;
  bool operator==(const TaleRecord&) const = default;
};
inline constexpr std::size_t TaleLineLength = 70;
inline constexpr int TalesInFile = 10;  // VRTALES.VR holds exactly ten records

// ------------------------------------------------------------------- news --

struct NewsRecord {
  std::uint16_t Day = 0;   // day number of the deed
  std::string Text;        // string[70]
  std::uint8_t Hidden = 0; // always written 0; a non-zero record is neither shown nor kept
  bool operator==(const NewsRecord&) const = default;
};
inline constexpr std::size_t NewsTextLength = 70;

// ------------------------------------------------------------- challenges --

struct ChallengeRecord {
  std::string Challenger;
  std::string Defender;
  std::uint16_t IssuedOn = 0;
  std::uint8_t Closed = 0;   // 0 outstanding, 1 closed (the slot may be reused)
  std::uint8_t Outcome = 0;
  bool operator==(const ChallengeRecord&) const = default;
};

// ---------------------------------------------------------------- scrolls --

struct ScrollIndexRecord {
  std::string From;
  std::string To;            // a knight's Name, or "ALL Knights"
  std::uint8_t Area = 0;     // 0 the Library, else a guild number
  std::string Title;         // string[60]
  std::uint16_t WrittenOn = 0;
  std::uint16_t Number = 0;
  std::uint8_t Reserved138 = 0;
  std::uint8_t Burned = 0;
  std::uint8_t Private = 0;
  std::int32_t BodyStart = 0;  // byte offsets in MESSAGE.VR
  std::int32_t BodyEnd = 0;
  bool operator==(const ScrollIndexRecord&) const = default;
};
inline constexpr std::size_t ScrollTitleLength = 60;

// ----------------------------------------------------------------- quests --

struct QuestIndexRecord {
  std::string Title;                  // string[60]; empty: the slot holds no quest
  std::string Author;                 // string[35]
  Slots<std::int32_t, 100> Labels;    // DAT positions of labels 1..100
  std::int32_t StartPos = 0;
  std::int32_t FinishPos = 0;
  std::array<std::uint8_t, 75> Filler{};  // meaningless bytes the compiler randomises
  bool operator==(const QuestIndexRecord&) const = default;
};
inline constexpr std::size_t QuestTitleLength = 60;

// ---------------------------------------------------------- configuration --

struct ConfigRecord {
  std::string SysopName;
  std::string BoardName;
  std::string DropFilePath;
  std::string DataPath;  // a plain prefix: empty, or a directory ending in '/'
  std::uint8_t OneCallerAtATime = 0;  // non-zero: one node in the realm at a time
  std::array<std::uint8_t, 10> Unused145{};
  std::uint8_t KeepFossil = 0;
  std::uint8_t UseDoorSys = 0;
  std::uint8_t UseExitInfo = 0;
  std::uint8_t Ra110Names = 0;
  std::uint8_t ShowCallerInfo = 0;
  std::uint8_t StatusBarOn = 0;
  std::uint8_t BufferedOutput = 0;
  std::string LastRunDate;  // string[255]
  std::int16_t MaxKnights = 0;
  std::uint16_t TurnsPerDay = 0;  // the low byte is the turns per day
  std::array<std::uint8_t, 80> Unused422{};
  bool operator==(const ConfigRecord&) const = default;
};

// ----------------------------------------------------------------- codecs --

inline constexpr std::size_t KnightRecordSize = 512;
inline constexpr std::size_t WeaponRecordSize = 48;
inline constexpr std::size_t ArmourRecordSize = 47;
inline constexpr std::size_t MagicRecordSize = 46;
inline constexpr std::size_t FoeRecordSize = 54;
inline constexpr std::size_t GuildRecordSize = 179;
inline constexpr std::size_t TaleRecordSize = 750;
inline constexpr std::size_t NewsRecordSize = 74;
inline constexpr std::size_t ChallengeRecordSize = 76;
inline constexpr std::size_t ScrollIndexRecordSize = 149;
inline constexpr std::size_t QuestIndexRecordSize = 580;
inline constexpr std::size_t ConfigRecordSize = 502;

// Where LastRunDate sits in the configuration record: the only bytes the game
// ever changes in that file.
inline constexpr std::size_t ConfigLastRunDateOffset = 162;
inline constexpr std::size_t ConfigLastRunDateWidth = 256;

template <std::size_t N>
using RecordBytes = std::array<std::uint8_t, N>;

KnightRecord DecodeKnight(std::span<const std::uint8_t, KnightRecordSize> b);
RecordBytes<KnightRecordSize> EncodeKnight(const KnightRecord& r);
WeaponRecord DecodeWeapon(std::span<const std::uint8_t, WeaponRecordSize> b);
RecordBytes<WeaponRecordSize> EncodeWeapon(const WeaponRecord& r);
ArmourRecord DecodeArmour(std::span<const std::uint8_t, ArmourRecordSize> b);
RecordBytes<ArmourRecordSize> EncodeArmour(const ArmourRecord& r);
MagicRecord DecodeMagic(std::span<const std::uint8_t, MagicRecordSize> b);
RecordBytes<MagicRecordSize> EncodeMagic(const MagicRecord& r);
FoeRecord DecodeFoe(std::span<const std::uint8_t, FoeRecordSize> b);
RecordBytes<FoeRecordSize> EncodeFoe(const FoeRecord& r);
GuildRecord DecodeGuild(std::span<const std::uint8_t, GuildRecordSize> b);
RecordBytes<GuildRecordSize> EncodeGuild(const GuildRecord& r);
TaleRecord DecodeTale(std::span<const std::uint8_t, TaleRecordSize> b);
RecordBytes<TaleRecordSize> EncodeTale(const TaleRecord& r);
NewsRecord DecodeNews(std::span<const std::uint8_t, NewsRecordSize> b);
RecordBytes<NewsRecordSize> EncodeNews(const NewsRecord& r);
// As DecodeNews, into r: its text's buffer serves again, so a run over a
// large news file allocates nothing per record.
void DecodeNewsInto(std::span<const std::uint8_t, NewsRecordSize> b, NewsRecord& r);
ChallengeRecord DecodeChallenge(std::span<const std::uint8_t, ChallengeRecordSize> b);
RecordBytes<ChallengeRecordSize> EncodeChallenge(const ChallengeRecord& r);
ScrollIndexRecord DecodeScrollIndex(std::span<const std::uint8_t, ScrollIndexRecordSize> b);
RecordBytes<ScrollIndexRecordSize> EncodeScrollIndex(const ScrollIndexRecord& r);
QuestIndexRecord DecodeQuestIndex(std::span<const std::uint8_t, QuestIndexRecordSize> b);
RecordBytes<QuestIndexRecordSize> EncodeQuestIndex(const QuestIndexRecord& r);
ConfigRecord DecodeConfig(std::span<const std::uint8_t, ConfigRecordSize> b);
RecordBytes<ConfigRecordSize> EncodeConfig(const ConfigRecord& r);
// Rewrites only the LastRunDate field of a configuration image.
void EncodeConfigLastRunDate(std::string_view date, std::span<std::uint8_t, ConfigRecordSize> b);
