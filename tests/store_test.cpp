// The data store against real files in a scratch directory: configuration
// read and write-back, the data-file check, the catalogue lists, the roster.

#include "store/Store.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "TestSupport.h"
#include "store/CallState.h"
#include "text/Dates.h"

namespace {

// Each test starts from an emptied store and a fresh call state, with DataPath set to the scratch
// directory so data files resolve there. The clock is pinned so that any date the store writes is
// known in advance, and TearDown unpins it.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStore();
    Call = CallState{};
    Call.ProgramDir = Dir.Path;
    Config = ConfigRecord{};
    Config.DataPath = Dir.Path;
    // The pinned clock decides the date text WriteConfig stores. The configuration test below
    // expects exactly this day's 26-character weekday, month, day and year text.
    SetFixedNow({2026, 12, 10, 9, 30, 0, 0});
  }
  void TearDown() override { ClearFixedNow(); }

  // Name, user name, guild 1 and 250 hit points are all these roster tests need; other fields keep
  // their defaults.
  static KnightRecord MakeKnight(const std::string& name, const std::string& user) {
    KnightRecord k;
    k.Name = name;
    k.UserName = user;
    k.Guild = 1;
    k.HitPoints = 250;
    return k;
  }
  // Overwrites PLAYERS.VR with the records in order, so the first knight is record 0. LoadRoster
  // must run afterwards for the roster to see them.
  void WriteKnights(const std::vector<KnightRecord>& knights) {
    WriteRecords(Dir / "PLAYERS.VR", knights, EncodeKnight);
  }

  ScratchDir Dir;
};

// ---------------------------------------------------------- configuration --

TEST_F(StoreTest, ConfigIsWrittenBackWholeWithOnlyTheDateChanged) {
  // An image with every byte set, string tails included, as another editor
  // might leave it.
  RecordBytes<ConfigRecordSize> image;
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 5);
  image[0] = 6;    // SysopName length
  image[108] = 0;  // DataPath empty
  // A stored date length of 3 differs from the 26 the write will store, so the test shows the
  // length byte is rewritten rather than kept.
  image[ConfigLastRunDateOffset] = 3;
  WriteBytes(Dir / "VRREALM.CFG", image);

  ReadConfig();
  EXPECT_EQ(Config.SysopName.size(), 6u);
  // WriteConfig must leave every byte outside the date field as it was read, string tails past
  // each length byte included, so the file is compared byte for byte on both sides of that field.
  WriteConfig();

  auto after = ReadBytes(Dir / "VRREALM.CFG");
  ASSERT_EQ(after.size(), ConfigRecordSize);
  // Bytes 0 to 161 and 418 to the end must match. The span between, starting with the date's
  // length byte at 162 and its text from 163, is the only part allowed to change.
  for (std::size_t i = 0; i < 162; ++i) ASSERT_EQ(after[i], image[i]) << "byte " << i;
  for (std::size_t i = 418; i < ConfigRecordSize; ++i) ASSERT_EQ(after[i], image[i]) << "byte " << i;
  const std::string date = "Thursday December 10, 2026";
  EXPECT_EQ(after[162], date.size());
  EXPECT_EQ(std::string(after.begin() + 163, after.begin() + 163 + static_cast<long>(date.size())), date);
  // The in-memory record takes the same date text that went to the file.
  EXPECT_EQ(Config.LastRunDate, date);

  // The sysop changes the file while the call plays (vredit import); a later
  // write of the date (a knight's death) keeps his change.
  image[144] = 1;
  // These edits land after the first write, and the second write keeps them. So WriteConfig
  // patches the date into the file's current bytes instead of writing back the record ReadConfig
  // loaded.
  image[36] = 4;
  WriteBytes(Dir / "VRREALM.CFG", image);
  SetFixedNow({2026, 12, 11, 9, 30, 0, 0});
  WriteConfig();
  after = ReadBytes(Dir / "VRREALM.CFG");
  for (std::size_t i = 0; i < 162; ++i) ASSERT_EQ(after[i], image[i]) << "byte " << i;
  // Only the length is checked for the next day: 24 characters against the earlier 26, so a
  // shorter date also rewrites the length byte.
  EXPECT_EQ(after[162], std::string("Friday December 11, 2026").size());
}

