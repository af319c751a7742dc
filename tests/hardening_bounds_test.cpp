// Files far larger than a realm makes, and a quest that never ends: the
// game and the daily run finish their work, stay answerable to a lost line
// and to the time limits, and their memory stays within a bound (the peak
// resident size of the child's own image).

#include <fstream>

#include "Hardening.h"
#include "quest/Compiler.h"
#include "text/Dates.h"

namespace {

// Room the game may take beyond what an ordinary call takes, whatever the
// size of its files: a quest text of the largest size read (16 MiB) is held
// twice while it loads.
constexpr long ExtraKiB = 64 * 1024;

struct Finished {
  int ExitCode = -2;
  long PeakKiB = 0;
  std::chrono::milliseconds Took{};
  std::string Output;
};

class HardeningBounds : public HardeningTest {
 protected:
  void SetUp() override {
    HardeningTest::SetUp();
    Today = TodayJulian();
    KnightRecord k;
    k.Name = "Sir Ordinary";
    k.UserName = "Ordinary";
    k.HitPoints = k.MaxHitPoints = 30000;
    k.Guild = 1;
    k.LastPlayed = static_cast<std::uint16_t>(Today - 1);
    for (AttributeTriple* a : {&k.Strength, &k.Dexterity, &k.Wisdom, &k.Constitution, &k.Charisma}) *a = {15, 0, 0};
    k.Weapons[1] = 1;
    k.WeaponUses[1] = 100;
    k.LeftHand = 1;
    Ordinary = k;
    WriteRecords(Game + "PLAYERS.VR", std::vector<KnightRecord>{k}, EncodeKnight);
  }

