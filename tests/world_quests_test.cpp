// The realm's own quests: every script compiles, and every quest runs to its
// end whatever the caller answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "EmbeddedFile.h"
#include "quest/Compiler.h"
#include "quest/Interpreter.h"
#include "random/Random.h"

namespace {

// A knight who answers every question by trying the keys in turn, and whose
// fights are only counted.
class WanderingKnight : public QuestHost {
 public:
  void Write(int, int, bool, std::string_view) override {}
  void NewLine() override {}
  void ClearScreen() override {}
  char GetKey() override {
    static constexpr char Keys[] = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\r";
    if (++Keys_ > 100000) throw std::runtime_error("the quest keeps asking");
    return Keys[(Keys_ * 7) % (sizeof Keys - 1)];
  }
  bool KeyWaiting() override { return false; }
  void Delay(int) override {}
  void PressReturn() override {}
  void Idle() override {
    if (++Idles > 20000) throw std::runtime_error("the quest does not end");
  }
  KnightRecord* Knight() override { return &Sir; }
  void SpendTurns(int n) override {
    Sir.TurnsLeft = Sir.TurnsLeft <= n ? 0 : static_cast<std::uint8_t>(Sir.TurnsLeft - n);
  }
  void DeathCheck() override {
    if (Sir.HitPoints < 1) throw std::runtime_error("died");
  }
  void FightFoe(int foeNumber) override { Foes.insert(foeNumber); }
  void RandomEncounter(std::string_view) override { ++RandomFights; }

  KnightRecord Sir;
  long Keys_ = 0, Idles = 0;
  std::set<int> Foes;
  int RandomFights = 0;
};

TEST(WorldQuests, EveryScriptCompilesAndEveryQuestEnds) {
  ASSERT_GE(DefaultQuestsCount, 5u) << "quests for levels 0 to 4 at least";
  for (std::size_t i = 0; i < DefaultQuestsCount; ++i) {
    const EmbeddedFile& script = DefaultQuests[i];
    SCOPED_TRACE(script.Name);
    SeedRandom(1);
    CompileResult compiled = CompileQuestScript(std::string_view(script.Data, script.Size));
    for (const QuestCompileError& e : compiled.Errors) ADD_FAILURE() << CompileErrorText(script.Name, e);
    int titled = 0;
    for (const QuestIndexRecord& quest : compiled.Index) {
      if (quest.Title.empty()) continue;
      ++titled;
      for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        SeedRandom(seed);
        WanderingKnight host;
        host.Sir.Name = "Sir Tester";
        host.Sir.HitPoints = host.Sir.MaxHitPoints = 30000;
        host.Sir.TurnsLeft = 250;
        host.Sir.GoldInHand = 1000;
        for (AttributeTriple* a : {&host.Sir.Strength, &host.Sir.Dexterity, &host.Sir.Wisdom,
                                   &host.Sir.Constitution, &host.Sir.Charisma})
          a->Value = 14;
        QuestText dat = QuestText::FromBytes(compiled.Dat);
        try {
          RunQuestScript(host, quest, dat, QuestRunMode::Game);
        } catch (const std::exception& e) {
          ADD_FAILURE() << quest.Title << " (seed " << seed << "): " << e.what();
        }
      }
    }
    EXPECT_GE(titled, 3) << "three quests a level at least";
  }
}

// A knight who gives the answers of a path and, past its end, tries every
// key of Alphabet at each question in turn until one is taken, so that the
// explorer below learns each question's keys by playing. A key is refused
// when the next GetKey comes at the same place of the DAT with nothing done
// in between. He presses Enter at every WAIT.
constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXY0123456789";

struct Exhausted {};  // the question at the probe refused every key left
struct GoneRound {};  // the path came back to a question it has asked twice: no new way

class PathKnight : public QuestHost {
 public:
  PathKnight(const QuestText& dat, std::vector<int> fixed, std::size_t probeFrom)
      : Dat_(dat), Fixed_(std::move(fixed)), ProbeFrom_(probeFrom) {}

