// The daily maintenance run: its rules as tables, the six steps against a
// realm in a scratch directory, and vrrealm MAINTAIN as a whole process (the
// realm's lock, the error log, and crashes in the middle of a run).

#include "maintain/Maintain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "Process.h"
#include "TestSupport.h"
#include "challenge/Challenges.h"
#include "files/Files.h"
#include "files/RunError.h"
#include "screen/LocalScreen.h"
#include "store/CallState.h"
#include "store/Store.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

constexpr std::int32_t MaxGold = INT32_MAX;

// ------------------------------------------------------------------- rules --

TEST(MaintainRules, TheAgeRule) {
  const DayNumber today = 46000;
  const struct {
    int Day;
    bool Old;
  } cases[] = {
      {46000, false},  // today
      {45990, false},  // exactly ten days ago
      {45989, true},   // eleven days ago
      {46001, true},   // tomorrow: a day in the future is old
      {0, true},       // no date at all
  };
  for (const auto& c : cases) EXPECT_EQ(IsOldDay(static_cast<DayNumber>(c.Day), today), c.Old) << c.Day;
  EXPECT_FALSE(IsOldDay(65530, 65535)) << "the window's end does not wrap past the last day number";
}

TEST(MaintainRules, LoanInterestIsATwentiethRoundedHalfUpAndClamped) {
  const struct {
    std::int32_t Loan, After;
  } cases[] = {
      {100, 105},
      {10, 11},  // 0.5 rounds up
      {9, 9},    // 0.45 rounds down
      {30, 32},
      {19, 20},
      {0, 0},
      {-40, -40},  // nothing owed, nothing charged
      {2000000000, 2100000000},
      {2100000000, MaxGold},  // past the largest amount: held at it
      {MaxGold, MaxGold},
  };
  for (const auto& c : cases) EXPECT_EQ(LoanWithInterest(c.Loan), c.After) << c.Loan;
}

TEST(MaintainRules, GoldNeverWraps) {
  EXPECT_EQ(AddGold(1000, 50), 1050);
  EXPECT_EQ(AddGold(MaxGold - 5, 100), MaxGold);
  EXPECT_EQ(AddGold(INT32_MIN + 5, -100), INT32_MIN);
  EXPECT_EQ(AddGold(10, -30), -20) << "a negative pay is taken as it is";
}

TEST(MaintainRules, WhichKnightsStayAndWhatTheyOwe) {
  const DayNumber today = 46000;
  const struct {
    const char* What;
    int LastPlayed, Deleted, GameOp;
    bool Listed, Kept;
    std::int32_t LoanAfter;  // of a loan of 100
  } cases[] = {
      {"played today", 46000, 0, 0, false, true, 105},
      {"ten days ago", 45990, 0, 0, false, true, 105},
      {"eleven days ago", 45989, 0, 0, false, false, 0},
      {"a day to come", 46001, 0, 0, false, false, 0},
      {"an old game operator", 45000, 0, 1, false, true, 105},
      {"a deleted game operator", 46000, 1, 1, false, false, 0},
      {"deleted but listed", 45000, 1, 0, true, true, 100},
      {"old but listed", 45000, 0, 0, true, true, 100},
  };
  for (const auto& c : cases) {
    KnightRecord k;
    k.Name = "Sir Test";
    k.LastPlayed = static_cast<DayNumber>(c.LastPlayed);
    k.Deleted = static_cast<std::uint8_t>(c.Deleted);
    k.GameOp = static_cast<std::uint8_t>(c.GameOp);
    k.Loan = 100;
    std::optional<KnightRecord> after = KnightAfterRun(k, c.Listed, today);
    ASSERT_EQ(after.has_value(), c.Kept) << c.What;
    if (!after) continue;
    EXPECT_EQ(after->Loan, c.LoanAfter) << c.What;
    after->Loan = k.Loan;
    EXPECT_EQ(*after, k) << c.What << ": nothing but the loan changes";
  }
}

// ------------------------------------------------------------ realm files --

KnightRecord MakeKnight(const std::string& name, int lastPlayed, int guild) {
  KnightRecord k;
  k.Name = name;
  k.UserName = name + " of the board";
  k.LastPlayed = static_cast<DayNumber>(lastPlayed);
  k.Guild = static_cast<std::uint8_t>(guild);
  k.HitPoints = k.MaxHitPoints = 20;
  k.GoldInHand = 1000;
  return k;
}

GuildRecord MakeGuild(const std::string& name, const std::string& leader, int pay) {
  GuildRecord g;
  g.GuildName = name;
  g.Leader = leader;
  g.LeaderPay = static_cast<std::int16_t>(pay);
  g.MemberCount = 99;
  return g;
}

template <std::size_t Size, class Decode>
auto ReadAll(const std::string& path, Decode decode) {
  std::vector<std::uint8_t> bytes = ReadBytes(path);
  std::vector<decltype(decode(std::span<const std::uint8_t, Size>(bytes.data(), Size)))> records;
  for (std::size_t at = 0; at + Size <= bytes.size(); at += Size)
    records.push_back(decode(std::span<const std::uint8_t, Size>(bytes.data() + at, Size)));
  return records;
}

std::vector<KnightRecord> Knights(const std::string& path) {
  return ReadAll<KnightRecordSize>(path, [](auto b) { return DecodeKnight(b); });
}

