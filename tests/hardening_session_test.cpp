// Whole calls cut short: the line dropped at a random step of a played call
// (menus, a scroll being typed, a quest and its battle, the tavern), and the
// process killed outright at a random moment of a call or of the daily run.
// Afterwards every data file is whole, and every knight is there, in his
// state before or after, never lost or mixed.

#include "Hardening.h"
#include "text/Dates.h"

namespace {

constexpr const char* InTheRealm = "Searching for Library Scrolls...";
constexpr const char* Bulletins[] = {"VRNEWS.ASC", "VRNEWS.ANS", "VRRANK.ASC", "VRRANK.ANS"};
constexpr const char* ScrollPlaced = "Thou dost place the scroll in the library...";

// Plays a new knight's call by answering what the realm asks, step by step:
// the Library (a scroll of two lines), the quests (the first one, its
// battles fought), the tavern, then home. Each answer typed is a step.
class Tour {
 public:
  explicit Tour(std::string name) : name_(std::move(name)) {}

  // Plays until the call ends or stop says so (given the steps done); false
  // when the realm stopped answering.
  bool Play(GatedProcess& call, const std::function<bool(int)>& stop, int ms = 60000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::size_t seen = 0;
    auto quiet = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
      if (stop(Steps)) return true;
      if (call.Wait(0) != -2) return true;
      const std::string& out = call.Output();
      std::size_t best = std::string::npos, bestEnd = 0;
      const Rule* chosen = nullptr;
      for (const Rule& rule : rules_) {
        std::size_t at = out.find(rule.Prompt, seen);
        if (at != std::string::npos && at < best) {
          best = at;
          bestEnd = at + std::strlen(rule.Prompt);
          chosen = &rule;
        }
      }
      if (chosen) {
        if (std::getenv("VR_HARDENING_TRACE")) std::fprintf(stderr, "step %d: %s\n", Steps, chosen->Prompt);
        seen = bestEnd;
        call.Type(chosen->Answer(*this));
        ++Steps;
        quiet = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - quiet > std::chrono::milliseconds(400)) {
        // A pause this tour has no rule for (a quest's "press a key").
        seen = out.size();
        call.Type("\r");
        ++Steps;
        quiet = std::chrono::steady_clock::now();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return false;
  }

  int Steps = 0;

 private:
  struct Rule {
    const char* Prompt;
    std::function<std::string(Tour&)> Answer;
  };
  static std::string Key(const char* key) { return key; }

  std::string name_;
  int library_ = 0, quests_ = 0, courtyard_ = 0;
  const std::vector<Rule> rules_ = {
      {"Press ENTER/RETURN to Enter the Realm", [](Tour&) { return Key("\r"); }},
      {"Are these traits acceptable?", [](Tour&) { return Key("y"); }},
      {"Enter thy Knights Name:", [](Tour& t) { return t.name_ + "\r"; }},
      {"Be this thy chosen name? (y/N)", [](Tour&) { return Key("y"); }},
      {"Dost thou leave thy Knight in the Courtyard? (y/N)", [](Tour&) { return Key("y"); }},
      {"(Y/n)", [](Tour&) { return Key("n"); }},
      {"(y/N)", [](Tour&) { return Key("n"); }},
      {"Press RETURN to Continue", [](Tour&) { return Key("\r"); }},
      {"Thy Knightly Command?",
       [](Tour& t) {
         static const char* const Plan[] = {"l", "q", "t", "r"};
         return Key(Plan[std::min<std::size_t>(static_cast<std::size_t>(t.courtyard_++), 3)]);
       }},
      {"Thy Battle Choice?", [](Tour&) { return Key("p"); }},
      {"Ye Library of Scrolls", [](Tour& t) { return Key(t.library_++ == 0 ? "s" : "q"); }},
      {"(RETURN for ALL KNIGHTS)", [](Tour&) { return Key("\r"); }},
      {"TITLE of SCROLL:", [](Tour&) { return Key("Tidings of a long road\r"); }},
      {"01:", [](Tour&) { return Key("The first line of the scroll\r"); }},
      {"02:", [](Tour&) { return Key("and the second one.\r"); }},
      {"03:", [](Tour&) { return Key("\r"); }},
      {"urn Scroll ?", [](Tour&) { return Key("s"); }},
      {"Ye Unfinished Quests", [](Tour& t) { return Key(t.quests_++ == 0 ? "1" : "q"); }},
      {"ccept the miller's plea", [](Tour&) { return Key("a"); }},
      {"earch the spilled grain", [](Tour&) { return Key("s"); }},
      {"Ye Ol' TAVERN", [](Tour&) { return Key("q"); }},
  };
};

class HardeningSessions : public HardeningTest {
 protected:
  void SetUp() override {
    HardeningTest::SetUp();
    // Knights already in the realm, who must come through every call unchanged.
    std::vector<KnightRecord> knights;
    for (int i = 0; i < 12; ++i) {
      KnightRecord k;
      k.Name = "Sir Standing " + std::to_string(i);
      k.UserName = "Standing " + std::to_string(i);
      k.HitPoints = k.MaxHitPoints = 50;
      k.Guild = 1;
      k.LastPlayed = static_cast<std::uint16_t>(TodayJulian() - 1);
      knights.push_back(k);
    }
    WriteRecords(Game + "PLAYERS.VR", knights, EncodeKnight);
    Before = FileBytes(Game + "PLAYERS.VR");
  }