TEST_F(StoreTest, ConfigErrors) {
  // With no file, ReadConfig fails as not found. A 501-byte file of zeros is shorter than one
  // configuration record, so it fails as a read past the end.
  EXPECT_EQ(ErrorCodeOf(ReadConfig), ErrorCode::FileNotFound);
  WriteBytes(Dir / "VRREALM.CFG", std::vector<std::uint8_t>(501, 0));
  EXPECT_EQ(ErrorCodeOf(ReadConfig), ErrorCode::ReadPastEnd);
}

// DataFile joins DataPath and the name with no separator added, so the path must carry its own
// trailing slash. An empty DataPath gives the bare name.
TEST_F(StoreTest, DataPathIsAPlainPrefix) {
  Config.DataPath = "/games/realm/";
  EXPECT_EQ(DataFile("PLAYERS.VR"), "/games/realm/PLAYERS.VR");
  Config.DataPath = "";
  EXPECT_EQ(DataFile("PLAYERS.VR"), "PLAYERS.VR");
}

// MissingDataFile names the first absent file in this fixed order. Each pass checks, then creates
// that file empty, so the next pass must report the next name; an empty file counts as present.
TEST_F(StoreTest, DataFileCheckStopsAtTheFirstMissingFileInOrder) {
  const char* order[] = {"VRREALM.CFG", "PLAYERS.VR", "WEAPONS.VR", "ARMOURS.VR",
                         "MAGICAL.VR",  "GUILDED.VR", "ENEMIES.VR"};
  for (const char* name : order) {
    EXPECT_EQ(MissingDataFile(), std::string(name));
    WriteBytes(Dir / name, {});
  }
  EXPECT_EQ(MissingDataFile(), std::nullopt);

  // With the last file gone again, CheckDataFiles prints the advice to build the data files and
  // returns false.
  std::remove((Dir / "ENEMIES.VR").c_str());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(CheckDataFiles());
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shown, "\n        Run VREDIT.EXE to create the Veldrun Knights Ver 1.3 Data Files.\n\n");
}

// A lower-case copy does not satisfy the check, because names are compared exactly as written.
TEST_F(StoreTest, FileNamesAreMatchedExactly) {
  WriteBytes(Dir / "vrrealm.cfg", {});
  EXPECT_EQ(MissingDataFile(), std::string("VRREALM.CFG"));
}

// ------------------------------------------------------------- catalogues --

TEST_F(StoreTest, WeaponListNumbersItemsFromOne) {
  // Fields are, in order, name, two-handed, enchantment, reserved, price, damage, level, range and
  // max uses, so Runed Blade has price 900 and level 6.
  WriteRecords(Dir / "WEAPONS.VR",
               std::vector<WeaponRecord>{{"Short Sword", 0, 0, 0, 30, 5, 0, 1, 50},
                                         {"Longbow", 1, 0, 0, 90, 8, 2, 2, 40},
                                         {"Runed Blade", 0, 3, 0, 900, 20, 6, 0, 255}},
               EncodeWeapon);
  LoadWeapons();
  ASSERT_EQ(Lists.Weapons.size(), 3u);
  // List entries carry names padded with blanks to 35 characters: 11 for the name plus 24 blanks.
  EXPECT_EQ(WeaponEntry(1).Name, "Short Sword" + std::string(24, ' '));
  EXPECT_EQ(WeaponEntry(0).Name, WeaponEntry(1).Name) << "n of 1 or less is the head";
  const WeaponItem& third = WeaponEntry(3);
  // ItemNumber counts from 1 while RecordNumber counts from 0, so the third item is record 2.
  EXPECT_EQ(third.ItemNumber, 3);
  EXPECT_EQ(third.RecordNumber, 2);
  EXPECT_EQ(third.Level, 6);
  EXPECT_EQ(third.Price, 900);
  // ReadWeapon goes by item number and returns the file's name unpadded, unlike the list entry.
  EXPECT_EQ(ReadWeapon(3).Name, "Runed Blade");
  EXPECT_EQ(ReadWeapon(3).Enchantment, 3);
  // Asking past the last item is a range error, whereas 0 or less falls back to the head as
  // checked above.
  EXPECT_EQ(ErrorCodeOf([] { WeaponEntry(4); }), ErrorCode::RangeCheck);
  FreeWeapons();
  EXPECT_TRUE(Lists.Weapons.empty());
}