class MaintainRealm : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStore();
    ResetLocalScreen();
    Call = CallState{};
    Config = ConfigRecord{};
    Config.DataPath = Dir.Path;
    SetFixedNow({2026, 12, 10, 4, 0, 0, 0});
    Today = TodayJulian();
  }
  void TearDown() override { ClearFixedNow(); }

  std::string File(const std::string& name) const { return Dir.Path + name; }
  void WriteKnights(const std::vector<KnightRecord>& knights) {
    WriteRecords(File("PLAYERS.VR"), knights, EncodeKnight);
  }
  void Run() {
    LoadGuilds();
    LoadRoster();
    CleanBarracks(Progress::Screen);
  }
  KnightRecord Find(const std::string& name) {
    for (const KnightRecord& k : Knights(File("PLAYERS.VR")))
      if (k.Name == name) return k;
    ADD_FAILURE() << name << " is not in PLAYERS.VR";
    return {};
  }

  // A realm that meets every rule of the run once.
  void WriteWholeRealm() {
    const int t = Today;
    std::vector<KnightRecord> knights = {
        MakeKnight("Sir Recent", t, 2),      MakeKnight("Sir Tenday", t - 10, 1),
        MakeKnight("Sir Eleven", t - 11, 1), MakeKnight("Sir Future", t + 1, 1),
        MakeKnight("Sir Struck", t, 1),      MakeKnight("Sir Kept", t - 400, 1),
        MakeKnight("Sir Oldop", t - 30, 3),  MakeKnight("Sir Rich", t, 3),
        MakeKnight("No Leader", t, 4),
    };
    knights[0].Loan = 100;
    knights[1].Loan = 10;
    knights[4].Deleted = 1;  // struck out by the sysop, game operator or not
    knights[4].GameOp = 1;
    knights[5].Deleted = 1;  // ... but his player is on the never-remove list
    knights[5].Loan = 100;
    knights[5].UserName = "Wren Ashby";
    knights[6].GameOp = 1;
    knights[7].GoldInHand = MaxGold - 5;
    WriteKnights(knights);
    const std::string neverRemoved = "alf\r\nwren ashby\r\n";  // letters compared without regard to case
    WriteBytes(File("VRNOKILL.LST"), std::vector<std::uint8_t>(neverRemoved.begin(), neverRemoved.end()));
    WriteRecords(
        File("GUILDED.VR"),
        std::vector<GuildRecord>{MakeGuild("Hearth", "Sir Recent", 50), MakeGuild("Road", "No Leader ", 500),
                                 MakeGuild("Gate", " Sir Rich ", 100), MakeGuild("Fen", "Sir Eleven", 70)},
        EncodeGuild);
    auto challenge = [](const char* challenger, const char* defender, int day, int closed = 0) {
      return ChallengeRecord{challenger, defender, static_cast<DayNumber>(day),
                             static_cast<std::uint8_t>(closed), 0};
    };
    WriteRecords(File("VRCHALL.VR"),
                 std::vector<ChallengeRecord>{
                     challenge("Sir Recent", "Sir Rich", t),        // two living knights: stays open
                     challenge("Sir Rich", "Sir Struck", t),        // the defender was deleted and is gone
                     challenge("Sir Tenday", "Sir Kept", t),        // the defender is kept, but deleted
                     challenge("Sir Eleven", "Sir Recent", t),      // the challenger is gone
                     challenge("Sir Oldop", "Sir Recent", t - 11),  // issued too long ago
                     challenge("No Leader", "Sir Recent", t - 10),  // ten days: stays open
                     challenge("Sir Gone", "Sir Other", t, 1),      // closed already: left alone
                 },
                 EncodeChallenge);
    std::vector<TaleRecord> tales(TalesInFile);
    tales[0].Free = 0;
    tales[0].ToldOn = static_cast<DayNumber>(t - 10);
    tales[0].Teller = "Sir Recent";
    tales[1].Free = 0;
    tales[1].ToldOn = static_cast<DayNumber>(t - 11);
    tales[1].Teller = "Sir Tenday";
    WriteRecords(File("VRTALES.VR"), tales, EncodeTale);
    WriteRecords(File("VRPLAYS.VR"),
                 std::vector<NewsRecord>{{static_cast<DayNumber>(t - 11), "too old", 0},
                                         {static_cast<DayNumber>(t - 10), "ten days", 0},
                                         {static_cast<DayNumber>(t), "hidden", 1},
                                         {static_cast<DayNumber>(t), "today", 0},
                                         {static_cast<DayNumber>(t + 1), "tomorrow", 0}},
                 EncodeNews);
  }

  ScratchDir Dir;
  int Today = 0;
};

