#include "records/Records.h"

#include <type_traits>

#include "records/Bytes.h"

namespace {

// Each layout below is written once and walked by two visitors: FieldReader
// fills a record from an image, FieldWriter fills an image from a record.
struct FieldReader {
  ByteSpan b;
  void Field(std::size_t at, std::uint8_t& v) { v = GetU8(b, at); }
  void Field(std::size_t at, std::uint16_t& v) { v = GetU16(b, at); }
  void Field(std::size_t at, std::int16_t& v) { v = GetI16(b, at); }
  void Field(std::size_t at, std::int32_t& v) { v = GetI32(b, at); }
  void Field(std::size_t at, AttributeTriple& v) { v = {GetU8(b, at), GetU8(b, at + 1), GetU8(b, at + 2)}; }
  template <std::size_t N>
  void Field(std::size_t at, std::array<std::uint8_t, N>& v) {
    for (std::size_t i = 0; i < N; ++i) v[i] = GetU8(b, at + i);
  }
  template <std::size_t N>
  void Field(std::size_t at, Slots<std::uint8_t, N>& v) {
    Field(at, v.Items);
  }
  template <std::size_t N>
  void Field(std::size_t at, Slots<std::int32_t, N>& v) {
    for (std::size_t i = 0; i < N; ++i) v.Items[i] = GetI32(b, at + 4 * i);
  }
  // In place: a record decoded again and again keeps its strings' buffers.
  void Text(std::size_t at, std::size_t capacity, std::string& v) {
    v.assign(reinterpret_cast<const char*>(b.data() + at + 1), std::min<std::size_t>(b[at], capacity));
  }
};

struct FieldWriter {
  MutableByteSpan b;
  void Field(std::size_t at, std::uint8_t v) { PutU8(b, at, v); }
  void Field(std::size_t at, std::uint16_t v) { PutU16(b, at, v); }
  void Field(std::size_t at, std::int16_t v) { PutI16(b, at, v); }
  void Field(std::size_t at, std::int32_t v) { PutI32(b, at, v); }
  void Field(std::size_t at, const AttributeTriple& v) {
    PutU8(b, at, v.Value);
    PutU8(b, at + 1, v.Bonus);
    PutU8(b, at + 2, v.BonusTurns);
  }
  template <std::size_t N>
  void Field(std::size_t at, const std::array<std::uint8_t, N>& v) {
    for (std::size_t i = 0; i < N; ++i) PutU8(b, at + i, v[i]);
  }
  template <std::size_t N>
  void Field(std::size_t at, const Slots<std::uint8_t, N>& v) {
    Field(at, v.Items);
  }
  template <std::size_t N>
  void Field(std::size_t at, const Slots<std::int32_t, N>& v) {
    for (std::size_t i = 0; i < N; ++i) PutI32(b, at + 4 * i, v.Items[i]);
  }
  void Text(std::size_t at, std::size_t capacity, const std::string& v) {
    PutShortString(b, at, capacity, v);
  }
};

// KnightRecord, 512 bytes (PLAYERS.VR):
//   0 Name[35]  36 VotedFor[35]  72 Challenged[35]  108 Deleted  109 LastPlayed u16
//   111 Level  112 TurnsLeft  113 Fatigue  114 Experience i16  116 GoldInHand i32
//   120 GoldInBank i32  124 Loan i32  128 HitPoints i16  130 MaxHitPoints i16
//   132 Guild  133 Whereabouts  134 Whereabouts2  135..149 five attribute triples
//   (Value, Bonus, BonusTurns: Strength, Dexterity, Wisdom, Constitution, Charisma)
//   150 Offense i16  152 Defense i16  154 OffenseSkill[5]  159 DefenseSkill[5]
//   164 MagicSkill[5]  169 LeftHand  171 RightHand  173 ArmourWorn  175 ShieldHeld
//   177 MagicReady1  179 MagicReady2 (all i16)  181 Weapons[10]  191 Armours[10]
//   201 Magics[10]  211 MagicCount[10]  221 QuestKeys[100]  321 QuestsDone[10]
//   331 WeaponUses[10]  341 ArmourRounds[10]  351 MagicUses[10]  361 GameOp
//   362 Poisoned  363 PoisonLevel  364 UserName[35]  400 reserved[112], zero
template <class Io, class R>
void KnightLayout(Io& io, R& r) {
  io.Text(0, NameLength, r.Name);
  io.Text(36, NameLength, r.VotedFor);
  io.Text(72, NameLength, r.Challenged);
  io.Field(108, r.Deleted);
  io.Field(109, r.LastPlayed);
  io.Field(111, r.Level);
  io.Field(112, r.TurnsLeft);
  io.Field(113, r.Fatigue);
  io.Field(114, r.Experience);
  io.Field(116, r.GoldInHand);
  io.Field(120, r.GoldInBank);
  io.Field(124, r.Loan);
  io.Field(128, r.HitPoints);
  io.Field(130, r.MaxHitPoints);
  io.Field(132, r.Guild);
  io.Field(133, r.Whereabouts);
  io.Field(134, r.Whereabouts2);
  io.Field(135, r.Strength);
  io.Field(138, r.Dexterity);
  io.Field(141, r.Wisdom);
  io.Field(144, r.Constitution);
  io.Field(147, r.Charisma);
  io.Field(150, r.Offense);
  io.Field(152, r.Defense);
  io.Field(154, r.OffenseSkill);
  io.Field(159, r.DefenseSkill);
  io.Field(164, r.MagicSkill);
  io.Field(169, r.LeftHand);
  io.Field(171, r.RightHand);
  io.Field(173, r.ArmourWorn);
  io.Field(175, r.ShieldHeld);
  io.Field(177, r.MagicReady1);
  io.Field(179, r.MagicReady2);
  io.Field(181, r.Weapons);
  io.Field(191, r.Armours);
  io.Field(201, r.Magics);
  io.Field(211, r.MagicCount);
  io.Field(221, r.QuestKeys);
  io.Field(321, r.QuestsDone);
  io.Field(331, r.WeaponUses);
  io.Field(341, r.ArmourRounds);
  io.Field(351, r.MagicUses);
  io.Field(361, r.GameOp);
  io.Field(362, r.Poisoned);
  io.Field(363, r.PoisonLevel);
  io.Text(364, NameLength, r.UserName);
  // 400..511 reserved: left zero by the writer, ignored by the reader.
}
static_assert(400 + 112 == KnightRecordSize);

// WeaponRecord, 48 bytes (WEAPONS.VR):
//   0 Name[35]  36 TwoHanded  37 Enchantment  38 reserved  39 Price i32
//   43 Damage i16  45 Level  46 Range  47 MaxUses
template <class Io, class R>
void WeaponLayout(Io& io, R& r) {
  io.Text(0, NameLength, r.Name);
  io.Field(36, r.TwoHanded);
  io.Field(37, r.Enchantment);
  io.Field(38, r.Reserved38);
  io.Field(39, r.Price);
  io.Field(43, r.Damage);
  io.Field(45, r.Level);
  io.Field(46, r.Range);
  io.Field(47, r.MaxUses);
}
static_assert(47 + 1 == WeaponRecordSize);

// ArmourRecord, 47 bytes (ARMOURS.VR):
//   0 Name[35]  36 IsShield  37 Price i32  41 reserved  42 Absorb i16  44 Level
//   45 reserved  46 Rounds
template <class Io, class R>
void ArmourLayout(Io& io, R& r) {
  io.Text(0, NameLength, r.Name);
  io.Field(36, r.IsShield);
  io.Field(37, r.Price);
  io.Field(41, r.Reserved41);
  io.Field(42, r.Absorb);
  io.Field(44, r.Level);
  io.Field(45, r.Reserved45);
  io.Field(46, r.Rounds);
}
static_assert(46 + 1 == ArmourRecordSize);

// MagicRecord, 46 bytes (MAGICAL.VR):
//   0 Name[35]  36 Effect  37 Price i32  41 Power i16  43 Level  44 Duration  45 MaxUses
template <class Io, class R>
void MagicLayout(Io& io, R& r) {
  io.Text(0, NameLength, r.Name);
  io.Field(36, r.Effect);
  io.Field(37, r.Price);
  io.Field(41, r.Power);
  io.Field(43, r.Level);
  io.Field(44, r.Duration);
  io.Field(45, r.MaxUses);
}
static_assert(45 + 1 == MagicRecordSize);

// FoeRecord, 54 bytes (ENEMIES.VR):
//   0 Name[35]  36 Level  37 Weapon1  38 Weapon2  39 Armour1  40 Armour2
//   41 Gold i16  43 HitPoints i16  45 Offense i16  47 Defense i16  49 Poisonous
//   50 Magical  51 WeaponsTakeable  52 ArmoursTakeable  53 FoeKind
template <class Io, class R>
void FoeLayout(Io& io, R& r) {
  io.Text(0, NameLength, r.Name);
  io.Field(36, r.Level);
  io.Field(37, r.Weapon1);
  io.Field(38, r.Weapon2);
  io.Field(39, r.Armour1);
  io.Field(40, r.Armour2);
  io.Field(41, r.Gold);
  io.Field(43, r.HitPoints);
  io.Field(45, r.Offense);
  io.Field(47, r.Defense);
  io.Field(49, r.Poisonous);
  io.Field(50, r.Magical);
  io.Field(51, r.WeaponsTakeable);
  io.Field(52, r.ArmoursTakeable);
  io.Field(53, r.FoeKind);
}
static_assert(53 + 1 == FoeRecordSize);

// GuildRecord, 179 bytes (GUILDED.VR):
//   0 GuildName[35]  36 Leader[35]  72 LevelNeeded  73 MembershipFee i16
//   75 LeaderPay i16  77 MemberCount i16  79 reserved[100], rewritten as read
template <class Io, class R>
void GuildLayout(Io& io, R& r) {
  io.Text(0, NameLength, r.GuildName);
  io.Text(36, NameLength, r.Leader);
  io.Field(72, r.LevelNeeded);
  io.Field(73, r.MembershipFee);
  io.Field(75, r.LeaderPay);
  io.Field(77, r.MemberCount);
  io.Field(79, r.Reserved);
}
static_assert(79 + 100 == GuildRecordSize);

// TaleRecord, 750 bytes (VRTALES.VR):
//   0 Free  1 Lines: ten string[70] of 71 bytes  711 Teller[35]  747 ToldOn u16
//   749 reserved
template <class Io, class R>
void TaleLayout(Io& io, R& r) {
  io.Field(0, r.Free);
  for (int i = 1; i <= 10; ++i)
    io.Text(1 + static_cast<std::size_t>(i - 1) * (TaleLineLength + 1), TaleLineLength, r.Lines[i]);
  io.Text(711, NameLength, r.Teller);
  io.Field(747, r.ToldOn);
  io.Field(749, r.Reserved749);
}
static_assert(1 + 10 * (TaleLineLength + 1) == 711);
static_assert(749 + 1 == TaleRecordSize);

// NewsRecord, 74 bytes (VRPLAYS.VR):
//   0 Day u16  2 Text[70]  73 Hidden
template <class Io, class R>
void NewsLayout(Io& io, R& r) {
  io.Field(0, r.Day);
  io.Text(2, NewsTextLength, r.Text);
  io.Field(73, r.Hidden);
}
static_assert(73 + 1 == NewsRecordSize);

// ChallengeRecord, 76 bytes (VRCHALL.VR):
//   0 Challenger[35]  36 Defender[35]  72 IssuedOn u16  74 Closed  75 Outcome
template <class Io, class R>
void ChallengeLayout(Io& io, R& r) {
  io.Text(0, NameLength, r.Challenger);
  io.Text(36, NameLength, r.Defender);
  io.Field(72, r.IssuedOn);
  io.Field(74, r.Closed);
  io.Field(75, r.Outcome);
}
static_assert(75 + 1 == ChallengeRecordSize);

// ScrollIndexRecord, 149 bytes (MSGSIDX.VR):
//   0 From[35]  36 To[35]  72 Area  73 Title[60]  134 WrittenOn u16  136 Number u16
//   138 reserved  139 Burned  140 Private  141 BodyStart i32  145 BodyEnd i32
template <class Io, class R>
void ScrollIndexLayout(Io& io, R& r) {
  io.Text(0, NameLength, r.From);
  io.Text(36, NameLength, r.To);
  io.Field(72, r.Area);
  io.Text(73, ScrollTitleLength, r.Title);
  io.Field(134, r.WrittenOn);
  io.Field(136, r.Number);
  io.Field(138, r.Reserved138);
  io.Field(139, r.Burned);
  io.Field(140, r.Private);
  io.Field(141, r.BodyStart);
  io.Field(145, r.BodyEnd);
}
static_assert(145 + 4 == ScrollIndexRecordSize);

// QuestIndexRecord, 580 bytes (QUEST###.IDX holds nine):
//   0 Title[60]  61 Author[35]  97 Labels: 100 x i32 (label n at 93 + 4n)
//   497 StartPos i32  501 FinishPos i32  505 Filler[75]
template <class Io, class R>
void QuestIndexLayout(Io& io, R& r) {
  io.Text(0, QuestTitleLength, r.Title);
  io.Text(61, NameLength, r.Author);
  io.Field(97, r.Labels);
  io.Field(497, r.StartPos);
  io.Field(501, r.FinishPos);
  io.Field(505, r.Filler);
}
static_assert(97 + 4 * 100 == 497);
static_assert(505 + 75 == QuestIndexRecordSize);

// ConfigRecord, 502 bytes (VRREALM.CFG):
//   0 SysopName[35]  36 BoardName[35]  72 DropFilePath[35]  108 DataPath[35]
//   144 OneCallerAtATime  145 unused[10]  155 KeepFossil  156 UseDoorSys  157 UseExitInfo  158 Ra110Names
//   159 ShowCallerInfo  160 StatusBarOn  161 BufferedOutput  162 LastRunDate[255]
//   418 MaxKnights i16  420 TurnsPerDay u16  422 unused[80]
template <class Io, class R>
void ConfigLayout(Io& io, R& r) {
  io.Text(0, NameLength, r.SysopName);
  io.Text(36, NameLength, r.BoardName);
  io.Text(72, NameLength, r.DropFilePath);
  io.Text(108, NameLength, r.DataPath);
  io.Field(144, r.OneCallerAtATime);
  io.Field(145, r.Unused145);
  io.Field(155, r.KeepFossil);
  io.Field(156, r.UseDoorSys);
  io.Field(157, r.UseExitInfo);
  io.Field(158, r.Ra110Names);
  io.Field(159, r.ShowCallerInfo);
  io.Field(160, r.StatusBarOn);
  io.Field(161, r.BufferedOutput);
  io.Text(ConfigLastRunDateOffset, ConfigLastRunDateWidth - 1, r.LastRunDate);
  io.Field(418, r.MaxKnights);
  io.Field(420, r.TurnsPerDay);
  io.Field(422, r.Unused422);
}
static_assert(ConfigLastRunDateOffset + ConfigLastRunDateWidth == 418);
static_assert(422 + 80 == ConfigRecordSize);

template <class Record, std::size_t N, class Layout>
Record Decode(std::span<const std::uint8_t, N> bytes, Layout layout) {
  Record r{};
  FieldReader reader{bytes};
  layout(reader, r);
  return r;
}

template <std::size_t N, class Record, class Layout>
RecordBytes<N> Encode(const Record& r, Layout layout) {
  RecordBytes<N> bytes{};
  FieldWriter writer{bytes};
  layout(writer, r);
  return bytes;
}

}  // namespace

