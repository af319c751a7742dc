#pragma once
// The quest interpreter: runs one quest of a compiled pair line by line from
// its DAT. The game runs it for the caller's knight; the quest compiler's
// test run runs it on the local console with no knight. Everything a run
// needs from the program around it goes through QuestHost.

#include <string_view>

#include "quest/QuestFiles.h"
#include "records/Records.h"

// The battle settings a quest line asks for before a fight; the game copies
// them into its program-wide battle options (defaults: the usual preset).
struct QuestBattleOptions {
  bool MayFlee = true;
  bool MayMove = true;
  int FirstStrike = 0;  // 2: the foe acts first
  int Range = 0;        // 1: close
  bool FoeKindWanted = true;
  bool MonsterWanted = false;
  bool NarrowFoeLevels = true;
  bool operator==(const QuestBattleOptions&) const = default;
};

// What a run needs from the program running it. Any member may end the run
// by throwing (the game ends a call that way); the run holds no resources.
class QuestHost {
 public:
  virtual ~QuestHost() = default;
  virtual void Write(int fg, int bg, bool blink, std::string_view text) = 0;  // text in colours, no line end
  virtual void NewLine() = 0;                                                 // a line end
  virtual void ClearScreen() = 0;                                             // clears the screen
  virtual char GetKey() = 0;       // waits for a key; 0 for a key that is no character
  virtual bool KeyWaiting() = 0;   // a key is waiting (it stays for the next GetKey)
  virtual void Delay(int ms) = 0;  // waits ms milliseconds
  virtual void PressReturn() = 0;  // the usual "press return" pause
  virtual void Idle() = 0;         // called every few lines read, so that an endless quest can be ended

  // The game only; a test run calls none of these.
  virtual KnightRecord* Knight() { return nullptr; }           // the current knight
  virtual void SpendTurns(int /*n*/) {}                        // takes n turns, with their effects
  virtual void DeathCheck() {}                                 // ends the call when HitPoints <= 0
  virtual void KnightMenu() {}                                 // capture, knight menu, replay the screen
  virtual void SetBattleOptions(const QuestBattleOptions&) {}  // sets the options of the next battle
  virtual void FightFoe(int /*foeNumber*/) {}  // foe 1..254: read, show its statistics (waiting), fight
  virtual void RandomEncounter(std::string_view /*banner*/) {}  // a forced random encounter
};

enum class QuestRunMode {
  Game,     // the caller's knight: turns, gold, health, battles, the knight menu
  TestRun,  // the compiler's test run: private keys, no knight, a smaller command set
};

// Lines read between two calls of QuestHost::Idle.
inline constexpr int QuestIdleLines = 64;

// Runs one quest of dat: in the game first the turns check and 5 turns spent,
// then the title header, the script from StartPos up to FinishPos (or the end
// of the file), and a cleared screen at the end. True when the quest ran to
// its end (the caller marks it done); false when it was refused for want of
// turns or left by EXIT or a failing TURNS. Game mode needs host.Knight(); a
// host without a knight is run as a test run. Blink lives in the run only: it
// reaches the host through Write, so no program-wide blink is left on.
bool RunQuestScript(QuestHost& host, const QuestIndexRecord& quest, QuestText& dat, QuestRunMode mode);