// Each catalogue load builds its own list from its file. Guild names pad to 35 like weapon names,
// GuildNumber is the 1-based position, and ReadGuild returns the whole record from the file.
TEST_F(StoreTest, EveryListCarriesItsFields) {
  WriteRecords(Dir / "ARMOURS.VR", std::vector<ArmourRecord>{{"Quilted Coat", 0, 25, 0, 3, 0, 0, 60}},
               EncodeArmour);
  WriteRecords(Dir / "MAGICAL.VR", std::vector<MagicRecord>{{"Balm", 1, 15, 30, 2, 0, 1}}, EncodeMagic);
  WriteRecords(Dir / "GUILDED.VR",
               std::vector<GuildRecord>{{"Hearth", "", 0, 0, 100, 3, {}}, {"Hidden", "", 255, 0, 0, 0, {}}},
               EncodeGuild);
  WriteRecords(Dir / "ENEMIES.VR", std::vector<FoeRecord>{{"Rat", 0}, {"Troll", 3}}, EncodeFoe);
  LoadArmours();
  LoadMagics();
  LoadGuilds();
  LoadFoes();
  EXPECT_EQ(ArmourEntry(1).Price, 25);
  EXPECT_EQ(MagicEntry(1).Level, 2);
  EXPECT_EQ(GuildEntry(2).LevelNeeded, 255);
  EXPECT_EQ(GuildEntry(2).GuildNumber, 2);
  EXPECT_EQ(GuildEntry(2).GuildName, "Hidden" + std::string(29, ' '));
  EXPECT_EQ(FoeEntry(2).Level, 3);
  EXPECT_EQ(ReadFoe(2).Name, "Troll");
  EXPECT_EQ(ReadGuild(1).LeaderPay, 100);
}

// A missing catalogue loads as an empty list, and reading any item of an empty list is a range
// error rather than a file error.
TEST_F(StoreTest, MissingAndDamagedCatalogues) {
  LoadFoes();
  EXPECT_TRUE(Lists.Foes.empty()) << "a missing file gives an empty list";
  EXPECT_EQ(ErrorCodeOf([] { ReadFoe(1); }), ErrorCode::RangeCheck);

  // Two whole records plus 10 stray bytes make the load fail, rather than keep the two whole
  // records.
  WriteBytes(Dir / "ENEMIES.VR", std::vector<std::uint8_t>(FoeRecordSize * 2 + 10, 0));
  EXPECT_EQ(ErrorCodeOf(LoadFoes), ErrorCode::ReadPastEnd) << "a partial record is a damaged file";

  // A file that vanished after loading: reading a record is a run-time error.
  WriteRecords(Dir / "WEAPONS.VR", std::vector<WeaponRecord>{{"Club"}}, EncodeWeapon);
  // Loading keeps only the list, and ReadWeapon opens the file on each call. So a file removed
  // after loading fails as not found.
  LoadWeapons();
  std::remove((Dir / "WEAPONS.VR").c_str());
  EXPECT_EQ(ErrorCodeOf([] { ReadWeapon(1); }), ErrorCode::FileNotFound);
}

