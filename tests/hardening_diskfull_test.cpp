// Every file the game writes, written when the disk has no room left: the
// write is cut short by a file-size limit (RLIMIT_FSIZE, with SIGXFSZ
// ignored, as a full disk cuts it). The old file must stay exactly as it was
// and the write must end in the run-time error, never in half a file.

#include <sys/resource.h>

#include "Hardening.h"
#include "challenge/Challenges.h"
#include "gameop/GameOp.h"
#include "maintain/Maintain.h"
#include "scrolls/Scrolls.h"
#include "store/CallState.h"
#include "store/News.h"
#include "store/Store.h"
#include "tavern/Tavern.h"
#include "text/Dates.h"

namespace {

KnightRecord MakeKnight(const std::string& name, int lastPlayed) {
  KnightRecord k;
  k.Name = name;
  k.UserName = name;
  k.HitPoints = k.MaxHitPoints = 40;
  k.Guild = 1;
  k.LastPlayed = static_cast<std::uint16_t>(lastPlayed);
  return k;
}

// Runs act in a child process whose files may grow to limit bytes at most;
// answers the run-time error it ended with (0 when it ended normally).
int ErrorUnderSizeLimit(std::uint64_t limit, const std::function<void()>& act) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(250);
    int code = 0;
    try {
      act();
    } catch (const RunError& e) {
      code = e.Code;
    } catch (...) {
      code = 251;
    }
    ::_exit(code & 255);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class HardeningDiskFull : public HardeningTest {
 protected:
  void SetUp() override {
    HardeningTest::SetUp();
    ResetStore();
    Call = CallState{};
    Call.ProgramDir = Game;
    ConfigRecord config = DecodeConfig(std::span<const std::uint8_t, ConfigRecordSize>(FileBytes(Game + "VRREALM.CFG")));
    config.LastRunDate = "long ago";
    WriteBytes(Game + "VRREALM.CFG", EncodeConfig(config));
    ReadConfig();
    Config.DataPath = Game;
    const int today = TodayJulian();
    std::vector<KnightRecord> knights;
    for (int i = 0; i < 6; ++i) knights.push_back(MakeKnight("Sir Number " + std::to_string(i), today - i * 5));
    WriteRecords(Game + "PLAYERS.VR", knights, EncodeKnight);
    std::vector<NewsRecord> news;
    for (int i = 0; i < 200; ++i)
      news.push_back({static_cast<std::uint16_t>(today - i % 20), "Deed number " + std::to_string(i), 0});
    WriteRecords(Game + "VRPLAYS.VR", news, EncodeNews);
    WriteRecords(Game + "VRCHALL.VR", std::vector<ChallengeRecord>{{"Sir Number 0", "Sir Number 1", 1, 0, 0}},
                 EncodeChallenge);
    WriteRecords(Game + "VRTALES.VR", std::vector<TaleRecord>(3), EncodeTale);
    WriteText("VRGAMEOP.LOG", "\r\n      Game-Op Activity Log\r\nan earlier line\r\n");
    LoadGuilds();
    LoadRoster();
    Knight = RosterCount() > 0 ? ReadKnight(0) : KnightRecord{};
    for (const char* bulletin : {"VRNEWS.ASC", "VRRANK.ANS"}) WriteText(bulletin, "Yesterday's bulletin\r\n");
    EnsureScrollFiles();
    ScrollIndexRecord first;
    first.From = "Sir Number 0";
    first.To = "ALL Knights";
    first.Title = "An earlier scroll";
    AppendBody("Hear ye\x0d", first);
    AppendScrollIndex(first);
  }
};

TEST_F(HardeningDiskFull, EveryWriterKeepsTheOldFileAndReportsTheError) {
  struct Writer {
    const char* What;
    const char* File;         // the file that must stay as it was
    std::int64_t ExtraBytes;  // the limit: the file's size plus this (less, when negative)
    std::function<void()> Act;
  };
  ScrollIndexRecord scroll;
  scroll.From = "Sir Number 0";
  scroll.To = "ALL Knights";
  scroll.Title = "Written on a full disk";
  const Writer writers[] = {
      {"a new knight", "PLAYERS.VR", KnightRecordSize / 2, [] { AppendKnight(MakeKnight("Sir Late", 1)); }},
      {"a deed in the news", "VRPLAYS.VR", NewsRecordSize / 2, [] { AddNews("A deed done on a full disk"); }},
      {"the news bulletin", "VRNEWS.ASC", 10, [] { WriteNewsBulletin(); }},
      {"the ranking bulletin", "VRRANK.ANS", 10, [] { WriteRankBulletin(); }},
      {"a challenge", "VRCHALL.VR", ChallengeRecordSize / 2,
       [] { SaveChallenge({"Sir Number 2", "Sir Number 3", 1, 0, 0}); }},
      {"a scroll's index", "MSGSIDX.VR", ScrollIndexRecordSize / 2, [&] { AppendScrollIndex(scroll); }},
      {"a scroll's body", "MESSAGE.VR", 5,
       [&] {
         ScrollIndexRecord s = scroll;
         AppendBody(std::string(300, 'x'), s);
       }},
      {"a scroll written in the Library", "MSGSIDX.VR", ScrollIndexRecordSize / 3,
       [&] {
         ScrollIndexRecord s = scroll;
         AppendBody("a line\x0d", s);
         AppendScrollIndex(s);
       }},
      {"the configuration", "VRREALM.CFG", -100, [] { WriteConfig(); }},
      // Three tales: the tavern makes the file whole with seven free slots.
      {"the tales made whole", "VRTALES.VR", TaleRecordSize, [] { EnsureTaleFile(); }},
      {"the game operators' log", "VRGAMEOP.LOG", 3, [] { GameOpLog("Edited Sir Number 1: gold 5 -> 500"); }},
      // 1000 bytes: less than the three knights the run keeps.
      {"the daily run's knights", "PLAYERS.VR", 1000 - 6 * std::int64_t{KnightRecordSize},
       [] { CleanBarracks(Progress::PlainLines); }},
      // 5000 bytes: room for the knights' rewrite, not for the news kept.
      {"the daily run's news", "VRPLAYS.VR", 5000 - 200 * std::int64_t{NewsRecordSize},
       [] { CleanBarracks(Progress::PlainLines); }},
  };
  std::map<std::string, std::vector<std::uint8_t>> realm;  // the whole realm before each write
  for (const auto& entry : std::filesystem::directory_iterator(Game))
    if (entry.is_regular_file()) realm[entry.path().string()] = FileBytes(entry.path().string());
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.What);
    const std::string path = Game + w.File;
    const auto before = FileBytes(path);
    ASSERT_FALSE(before.empty());
    const std::int64_t limit = static_cast<std::int64_t>(before.size()) + w.ExtraBytes;
    ASSERT_GT(limit, 0);
    EXPECT_EQ(ErrorUnderSizeLimit(static_cast<std::uint64_t>(limit), w.Act), ErrorCode::WriteFailed)
        << "the error is reported";
    EXPECT_EQ(FileBytes(path), before) << w.File << " is as it was";
    EXPECT_EQ(RealmFault(), "");
    for (const auto& entry : std::filesystem::directory_iterator(Game))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
          << "a temporary file is left: " << entry.path();
    // With room again, the same write succeeds and the file is whole.
    EXPECT_EQ(ErrorUnderSizeLimit(RLIM_INFINITY, w.Act), 0);
    EXPECT_NE(FileBytes(path), before) << "the write changes " << w.File;
    EXPECT_EQ(RealmFault(), "");
    for (const auto& [file, bytes] : realm) WriteBytes(file, bytes);
  }
}