TEST_F(MaintainRealm, EveryRuleOfARun) {
  WriteWholeRealm();
  Run();

  std::vector<std::string> names;
  for (const KnightRecord& k : Knights(File("PLAYERS.VR"))) names.push_back(k.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Sir Recent", "Sir Tenday", "Sir Kept", "Sir Oldop", "Sir Rich",
                                             "No Leader"}))
      << "kept in their order; the old, the future and the deleted knight gone";
  EXPECT_EQ(RosterCount(), 6) << "the roster is rebuilt";
  EXPECT_EQ(RosterEntry(3).Name.substr(0, 8), "Sir Kept");

  EXPECT_EQ(Find("Sir Recent").Loan, 105);
  EXPECT_EQ(Find("Sir Tenday").Loan, 11);
  EXPECT_EQ(Find("Sir Kept").Loan, 100) << "a listed knight is kept unchanged";
  EXPECT_EQ(Find("Sir Kept").Deleted, 1);

  EXPECT_EQ(Find("Sir Recent").GoldInHand, 1050) << "the Hearth's leader";
  EXPECT_EQ(Find("Sir Rich").GoldInHand, MaxGold) << "pay past the largest amount is held at it";
  EXPECT_EQ(Find("No Leader").GoldInHand, 1000) << "\"No Leader \" is nobody";
  EXPECT_EQ(Find("Sir Tenday").GoldInHand, 1000) << "the Fen's leader is gone: nobody is paid";

  std::vector<int> members;
  for (const GuildRecord& g :
       ReadAll<GuildRecordSize>(File("GUILDED.VR"), [](auto b) { return DecodeGuild(b); }))
    members.push_back(g.MemberCount);
  EXPECT_EQ(members, (std::vector<int>{2, 1, 2, 1}));

  std::vector<int> closed;
  for (int i = 1; i <= ChallengeCount(); ++i) closed.push_back(ReadChallenge(i).Closed);
  EXPECT_EQ(closed, (std::vector<int>{0, 1, 1, 1, 1, 0, 1}));
  EXPECT_EQ(ReadChallenge(7).Challenger, "Sir Gone");

  auto tales = ReadAll<TaleRecordSize>(File("VRTALES.VR"), [](auto b) { return DecodeTale(b); });
  ASSERT_EQ(tales.size(), 10u);
  EXPECT_EQ(tales[0].Free, 0) << "ten days old: still told";
  EXPECT_EQ(tales[1].Free, 1) << "eleven days old: freed";
  EXPECT_EQ(tales[1].Teller, "Sir Tenday") << "only the free byte changes";

  std::vector<std::string> news;
  for (const NewsRecord& n :
       ReadAll<NewsRecordSize>(File("VRPLAYS.VR"), [](auto b) { return DecodeNews(b); }))
    news.push_back(n.Text);
  EXPECT_EQ(news, (std::vector<std::string>{"ten days", "today"}));

  EXPECT_FALSE(FileExists(File("PLAYER.-@-")));
  EXPECT_FALSE(FileExists(File("NEWS.-@-")));

  EXPECT_EQ(ScreenRowText(5), std::string(25, ' ') + "Cleaning out the Barracks...");
  EXPECT_EQ(ScreenRowText(7),
            std::string(12, ' ') + "\xFE Killing Old/Deleted Knights.." + std::string(16, ' ') + "DONE!");
  EXPECT_NE(ScreenRowText(12).find("Paying Guild Leaders.. "), std::string::npos);
  EXPECT_EQ(LocalAttrAt(60, 12), Attr(10, 0));
  EXPECT_EQ(LocalScreen.CursorRow, 15);
}

// CleanBarracks itself ages the realm at every call: the once-a-day rule
// belongs to the MAINTAIN word (see ASecondRunOnOneDayDoesNothingUnlessForced).
TEST_F(MaintainRealm, TwiceInOneDayChargesAndPaysTwice) {
  WriteWholeRealm();
  Run();
  Run();
  EXPECT_EQ(Find("Sir Recent").Loan, 110);  // 105 + 5.25
  EXPECT_EQ(Find("Sir Tenday").Loan, 12);   // 11 + 0.55
  EXPECT_EQ(Find("Sir Recent").GoldInHand, 1100);
  EXPECT_EQ(Find("Sir Kept").Loan, 100);
}

TEST_F(MaintainRealm, MissingFilesSkipTheirSteps) {
  const int t = Today;
  WriteKnights({MakeKnight("Sir Recent", t, 1), MakeKnight("Sir Eleven", t - 11, 1)});
  Run();  // no guilds, challenges, tales, news or protected list
  EXPECT_EQ(Knights(File("PLAYERS.VR")).size(), 1u);
  for (const char* file : {"GUILDED.VR", "VRCHALL.VR", "VRTALES.VR", "VRPLAYS.VR"})
    EXPECT_FALSE(FileExists(File(file))) << file << " is not made by the run";

  // With no knights the knights' and the news steps are skipped too.
  WriteKnights({});
  std::vector<NewsRecord> old = {{static_cast<DayNumber>(t - 30), "old", 0}};
  WriteRecords(File("VRPLAYS.VR"), old, EncodeNews);
  Run();
  EXPECT_EQ(ReadBytes(File("VRPLAYS.VR")).size(), NewsRecordSize);
}

TEST_F(MaintainRealm, ADamagedFileStopsTheRunBeforeAnyChange) {
  WriteWholeRealm();
  for (const char* damaged : {"VRPLAYS.VR", "VRTALES.VR", "VRCHALL.VR"}) {
    std::vector<std::uint8_t> bytes = ReadBytes(File(damaged));
    bytes.pop_back();
    WriteBytes(File(damaged), bytes);
    auto players = ReadBytes(File("PLAYERS.VR"));
    auto guilds = ReadBytes(File("GUILDED.VR"));
    int code = 0;
    try {
      Run();
    } catch (const RunError& e) {
      code = e.Code;
    }
    EXPECT_EQ(code, ErrorCode::ReadPastEnd) << damaged;
    EXPECT_EQ(ReadBytes(File("PLAYERS.VR")), players) << damaged;
    EXPECT_EQ(ReadBytes(File("GUILDED.VR")), guilds) << damaged;
    WriteWholeRealm();
  }
}

