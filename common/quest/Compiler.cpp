#include "quest/Compiler.h"

#include "random/Random.h"
#include "text/Text.h"

namespace {

constexpr std::size_t TitleLength = QuestTitleLength;  // 60
constexpr std::size_t AuthorLength = NameLength;       // 35
constexpr int MaxLabel = 100;                          // labels 1..100 of each quest
constexpr int MaxKey = 100;                            // quest keys 1..100
constexpr int MaxIfDepth = 100;                        // the interpreter's condition slots

constexpr int ListingStartColour = 11;   // light cyan
constexpr int ListingFinishColour = 11;  // light cyan
constexpr int ListingLabelColour = 7;    // light grey

// Filler bytes carry no meaning and the game never reads them; each record
// gets 25 bytes of 0/1, 25 in 48..174 and 25 in 0..254, drawn in that order.
void DrawFiller(QuestIndexRecord& record) {
  for (std::size_t i = 0; i < 25; ++i) record.Filler[i] = Random(10) > 5 ? 1 : 0;
  for (std::size_t i = 25; i < 50; ++i) record.Filler[i] = static_cast<std::uint8_t>(48 + Random(127));
  for (std::size_t i = 50; i < 75; ++i) record.Filler[i] = static_cast<std::uint8_t>(Random(255));
}

std::string_view SkipBlanks(std::string_view s) {
  std::size_t i = s.find_first_not_of(' ');
  return i == std::string_view::npos ? std::string_view() : s.substr(i);
}

// The first blank-separated word of s and what follows it.
std::string_view FirstWord(std::string_view s) {
  s = SkipBlanks(s);
  return s.substr(0, s.find(' '));
}
std::string_view AfterFirstWord(std::string_view s) {
  s = SkipBlanks(s);
  std::size_t blank = s.find(' ');
  return blank == std::string_view::npos ? std::string_view() : SkipBlanks(s.substr(blank));
}

// Word n (1-based) of the whole line, as the interpreter counts words: the
// "-" and the command word together are word 1. Empty when missing.
std::string_view LineWord(std::string_view line, int n) {
  for (int i = 1; i < n; ++i) line = AfterFirstWord(line);
  return FirstWord(line);
}

// A key reference names key StrToInt of what follows its first three
// characters (KEY7 names key 7).
int KeyReference(std::string_view word) { return word.size() > 3 ? StrToInt(word.substr(3)) : 0; }

bool StartsWithK(std::string_view word) { return !word.empty() && (word[0] == 'K' || word[0] == 'k'); }

struct Compilation {
  CompileResult Result;
  int Quest = 1;    // the quest being filled; 10 after the ninth FINISH
  int IfDepth = 0;  // IF blocks open, counted in script order within the quest
  int LineNumber = 0;

  void Error(std::string message) { Result.Errors.push_back({LineNumber, std::move(message)}); }

  // The record of the current quest, or nullptr (with an error) past the ninth.
  QuestIndexRecord* Record(std::string_view what) {
    if (Quest <= QuestsPerPair) return &Result.Index[static_cast<std::size_t>(Quest - 1)];
    Error(std::string(what) + " of a tenth quest: a pair holds at most nine quests");
    return nullptr;
  }

  std::int32_t Position() const { return static_cast<std::int32_t>(Result.Dat.size()); }

  void List(std::string text, int colour) { Result.Listing.push_back({std::move(text), colour}); }

  void CheckLabel(std::string_view word) {
    if (word.empty())
      Error("label number missing");
    else if (int n = StrToInt(word); n < 1 || n > MaxLabel)
      Error("label " + std::string(word) + " is outside 1-100");
  }
  void CheckKey(std::string_view word, int number) {
    if (word.empty())
      Error("key number missing");
    else if (number < 1 || number > MaxKey)
      Error("key " + std::string(word) + " is outside 1-100");
  }

  void TitleOrAuthor(std::string_view command, std::string_view text) {
    QuestIndexRecord* r = Record(command);
    if (!r) return;
    if (command == "TITLE")
      r->Title = std::string(text.substr(0, TitleLength));
    else
      r->Author = std::string(text.substr(0, AuthorLength));
  }