#define VR_RECORD_CODEC(Type)                                                               \
  Type##Record Decode##Type(std::span<const std::uint8_t, Type##RecordSize> b) {            \
    return Decode<Type##Record>(b, [](auto& io, auto& r) { Type##Layout(io, r); });         \
  }                                                                                         \
  RecordBytes<Type##RecordSize> Encode##Type(const Type##Record& r) {                       \
    return Encode<Type##RecordSize>(r, [](auto& io, auto& rec) { Type##Layout(io, rec); }); \
  }

VR_RECORD_CODEC(Knight)
VR_RECORD_CODEC(Weapon)
VR_RECORD_CODEC(Armour)
VR_RECORD_CODEC(Magic)
VR_RECORD_CODEC(Foe)
VR_RECORD_CODEC(Guild)
VR_RECORD_CODEC(Tale)
VR_RECORD_CODEC(News)
void DecodeNewsInto(std::span<const std::uint8_t, NewsRecordSize> b, NewsRecord& r) {
  FieldReader reader{b};
  NewsLayout(reader, r);
}
VR_RECORD_CODEC(Challenge)
VR_RECORD_CODEC(ScrollIndex)
VR_RECORD_CODEC(QuestIndex)
VR_RECORD_CODEC(Config)

#undef VR_RECORD_CODEC

void EncodeConfigLastRunDate(std::string_view date, std::span<std::uint8_t, ConfigRecordSize> b) {
  PutShortString(b, ConfigLastRunDateOffset, ConfigLastRunDateWidth - 1, date);
}