  std::unique_ptr<GatedProcess> DoorCall(int node, const std::string& user) {
    return std::make_unique<GatedProcess>(std::vector<std::string>{Game + "vrrealm", NodeFolder(node, user)}, Game,
                                          nullptr);
  }

  // The standing knights are there to the byte; a new one, if any, follows
  // them whole. Answers the new knight when there is one.
  std::optional<KnightRecord> CheckKnights(const std::string& newName) {
    auto now = FileBytes(Game + "PLAYERS.VR");
    EXPECT_GE(now.size(), Before.size());
    EXPECT_TRUE(std::equal(Before.begin(), Before.end(), now.begin())) << "a standing knight changed";
    if (now.size() == Before.size()) return std::nullopt;
    EXPECT_EQ(now.size(), Before.size() + KnightRecordSize) << "one new knight at most";
    KnightRecord k = Knights().back();
    EXPECT_EQ(k.Name, newName);
    return k;
  }

  // Every scroll's body lies within MESSAGE.VR.
  std::string ScrollFault() {
    auto index = FileBytes(Game + "MSGSIDX.VR");
    const auto bodies = static_cast<std::int64_t>(FileBytes(Game + "MESSAGE.VR").size());
    for (std::size_t at = 0; at + ScrollIndexRecordSize <= index.size(); at += ScrollIndexRecordSize) {
      ScrollIndexRecord s = DecodeScrollIndex(
          std::span<const std::uint8_t, ScrollIndexRecordSize>(index.data() + at, ScrollIndexRecordSize));
      if (s.BodyStart < 0 || s.BodyEnd < s.BodyStart || s.BodyEnd > bodies) return "a scroll's body is lost";
    }
    return {};
  }

  // The realm's files, to be put back after each kill.
  using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;
  Snapshot Take() {
    Snapshot files;
    for (const auto& entry : std::filesystem::directory_iterator(Game))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = FileBytes(entry.path().string());
    return files;
  }
  // Puts the realm back as it was: every file made since is removed.
  void PutBack(const Snapshot& files) {
    for (const auto& entry : std::filesystem::directory_iterator(Game))
      if (entry.is_regular_file() && !files.count(entry.path().filename().string()))
        std::filesystem::remove(entry.path());
    for (const auto& [file, bytes] : files) WriteBytes(Game + file, bytes);
  }