// Weeks without a run leave far more news than a whole-file read would hold:
// the run must still trim it, keeping the recent items in their order.
TEST_F(MaintainRealm, AHugeNewsFileIsTrimmed) {
  const int t = Today;
  WriteKnights({MakeKnight("Sir Recent", t, 1)});
  constexpr int Count = 200000;
  std::vector<NewsRecord> news;
  news.reserve(Count);
  std::vector<std::string> expected;
  for (int i = 0; i < Count; ++i) {
    // Old, hidden, ten days old, today, old again, a day still to come.
    static constexpr int Ages[] = {11, 0, 10, 0, 400, -1};
    const int kind = i % 6;
    std::string text = "deed " + std::to_string(i);
    news.push_back({static_cast<DayNumber>(t - Ages[kind]), text, static_cast<std::uint8_t>(kind == 1)});
    if (kind == 2 || kind == 3) expected.push_back(text);
  }
  WriteRecords(File("VRPLAYS.VR"), news, EncodeNews);
  news = {};

  Run();

  std::vector<std::string> kept;
  for (const NewsRecord& n :
       ReadAll<NewsRecordSize>(File("VRPLAYS.VR"), [](auto b) { return DecodeNews(b); }))
    kept.push_back(n.Text);
  ASSERT_EQ(kept.size(), expected.size());
  EXPECT_TRUE(kept == expected) << "the recent news, in order";
  EXPECT_EQ(ReadBytes(File("VRPLAYS.VR")).size(), expected.size() * NewsRecordSize);
  EXPECT_FALSE(FileExists(File("NEWS.-@-")));
  EXPECT_EQ(ScreenRowText(11).substr(59), "DONE!");
}

TEST_F(MaintainRealm, AWriteThatFailsHalfwayLeavesTheOldFile) {
  // 10,000 recent news items (740,000 bytes) against a limit of 100,000 bytes
  // a file: the new news file fails part of the way through.
  WriteKnights({MakeKnight("Sir Recent", Today, 1)});
  std::vector<NewsRecord> news;
  for (int i = 0; i < 10000; ++i)
    news.push_back({static_cast<DayNumber>(Today), "deed " + std::to_string(i), 0});
  WriteRecords(File("VRPLAYS.VR"), news, EncodeNews);
  const auto oldNews = ReadBytes(File("VRPLAYS.VR"));

  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = 100000;
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  int code = 0;
  try {
    Run();
  } catch (const RunError& e) {
    code = e.Code;
  }
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(code, ErrorCode::WriteFailed);
  EXPECT_EQ(ReadBytes(File("VRPLAYS.VR")), oldNews);
  EXPECT_FALSE(FileExists(File("NEWS.-@-"))) << "the half-written file is removed";
}

TEST_F(MaintainRealm, ARealmOfManyKnights) {
  const int t = Today;
  // 255 knights, every fifth too old to stay; the Hearth's leader is near the
  // end of the file and moves forward when the old knights go.
  std::vector<KnightRecord> knights;
  std::vector<std::string> keptNames;
  for (int i = 0; i < 255; ++i) {
    KnightRecord k =
        MakeKnight("Sir Number " + std::to_string(i), i % 5 == 4 ? t - 11 : t - i % 11, 1 + i % 3);
    k.Loan = 20 * i;
    knights.push_back(k);
    if (i % 5 != 4) keptNames.push_back(k.Name);
  }
  WriteKnights(knights);
  WriteRecords(File("GUILDED.VR"),
               std::vector<GuildRecord>{MakeGuild("Hearth", "Sir Number 253", 50),
                                        MakeGuild("Road", "Sir Number 254", 70), MakeGuild("Gate", "", 0)},
               EncodeGuild);
  Run();

  std::vector<KnightRecord> after = Knights(File("PLAYERS.VR"));
  std::vector<std::string> names;
  for (const KnightRecord& k : after) names.push_back(k.Name);
  EXPECT_EQ(names, keptNames);
  ASSERT_EQ(after.size(), 204u);
  for (const KnightRecord& k : after) {
    const int i = std::stoi(k.Name.substr(11));
    EXPECT_EQ(k.Loan, 21 * i) << k.Name;
    EXPECT_EQ(k.GoldInHand, i == 253 ? 1050 : 1000) << k.Name << ": only the living leader is paid";
  }
  ASSERT_EQ(RosterCount(), 204);
  EXPECT_EQ(RosterEntry(204).Name.substr(0, 14), "Sir Number 253");
  EXPECT_EQ(RosterEntry(204).RecordNumber, 203);
  std::vector<int> members;
  for (const GuildRecord& g :
       ReadAll<GuildRecordSize>(File("GUILDED.VR"), [](auto b) { return DecodeGuild(b); }))
    members.push_back(g.MemberCount);
  EXPECT_EQ(members, (std::vector<int>{68, 68, 68}));

  // A file of more knights than the roster holds: every record goes through
  // the run, and the roster holds the first 256 of them.
  knights.clear();
  for (int i = 0; i < 300; ++i) {
    knights.push_back(MakeKnight("Sir Number " + std::to_string(i), t, 1));
    knights.back().Loan = 20;
  }
  WriteKnights(knights);
  Run();
  after = Knights(File("PLAYERS.VR"));
  ASSERT_EQ(after.size(), 300u);
  EXPECT_EQ(after.back().Name, "Sir Number 299");
  EXPECT_EQ(after.back().Loan, 21);
  EXPECT_EQ(RosterCount(), MaxKnightRecords);
}

// ------------------------------------------------------------- challenges --

// Each stale challenge is closed in its own record, whoever else challenged
// under the same name; names are matched without regard to case and blanks.
TEST_F(MaintainRealm, AStaleChallengeIsClosedInItsOwnRecord) {
  WriteWholeRealm();
  const auto t = static_cast<DayNumber>(Today);
  const std::vector<ChallengeRecord> before = {
      {"Sir Recent", "Sir Rich", t, 0, 0},          // two living knights: stays open
      {"Sir Recent", "Sir Struck", t, 0, 0},        // the same challenger, a defender gone: closed
      {" sir rich ", "SIR RECENT", t, 0, 0},        // living knights in other letters: stays open
      {"Sir Rich", "Sir Nobody", t, 0, 0},          // nobody of that name: closed
  };
  WriteRecords(File("VRCHALL.VR"), before, EncodeChallenge);
  Run();
  ASSERT_EQ(ChallengeCount(), 4);
  ChallengeRecord closedSecond = before[1], closedFourth = before[3];
  closedSecond.Closed = closedFourth.Closed = 1;
  EXPECT_EQ(ReadChallenge(1), before[0]) << "the first record of the same challenger is left as it was";
  EXPECT_EQ(ReadChallenge(2), closedSecond);
  EXPECT_EQ(ReadChallenge(3), before[2]);
  EXPECT_EQ(ReadChallenge(4), closedFourth);
}

