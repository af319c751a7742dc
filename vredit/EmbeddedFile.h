#pragma once
// A file built into the program.

#include <cstddef>

struct EmbeddedFile {
  const char* Name;
  const char* Data;
  std::size_t Size;
};

// The realm's own quest scripts (world/quests/QUEST###.RAW).
extern const EmbeddedFile DefaultQuests[];
extern const std::size_t DefaultQuestsCount;

// The realm's screens of a death and a promotion (world/screens/VR*.ANS and .ASC).
extern const EmbeddedFile DefaultScreens[];
extern const std::size_t DefaultScreensCount;
