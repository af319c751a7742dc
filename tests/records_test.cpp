// Record layouts: every field at its offset and width, round trips, damaged
// images, and the 1-based slot arrays.

#include "records/Records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "records/Bytes.h"

namespace {

// One expected field of an encoded image: its offset, width and value
// (integers little-endian; strings as length byte + characters).
struct FieldAt {
  const char* Name;
  std::size_t Offset;
  std::size_t Width;
  // Compared only after masking to Width bytes, so a negative value stands for its
  // two's-complement bytes; -2 in a 2-byte field is checked as 0xFFFE.
  std::int64_t Value;  // for integer fields
  // A non-empty Text switches ExpectFields to the string check. An empty one leaves the entry an
  // integer check, which is how a field's length byte alone is checked as zero (Lines[2] in the
  // tale test).
  std::string Text{};  // for string fields (Width = capacity + 1)
};

// Only the listed fields are looked at, so gaps and reserved bytes need entries of their own or a
// separate loop over the image.
template <std::size_t N>
void ExpectFields(const RecordBytes<N>& image, const std::vector<FieldAt>& fields) {
  for (const FieldAt& f : fields) {
    // ASSERT stops at the first entry whose offset plus width runs past the N-byte image, before
    // any byte beyond it is read.
    ASSERT_LE(f.Offset + f.Width, N) << f.Name;
    if (!f.Text.empty()) {
      // String layout: one length byte at Offset, then the characters, then zero bytes up to
      // Offset + Width. A 10-character name in a 36-byte field is length 10, characters at 1..10
      // and zeros at 11..35.
      EXPECT_EQ(image[f.Offset], f.Text.size()) << f.Name << " length byte";
      EXPECT_EQ(std::string(image.begin() + f.Offset + 1, image.begin() + f.Offset + 1 + f.Text.size()),
                f.Text)
          << f.Name;
      // The zero tail shows that the encoder clears the unused capacity of the field.
      for (std::size_t i = f.Offset + 1 + f.Text.size(); i < f.Offset + f.Width; ++i)
        EXPECT_EQ(image[i], 0) << f.Name << " tail byte " << i;
      continue;
    }
    std::uint64_t value = 0;
    // Builds the value little-endian: byte Offset + i supplies bits 8i..8i+7, so Strength's bytes
    // 11, 2, 3 read back as 11 | 2 << 8 | 3 << 16.
    for (std::size_t i = 0; i < f.Width; ++i) value |= std::uint64_t{image[f.Offset + i]} << (8 * i);
    // For 8-byte fields the mask is all ones directly, since shifting a 64-bit one by 64 is
    // undefined; otherwise Width 2, for example, gives 0xFFFF.
    std::uint64_t mask = f.Width == 8 ? ~0ull : (1ull << (8 * f.Width)) - 1;
    EXPECT_EQ(value, static_cast<std::uint64_t>(f.Value) & mask) << f.Name << " at " << f.Offset;
  }
}

// Each field gets a distinct, mostly non-zero value, so a field written at the wrong offset or
// width shows up as a mismatch.
KnightRecord SampleKnight() {
  KnightRecord k;
  k.Name = "Sir Aldric";
  k.VotedFor = "Dame Wren";
  k.Challenged = "Black Oswin";
  k.Deleted = 1;
  k.LastPlayed = 46364;
  k.Level = 7;
  k.TurnsLeft = 42;
  k.Fatigue = 9;
  k.Experience = -2;  // negative only to show the sign survives
  k.GoldInHand = 123456789;
  k.GoldInBank = -5;
  k.Loan = 70000;
  k.HitPoints = -3;
  // 299 is 0x012B and needs two bytes, so a 1-byte encoding of MaxHitPoints would be caught.
  k.MaxHitPoints = 299;
  k.Guild = 4;
  // 255 and 254 sit at the top of the 1-byte range, where a signed read would turn negative.
  k.Whereabouts = 255;
  k.Whereabouts2 = 254;
  k.Strength = {11, 2, 3};
  k.Dexterity = {12, 4, 5};
  k.Wisdom = {13, 6, 7};
  k.Constitution = {14, 8, 9};
  k.Charisma = {15, 10, 11};
  k.Offense = 999;
  k.Defense = 998;
  // Slot arrays are 1-based, here 1..5. Each array gets its own base (20, 30, 40), so a mix-up
  // between arrays is visible.
  for (int i = 1; i <= 5; ++i) {
    k.OffenseSkill[i] = static_cast<std::uint8_t>(20 + i);
    k.DefenseSkill[i] = static_cast<std::uint8_t>(30 + i);
    k.MagicSkill[i] = static_cast<std::uint8_t>(40 + i);
  }
  k.LeftHand = 1;
  k.RightHand = 2;
  k.ArmourWorn = 3;
  k.ShieldHeld = 4;
  k.MagicReady1 = 5;
  k.MagicReady2 = -1;
  // Indexes 1..10 with bases ten apart keep all eight arrays' bytes distinct from one another.
  for (int i = 1; i <= 10; ++i) {
    k.Weapons[i] = static_cast<std::uint8_t>(50 + i);
    k.Armours[i] = static_cast<std::uint8_t>(60 + i);
    k.Magics[i] = static_cast<std::uint8_t>(70 + i);
    k.MagicCount[i] = static_cast<std::uint8_t>(80 + i);
    k.QuestsDone[i] = static_cast<std::uint8_t>(90 + i);
    k.WeaponUses[i] = static_cast<std::uint8_t>(100 + i);
    k.ArmourRounds[i] = static_cast<std::uint8_t>(110 + i);
    k.MagicUses[i] = static_cast<std::uint8_t>(120 + i);
  }
  // 155 + i keeps these values clear of the other arrays and makes QuestKeys[100] equal 255, the
  // largest byte.
  for (int i = 1; i <= 100; ++i) k.QuestKeys[i] = static_cast<std::uint8_t>(155 + i);
  k.GameOp = 1;
  k.Poisoned = 1;
  k.PoisonLevel = 10;
  k.UserName = "Aldric of the Marsh";
  return k;
}

TEST(KnightRecordLayout, EveryFieldAtItsOffset) {
  KnightRecord k = SampleKnight();
  auto image = EncodeKnight(k);
  // Fields run back to back, each starting where the previous one ends (Deleted at 108 = 3 x 36).
  // Slot k of an array starting at B lies at B + k - 1, so Weapons[10] is at 181 + 9 = 190.
  ExpectFields(image, {
                          {"Name", 0, 36, 0, "Sir Aldric"},
                          {"VotedFor", 36, 36, 0, "Dame Wren"},
                          {"Challenged", 72, 36, 0, "Black Oswin"},
                          {"Deleted", 108, 1, 1},
                          {"LastPlayed", 109, 2, 46364},
                          {"Level", 111, 1, 7},
                          {"TurnsLeft", 112, 1, 42},
                          {"Fatigue", 113, 1, 9},
                          {"Experience", 114, 2, -2},
                          {"GoldInHand", 116, 4, 123456789},
                          {"GoldInBank", 120, 4, -5},
                          {"Loan", 124, 4, 70000},
                          {"HitPoints", 128, 2, -3},
                          {"MaxHitPoints", 130, 2, 299},
                          {"Guild", 132, 1, 4},
                          {"Whereabouts", 133, 1, 255},
                          {"Whereabouts2", 134, 1, 254},
                          {"Strength", 135, 3, 11 | 2 << 8 | 3 << 16},
                          {"Dexterity", 138, 3, 12 | 4 << 8 | 5 << 16},
                          {"Wisdom", 141, 3, 13 | 6 << 8 | 7 << 16},
                          {"Constitution", 144, 3, 14 | 8 << 8 | 9 << 16},
                          {"Charisma", 147, 3, 15 | 10 << 8 | 11 << 16},
                          {"Offense", 150, 2, 999},
                          {"Defense", 152, 2, 998},
                          {"OffenseSkill[1]", 154, 1, 21},
                          {"OffenseSkill[5]", 158, 1, 25},
                          {"DefenseSkill[1]", 159, 1, 31},
                          {"DefenseSkill[5]", 163, 1, 35},
                          {"MagicSkill[1]", 164, 1, 41},
                          {"MagicSkill[5]", 168, 1, 45},
                          {"LeftHand", 169, 2, 1},
                          {"RightHand", 171, 2, 2},
                          {"ArmourWorn", 173, 2, 3},
                          {"ShieldHeld", 175, 2, 4},
                          {"MagicReady1", 177, 2, 5},
                          {"MagicReady2", 179, 2, -1},
                          {"Weapons[1]", 181, 1, 51},
                          {"Weapons[10]", 190, 1, 60},
                          {"Armours[1]", 191, 1, 61},
                          {"Armours[10]", 200, 1, 70},
                          {"Magics[1]", 201, 1, 71},
                          {"Magics[10]", 210, 1, 80},
                          {"MagicCount[1]", 211, 1, 81},
                          {"MagicCount[10]", 220, 1, 90},
                          {"QuestKeys[1]", 221, 1, 156},
                          {"QuestKeys[100]", 320, 1, 255},
                          {"QuestsDone[1]", 321, 1, 91},
                          {"QuestsDone[10]", 330, 1, 100},
                          {"WeaponUses[1]", 331, 1, 101},
                          {"WeaponUses[10]", 340, 1, 110},
                          {"ArmourRounds[1]", 341, 1, 111},
                          {"ArmourRounds[10]", 350, 1, 120},
                          {"MagicUses[1]", 351, 1, 121},
                          {"MagicUses[10]", 360, 1, 130},
                          {"GameOp", 361, 1, 1},
                          {"Poisoned", 362, 1, 1},
                          {"PoisonLevel", 363, 1, 10},
                          {"UserName", 364, 36, 0, "Aldric of the Marsh"},
                      });
  // UserName ends at 364 + 36 = 400; every byte from there to the end of the record is expected to
  // be zero.
  for (std::size_t i = 400; i < KnightRecordSize; ++i) EXPECT_EQ(image[i], 0) << "reserved byte " << i;
  // Decoding the image must give back the record that produced it, negative values included.
  EXPECT_EQ(DecodeKnight(image), k);
}

TEST(CatalogueRecordLayouts, EveryFieldAtItsOffsetAndBack) {
  // The reserved byte gets 0xAB, and Price and Damage are negative, so the test sees the reserved
  // byte carried from the record and both signs kept.
  WeaponRecord w{"Short Sword", 1, 3, 0xAB, -70000, -300, 9, 2, 255};
  auto wi = EncodeWeapon(w);
  ExpectFields(wi, {{"Name", 0, 36, 0, "Short Sword"},
                    {"TwoHanded", 36, 1, 1},
                    {"Enchantment", 37, 1, 3},
                    {"reserved", 38, 1, 0xAB},
                    {"Price", 39, 4, -70000},
                    {"Damage", 43, 2, -300},
                    {"Level", 45, 1, 9},
                    {"Range", 46, 1, 2},
                    {"MaxUses", 47, 1, 255}});
  EXPECT_EQ(DecodeWeapon(wi), w);

  // The two reserved bytes sit between fields, at 41 and 45, and carry their own values through
  // the round trip.
  ArmourRecord a{"Kite Shield", 1, 1500, 0x11, 42, 6, 0x22, 200};
  auto ai = EncodeArmour(a);
  ExpectFields(ai, {{"Name", 0, 36, 0, "Kite Shield"},
                    {"IsShield", 36, 1, 1},
                    {"Price", 37, 4, 1500},
                    {"reserved", 41, 1, 0x11},
                    {"Absorb", 42, 2, 42},
                    {"Level", 44, 1, 6},
                    {"reserved", 45, 1, 0x22},
                    {"Rounds", 46, 1, 200}});
  EXPECT_EQ(DecodeArmour(ai), a);

  // Power 513 is 0x0201, so its two bytes differ and a swapped byte order would be caught.
  MagicRecord m{"Draught of Vigour", 8, 99999, 513, 4, 12, 3};
  auto mi = EncodeMagic(m);
  ExpectFields(mi, {{"Name", 0, 36, 0, "Draught of Vigour"},
                    {"Effect", 36, 1, 8},
                    {"Price", 37, 4, 99999},
                    {"Power", 41, 2, 513},
                    {"Level", 43, 1, 4},
                    {"Duration", 44, 1, 12},
                    {"MaxUses", 45, 1, 3}});
  EXPECT_EQ(DecodeMagic(mi), m);

  // Offense -1 and Defense 32767 give a negative value and the largest positive 2-byte value in
  // neighbouring fields.
  FoeRecord f{"Troll", 3, 2, 0, 7, 8, 1000, 2000, -1, 32767, 1, 1, 1, 0, 1};
  auto fi = EncodeFoe(f);
  ExpectFields(fi, {{"Name", 0, 36, 0, "Troll"},
                    {"Level", 36, 1, 3},
                    {"Weapon1", 37, 1, 2},
                    {"Weapon2", 38, 1, 0},
                    {"Armour1", 39, 1, 7},
                    {"Armour2", 40, 1, 8},
                    {"Gold", 41, 2, 1000},
                    {"HitPoints", 43, 2, 2000},
                    {"Offense", 45, 2, -1},
                    {"Defense", 47, 2, 32767},
                    {"Poisonous", 49, 1, 1},
                    {"Magical", 50, 1, 1},
                    {"WeaponsTakeable", 51, 1, 1},
                    {"ArmoursTakeable", 52, 1, 0},
                    {"FoeKind", 53, 1, 1}});
  EXPECT_EQ(DecodeFoe(fi), f);

  // Reserved is a 100-byte block at 79..178. Setting only its first and last bytes pins both ends
  // of the block.
  GuildRecord g{"Order of the Hearth", "Sir Aldric", 255, 500, -20, 99, {}};
  g.Reserved[0] = 0x5A;
  g.Reserved[99] = 0xA5;
  auto gi = EncodeGuild(g);
  ExpectFields(gi, {{"GuildName", 0, 36, 0, "Order of the Hearth"},
                    {"Leader", 36, 36, 0, "Sir Aldric"},
                    {"LevelNeeded", 72, 1, 255},
                    {"MembershipFee", 73, 2, 500},
                    {"LeaderPay", 75, 2, -20},
                    {"MemberCount", 77, 2, 99},
                    {"reserved first", 79, 1, 0x5A},
                    {"reserved last", 178, 1, 0xA5}});
  EXPECT_EQ(DecodeGuild(gi), g);
}

TEST(TaleRecordLayout, EveryFieldAtItsOffsetAndBack) {
  TaleRecord t;
  // Free is set to 0 explicitly because a default TaleRecord has a non-zero Free, as the last
  // check of this test shows.
  t.Free = 0;
  // Lines is 1-based with 70 characters a line; Lines[10] is filled to exactly that capacity.
  t.Lines[1] = "A dragon was seen";
  t.Lines[10] = std::string(70, 'z');
  // The leading and trailing spaces must survive the round trip, not be trimmed.
  t.Teller = " An Anonymous Knight ";
  t.ToldOn = 46364;
  auto image = EncodeTale(t);
  // Each line field is 71 bytes (length byte + 70), so Lines[10] starts at 1 + 9 x 71 = 640 and
  // Teller at 640 + 71 = 711.
  ExpectFields(image, {{"Free", 0, 1, 0},
                       {"Lines[1]", 1, 71, 0, "A dragon was seen"},
                       {"Lines[2]", 72, 1, 0},
                       {"Lines[10]", 640, 71, 0, std::string(70, 'z')},
                       {"Teller", 711, 36, 0, " An Anonymous Knight "},
                       {"ToldOn", 747, 2, 46364},
                       {"reserved", 749, 1, 0}});
  EXPECT_EQ(DecodeTale(image), t);
  EXPECT_NE(TaleRecord{}.Free, 0) << "a new record is a free slot";
}

TEST(SmallRecordLayouts, NewsChallengeAndScrollIndex) {
  NewsRecord n{46364, "Sir Aldric enters the Realm...", 0};
  auto ni = EncodeNews(n);
  ExpectFields(ni, {{"Day", 0, 2, 46364}, {"Text", 2, 71, 0, "Sir Aldric enters the Realm..."}, {"Hidden", 73, 1, 0}});
  EXPECT_EQ(DecodeNews(ni), n);
  // Decoded into one record again and again, each gives what DecodeNews does:
  // a shorter text leaves nothing of a longer one, a length byte past the
  // field reads the field.
  NewsRecord reused{1, std::string(70, 'x'), 1};
  // Length byte 200 is past Text's 70-character capacity, which makes a damaged image for the
  // reuse check.
  auto overlong = EncodeNews({7, std::string(70, 'y'), 0});
  overlong[2] = 200;
  // Order matters: a 70-character text, an empty one, the damaged one, then a short one. Each
  // decode into the same record must fully replace what the previous one left.
  for (const auto& image : {ni, EncodeNews({46365, "", 1}), overlong, EncodeNews({2, "Dame Wren", 0})}) {
    DecodeNewsInto(image, reused);
    EXPECT_EQ(reused, DecodeNews(image));
  }

  ChallengeRecord c{"Sir Aldric", "Dame Wren", 46360, 1, 1};
  auto ci = EncodeChallenge(c);
  ExpectFields(ci, {{"Challenger", 0, 36, 0, "Sir Aldric"},
                    {"Defender", 36, 36, 0, "Dame Wren"},
                    {"IssuedOn", 72, 2, 46360},
                    {"Closed", 74, 1, 1},
                    {"Outcome", 75, 1, 1}});
  EXPECT_EQ(DecodeChallenge(ci), c);

  // Title is 61 bytes (60 characters). BodyStart and BodyEnd are above 65535, so a 2-byte encoding
  // would be caught.
  ScrollIndexRecord s{"Sir Aldric", "ALL Knights", 3, "Of dragons", 46364, 12, 0, 1, 0, 70000, 70123};
  auto si = EncodeScrollIndex(s);
  ExpectFields(si, {{"From", 0, 36, 0, "Sir Aldric"},
                    {"To", 36, 36, 0, "ALL Knights"},
                    {"Area", 72, 1, 3},
                    {"Title", 73, 61, 0, "Of dragons"},
                    {"WrittenOn", 134, 2, 46364},
                    {"Number", 136, 2, 12},
                    {"reserved", 138, 1, 0},
                    {"Burned", 139, 1, 1},
                    {"Private", 140, 1, 0},
                    {"BodyStart", 141, 4, 70000},
                    {"BodyEnd", 145, 4, 70123}});
  EXPECT_EQ(DecodeScrollIndex(si), s);
}

TEST(ConfigRecordLayout, EveryFieldAtItsOffsetAndBack) {
  ConfigRecord c;
  c.SysopName = "Edmund";
  c.BoardName = "The Lantern BBS";
  c.DropFilePath = "/bbs/node1/";
  c.DataPath = "/bbs/doors/realm/";
  c.OneCallerAtATime = 1;
  // Unused145 covers bytes 145..154, since KeepFossil is at 155. Setting its first byte checks
  // that the unused block is carried through and not zeroed.
  c.Unused145[0] = 0x44;
  c.KeepFossil = 1;
  c.UseDoorSys = 2;
  c.UseExitInfo = 3;
  c.Ra110Names = 4;
  c.ShowCallerInfo = 5;
  c.StatusBarOn = 6;
  c.BufferedOutput = 7;
  // LastRunDate is a 256-byte field, a length byte plus 255 characters, at 162..417.
  c.LastRunDate = "Thursday December 10, 2026";
  c.MaxKnights = 255;
  // 0x0132 has different high and low bytes, checking little-endian order: 0x32 at 420 and 0x01 at
  // 421.
  c.TurnsPerDay = 0x0132;
  // Unused422 starts at 422, so index 79 lands at byte 501.
  c.Unused422[79] = 0x99;
  auto image = EncodeConfig(c);
  ExpectFields(image, {{"SysopName", 0, 36, 0, "Edmund"},
                       {"BoardName", 36, 36, 0, "The Lantern BBS"},
                       {"DropFilePath", 72, 36, 0, "/bbs/node1/"},
                       {"DataPath", 108, 36, 0, "/bbs/doors/realm/"},
                       {"OneCallerAtATime", 144, 1, 1},
                       {"unused", 145, 1, 0x44},
                       {"KeepFossil", 155, 1, 1},
                       {"UseDoorSys", 156, 1, 2},
                       {"UseExitInfo", 157, 1, 3},
                       {"Ra110Names", 158, 1, 4},
                       {"ShowCallerInfo", 159, 1, 5},
                       {"StatusBarOn", 160, 1, 6},
                       {"BufferedOutput", 161, 1, 7},
                       {"LastRunDate", 162, 256, 0, "Thursday December 10, 2026"},
                       {"MaxKnights", 418, 2, 255},
                       {"TurnsPerDay", 420, 2, 0x0132},
                       {"unused last", 501, 1, 0x99}});
  EXPECT_EQ(DecodeConfig(image), c);
}

TEST(ConfigRecordLayout, LastRunDateRewriteTouchesNothingElse) {
  RecordBytes<ConfigRecordSize> image;
  // i * 7 + 1 fills the image with a non-zero pattern, so any stray write outside the date field
  // changes a byte the loop below checks.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
  auto before = image;
  EncodeConfigLastRunDate("Friday January 1, 2027", image);
  for (std::size_t i = 0; i < ConfigRecordSize; ++i) {
    // Only bytes 162..417, the LastRunDate field, may change; every other byte must still equal
    // the pattern.
    if (i < 162 || i >= 418) {
      EXPECT_EQ(image[i], before[i]) << "byte " << i;
    }
  }
  // Reading the image back through DecodeConfig gives the new text, so the rewrite uses the same
  // field layout as the full decoder.
  EXPECT_EQ(DecodeConfig(image).LastRunDate, "Friday January 1, 2027");
}

TEST(DamagedRecords, OverlongLengthBytesStayInsideTheField) {
  // A weapon whose name length byte claims 200 characters: only the 35 that
  // the field holds are read, and the fields after it are still its own.
  RecordBytes<WeaponRecordSize> image{};
  // Length byte 200 exceeds the 35-character capacity; the decoder must clamp it to 35 and not
  // read on into TwoHanded and beyond.
  image[0] = 200;
  for (std::size_t i = 1; i <= 35; ++i) image[i] = 'A';
  image[36] = 1;  // TwoHanded
  image[45] = 4;  // Level
  WeaponRecord w = DecodeWeapon(image);
  EXPECT_EQ(w.Name, std::string(35, 'A'));
  EXPECT_EQ(w.TwoHanded, 1);
  EXPECT_EQ(w.Level, 4);

  RecordBytes<ConfigRecordSize> config{};
  // All other bytes are zero, so the 255 characters read are zero bytes. The size check shows they
  // are kept as characters and not taken as an end of string.
  config[ConfigLastRunDateOffset] = 255;  // the longest a string[255] can be
  EXPECT_EQ(DecodeConfig(config).LastRunDate.size(), 255u);
  EXPECT_EQ(DecodeConfig(config).MaxKnights, 0);
}

TEST(DamagedRecords, OverlongNamesAreCutWhenWritten) {
  KnightRecord k;
  // 50 characters exceed the 35 that Name holds; the encoder writes the first 35 and a length byte
  // of 35.
  k.Name = std::string(50, 'x');
  auto image = EncodeKnight(k);
  EXPECT_EQ(image[0], 35);
  EXPECT_EQ(image[36], 0) << "VotedFor must not be overwritten";
  EXPECT_EQ(DecodeKnight(image).Name, std::string(35, 'x'));
}

TEST(SlotArrays, AreNumberedFromOneAndRangeChecked) {
  KnightRecord k;
  // Weapons[1] and Weapons[10] land in Items.front() and Items.back(): index k is stored at
  // Items[k - 1].
  k.Weapons[1] = 5;
  k.Weapons[10] = 6;
  EXPECT_EQ(k.Weapons.Items.front(), 5);
  EXPECT_EQ(k.Weapons.Items.back(), 6);
  // 0, 11 and -1 fall outside 1..10, and each must throw RunError with RangeCheck. A non-throwing
  // access reaches ADD_FAILURE, and any other exception type escapes and fails the test.
  for (int bad : {0, 11, -1}) {
    try {
      (void)k.Weapons[bad];
      ADD_FAILURE() << "slot " << bad << " was accepted";
    } catch (const RunError& e) {
      EXPECT_EQ(e.Code, ErrorCode::RangeCheck);
    }
  }
  // QuestKeys has 100 slots, so 101 throws and 100 is the last valid one.
  EXPECT_THROW((void)k.QuestKeys[101], RunError);
  EXPECT_NO_THROW((void)k.QuestKeys[100]);
}

TEST(ByteHelpers, LittleEndianBothWays) {
  std::uint8_t raw[4] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(GetU32(raw, 0), 0x12345678u);
  // Two bytes read from offset 1 take raw[1] as the low byte and raw[2] as the high one: 0x56 |
  // 0x34 << 8 = 0x3456.
  EXPECT_EQ(GetU16(raw, 1), 0x3456);
  std::uint8_t out[4] = {};
  // -2 in two's complement is 0xFFFFFFFE, so the low byte is 0xFE and the other three are 0xFF.
  PutI32(out, 0, -2);
  EXPECT_EQ(out[0], 0xFE);
  EXPECT_EQ(out[3], 0xFF);
  EXPECT_EQ(GetI32(out, 0), -2);
  // -32768 is 0x8000, the lowest 2-byte value, which checks that the sign bit is restored on read.
  PutI16(out, 0, -32768);
  EXPECT_EQ(GetI16(out, 0), -32768);
}

}  // namespace
