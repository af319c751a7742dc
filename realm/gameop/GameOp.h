#pragma once
// The game operators' editor: a game operator (a knight with GameOp set)
// picks any knight of the roster and changes its health, level, gold and
// turns or resets its quests. Every knight opened and every change is written
// to VRGAMEOP.LOG in the data directory, so that the sysop sees what the game
// operators did.
//
// A place of the realm: it may use the rules, the store, the prompts, the door
// layer and common/, and the other places.

#include <optional>
#include <string>
#include <string_view>

#include "records/Records.h"

// The courtyard's E: the list of knights and the choice of one to edit, until
// the operator enters 0, nothing or a number outside the list. Returns at once,
// showing nothing, when the current knight is no game operator.
void GameOpEditor();
// The edit screen of one knight; on Q the record is saved (SaveKnight) and the
// call returns. Does nothing for a current knight who is no game operator.
void EditKnight(KnightRecord& record);
// Appends one line to VRGAMEOP.LOG, creating the file with its heading first.
void GameOpLog(std::string_view text);

// One edit of the screen's keys 1-5 (HP Cur, HP Max, Level, Gold, Turns) with
// the text the operator typed. An accepted value changes the record and the
// answer is the log line; a refused one changes nothing and answers nothing.
std::optional<std::string> ApplyGameOpEdit(KnightRecord& record, char key, std::string_view typed);
// Key 6: every quest key and every finished quest back to 0.
void ResetQuests(KnightRecord& record);