  void Write(int, int, bool, std::string_view text) override {
    Act();
    Waiting_ = text.find("Press Thy ENTER/RETURN") != std::string_view::npos;
  }
  void NewLine() override { Act(); }
  void ClearScreen() override { Act(); }
  char GetKey() override {
    if (Waiting_) return '\r';  // WAIT
    if (Asking_ && Dat_.Pos() == AskPos_) {
      ++Taken.back();  // the key offered was refused: offer the next
    } else {
      Act();
      if (++Asked_[Dat_.Pos()] > 2) throw GoneRound{};
      std::size_t node = Taken.size();
      Taken.push_back(node < Fixed_.size() ? Fixed_[node] : node == Fixed_.size() ? static_cast<int>(ProbeFrom_) : 0);
      AskPos_ = Dat_.Pos();
      Asking_ = true;
    }
    if (Taken.size() <= Fixed_.size() && Taken.back() != Fixed_[Taken.size() - 1])
      throw std::runtime_error("a key of the path was refused");
    if (static_cast<std::size_t>(Taken.back()) >= Alphabet.size()) throw Exhausted{};
    if (Taken.size() > 40) throw std::runtime_error("the quest keeps asking");
    return Alphabet[static_cast<std::size_t>(Taken.back())];
  }
  bool KeyWaiting() override { return false; }
  void Delay(int) override { Act(); }
  void PressReturn() override { Act(); }
  void Idle() override {
    Act();
    if (++Idles_ > 20000) throw std::runtime_error("the quest does not end");
  }
  KnightRecord* Knight() override { return &Sir; }
  void SpendTurns(int n) override {
    Act();
    Sir.TurnsLeft = Sir.TurnsLeft <= n ? 0 : static_cast<std::uint8_t>(Sir.TurnsLeft - n);
  }
  void DeathCheck() override {
    Act();
    if (Sir.HitPoints < 1) throw std::runtime_error("died");
  }
  void FightFoe(int foeNumber) override {
    Act();
    Foes.push_back(foeNumber);
  }
  void RandomEncounter(std::string_view) override {
    Act();
    Foes.push_back(0);
  }

  KnightRecord Sir;
  std::vector<int> Taken;  // the place in Alphabet of the key taken at each question
  std::vector<int> Foes;   // foes fought in order; 0 for a random one

 private:
  void Act() { Asking_ = Waiting_ = false; }
  const QuestText& Dat_;
  std::vector<int> Fixed_;
  std::size_t ProbeFrom_;
  bool Asking_ = false, Waiting_ = false;
  std::int64_t AskPos_ = -1;
  long Idles_ = 0;
  std::map<std::int64_t, int> Asked_;  // how often each question was asked
};

// Where a knight stands between quests: his keys and the quests he has done.
struct Standing {
  std::array<std::uint8_t, 100> Keys{};
  unsigned Done = 0;
  auto operator<=>(const Standing&) const = default;
};

// The knight a path starts with: a fixed draw for every RNDKEY, and gold
// enough for every toll or none at all.
struct Start {
  int Draw;
  std::int32_t Gold;
};
constexpr std::array<Start, 4> Starts{{{0, 0}, {1, 5000}, {2, 0}, {2, 5000}}};

struct PathEnd {
  std::vector<int> Answers;
  bool Completed = false;
  std::array<std::uint8_t, 100> Keys{};
  std::vector<int> Foes;
  KnightRecord Sir;
};

KnightRecord Tester(const std::array<std::uint8_t, 100>& keys, std::int32_t gold) {
  KnightRecord k;
  k.Name = "Sir Tester";
  k.HitPoints = k.MaxHitPoints = 30000;
  k.TurnsLeft = 250;
  k.GoldInHand = gold;
  for (AttributeTriple* a : {&k.Strength, &k.Dexterity, &k.Wisdom, &k.Constitution, &k.Charisma}) a->Value = 14;
  for (int i = 1; i <= 100; ++i) k.QuestKeys[i] = keys[static_cast<std::size_t>(i - 1)];
  return k;
}

