#pragma once
// The test run of one compiled quest on the console: the quest interpreter in
// its test-run mode, with the console as its screen and keyboard.

#include <string>

#include "quest/QuestFiles.h"

// Runs the quest of this index record from the DAT at datPath (a missing DAT
// reads as empty, so the quest ends at once after its header).
void TestRunQuest(const QuestIndexRecord& quest, const std::string& datPath);