// The second guild's reserved bytes are filled with 0xEE, so a write that zeroed or dropped them
// would show.
TEST_F(StoreTest, WriteGuildRewritesOneRecordInPlace) {
  GuildRecord first{"Hearth", "", 0, 0, 100, 3, {}};
  GuildRecord second{"Lance", "Sir Aldric", 2, 50, 200, 7, {}};
  second.Reserved.fill(0xEE);
  WriteRecords(Dir / "GUILDED.VR", std::vector<GuildRecord>{first, second}, EncodeGuild);
  LoadGuilds();

  // ReadGuild and WriteGuild take the same 1-based number, and the edited copy goes back at that
  // record.
  GuildRecord g = ReadGuild(2);
  g.MemberCount = 8;
  g.Leader = "Dame Wren";
  WriteGuild(2, g);

  auto bytes = ReadBytes(Dir / "GUILDED.VR");
  // The file keeps exactly two records, and the first record's bytes are still those of its
  // original encoding.
  ASSERT_EQ(bytes.size(), 2 * GuildRecordSize);
  auto firstImage = EncodeGuild(first);
  EXPECT_TRUE(std::equal(firstImage.begin(), firstImage.end(), bytes.begin()));
  GuildRecord back = ReadGuild(2);
  EXPECT_EQ(back.MemberCount, 8);
  EXPECT_EQ(back.Leader, "Dame Wren");
  EXPECT_EQ(back.Reserved, second.Reserved) << "reserved bytes are rewritten as read";
}

// ---------------------------------------------------------------- knights --

TEST_F(StoreTest, RosterMirrorsThePlayerFile) {
  // Whereabouts 255 and a vote are copied into the roster entry as they are.
  KnightRecord a = MakeKnight("Sir Aldric", "Aldric Marsh");
  a.Level = 3;
  a.VotedFor = "Dame Wren";
  a.Whereabouts = 255;
  KnightRecord b = MakeKnight("Dame Wren", "Wren");
  b.Deleted = 1;
  WriteKnights({a, b});
  LoadRoster();
  // A record marked deleted is still counted and listed, with RosterEntry exposing its flag.
  ASSERT_EQ(RosterCount(), 2);
  const KnightEntry& first = RosterEntry(1);
  // Roster names and votes pad to 35 characters, like the catalogue lists.
  EXPECT_EQ(first.Name, "Sir Aldric" + std::string(25, ' '));
  EXPECT_EQ(first.VotedFor, "Dame Wren" + std::string(26, ' '));
  EXPECT_EQ(first.Level, 3);
  EXPECT_EQ(first.Whereabouts, 255);
  EXPECT_EQ(first.RecordNumber, 0);
  EXPECT_EQ(first.Ordinal, 1);
  EXPECT_EQ(RosterEntry(2).Deleted, 1);
  // Unlike the catalogue lists, RosterEntry treats both 0 and one past the count as range errors.
  EXPECT_EQ(ErrorCodeOf([] { RosterEntry(3); }), ErrorCode::RangeCheck);
  EXPECT_EQ(ErrorCodeOf([] { RosterEntry(0); }), ErrorCode::RangeCheck);
}

// Name lookups fold letter case and ignore blanks around both the typed and the stored name. The
// user-name lookup does the same against UserName.
TEST_F(StoreTest, LookupsIgnoreCaseAndSurroundingBlanks) {
  WriteKnights({MakeKnight("Sir Aldric", "Aldric Marsh"), MakeKnight("Dame Wren", "wren"),
                MakeKnight("Black Oswin", "  Oswin  ")});
  LoadRoster();
  const struct {
    const char* Name;
    int Expected;
  } byName[] = {{"sir aldric", 1}, {"  DAME WREN ", 2}, {"Black Oswin", 3}, {"Oswin", -1}, {"", -1}};
  // "Oswin" is only a user name, so the name lookup returns -1, and an empty name matches no
  // knight.
  for (const auto& c : byName) EXPECT_EQ(FindKnightByName(c.Name), c.Expected) << c.Name;

  const struct {
    const char* User;
    int Expected;
  } byUser[] = {{"ALDRIC MARSH", 1}, {"Wren  ", 2}, {"oswin", 3}, {"Nobody", 4}};
  // A failed user lookup returns one past the roster count rather than -1: here 4 for three
  // knights.
  for (const auto& c : byUser) EXPECT_EQ(FindKnightByUser(c.User), c.Expected) << c.User;
}