// Every path of answers through one quest, from a knight with these keys:
// each ends (completed or left), none dies, none asks for ever.
std::vector<PathEnd> EveryPath(const std::string& dat, const QuestIndexRecord& quest,
                               const std::array<std::uint8_t, 100>& keys, Start start) {
  std::vector<PathEnd> ends;
  std::vector<int> fixed;
  std::size_t probeFrom = 0;
  for (int runs = 0; runs < 5000; ++runs) {
    QuestText text = QuestText::FromBytes(dat);
    PathKnight host(text, fixed, probeFrom);
    host.Sir = Tester(keys, start.Gold);
    ScriptRandom(std::vector<int>(16, start.Draw));
    bool exhausted = false, goneRound = false;
    PathEnd end;
    try {
      end.Completed = RunQuestScript(host, quest, text, QuestRunMode::Game);
    } catch (const Exhausted&) {
      exhausted = true;
    } catch (const GoneRound&) {
      goneRound = true;
    }
    ScriptRandom({});
    if (exhausted) {
      if (host.Taken.size() != fixed.size() + 1) throw std::runtime_error("a question took no key at all");
      if (fixed.empty()) return ends;
      probeFrom = static_cast<std::size_t>(fixed.back()) + 1;
      fixed.pop_back();
      continue;
    }
    if (!goneRound) {
      end.Answers = host.Taken;
      for (int i = 1; i <= 100; ++i) end.Keys[static_cast<std::size_t>(i - 1)] = host.Sir.QuestKeys[i];
      end.Foes = host.Foes;
      end.Sir = host.Sir;
      ends.push_back(end);
    }
    if (host.Taken.empty()) return ends;
    fixed.assign(host.Taken.begin(), host.Taken.end() - 1);
    probeFrom = static_cast<std::size_t>(host.Taken.back()) + 1;
  }
  throw std::runtime_error("too many paths");
}

struct Level {
  std::string Name;
  std::string Dat;
  std::vector<QuestIndexRecord> Quests;
};

std::vector<Level> ShippedLevels() {
  std::vector<Level> levels;
  for (std::size_t i = 0; i < DefaultQuestsCount; ++i) {
    const EmbeddedFile& script = DefaultQuests[i];
    CompileResult compiled = CompileQuestScript(std::string_view(script.Data, script.Size));
    Level level{script.Name, std::string(compiled.Dat.begin(), compiled.Dat.end()), {}};
    for (const QuestIndexRecord& quest : compiled.Index)
      if (!quest.Title.empty()) level.Quests.push_back(quest);
    levels.push_back(level);
  }
  return levels;
}

// Every standing a knight of the level can reach by playing its quests in
// any order, on every path of answers, and the steps between them; each run
// of a quest is one step.
struct LevelGraph {
  std::map<Standing, std::set<Standing>> Next;
  std::set<Standing> Seen{Standing{}};
  std::set<std::string> CompletedPaths;  // the titles of quests some path completes
  // Each step with the turns its run spends.
  std::map<Standing, std::set<std::pair<Standing, int>>> Runs;
};

LevelGraph Explore(const Level& level) {
  LevelGraph g;
  std::vector<Standing> open{Standing{}};
  while (!open.empty() && g.Seen.size() < 20000) {
    Standing from = open.back();
    open.pop_back();
    g.Next[from];
    for (std::size_t q = 0; q < level.Quests.size(); ++q) {
      if (from.Done & (1u << q)) continue;
      for (const Start& start : Starts) {
        std::vector<PathEnd> ends;
        try {
          ends = EveryPath(level.Dat, level.Quests[q], from.Keys, start);
        } catch (const std::exception& e) {
          ADD_FAILURE() << level.Quests[q].Title << ": " << e.what();
          continue;
        }
        for (const PathEnd& end : ends) {
          Standing to{end.Keys, from.Done | (end.Completed ? 1u << q : 0u)};
          if (end.Completed) g.CompletedPaths.insert(level.Quests[q].Title);
          g.Runs[from].insert({to, Tester(from.Keys, 0).TurnsLeft - end.Sir.TurnsLeft});
          g.Next[from].insert(to);
          if (g.Seen.insert(to).second) open.push_back(to);
        }
      }
    }
  }
  return g;
}

