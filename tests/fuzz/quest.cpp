// The quest interpreter on any IDX/DAT pair: QUEST001.IDX (padded or cut to
// its 5220 bytes), QUEST001.DAT and the caller's keys are three parts of one
// input. One quest of the pair runs for the knight with the game's own rules
// (turns, death, the knight menu, battles), then as the compiler's test run.
// An endless quest is ended after a bound of lines read, through the hook the
// game uses to end a quest from outside.
#include <algorithm>

#include "FuzzSupport.h"
#include "combat/Encounters.h"
#include "knight/Death.h"
#include "knight/KnightMenu.h"
#include "prompts/Prompts.h"
#include "quest/Interpreter.h"

namespace {

struct StepBound {};

// The game's side of a run, with the door's scripted caller, bounded.
class FuzzQuestHost : public QuestHost {
 public:
  void Write(int fg, int bg, bool blink, std::string_view text) override {
    bool saved = Blink;
    Blink = blink;
    WriteColour(fg, bg, text);
    Blink = saved;
  }
  void NewLine() override { DoorNewLine(); }
  void ClearScreen() override { DoorClearScreen(); }
  char GetKey() override {
    DoorKey key = DoorGetKey();
    return key.Extended ? 0 : static_cast<char>(key.Code);
  }
  bool KeyWaiting() override { return DoorKeyWaiting(); }
  void Delay(int) override {}
  void PressReturn() override { ::PressReturn(); }
  void Idle() override {
    // 64 lines a call: a quest has read 64 * 40 lines and is taken as endless.
    if (++idles_ > 40) throw StepBound{};
    DoorIdle();
  }

  KnightRecord* Knight() override { return game_ ? &::Knight : nullptr; }
  void SpendTurns(int n) override { ::SpendTurns(n); }
  void DeathCheck() override { ::DeathCheck(); }
  void KnightMenu() override {
    CaptureScreen();
    ::KnightMenu();
    ReplayScreen();
  }
  void FightFoe(int) override {}  // no catalogue of foes here: no fight, as in the game
  void RandomEncounter(std::string_view banner) override { ::RandomEncounter(banner, true); }

  explicit FuzzQuestHost(bool game) : game_(game) {}

 private:
  bool game_;
  int idles_ = 0;
};

void RunOne(const QuestIndexRecord& quest, const std::string& dat, bool game) {
  FuzzQuestHost host(game);
  QuestText text = QuestText::FromBytes(dat);
  try {
    fuzz::Realm::Run([&] { RunQuestScript(host, quest, text, game ? QuestRunMode::Game : QuestRunMode::TestRun); });
  } catch (const StepBound&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = fuzz::SplitParts(fuzz::AsText(data, size), 3);
  std::string idx(parts[0].substr(0, QuestIndexFileSize));
  idx.resize(QuestIndexFileSize, '\0');
  fuzz::ClearFiles();
  fuzz::WriteFile("QUEST001.IDX", idx);
  std::optional<QuestIndex> index = ReadQuestIndex(fuzz::ScratchPath() + "QUEST001.IDX");
  if (!index) return 0;
  const std::string dat(parts[1]);
  const std::size_t n = parts[2].empty() ? 0 : static_cast<std::uint8_t>(parts[2][0]) % QuestsPerPair;
  for (bool game : {true, false}) {
    fuzz::Realm realm(fuzz::Keys(parts[2].empty() ? parts[2] : parts[2].substr(1), 64));
    fuzz::PlainKnight();
    RunOne((*index)[n], dat, game);
  }
  return 0;
}
