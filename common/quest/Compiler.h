#pragma once
// The quest compiler: a quest script (QUEST###.RAW) in, the compiled pair
// (the bytes of QUEST###.DAT and the nine records of QUEST###.IDX), the
// listing of the positions it recorded and its errors out. It touches no file:
// the caller writes the pair, and only when there are no errors.
//
// Script lines (leading blanks removed, cut to 255 characters):
//   -TITLE text / -AUTHOR text   the current quest's title and author
//   -anything else               written to the DAT as one line
//   :START / :FINISH / :LABEL n  positions of the current quest; FINISH makes
//                                the next quest current
//   ;remark, text, empty line    passed over

#include <string>
#include <string_view>
#include <vector>

#include "quest/QuestFiles.h"

struct QuestListingLine {
  std::string Text;
  int Colour;  // CGA colour number, on black
};

struct QuestCompileError {
  int Line;  // 1-based line of the script
  std::string Message;
};

struct CompileResult {
  std::string Dat;                        // every kept command line, each ended by CR LF
  QuestIndex Index;                       // quest 1 first
  std::vector<QuestListingLine> Listing;  // one line per START, FINISH and LABEL, in script order
  std::vector<QuestCompileError> Errors;  // not empty: nothing may be written
};

// The largest script read for compiling: it compiles to a DAT the
// interpreter can still hold whole (a line of n bytes becomes at most n + 2).
inline constexpr std::size_t MaxQuestScriptBytes = MaxQuestTextBytes / 2;

// Compiles a whole script. The Filler bytes of the nine records are drawn
// with Random before the first line is read, record by record.
CompileResult CompileQuestScript(std::string_view rawText);

// "QUEST001.RAW:12: label 101 is outside 1-100"
std::string CompileErrorText(std::string_view scriptName, const QuestCompileError& error);

// The name of the compiled pair without its extension: the script's file name
// with directory and extension dropped, upper-cased (quests/quest001.raw gives
// QUEST001), so that the game finds the pair under its level's name.
std::string QuestPairName(std::string_view scriptPath);