// Every quest of every shipped level, played on every path of answers from
// every standing the level's earlier quests can leave, in any order: each
// path ends, and from every standing a knight can reach, some way still
// leads to every quest done, so no answer locks a knight out of promotion.
TEST(WorldQuests, EveryPathOfEveryLevelEndsAndNoneLocksTheKnightOut) {
  for (const Level& level : ShippedLevels()) {
    SCOPED_TRACE(level.Name);
    const unsigned all = (1u << level.Quests.size()) - 1;
    const LevelGraph graph = Explore(level);
    const auto& next = graph.Next;
    const auto& seen = graph.Seen;
    const auto& completedPaths = graph.CompletedPaths;
    ASSERT_LT(seen.size(), 20000u) << "the keys of the level take too many values";
    for (const QuestIndexRecord& quest : level.Quests)
      EXPECT_TRUE(completedPaths.count(quest.Title)) << quest.Title << " is never completed";
    // Standings from which every quest can still be done: grow from the end.
    std::set<Standing> winning;
    for (const Standing& s : seen)
      if (s.Done == all) winning.insert(s);
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [from, tos] : next)
        if (!winning.count(from) &&
            std::any_of(tos.begin(), tos.end(), [&](const Standing& to) { return winning.count(to) > 0; })) {
          winning.insert(from);
          grew = true;
        }
    }
    for (const Standing& s : seen)
      if (!winning.count(s)) {
        std::string done;
        for (std::size_t q = 0; q < level.Quests.size(); ++q)
          if (s.Done & (1u << q)) done += " [" + level.Quests[q].Title + "]";
        ADD_FAILURE() << "a knight who has done" << (done.empty() ? " nothing" : done)
                      << " can no longer finish the level";
        break;
      }
  }
}

// The pace of the world at 50 turns a day: each quest is a day's journey,
// and from level 5 on a level's quests wait on the days of its campaign.
// The fewest days from a level's start to its promotion, however the knight
// spends his turns:
TEST(WorldQuests, EachQuestIsADaysJourneyAndTheTopLevelsAreCampaigns) {
  constexpr int TurnsPerDay = 50, TurnsToStart = 5;
  const std::map<std::string, int> leastDays = {
      {"QUEST000.RAW", 4},  {"QUEST001.RAW", 3},  {"QUEST002.RAW", 3},  {"QUEST003.RAW", 3},
      {"QUEST004.RAW", 3},  {"QUEST005.RAW", 12}, {"QUEST006.RAW", 15}, {"QUEST007.RAW", 18},
      {"QUEST008.RAW", 21}, {"QUEST009.RAW", 24}};
  const std::vector<Level> levels = ShippedLevels();
  ASSERT_EQ(levels.size(), leastDays.size());
  for (const Level& level : levels) {
    SCOPED_TRACE(level.Name);
    const LevelGraph graph = Explore(level);
    // Breadth first over (standing, turns left today): a run within the
    // day's turns costs no day, a night's rest costs one.
    const unsigned all = (1u << level.Quests.size()) - 1;
    using Node = std::pair<Standing, int>;
    std::map<Node, int> days{{{Standing{}, TurnsPerDay}, 1}};
    std::deque<Node> open{{Standing{}, TurnsPerDay}};
    int least = -1;
    while (!open.empty() && least < 0) {
      const auto [from, turns] = open.front();
      open.pop_front();
      const int day = days.at({from, turns});
      if (from.Done == all) {
        least = day;
        break;
      }
      if (days.emplace(Node{from, TurnsPerDay}, day + 1).second) open.push_back({from, TurnsPerDay});
      if (turns < TurnsToStart) continue;
      for (const auto& [to, spent] : graph.Runs.at(from))
        if (spent <= turns && days.emplace(Node{to, turns - spent}, day).second) open.push_front({to, turns - spent});
    }
    EXPECT_EQ(least, leastDays.at(level.Name));
  }
}

}  // namespace