TEST_F(MaintainRealm, WhereSaveChallengePutsARecord) {
  auto c = [](const char* challenger, int closed) {
    return ChallengeRecord{challenger, "Sir Defender", 46000, static_cast<std::uint8_t>(closed), 0};
  };
  const struct {
    const char* What;
    std::vector<ChallengeRecord> Before;
    const char* Challenger;
    std::size_t Place;  // 0-based
  } cases[] = {
      {"over his own record, even a closed one", {c("Sir A", 0), c("Sir B", 1), c("Sir C", 1)}, "Sir C", 2},
      {"else over the first closed record", {c("Sir A", 0), c("Sir B", 1), c("Sir C", 1)}, "Sir D", 1},
      {"else at the end", {c("Sir A", 0), c("Sir B", 0)}, "Sir D", 2},
      {"names compared exactly", {c("Sir A", 0), c("sir d", 0)}, "Sir D", 2},
      {"into an empty file", {}, "Sir D", 0},
  };
  for (const auto& k : cases) {
    WriteRecords(File("VRCHALL.VR"), k.Before, EncodeChallenge);
    ChallengeRecord record = c(k.Challenger, 0);
    SaveChallenge(record);
    std::size_t size = std::max(k.Before.size(), k.Place + 1);
    ASSERT_EQ(ChallengeCount(), static_cast<int>(size)) << k.What;
    for (std::size_t i = 0; i < size; ++i)
      EXPECT_EQ(ReadChallenge(static_cast<int>(i) + 1), i == k.Place ? record : k.Before[i])
          << k.What << " " << i;
  }
}

// ---------------------------------------------------------- whole process --

class MaintainProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = RunProcess({VR_BIN_DIR "/vredit", "init", Game, "--sysop", "Edmund"}, {});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    Today = TodayJulian();
  }
  // force: the sysop's --force, for a second run on one day.
  ProcessResult Maintain(int lockWaitMs = 120000, bool force = false) {
    ProcessOptions options;
    options.Cwd = Game;
    // The test-only setting that shortens the wait for a held lock.
    std::vector<std::string> argv = {"/usr/bin/env", "VRREALM_TEST_LOCK_WAIT_MS=" + std::to_string(lockWaitMs),
                                     Game + "vrrealm", "MAINTAIN"};
    if (force) argv.push_back("--force");
    return RunProcess(argv, options);
  }
  // The daily log's lines, each without its time.
  std::vector<std::string> DailyLog() {
    std::vector<std::string> lines;
    const std::string text = ReadText(Game + "VRDAILY.LOG");
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      EXPECT_TRUE(line.size() > 20 && line[4] == '-' && line[7] == '-' && line[10] == ' ' && line[13] == ':' &&
                  line[16] == ':' && line[19] == ' ')
          << "no YYYY-MM-DD HH:MM:SS: " << line;
      lines.push_back(line.size() > 20 ? line.substr(20) : line);
      start = end + 2;
    }
    return lines;
  }
  void WriteText(const std::string& name, const std::string& text) {
    WriteBytes(Game + name, std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
  int Today = 0;
};

TEST_F(MaintainProcess, ARunWritesOneLineAStepAndLeavesNoLock) {
  WriteRecords(
      Game + "PLAYERS.VR",
      std::vector<KnightRecord>{MakeKnight("Sir Recent", Today, 1), MakeKnight("Sir Eleven", Today - 11, 1)},
      EncodeKnight);
  auto r = Maintain();
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("Cleaning out the Barracks...\n"), std::string::npos) << r.Out;
  for (const char* step : {"Killing Old/Deleted Knights.. DONE!", "Retotalling Guild Memberships.. DONE!",
                           "Removing Old Challenges.. DONE!", "Removing Old Tales.. DONE!",
                           "Removing Old News... DONE!", "Paying Guild Leaders.. DONE!"})
    EXPECT_NE(r.Out.find(step), std::string::npos) << step << "\n" << r.Out;
  EXPECT_EQ(r.Out.find('\x1b'), std::string::npos) << "no terminal: plain lines";
  EXPECT_EQ(Knights(Game + "PLAYERS.VR").size(), 1u);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

TEST_F(MaintainProcess, AHeldLockMakesTheRunWaitThenGiveUpChangingNothing) {
  WriteRecords(Game + "PLAYERS.VR", std::vector<KnightRecord>{MakeKnight("Sir Eleven", Today - 11, 1)},
               EncodeKnight);
  WriteText("VRUSERON.VR", "2\r\n");
  auto players = ReadBytes(Game + "PLAYERS.VR");
  auto start = std::chrono::steady_clock::now();
  auto r = Maintain(400);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400)) << "it waited";
  EXPECT_EQ(r.ExitCode, 50);
  EXPECT_NE(r.Out.find("locked by node 2"), std::string::npos) << r.Out;
  EXPECT_EQ(r.Out.find("Cleaning out the Barracks..."), std::string::npos);
  EXPECT_EQ(ReadBytes(Game + "PLAYERS.VR"), players);
  EXPECT_EQ(ReadText(Game + "VRUSERON.VR"), "2\r\n") << "the caller's lock is left alone";
  EXPECT_EQ(DailyLog(), std::vector<std::string>{"not run: the Realm is locked by node 2 (VRUSERON.VR); exit code 50"})
      << "the reason is in the daily log";

  // The caller leaves during the wait: the run goes ahead.
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::remove((Game + "VRUSERON.VR").c_str());
  });
  r = Maintain(10000);
  caller.join();
  EXPECT_EQ(r.ExitCode, 0) << r.Out;
  EXPECT_TRUE(Knights(Game + "PLAYERS.VR").empty());
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