  // The ordinary knight's call: enters, does what act types once the
  // courtyard is there, and leaves; or hangs up when act answers false.
  Finished Call(const std::function<bool(GatedProcess&)>& act,
                std::vector<std::pair<std::string, std::string>> environment = {}) {
    auto began = std::chrono::steady_clock::now();
    environment.push_back(NoQuarantine());
    GatedProcess call({Game + "vrrealm", NodeFolder(1, "Ordinary")}, Game, nullptr, environment);
    Finished result;
    // Answers the pauses on the way until text comes (after what was seen).
    std::size_t from = 0;
    auto answerUntil = [&](const std::string& text, int ms) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      std::size_t seen = from;
      while (std::chrono::steady_clock::now() < deadline && call.Wait(0) == -2) {
        const std::string& out = call.Output();
        if (std::size_t at = out.find(text, seen); at != std::string::npos) {
          from = at + text.size();
          return true;
        }
        const std::pair<const char*, const char*> pauses[] = {{"Press RETURN to Continue", "\r"},
                                                              {"Press ENTER/RETURN to Enter the Realm", "\r"},
                                                              {"(Y/n)", "n"},
                                                              {"Thy Battle Choice?", "p"}};
        for (const auto& [pause, answer] : pauses) {
          std::size_t at = out.find(pause, seen);
          if (at != std::string::npos) {
            call.Type(answer);
            seen = at + 1;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return false;
    };
    bool left = false;
    if (answerUntil("Thy Knightly Command?", 30000)) {
      from = call.Output().size();
      if (act(call) && answerUntil("Thy Knightly Command?", 30000)) {
        call.Type("r");
        left = answerUntil("Dost thou leave thy Knight in the Courtyard? (y/N)", 30000);
        if (left) call.Type("y");
      }
    }
    if (!left) call.HangUp();
    result.ExitCode = call.Wait(60000);
    result.PeakKiB = call.PeakKiB();
    result.Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    result.Output = call.Output();
    return result;
  }
  Finished DailyRun() {
    auto began = std::chrono::steady_clock::now();
    GatedProcess run({Game + "vrrealm", "MAINTAIN"}, Game, nullptr, {NoQuarantine()});
    Finished result;
    result.ExitCode = run.Wait(120000);
    result.PeakKiB = run.PeakKiB();
    result.Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    result.Output = run.Output();
    return result;
  }
  // Under AddressSanitizer freed memory is held back (up to 256 MB) to catch
  // a use after free, which would count as memory the game holds: the
  // measured runs hold back none. The sanitizers' other options stay.
  static std::pair<std::string, std::string> NoQuarantine() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return {"ASAN_OPTIONS", std::string(options ? options : "") + ":quarantine_size_mb=0"};
  }
  // What an ordinary call on this realm takes: the bound's base.
  long OrdinaryPeakKiB() {
    if (Baseline == 0) {
      Finished plain = Call(LookAtHimself);
      EXPECT_EQ(plain.ExitCode, 0) << plain.Output;
      Baseline = plain.PeakKiB;
    }
    return Baseline;
  }
  static void Report(const char* what, const Finished& f) {
    std::printf("%s: %lld ms, peak %ld KiB\n", what, static_cast<long long>(f.Took.count()), f.PeakKiB);
  }
  // The quests of level 0, from a script.
  void InstallQuests(const std::string& script) {
    CompileResult compiled = CompileQuestScript(script);
    ASSERT_TRUE(compiled.Errors.empty()) << compiled.Errors.front().Message;
    WriteBytes(Game + "QUEST000.DAT", TextBytes(compiled.Dat));
    WriteBytes(Game + "QUEST000.IDX", TextBytes(EncodeQuestIndexFile(compiled.Index)));
  }
  // The knight's own page, and back.
  static bool LookAtHimself(GatedProcess& c) {
    c.Type("s");
    if (!c.WaitForOutput("Thy Mind, Body, and Sword", 10000)) return false;
    c.Type("q");
    return true;
  }
  static bool StartFirstQuest(GatedProcess& call) {
    call.Type("q");
    if (!call.WaitForOutput("Ye Unfinished Quests", 10000)) return false;
    call.Type("1");
    return true;
  }

  int Today = 0;
  long Baseline = 0;
  KnightRecord Ordinary;
};

TEST_F(HardeningBounds, ANewsFileOfAMillionRecords) {
  const long base = OrdinaryPeakKiB();
  {
    // Written a block at a time: the test's own memory stays small too.
    std::ofstream out(Game + "VRPLAYS.VR", std::ios::binary | std::ios::trunc);
    std::string block;
    for (int i = 0; i < 1000000; ++i) {
      // All but the last few thousand are weeks old.
      NewsRecord news{static_cast<std::uint16_t>(i < 995000 ? Today - 30 : Today), "A deed of long ago", 0};
      auto image = EncodeNews(news);
      block.append(reinterpret_cast<const char*>(image.data()), image.size());
      if (block.size() > (1 << 20)) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        block.clear();
      }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  Finished call = Call(LookAtHimself);
  Report("a call over 1,000,000 news records", call);
  EXPECT_EQ(call.ExitCode, 0) << call.Output;
  EXPECT_LT(call.PeakKiB, base + ExtraKiB) << "the news is read a record at a time";
  EXPECT_NE(ReadText(Game + "VRNEWS.ASC").find("A deed of long ago"), std::string::npos);

  Finished run = DailyRun();
  Report("the daily run over 1,000,000 news records", run);
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_LT(run.PeakKiB, base + ExtraKiB);
  EXPECT_LT(FileBytes(Game + "VRPLAYS.VR").size(), 10000 * NewsRecordSize) << "the old news is gone";
  EXPECT_EQ(RealmFault(), "");
}

TEST_F(HardeningBounds, AScrollBodyFileOfHundredsOfMegabytes) {
  const long base = OrdinaryPeakKiB();
  // A sparse MESSAGE.VR of 300 MB whose last bytes are a scroll's body.
  constexpr std::int64_t Size = 300LL << 20;
  const std::string body = std::string("Far down the scroll\x9f") + "and further still\x9f";
  {
    std::ofstream out(Game + "MESSAGE.VR", std::ios::binary | std::ios::trunc);
    out.seekp(Size - static_cast<std::int64_t>(body.size()));
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
  }
  ScrollIndexRecord scroll;
  scroll.From = "Sir Faraway";
  scroll.To = "ALL Knights";
  scroll.Title = "From the far end";
  scroll.WrittenOn = static_cast<std::uint16_t>(Today);
  scroll.Number = 1;
  scroll.BodyStart = static_cast<std::int32_t>(Size - static_cast<std::int64_t>(body.size()));
  scroll.BodyEnd = static_cast<std::int32_t>(Size);
  WriteRecords(Game + "MSGSIDX.VR", std::vector<ScrollIndexRecord>{scroll}, EncodeScrollIndex);

  bool read = false;
  Finished call = Call([&](GatedProcess& c) {
    c.Type("l");
    if (!c.WaitForOutput("Ye Library of Scrolls", 10000)) return false;
    c.Type("r");
    if (!c.WaitForOutput("Thou art Reading Scrolls", 10000)) return false;
    c.Type("a");
    read = c.WaitForOutput("and further still", 10000);
    c.Type("s");
    if (!c.WaitForOutput("Ye Library of Scrolls", 10000)) return false;
    c.Type("q");
    return true;
  });
  Report("a call reading a scroll at the end of a 300 MB MESSAGE.VR", call);
  EXPECT_TRUE(read) << call.Output;
  EXPECT_EQ(call.ExitCode, 0);
  EXPECT_LT(call.PeakKiB, base + ExtraKiB);
  EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(Game + "MESSAGE.VR")), Size);
}

TEST_F(HardeningBounds, AKnightsFileOf300Records) {
  const long base = OrdinaryPeakKiB();
  std::vector<KnightRecord> knights{Ordinary};
  for (int i = 1; i < 300; ++i) {
    KnightRecord k = Ordinary;
    k.Name = "Sir Crowd " + std::to_string(i);
    k.UserName = k.Name;
    k.LastPlayed = static_cast<std::uint16_t>(Today - i % 20);
    knights.push_back(k);
  }
  WriteRecords(Game + "PLAYERS.VR", knights, EncodeKnight);
  Finished call = Call([](GatedProcess& c) {
    c.Type("v");  // the rankings and news, drawn from the roster
    if (!c.WaitForOutput("Ye Scrolls of Events", 10000)) return false;
    c.Type("q");
    return true;
  });
  Report("a call in a realm of 300 knight records", call);
  EXPECT_EQ(call.ExitCode, 0) << call.Output;
  EXPECT_LT(call.PeakKiB, base + ExtraKiB);
  EXPECT_EQ(FileBytes(Game + "PLAYERS.VR").size(), 300 * KnightRecordSize) << "no record is lost";
  EXPECT_EQ(Knights()[0].LastPlayed, Today) << "the caller is saved in his own record";

  Finished run = DailyRun();
  Report("the daily run over 300 knight records", run);
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(RealmFault(), "");
  EXPECT_LT(FileBytes(Game + "PLAYERS.VR").size(), 300 * KnightRecordSize) << "the old ones are gone";
}

TEST_F(HardeningBounds, AQuestOfMillionsOfLines) {
  const long base = OrdinaryPeakKiB();
  // 1.3 million lines, just under the largest quest text the game reads.
  std::string script = "-TITLE The Long Road\n:START\n";
  for (int i = 0; i < 1300000; ++i) script += "-COLOR 1 0\n";
  script += "-RITEN The road ends at last.\n-WAIT\n-EXIT\n:FINISH\n";
  InstallQuests(script);
  EXPECT_GT(FileBytes(Game + "QUEST000.DAT").size(), 15000000u);
  bool ended = false;
  Finished call = Call([&](GatedProcess& c) {
    if (!StartFirstQuest(c)) return false;
    ended = c.WaitForOutput("The road ends at last.", 60000);
    c.Type("\r");
    if (!c.WaitForOutput("Ye Unfinished Quests", 10000)) return false;
    c.Type("q");
    return true;
  });
  Report("a call through a quest of 1,300,000 lines", call);
  EXPECT_TRUE(ended) << "the quest is read to its end";
  EXPECT_EQ(call.ExitCode, 0) << call.Output;
  EXPECT_LT(call.PeakKiB, base + ExtraKiB);
}

// A quest that loops for ever: the lost line and the inactivity limit still
// end the call, and the knight is saved.
TEST_F(HardeningBounds, AQuestThatNeverEnds) {
  InstallQuests("-TITLE The Endless Road\n:START\n:LABEL 1\n-COLOR 1 0\n-GOTO 1\n:FINISH\n");
  struct Ending {
    const char* What;
    std::vector<std::pair<std::string, std::string>> Environment;
    bool HangUp;
    const char* Said;  // on the caller's line, or nothing
  };
  const Ending endings[] = {
      {"the line drops", {}, true, nullptr},
      {"the inactivity limit", {{"VRREALM_TEST_INACTIVITY_MS", "1500"}}, false,
       "Thou hast kept thy King waiting long enough..."},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.What);
    WriteRecords(Game + "PLAYERS.VR", std::vector<KnightRecord>{Ordinary}, EncodeKnight);
    std::chrono::steady_clock::time_point endsFrom;
    Finished call = Call(
        [&](GatedProcess& c) {
          if (!StartFirstQuest(c)) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          endsFrom = std::chrono::steady_clock::now();
          if (!e.HangUp) {
            // The limit ends the call by itself; nothing more is typed.
            c.Wait(30000);
          }
          return false;
        },
        e.Environment);
    Report(e.What, call);
    EXPECT_EQ(call.ExitCode, 0) << call.Output;
    EXPECT_LT(std::chrono::steady_clock::now() - endsFrom, std::chrono::seconds(10)) << "the call ended soon";
    if (e.Said) {
      EXPECT_NE(call.Output.find(e.Said), std::string::npos);
    }
    EXPECT_EQ(Knights()[0].LastPlayed, Today) << "the knight is saved";
    EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
  }
}

}  // namespace
