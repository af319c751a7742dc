// The realm's own quests: every script compiles, and every quest runs to its
// end whatever the caller answers.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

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

}  // namespace