TEST_F(MaintainProcess, ACallerIsKeptOutWhileTheRunHoldsTheLock) {
  SetOneCallerAtATime(Game, true);
  // A lock held by a living maintenance run (this test's own process id).
  WriteText("VRUSERON.VR", "0\r\n" + std::to_string(::getpid()) + "\r\n");
  ProcessOptions options;
  options.Cwd = Game;
  options.Input = "\r";
  auto r = RunProcess({Game + "vrrealm", "SYSOP"}, options);
  EXPECT_EQ(r.ExitCode, 50);
  EXPECT_NE(r.Out.find("A Knight is already within the Realm.."), std::string::npos);
  EXPECT_EQ(Maintain(300).ExitCode, 50) << "nor may a second run start";
}

TEST_F(MaintainProcess, AnErrorIsLoggedAndTheLockFreed) {
  std::vector<std::uint8_t> news(NewsRecordSize + 3, 0);
  WriteBytes(Game + "VRPLAYS.VR", news);
  WriteRecords(Game + "PLAYERS.VR", std::vector<KnightRecord>{MakeKnight("Sir Eleven", Today - 11, 1)},
               EncodeKnight);
  auto players = ReadBytes(Game + "PLAYERS.VR");
  auto r = Maintain();
  EXPECT_EQ(r.ExitCode, 100);
  EXPECT_NE(ReadText(Game + "VR_Error.LOG").find("Exitcode = 100 I/O ERROR      :"), std::string::npos);
  EXPECT_EQ(DailyLog(), std::vector<std::string>{"stopped: run-time error 100 (I/O ERROR      :Disk read error, "
                                                 "read past eof on Typed File); exit code 100; see VR_Error.LOG"});
  EXPECT_EQ(ReadBytes(Game + "PLAYERS.VR"), players);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

std::string IsoDate(int day) {
  const std::string us = JulianToDate(static_cast<DayNumber>(day), 2);
  return us.substr(6, 4) + "-" + us.substr(0, 2) + "-" + us.substr(3, 2);
}

// The realm is aged once a day: a second run on the same day (a cron job
// beside the host's scheduler, the sysop by hand) changes nothing, says so
// and ends with 0; --force runs it again. Each run leaves its line in
// VRDAILY.LOG.
TEST_F(MaintainProcess, ASecondRunOnOneDayDoesNothingUnlessForced) {
  std::vector<KnightRecord> knights = {MakeKnight("Sir Recent", Today, 1), MakeKnight("Sir Eleven", Today - 11, 1)};
  knights[0].Loan = 100;
  WriteRecords(Game + "PLAYERS.VR", knights, EncodeKnight);

  auto r = Maintain();
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  ASSERT_EQ(Knights(Game + "PLAYERS.VR").size(), 1u);
  EXPECT_EQ(Knights(Game + "PLAYERS.VR")[0].Loan, 105);
  const auto aged = ReadBytes(Game + "PLAYERS.VR");

  r = Maintain();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(r.Out.find("The Realm was already aged today (VRDAILY.LOG). Nothing was done; \"vrrealm MAINTAIN "
                       "--force\" ages it again."),
            std::string::npos)
      << r.Out;
  EXPECT_EQ(r.Out.find("Cleaning out the Barracks..."), std::string::npos);
  EXPECT_EQ(ReadBytes(Game + "PLAYERS.VR"), aged) << "no second interest";
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));

  r = Maintain(120000, true);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(r.Out.find("Paying Guild Leaders.. DONE!"), std::string::npos) << r.Out;
  EXPECT_EQ(Knights(Game + "PLAYERS.VR")[0].Loan, 110) << "the sysop asked for it";

  const std::vector<std::string> log = DailyLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0],
            "aged the realm: knights: 1 of 2 removed; guilds: recounted; challenges: 0 closed; "
            "tales: 0 freed; news: skipped; leaders: 0 paid");
  EXPECT_EQ(log[1], "not run: The Realm was already aged today (VRDAILY.LOG). Nothing was done; "
                    "\"vrrealm MAINTAIN --force\" ages it again.");
  EXPECT_TRUE(log[2].starts_with("aged the realm (forced): knights: 0 of 1 removed;")) << log[2];
  const std::string today = IsoDate(Today);
  EXPECT_EQ(ReadText(Game + "VRDAILY.LOG").substr(0, 10), today);
}

// Daily runs started at the same moment (a cron job beside the host's
// scheduler, a sysop by hand): one ages the realm, the others find it aged
// once they hold the lock, and the loans are charged once.
TEST_F(MaintainProcess, RunsStartedTogetherAgeTheRealmOnce) {
  std::vector<KnightRecord> knights = {MakeKnight("Sir Recent", Today, 1)};
  knights[0].Loan = 100;
  WriteRecords(Game + "PLAYERS.VR", knights, EncodeKnight);

  std::vector<std::thread> runs;
  std::vector<int> exits(4, -1);
  for (std::size_t i = 0; i < exits.size(); ++i)
    runs.emplace_back([&, i] { exits[i] = Maintain().ExitCode; });
  for (std::thread& run : runs) run.join();

  for (int exit : exits) EXPECT_EQ(exit, 0);
  EXPECT_EQ(Knights(Game + "PLAYERS.VR")[0].Loan, 105) << "interest charged once";
  const std::vector<std::string> log = DailyLog();
  ASSERT_EQ(log.size(), exits.size());
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.starts_with("aged the realm"); }),
            1);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) {
                            return l.starts_with("not run: The Realm was already aged today");
                          }),
            3);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