// A whole call on a full disk: the new knight cannot be stored, and the call
// ends in the run-time error, logged, with nothing half written.
TEST_F(HardeningDiskFull, ANewKnightOnAFullDiskEndsInTheRunTimeError) {
  std::remove((Game + "PLAYERS.VR").c_str());
  WriteText("PLAYERS.VR", "");
  std::remove((Game + "VR_Error.LOG").c_str());
  // Room for the configuration and the small files, not for a whole knight.
  GatedProcess realm({Game + "vrrealm", "LOCAL"}, Game, nullptr, {}, [] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{KnightRecordSize - 1, KnightRecordSize - 1};
    ::setrlimit(RLIMIT_FSIZE, &r);
  });
  const std::pair<const char*, std::string> steps[] = {
      {"Press ENTER/RETURN to Enter the Realm", "\r"},
      {"Are these traits acceptable?", "y"},
      {"Enter thy Knights Name:", "Sir Nospace\r"},
      {"Be this thy chosen name? (y/N)", "y"},
  };
  for (const auto& [prompt, answer] : steps) {
    ASSERT_TRUE(realm.WaitForOutput(prompt, 10000)) << prompt << "\n" << realm.Output();
    realm.Type(answer);
  }
  EXPECT_EQ(realm.Wait(10000), ErrorCode::WriteFailed) << realm.Output();
  EXPECT_EQ(realm.Output().find("Thy Knightly Command?"), std::string::npos) << "the call went no further";
  EXPECT_NE(ReadText(Game + "VR_Error.LOG").find("Exitcode = 101"), std::string::npos);
  EXPECT_EQ(FileBytes(Game + "PLAYERS.VR").size(), 0u) << "no part of the knight stays";
  EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
  EXPECT_EQ(RealmFault(), "");
}

}  // namespace
