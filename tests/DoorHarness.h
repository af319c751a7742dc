#pragma once
// A door on a scripted caller: keys go in, the bytes the caller would see
// come out, and the script's clock moves only while the door waits.

#include <gtest/gtest.h>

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

  ScriptedCaller Script;
  std::vector<int> EndReasons;
};