  // Checks what the interpreter could not hold (labels, keys, IF depth) and
  // writes the line; the command word itself is not checked.
  void CommandLine(std::string_view line, std::string_view command) {
    std::string_view word2 = LineWord(line, 2);
    if (command == "GOTO") {
      std::string target = UpperCase(word2);
      if (target != "START" && target != "FINISH") CheckLabel(word2);
    } else if (command == "GOSUB") {
      CheckLabel(word2);
    } else if (command == "KEY") {
      CheckKey(word2, StrToInt(word2));
    } else if (command == "SET" || command == "RNDKEY") {
      CheckKey(word2, KeyReference(word2));
    } else if (command == "IF") {
      if (StartsWithK(word2)) CheckKey(word2, KeyReference(word2));
      std::string_view word4 = LineWord(line, 4);
      if (StartsWithK(word4)) CheckKey(word4, KeyReference(word4));
      if (++IfDepth == MaxIfDepth + 1) Error("more than 100 nested IFs");
    } else if (command == "IFEND") {
      if (IfDepth == 0)
        Error("IFEND without an IF");
      else
        --IfDepth;
    }
    Result.Dat.append(line);
    Result.Dat.append("\r\n");
  }

  void SectionLine(std::string_view command, std::string_view argument) {
    std::int32_t position = Position();
    if (command == "START") {
      if (QuestIndexRecord* r = Record(command)) {
        r->StartPos = position;
        List(" Quest: " + IntToStr(Quest) + "  START:  " + IntToStr(position), ListingStartColour);
      }
    } else if (command == "FINISH") {
      if (QuestIndexRecord* r = Record(command)) {
        r->FinishPos = position;
        List(" Quest: " + IntToStr(Quest) + "  FINISH: " + IntToStr(position), ListingFinishColour);
        ++Quest;
      }
      IfDepth = 0;
    } else if (command == "LABEL") {
      std::string_view n = FirstWord(argument);
      std::size_t before = Result.Errors.size();
      CheckLabel(n);
      if (Result.Errors.size() != before) return;
      if (QuestIndexRecord* r = Record(command)) {
        r->Labels[StrToInt(n)] = position;
        List(" Quest: " + IntToStr(Quest) + "  LABEL: " + std::string(n) + " @ " + IntToStr(position),
             ListingLabelColour);
      }
    }
  }

  void Line(std::string_view raw) {
    std::string_view line = SkipBlanks(raw.substr(0, MaxShortString));
    if (line.empty()) return;
    // The command word is the first word after the "-" or ":", upper-cased;
    // the rest of the line is its argument text.
    std::string_view rest = line.substr(1);
    std::string command = UpperCase(FirstWord(rest));
    if (line[0] == '-') {
      if (command == "TITLE" || command == "AUTHOR")
        TitleOrAuthor(command, AfterFirstWord(rest));
      else
        CommandLine(line, command);
    } else if (line[0] == ':') {
      SectionLine(command, AfterFirstWord(rest));
    }
    // Remarks (";") and any other text are passed over.
  }
};

}  // namespace

CompileResult CompileQuestScript(std::string_view rawText) {
  Compilation c;
  for (QuestIndexRecord& r : c.Result.Index) DrawFiller(r);
  // Lines end at CR LF, a lone LF or a lone CR; a last line needs no end.
  while (!rawText.empty()) {
    std::size_t end = rawText.find_first_of("\r\n");
    ++c.LineNumber;
    c.Line(rawText.substr(0, end));
    if (end == std::string_view::npos) break;
    std::size_t next = end + 1;
    if (rawText[end] == '\r' && next < rawText.size() && rawText[next] == '\n') ++next;
    rawText.remove_prefix(next);
  }
  return std::move(c.Result);
}

std::string CompileErrorText(std::string_view scriptName, const QuestCompileError& error) {
  return std::string(scriptName) + ":" + std::to_string(error.Line) + ": " + error.Message;
}

std::string QuestPairName(std::string_view scriptPath) {
  std::size_t slash = scriptPath.rfind('/');
  std::string_view name = slash == std::string_view::npos ? scriptPath : scriptPath.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return UpperCase(name);
}
