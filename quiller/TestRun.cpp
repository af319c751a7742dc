/*
 * Connects the quest interpreter to the console. ConsoleQuestHost forwards each host call, such as
 * writing, clearing, reading keys and waiting, to the matching Console function. TestRunQuest
 * builds one such host with the quest's text file and runs the script in test-run mode, flushing
 * output at the end.
 */
#include "TestRun.h"

#include "Console.h"
#include "quest/Interpreter.h"
#include "screen/Colours.h"
#include "text/Text.h"

namespace {

class ConsoleQuestHost : public QuestHost {
 public:
  void Write(int fg, int bg, bool blink, std::string_view text) override {
    ConsoleWrite(fg, bg, blink, text);
  }
  void NewLine() override { ConsoleNewLine(); }
  void ClearScreen() override { ConsoleClear(); }
  char GetKey() override { return static_cast<char>(ConsoleGetKey()); }
  bool KeyWaiting() override { return ConsoleKeyWaiting(); }
  void Delay(int ms) override { ConsoleDelay(ms); }
  void PressReturn() override {
    ConsoleWrite(Yellow, CentreLine(" . . . Press RETURN to Continue . . . "));
    // Keys other than Enter (13) are read and dropped; when scripted input runs out, ConsoleGetKey
    // throws ConsoleInputClosed out of the whole test run.
    while (ConsoleGetKey() != '\r') {
    }
    ConsoleNewLine();
  }
  // Output is shown as it is made, also by a quest that loops without waiting.
  void Idle() override { ConsoleFlush(); }
};

}  // namespace

void TestRunQuest(const QuestIndexRecord& quest, const std::string& datPath) {
  ConsoleQuestHost host;
  QuestText dat(datPath);
  RunQuestScript(host, quest, dat, QuestRunMode::TestRun);
  ConsoleFlush();
}