TEST_F(StoreTest, OneKnightFileFindsItsOwner) {
  WriteKnights({MakeKnight("Sir Aldric", "Aldric")});
  LoadRoster();
  // FindKnightByUser gives a 1-based ordinal; its entry's RecordNumber, 0 here, is what ReadKnight
  // takes.
  int n = FindKnightByUser("aldric");
  ASSERT_EQ(n, 1);
  EXPECT_EQ(ReadKnight(RosterEntry(n).RecordNumber).Name, "Sir Aldric");
}

TEST_F(StoreTest, SaveKnightWritesItsRecordAndRefreshesTheEntry) {
  WriteKnights({MakeKnight("Sir Aldric", "Aldric"), MakeKnight("Dame Wren", "Wren")});
  LoadRoster();
  // ReadKnight(1) is the second record, Dame Wren.
  KnightRecord wren = ReadKnight(1);
  wren.Name = "  Dame Wren ";  // blanks around the name still find the entry
  wren.Level = 5;
  wren.HitPoints = 0;
  wren.Guild = 2;
  wren.LastPlayed = 46000;
  wren.Whereabouts = 255;
  wren.Deleted = 1;
  wren.VotedFor = "Sir Aldric";
  wren.GoldInHand = 777;
  // SaveKnight trims the name and finds the roster entry, then writes the whole record at that
  // entry's record number. It also copies level, hit points, guild, last played, whereabouts,
  // deleted flag and vote into the entry.
  SaveKnight(wren);

  const KnightEntry& entry = RosterEntry(2);
  EXPECT_EQ(entry.Level, 5);
  EXPECT_EQ(entry.HitPoints, 0);
  EXPECT_EQ(entry.Guild, 2);
  EXPECT_EQ(entry.LastPlayed, 46000);
  EXPECT_EQ(entry.Whereabouts, 255);
  EXPECT_EQ(entry.Deleted, 1);
  EXPECT_EQ(entry.VotedFor, "Sir Aldric" + std::string(25, ' '));
  EXPECT_EQ(ReadKnight(1).GoldInHand, 777);
  EXPECT_EQ(ReadKnight(0).Name, "Sir Aldric") << "the other record is untouched";
}

TEST_F(StoreTest, SaveKnightSkipsUnknownNamesAndTheNoSaveFlag) {
  WriteKnights({MakeKnight("Sir Aldric", "Aldric")});
  LoadRoster();
  auto before = ReadBytes(Dir / "PLAYERS.VR");

  KnightRecord stranger = MakeKnight("Stranger", "Nobody");
  SaveKnight(stranger);
  KnightRecord wrongCase = MakeKnight("SIR ALDRIC", "Aldric");  // saving compares with letter case
  wrongCase.GoldInHand = 5;
  // Neither an unknown name nor a case mismatch reaches the file, which stays byte for byte as
  // before.
  SaveKnight(wrongCase);
  EXPECT_EQ(ReadBytes(Dir / "PLAYERS.VR"), before);

  // With the call's NoSave flag set, SaveKnight writes nothing and leaves the roster entry as
  // loaded, so hit points stay at 250.
  Call.NoSave = true;
  KnightRecord aldric = ReadKnight(0);
  aldric.GoldInHand = 999;
  SaveKnight(aldric);
  EXPECT_EQ(ReadBytes(Dir / "PLAYERS.VR"), before);
  EXPECT_EQ(RosterEntry(1).HitPoints, 250);
}

TEST_F(StoreTest, SaveKnightCreatesAMissingPlayerFile) {
  WriteKnights({MakeKnight("Sir Aldric", "Aldric")});
  LoadRoster();
  // The roster still holds the entry after the file is removed. So SaveKnight finds Sir Aldric at
  // record 0 and creates a file holding just that record.
  std::remove((Dir / "PLAYERS.VR").c_str());
  KnightRecord aldric = MakeKnight("Sir Aldric", "Aldric");
  aldric.GoldInHand = 42;
  SaveKnight(aldric);
  auto bytes = ReadBytes(Dir / "PLAYERS.VR");
  ASSERT_EQ(bytes.size(), KnightRecordSize);
  EXPECT_EQ(ReadKnight(0).GoldInHand, 42);
}