// With every node at once, the daily run and the callers take turns: a caller
// who comes while the run holds the realm is told so and waits, then plays;
// the run waits for the callers in the realm to leave, and the callers who
// come meanwhile wait for it.
class SharedRealmRun : public MaintainProcess {
 protected:
  // A door call of caller on node, on a pseudo-terminal, its drop file in a
  // folder of its own.
  std::unique_ptr<PtyProcess> Call(int node, const std::string& caller,
                                   const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const std::string folder = Dir.Path + "node" + std::to_string(node) + "/";
    std::filesystem::create_directories(folder);
    const std::string drop = "0\r\n0\r\n38400\r\nA Host 1.0\r\n4\r\n" + caller + "\r\n" + caller +
                             "\r\n10\r\n45\r\n1\r\n" + std::to_string(node) + "\r\n";
    WriteBytes(folder + "DOOR32.SYS", std::vector<std::uint8_t>(drop.begin(), drop.end()));
    return std::make_unique<PtyProcess>(std::vector<std::string>{Game + "vrrealm", folder}, Game, environment);
  }
  // Reads the call's output into seen until it holds text.
  static bool Shows(PtyProcess& call, std::string& seen, const std::string& text, int ms = 15000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
      call.Pump(50, [&](std::string_view bytes) { seen.append(bytes); });
    return seen.find(text) != std::string::npos;
  }
  static constexpr const char* Title = "Press S to Stop Title Screen Display";
  static constexpr const char* Readied = "The Realm is being readied for a new day..";
};

