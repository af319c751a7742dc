#pragma once
// A door on a scripted caller: keys go in, the bytes the caller would see
// come out, and the script's clock moves only while the door waits.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "door/Door.h"
#include "random/Random.h"
#include "screen/LocalScreen.h"

class DoorHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLocalScreen();
    Door.Clock = ScriptClockMs;
    Script = ScriptedCaller{};
    DoorOpen(OpenScriptChannel(&Script));
    Door.EndOfCallHook = [this](int reason) {
      EndReasons.push_back(reason);
      throw ProgramExit{reason};
    };
  }
  void TearDown() override {
    Door.Caller.reset();
    Door.Clock = SystemClockMs;
  }
  // Queues typed text, each string one arrival.
  void Type(std::initializer_list<std::string> chunks) {
    for (const std::string& c : chunks) Script.Input.push_back(c);
  }
  // Takes what the caller has been sent so far.
  std::string Sent() {
    DoorFlush();
    std::string out;
    out.swap(Script.Output);
    return out;
  }
  // Runs an action that must end the call; answers the reason.
  template <class Action>
  int EndReasonOf(Action action) {
    try {
      action();
    } catch (const ProgramExit& e) {
      return e.ExitCode;
    }
    ADD_FAILURE() << "the call did not end";
    return -1;
  }

  // Runs a screen with the keys the caller will type (after any typed
  // before); it must use them all and wait for no more.
  template <class Screen>
  void Play(const std::vector<std::string>& keys, Screen screen) {
    for (const std::string& k : keys) Script.Input.push_back(k);
    try {
      screen();
    } catch (const ProgramExit&) {
      ADD_FAILURE() << "the screen waited for a key the caller never typed";
    }
    EXPECT_TRUE(Script.Input.empty()) << Script.Input.size() << " keys left over";
  }

  ScriptedCaller Script;
  std::vector<int> EndReasons;
};

// Every row between bars in text is as wide as the box it belongs to. A
// clear screen starts a new line as much as a line end does.
inline void ExpectClosedBoxes(const std::string& text) {
  std::size_t width = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = std::min(text.find("\r\n", start), text.find('\f', start));
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (line.empty()) continue;
    if (line[0] == '\xDA') width = line.size();
    if (line[0] == '\xB3' || line[0] == '\xC3' || line[0] == '\xC0') {
      EXPECT_EQ(line.size(), width + 1) << "row " << line;
    }
  }
}