TEST_F(StoreTest, AppendingStopsAtTheAddressableLimit) {
  // In an empty directory the first append returns record number 0.
  EXPECT_EQ(AppendKnight(MakeKnight("First", "One")), 0);
  EXPECT_EQ(RosterCount(), 1) << "the roster is rebuilt after an append";
  std::vector<KnightRecord> many(MaxKnightRecords, MakeKnight("Filler", "Filler"));
  WriteKnights(many);
  // With the file already holding MaxKnightRecords records, an append is a range error and the
  // file keeps its size.
  EXPECT_EQ(ErrorCodeOf([] { AppendKnight(MakeKnight("One Too Many", "x")); }), ErrorCode::RangeCheck);
  EXPECT_EQ(ReadBytes(Dir / "PLAYERS.VR").size(), MaxKnightRecords * KnightRecordSize);

  // A longer file made elsewhere: records past the addressable ones stay out
  // of the roster.
  many.push_back(MakeKnight("Beyond", "Beyond"));
  WriteKnights(many);
  // LoadRoster stops at MaxKnightRecords, so the extra record gets no entry and its name is not
  // found.
  LoadRoster();
  EXPECT_EQ(RosterCount(), MaxKnightRecords);
  EXPECT_EQ(FindKnightByName("Beyond"), -1);
  EXPECT_GT(FindKnightByUser("Beyond"), RosterCount()) << "so its owner has no knight he can reach";
}

TEST_F(StoreTest, DamagedPlayerFile) {
  // One whole record followed by 100 stray bytes.
  WriteBytes(Dir / "PLAYERS.VR", std::vector<std::uint8_t>(KnightRecordSize + 100, 0));
  EXPECT_EQ(ErrorCodeOf(LoadRoster), ErrorCode::ReadPastEnd);
  // FindKnightByUser and ReadKnight read the player file themselves, so they fail on the damaged
  // file just as LoadRoster does.
  EXPECT_EQ(ErrorCodeOf([] { FindKnightByUser("x"); }), ErrorCode::ReadPastEnd);
  EXPECT_EQ(ErrorCodeOf([] { ReadKnight(1); }), ErrorCode::ReadPastEnd);
  std::remove((Dir / "PLAYERS.VR").c_str());
  // A missing player file loads as an empty roster, yet the user lookup, which reads the file,
  // fails as not found.
  LoadRoster();
  EXPECT_EQ(RosterCount(), 0);
  EXPECT_EQ(ErrorCodeOf([] { FindKnightByUser("x"); }), ErrorCode::FileNotFound);
}

// Offense sums value and bonus of Strength, Dexterity and Wisdom, and Defense those of Dexterity,
// Wisdom and Constitution; the third member of each triple is left out. Here 10+2+11+0+12+3 = 38
// and 11+0+12+3+13+1 = 40.
TEST(UpdateSkills, SumsValueAndBonusAndCapsAt999) {
  KnightRecord k;
  k.Strength = {10, 2, 5};
  k.Dexterity = {11, 0, 0};
  k.Wisdom = {12, 3, 1};
  k.Constitution = {13, 1, 1};
  UpdateSkills(k);
  EXPECT_EQ(k.Offense, 10 + 2 + 11 + 12 + 3);
  EXPECT_EQ(k.Defense, 11 + 12 + 3 + 13 + 1);
  // With 255 and 255 in each triple, each sum reaches 3 × 510 = 1530 and is capped at 999.
  k.Strength = k.Dexterity = k.Wisdom = k.Constitution = {255, 255, 0};
  UpdateSkills(k);
  EXPECT_EQ(k.Offense, 999);
  EXPECT_EQ(k.Defense, 999);
}

}  // namespace
