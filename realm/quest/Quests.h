#pragma once
// The quest menu of the knight's level, the runs of its quests, and the
// promotion that follows when every quest of the level is done.
//
// The quest folder is part of the rules layer (with knight/ and combat/): it
// may use the store, the prompts, the door layer and common/.

#include "quest/QuestFiles.h"

// The courtyard's Q.
void QuestMenu();
// Runs quest n (1..9) of the knight's level from its index record; marks it
// done in the knight when the run completes.
void RunQuest(int n, const QuestIndexRecord& quest);
// Raises the knight one level (none above 255), clears the level's keys and
// done marks, tells the news and saves him.
void Promote();
