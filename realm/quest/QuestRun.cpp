/*
 * Connects the quest interpreter to the game: GameQuestHost answers the interpreter's screen, key,
 * knight and battle calls with the door layer and the game's shared state. RunQuest feeds it the
 * level's quest text and records success.
 */
#include "combat/Appraisal.h"
#include "combat/Battle.h"
#include "combat/Encounters.h"
#include "door/Door.h"
#include "knight/Death.h"
#include "knight/KnightMenu.h"
#include "prompts/Prompts.h"
#include "quest/Interpreter.h"
#include "quest/Quests.h"
#include "store/Store.h"

namespace {

// The game's side of a quest run: the door, the current knight and battles.
class GameQuestHost : public QuestHost {
 public:
  // Blink is global, so it is set only for this write and put back, leaving later writes
  // untouched.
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
    // Extended keys reach the script as 0.
    return key.Extended ? 0 : static_cast<char>(key.Code);
  }
  bool KeyWaiting() override { return DoorKeyWaiting(); }
  void Delay(int ms) override { DoorDelay(ms); }
  void PressReturn() override { ::PressReturn(); }
  void Idle() override { DoorIdle(); }

  KnightRecord* Knight() override { return &::Knight; }
  void SpendTurns(int n) override { ::SpendTurns(n); }
  void DeathCheck() override { ::DeathCheck(); }
  // The screen is captured first so the quest's display returns after the knight's own menu has
  // drawn over it.
  void KnightMenu() override {
    CaptureScreen();
    ::KnightMenu();
    ReplayScreen();
  }
  // The options are copied into the shared Battle state.
  void SetBattleOptions(const QuestBattleOptions& o) override {
    Battle.BattleMayFlee = o.MayFlee;
    Battle.BattleMayMove = o.MayMove;
    Battle.BattleFirstStrike = static_cast<std::uint8_t>(o.FirstStrike);
    Battle.BattleRange = static_cast<std::uint8_t>(o.Range);
    Battle.FoeKindWanted = o.FoeKindWanted;
    Battle.MonsterWanted = o.MonsterWanted;
    Battle.NarrowFoeLevels = o.NarrowFoeLevels;
  }
  void FightFoe(int foeNumber) override {
    // A quest may come from a player: a foe the catalogue does not hold is no fight.
    if (foeNumber < 1 || foeNumber > static_cast<int>(Lists.Foes.size())) return;
    FoeRecord foe = ReadFoe(foeNumber);
    ShowFoeStatistics(foe, true);
    FightBattle(foe);
  }
  void RandomEncounter(std::string_view banner) override { ::RandomEncounter(banner, true); }
};

}  // namespace

void RunQuest(int n, const QuestIndexRecord& quest) {
  QuestText dat(DataFile(QuestFileName(::Knight.Level, ".DAT")));
  GameQuestHost host;
  // Only a run that RunQuestScript reports complete sets the done mark; any other run leaves the
  // quest on offer.
  if (RunQuestScript(host, quest, dat, QuestRunMode::Game)) ::Knight.QuestsDone[n] = 1;
}