TEST_F(SharedRealmRun, ACallerWaitsWhileTheRunHoldsTheRealmThenPlays) {
  // The entry of a living maintenance run (this test's own process).
  WriteText("VRUSERON.VR", "0\r\n" + std::to_string(::getpid()) + "\r\n");
  // An inactivity limit shorter than the wait: the wait is not the caller's.
  auto call = Call(3, "Hedda Marsh", {{"VRREALM_TEST_INACTIVITY_MS", "2000"}});
  std::string seen;
  ASSERT_TRUE(Shows(*call, seen, Readied)) << seen;
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  call->Pump(50, [&](std::string_view bytes) { seen.append(bytes); });
  EXPECT_EQ(seen.find(Title), std::string::npos) << "no caller enters while the run holds the realm";
  std::remove((Game + "VRUSERON.VR").c_str());  // the run is done
  EXPECT_TRUE(Shows(*call, seen, Title)) << seen;
  EXPECT_FALSE(Shows(*call, seen, "kept thy King waiting", 1000)) << "his idle time starts at the title";
  EXPECT_EQ(ReadText(Game + "VRUSERON.VR"), "3\r\n" + std::to_string(call->Pid()) + "\r\nHedda Marsh\r\n");
  ::kill(call->Pid(), SIGHUP);
  EXPECT_EQ(call->Wait(10000), 0);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

TEST_F(SharedRealmRun, TheRunWaitsForTheCallersAndTheCallersWhoComeWaitForTheRun) {
  auto first = Call(1, "Aldo Venn");
  std::string firstSeen, secondSeen;
  ASSERT_TRUE(Shows(*first, firstSeen, Title)) << firstSeen;

  ProcessResult run;
  std::thread runner([&] { run = Maintain(30000); });
  // The run is in the list beside the caller, waiting for him.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadText(Game + "VRUSERON.VR").find("\r\n0\r\n") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(ReadText(Game + "VRUSERON.VR").find("\r\n0\r\n"), std::string::npos) << ReadText(Game + "VRUSERON.VR");

  auto second = Call(2, "Berta Cole");
  EXPECT_TRUE(Shows(*second, secondSeen, Readied)) << secondSeen;
  EXPECT_EQ(secondSeen.find(Title), std::string::npos);

  ::kill(first->Pid(), SIGHUP);  // the first caller hangs up
  EXPECT_EQ(first->Wait(10000), 0);
  runner.join();
  EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  ASSERT_EQ(DailyLog().size(), 1u);
  EXPECT_TRUE(DailyLog()[0].starts_with("aged the realm")) << DailyLog()[0];
  EXPECT_TRUE(Shows(*second, secondSeen, Title)) << "the run done, the waiting caller plays: " << secondSeen;
  ::kill(second->Pid(), SIGHUP);
  EXPECT_EQ(second->Wait(10000), 0);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

// What the daily log says decides whether a run goes ahead: only the last
// line of a run that aged the realm counts, by its date. A date after today
// (the clock was put back) holds the realm as today's does; lines that are
// not the game's own are passed over.
TEST_F(MaintainProcess, TheDailyLogDecidesWhetherTheRealmWasAgedToday) {
  const std::string before = IsoDate(Today - 1), today = IsoDate(Today), after = IsoDate(Today + 3);
  struct Case {
    const char* What;
    std::string Log;
    const char* Says;  // nullptr: the run goes ahead
  };
  const Case cases[] = {
      {"aged yesterday", before + " 04:00:00 aged the realm: knights skipped\r\n", nullptr},
      {"aged today", before + " 04:00:00 aged the realm: x\r\n" + today + " 04:00:00 aged the realm: x\r\n",
       "The Realm was already aged today"},
      {"aged today, LF line ends and no end", today + " 04:00:00 aged the realm (forced): x", "already aged today"},
      {"only refused today", before + " 04:00:00 aged the realm: x\r\n" + today +
                                 " 04:00:00 not run: the Realm is locked by node 2 (VRUSERON.VR); exit code 50\r\n" +
                                 today + " 04:01:00 stopped: run-time error 100\r\n",
       nullptr},
      {"the clock went back", after + " 04:00:00 aged the realm: x\n" + before + " 04:00:00 not run: x\n",
       ", after today: the clock has gone back (VRDAILY.LOG)."},
      {"the clock went forward and back again", after + " 04:00:00 aged the realm: x\n" + before +
                                                    " 04:00:00 aged the realm: x\n",
       nullptr},
      {"not the game's lines", "aged the realm\n" + today.substr(0, 8) + "99 04:00:00 aged the realm: x\n" +
                                   today + "T04:00:00 aged the realm\n\xFF\xFE\n" + today + " 04:00:00 aged\n",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteRecords(Game + "PLAYERS.VR", std::vector<KnightRecord>{MakeKnight("Sir Eleven", Today - 11, 1)},
                 EncodeKnight);
    WriteText("VRDAILY.LOG", c.Log);
    auto r = Maintain();
    EXPECT_EQ(r.ExitCode, 0) << r.Out;
    if (c.Says) {
      EXPECT_NE(r.Out.find(c.Says), std::string::npos) << r.Out;
      EXPECT_EQ(Knights(Game + "PLAYERS.VR").size(), 1u) << "nothing done";
    } else {
      EXPECT_NE(r.Out.find("Paying Guild Leaders.. DONE!"), std::string::npos) << r.Out;
      EXPECT_TRUE(Knights(Game + "PLAYERS.VR").empty());
    }
    const std::string log = ReadText(Game + "VRDAILY.LOG");
    EXPECT_EQ(log.substr(0, c.Log.size()), c.Log) << "the old lines stay";
    EXPECT_EQ(std::count(log.begin() + static_cast<std::ptrdiff_t>(c.Log.size()), log.end(), '\n'), 1)
        << "one line more";
  }
}

// A daily log that cannot be written costs its line, never the run.
TEST_F(MaintainProcess, ALogThatCannotBeWrittenDoesNotStopTheRun) {
  WriteRecords(Game + "PLAYERS.VR", std::vector<KnightRecord>{MakeKnight("Sir Eleven", Today - 11, 1)},
               EncodeKnight);
  std::filesystem::create_directory(Game + "VRDAILY.LOG");
  auto r = Maintain();
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_TRUE(Knights(Game + "PLAYERS.VR").empty());
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

// Starts vrrealm MAINTAIN and kills it after the given time; answers whether it
// was killed before it ended by itself.
bool KillRunAfter(const std::string& game, std::chrono::microseconds after) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(game.c_str()) != 0) ::_exit(126);
    std::string program = game + "vrrealm";
    ::execl(program.c_str(), program.c_str(), "MAINTAIN", "--force", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(after);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status);
}

TEST_F(MaintainProcess, AKilledRunLeavesEveryFileWhole) {
  // A large realm: 250 knights, every third too old to stay; 6000 news items,
  // half of them old.
  std::vector<KnightRecord> knights;
  for (int i = 0; i < 250; ++i) {
    KnightRecord k =
        MakeKnight("Sir Number " + std::to_string(i), i % 3 == 0 ? Today - 20 : Today - i % 10, 1);
    k.Loan = i * 7;
    knights.push_back(k);
  }
  std::vector<NewsRecord> news;
  for (int i = 0; i < 6000; ++i)
    news.push_back({static_cast<DayNumber>(Today - (i % 2 ? 0 : 15)), "deed " + std::to_string(i), 0});
  WriteRecords(Game + "PLAYERS.VR", knights, EncodeKnight);
  WriteRecords(Game + "VRPLAYS.VR", news, EncodeNews);
  const auto oldPlayers = ReadBytes(Game + "PLAYERS.VR");
  const auto oldNews = ReadBytes(Game + "VRPLAYS.VR");
  auto restore = [&] {
    WriteBytes(Game + "PLAYERS.VR", oldPlayers);
    WriteBytes(Game + "VRPLAYS.VR", oldNews);
  };

  ASSERT_EQ(Maintain().ExitCode, 0);
  const auto newPlayers = ReadBytes(Game + "PLAYERS.VR");
  const auto newNews = ReadBytes(Game + "VRPLAYS.VR");
  ASSERT_EQ(newPlayers.size(), 166 * KnightRecordSize);
  ASSERT_EQ(newNews.size(), 3000 * NewsRecordSize);

  std::mt19937 random(12345);
  int killed = 0;
  for (int run = 0; run < 20; ++run) {
    restore();
    killed += KillRunAfter(Game, std::chrono::microseconds(random() % 30000));
    auto players = ReadBytes(Game + "PLAYERS.VR");
    auto newsNow = ReadBytes(Game + "VRPLAYS.VR");
    EXPECT_TRUE(players == oldPlayers || players == newPlayers) << "run " << run << ": " << players.size();
    EXPECT_TRUE(newsNow == oldNews || newsNow == newNews) << "run " << run << ": " << newsNow.size();
    if (newsNow == newNews) {
      EXPECT_EQ(players, newPlayers) << "run " << run << ": the knights go first";
    }
  }
  EXPECT_GT(killed, 0) << "no run was cut short";

  // A run killed while it held the lock leaves it behind; the next run sees
  // that its holder is gone and goes ahead.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  WriteText("VRUSERON.VR", "0\r\n" + std::to_string(gone) + "\r\n");
  restore();
  auto r = Maintain(300, true);
  EXPECT_EQ(r.ExitCode, 0) << r.Out;
  EXPECT_EQ(ReadBytes(Game + "PLAYERS.VR"), newPlayers);
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
}

}  // namespace