  std::vector<std::uint8_t> Before;
};

// The line drops at a step drawn at random from the steps of a whole call:
// the call ends as a carrier loss, the knight (once made) is saved, the
// bulletins are written when he had entered the realm, and nothing is broken.
TEST_F(HardeningSessions, TheLineDropsAtARandomStep) {
  int wholeCall = 0;
  {
    auto call = DoorCall(1, "Whole Tour");
    Tour tour("Sir Wholetour");
    ASSERT_TRUE(tour.Play(*call, [](int) { return false; })) << call->Output();
    ASSERT_EQ(call->Wait(10000), 0) << call->Output();
    ASSERT_NE(call->Output().find(ScrollPlaced), std::string::npos) << "the tour wrote its scroll";
    ASSERT_NE(call->Output().find("Thy Battle Choice?"), std::string::npos) << "the tour fought";
    wholeCall = tour.Steps;
  }
  ASSERT_GT(wholeCall, 20);
  const auto realm = FileBytes(Game + "PLAYERS.VR");
  std::mt19937 random(HardeningSeed());
  const int drops = Scaled(12);
  for (int round = 0; round < drops; ++round) {
    WriteBytes(Game + "PLAYERS.VR", realm);
    Before = realm;
    const int dropAt = std::uniform_int_distribution<int>(1, wholeCall)(random);
    const bool bySignal = round % 3 == 2;  // a host's hang-up signal, else the line itself closes
    SCOPED_TRACE("drop " + std::to_string(round) + " at step " + std::to_string(dropAt) +
                 (bySignal ? " by SIGHUP" : " by a closed line"));
    const std::string name = "Sir Dropped " + std::to_string(round);
    const auto index = FileBytes(Game + "MSGSIDX.VR");
    std::remove((Game + "VRRANK.ASC").c_str());
    auto call = DoorCall(2, "Dropped " + std::to_string(round));
    Tour tour(name);
    ASSERT_TRUE(tour.Play(*call, [&](int steps) { return steps >= dropAt; })) << call->Output();
    if (bySignal)
      ::kill(call->Pid(), SIGHUP);
    else
      call->HangUp();
    const int exit = call->Wait(15000);
    const std::string& out = call->Output();
    if (out.find("Returning to Lantern BBS") != std::string::npos) continue;  // the tour had ended first
    EXPECT_EQ(exit, 0) << "a carrier loss ends the call normally";
    EXPECT_NE(out.find("CARRIER LOSS!!"), std::string::npos) << "the end's reason: the carrier was lost";
    std::optional<KnightRecord> knight = CheckKnights(name);
    const bool entered = out.find(InTheRealm) != std::string::npos;
    if (entered) {
      ASSERT_TRUE(knight) << "the knight is saved";
      EXPECT_EQ(knight->LastPlayed, TodayJulian());
      EXPECT_NE(ReadText(Game + "VRRANK.ASC").find(name), std::string::npos) << "the bulletins are written";
    } else {
      EXPECT_FALSE(FileExists(Game + "VRRANK.ASC")) << "no bulletins before the realm";
    }
    if (out.find(ScrollPlaced) != std::string::npos) {
      EXPECT_EQ(FileBytes(Game + "MSGSIDX.VR").size(), index.size() + ScrollIndexRecordSize) << "the scroll stays";
    }
    EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
    EXPECT_EQ(RealmFault(), "");
    EXPECT_EQ(ScrollFault(), "");
    if (HasFailure()) break;
  }
  std::printf("%d calls dropped at random steps of a call of %d steps\n", drops, wholeCall);
}

// Kills vrrealm at a moment drawn from the whole of a new knight's call
// (the knight made and appended, the scroll written, the quest's saves, the
// end's save and bulletins).
TEST_F(HardeningSessions, KilledAtRandomMomentsOfACall) {
  const Snapshot start = Take();
  auto restore = [&] { PutBack(start); };
  std::chrono::milliseconds whole{};
  {
    auto began = std::chrono::steady_clock::now();
    auto call = DoorCall(1, "Timed Tour");
    Tour tour("Sir Timed");
    ASSERT_TRUE(tour.Play(*call, [](int) { return false; }));
    ASSERT_EQ(call->Wait(10000), 0);
    whole = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  }
  restore();
  std::mt19937 random(HardeningSeed());
  const int kills = Scaled(16);
  for (int round = 0; round < kills; ++round) {
    const int at = std::uniform_int_distribution<int>(0, static_cast<int>(whole.count()))(random);
    SCOPED_TRACE("kill " + std::to_string(round) + " at " + std::to_string(at) + " ms");
    const std::string name = "Sir Killed " + std::to_string(round);
    auto call = DoorCall(1, "Killed " + std::to_string(round));
    const auto began = std::chrono::steady_clock::now();
    Tour tour(name);
    tour.Play(*call, [&](int) { return std::chrono::steady_clock::now() - began >= std::chrono::milliseconds(at); });
    ::kill(call->Pid(), SIGKILL);
    call->Wait(10000);
    CheckKnights(name);
    EXPECT_EQ(RealmFault(), "");
    EXPECT_EQ(ScrollFault(), "");
    if (HasFailure()) break;
    restore();
  }
  std::printf("%d calls of %lld ms killed at random moments\n", kills, static_cast<long long>(whole.count()));
}

// Kills vrrealm at a moment drawn from the end of a call, after the caller
// hangs up in the courtyard: his knight saved, the bulletins rewritten. His
// record is then his old one or his saved one to the byte.
TEST_F(HardeningSessions, KilledWhileTheCallEnds) {
  const std::vector<std::pair<std::string, std::string>> seed = {{"VRREALM_TEST_SEED", "5"}};
  auto enterAndHangUp = [&] {
    auto call = std::make_unique<GatedProcess>(
        std::vector<std::string>{Game + "vrrealm", NodeFolder(1, "Standing 3")}, Game, nullptr, seed);
    Tour tour("unused");
    const std::size_t start = 0;
    tour.Play(*call, [&](int) { return call->Output().find("Thy Knightly Command?", start) != std::string::npos; });
    call->HangUp();
    return call;
  };
  const Snapshot before = Take();
  auto restore = [&] { PutBack(before); };
  std::chrono::microseconds ending{};
  std::vector<std::uint8_t> saved;
  std::map<std::string, std::vector<std::uint8_t>> bulletins;  // as the call's end writes them
  {
    auto call = enterAndHangUp();
    auto hungUp = std::chrono::steady_clock::now();
    ASSERT_EQ(call->Wait(10000), 0);
    ending = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - hungUp);
    saved = FileBytes(Game + "PLAYERS.VR");
    ASSERT_NE(saved, Before) << "the call saved its knight";
    for (const char* bulletin : Bulletins) bulletins[bulletin] = FileBytes(Game + bulletin);
  }
  restore();
  std::mt19937 random(HardeningSeed());
  const int kills = Scaled(40);
  int savedWhenKilled = 0;
  for (int round = 0; round < kills; ++round) {
    const auto at = std::chrono::microseconds(
        std::uniform_int_distribution<long long>(0, static_cast<long long>(ending.count()))(random));
    SCOPED_TRACE("kill " + std::to_string(round) + " at " + std::to_string(at.count()) + " us after the hang-up");
    auto call = enterAndHangUp();
    std::this_thread::sleep_for(at);
    ::kill(call->Pid(), SIGKILL);
    call->Wait(10000);
    const auto now = FileBytes(Game + "PLAYERS.VR");
    EXPECT_TRUE(now == Before || now == saved) << "the caller's knight is his old or his saved self";
    savedWhenKilled += now == saved;
    for (const char* bulletin : Bulletins)
      EXPECT_TRUE(!FileExists(Game + bulletin) || FileBytes(Game + bulletin) == bulletins[bulletin])
          << bulletin << " is not yet written, or whole:\n" << ReadText(Game + bulletin) << "\nrather than\n"
          << std::string(bulletins[bulletin].begin(), bulletins[bulletin].end());
    EXPECT_EQ(RealmFault(), "");
    if (HasFailure()) break;
    restore();
  }
  std::printf("%d ends of a call (%lld ms) killed, %d after the knight was saved\n", kills,
              static_cast<long long>(ending.count() / 1000), savedWhenKilled);
}

// Kills the daily run at random moments over a realm of 256 knights and a
// large news file: each file it rewrites is then its old self or its new
// self to the byte, and each record it updates in place is old or new.
TEST_F(HardeningSessions, TheDailyRunKilledAtRandomMoments) {
  std::vector<KnightRecord> knights;
  const int today = TodayJulian();
  for (int i = 0; i < 256; ++i) {
    KnightRecord k;
    k.Name = "Sir Many " + std::to_string(i);
    k.UserName = k.Name;
    k.HitPoints = k.MaxHitPoints = 30;
    k.Guild = static_cast<std::uint8_t>(1 + i % 2);
    k.LastPlayed = static_cast<std::uint16_t>(today - i % 15);  // a third are old enough to go
    k.Loan = i % 4 == 0 ? 1000 : 0;
    knights.push_back(k);
  }
  WriteRecords(Game + "PLAYERS.VR", knights, EncodeKnight);
  std::vector<NewsRecord> news;
  for (int i = 0; i < 40000; ++i)
    news.push_back({static_cast<std::uint16_t>(today - i % 20), "Deed number " + std::to_string(i), 0});
  WriteRecords(Game + "VRPLAYS.VR", news, EncodeNews);
  std::vector<ChallengeRecord> challenges;
  for (int i = 0; i < 40; ++i)
    challenges.push_back({"Sir Many " + std::to_string(i), "Sir Many " + std::to_string(i + 1),
                          static_cast<std::uint16_t>(today - i), 0, 0});
  WriteRecords(Game + "VRCHALL.VR", challenges, EncodeChallenge);

  const std::vector<std::string> rewritten = {"PLAYERS.VR", "VRPLAYS.VR", "VRREALM.CFG"};
  const std::vector<std::pair<std::string, std::size_t>> inPlace = {
      {"GUILDED.VR", GuildRecordSize}, {"VRCHALL.VR", ChallengeRecordSize}, {"VRTALES.VR", TaleRecordSize}};
  Snapshot before = Take(), after;
  auto restore = [&] { PutBack(before); };
  auto began = std::chrono::steady_clock::now();
  auto run = RunProcess({Game + "vrrealm", "MAINTAIN"}, {Game, "", -1, -1, 60000});
  ASSERT_EQ(run.ExitCode, 0) << run.Out;
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
  for (const auto& [file, bytes] : before) after[file] = FileBytes(Game + file);
  ASSERT_NE(after["PLAYERS.VR"], before["PLAYERS.VR"]);
  ASSERT_NE(after["VRPLAYS.VR"], before["VRPLAYS.VR"]);
  restore();

  std::mt19937 random(HardeningSeed());
  const int kills = Scaled(150);
  int changedSomething = 0;
  for (int round = 0; round < kills; ++round) {
    const auto at = std::chrono::microseconds(
        std::uniform_int_distribution<long long>(0, static_cast<long long>(whole.count()))(random));
    SCOPED_TRACE("kill " + std::to_string(round) + " at " + std::to_string(at.count()) + " us");
    // Each run starts from the same realm on the same day: forced.
    GatedProcess maintain({Game + "vrrealm", "MAINTAIN", "--force"}, Game, nullptr);
    std::this_thread::sleep_for(at);
    ::kill(maintain.Pid(), SIGKILL);
    maintain.Wait(10000);
    bool changed = false;
    for (const std::string& file : rewritten) {
      auto now = FileBytes(Game + file);
      EXPECT_TRUE(now == before[file] || now == after[file]) << file << " is neither its old nor its new self";
      changed = changed || now != before[file];
    }
    for (const auto& [file, size] : inPlace) {
      auto now = FileBytes(Game + file);
      ASSERT_EQ(now.size(), before[file].size()) << file;
      for (std::size_t at = 0; at < now.size(); at += size) {
        auto same = [&](const std::vector<std::uint8_t>& image) {
          return std::equal(now.begin() + static_cast<long>(at), now.begin() + static_cast<long>(at + size),
                            image.begin() + static_cast<long>(at));
        };
        EXPECT_TRUE(same(before[file]) || same(after[file])) << file << " record " << at / size;
      }
    }
    EXPECT_EQ(RealmFault(), "");
    changedSomething += changed;
    if (HasFailure()) break;
    // The next run takes the killed run's lock over and does its work.
    if (round % 10 == 9) {
      auto next = RunProcess({Game + "vrrealm", "MAINTAIN", "--force"}, {Game, "", -1, -1, 60000});
      EXPECT_EQ(next.ExitCode, 0) << next.Out;
      EXPECT_EQ(RealmFault(), "");
    }
    restore();
  }
  std::printf("%d daily runs of %lld ms killed, %d after a file was replaced\n", kills,
              static_cast<long long>(whole.count() / 1000), changedSomething);
}

}  // namespace
