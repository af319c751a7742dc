#include "quest/Interpreter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "random/Random.h"
#include "text/Text.h"

namespace {

enum class Command {
  Ask,
  Answer,
  EndAnswer,
  Clear,
  Color,
  Exit,
  Exper,
  Gold,
  Hp,
  Poison,
  Turns,
  Key,
  Set,
  RndKey,
  If,
  IfElse,
  IfEnd,
  Goto,
  Gosub,
  Return,
  RiteC,
  RiteJ,
  RiteN,
  RiteW,
  Pause,
  Wait,
  Foe,
  RndFoe,
  RndMon,
  Unknown,
};

struct CommandWord {
  std::string_view Name;
  Command Code;
  bool InTestRun;  // known to the compiler's test run (no knight, gold, health or battle there)
};

constexpr CommandWord CommandWords[] = {
    {"ASK", Command::Ask, true},
    {"ANSWER", Command::Answer, true},
    {"ENDANS", Command::EndAnswer, true},
    {"CLEAR", Command::Clear, true},
    {"COLOR", Command::Color, true},
    {"EXIT", Command::Exit, true},
    {"EXPER", Command::Exper, false},
    {"GOLD", Command::Gold, false},
    {"HP", Command::Hp, false},
    {"POISON", Command::Poison, false},
    {"TURNS", Command::Turns, false},
    {"KEY", Command::Key, true},
    {"SET", Command::Set, true},
    {"RNDKEY", Command::RndKey, true},
    {"IF", Command::If, true},
    {"IFELSE", Command::IfElse, true},
    {"IFEND", Command::IfEnd, true},
    {"GOTO", Command::Goto, true},
    {"GOSUB", Command::Gosub, true},
    {"RETURN", Command::Return, true},
    {"RITEC", Command::RiteC, true},
    {"RITEJ", Command::RiteJ, true},
    {"RITEN", Command::RiteN, true},
    {"RITEW", Command::RiteW, true},
    {"PAUSE", Command::Pause, true},
    {"WAIT", Command::Wait, true},
    {"FOE", Command::Foe, false},  // the test run knows FOE but does nothing with it
    {"RNDFOE", Command::RndFoe, false},
    {"RNDMON", Command::RndMon, false},
};

constexpr int TableSize = 100;        // call stack entries, IF depths, labels and keys: 1..100
constexpr int TestRunAttribute = 20;  // a test run's knight has every attribute at 10 + 10
constexpr char ColourCode = 11;       // Ctrl-K, then one ignored character, foreground and background digits
constexpr std::string_view ColourDigits = "123456789ABCDEF";
constexpr std::string_view Banner = "Thou dost join in battle!";

QuestBattleOptions MonsterOptions() {
  QuestBattleOptions options;
  options.FoeKindWanted = false;
  options.MonsterWanted = true;
  return options;
}

// A DAT line split at blanks (runs of blanks are one separator). Words[0] is
// "-" with the command word; Word(2) is the first argument.
struct QuestLine {
  std::string_view Text;
  std::vector<std::string_view> Words;
  std::string CommandWord;  // upper case; empty unless the line is a command

  std::string_view Word(std::size_t n) const { return n >= 1 && n <= Words.size() ? Words[n - 1] : ""; }
};

std::vector<std::string_view> SplitWords(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

QuestLine ParseLine(std::string_view text) {
  QuestLine line{text, SplitWords(text), {}};
  if (!text.empty() && text[0] == '-') {
    // The command word is the first word after the "-" (normally glued to it).
    const auto rest = SplitWords(text.substr(1));
    if (!rest.empty()) line.CommandWord = UpperCase(rest[0]);
  }
  return line;
}

Command Lookup(std::string_view word, bool testRun) {
  for (const CommandWord& c : CommandWords)
    if (c.Name == word) return testRun && !c.InTestRun ? Command::Unknown : c.Code;
  return Command::Unknown;
}

// A key reference: the word less its first three characters, as a number (KEY7 names key 7).
int KeyNumber(std::string_view word) { return word.size() > 3 ? StrToInt(word.substr(3)) : 0; }

int ColourDigit(char c) {
  const std::size_t at = ColourDigits.find(c);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::uint8_t LowByte(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

class QuestRun {
 public:
  QuestRun(QuestHost& host, const QuestIndexRecord& quest, QuestText& dat, KnightRecord* knight)
      : host_(host), quest_(quest), dat_(dat), knight_(knight), keys_(knight ? knight->QuestKeys : ownKeys_) {
    stack_.fill(-1);
  }

  // Runs from StartPos until the run finishes; true when it completed.
  bool Run() {
    dat_.Seek(quest_.StartPos);
    while (!finished_) {
      if (dat_.Pos() >= quest_.FinishPos) break;
      if (readNext_) {
        // The end of the file ends the run like FinishPos: no quest reaches beyond it.
        if (!ReadLine()) break;
      } else {
        readNext_ = true;
      }
      if (!current_.empty() && current_[0] == '-') {
        Execute(ParseLine(current_));
      } else if (current_.empty() || current_[0] != '.') {
        Put(current_);  // a text line, written as it is (colour codes not read)
        host_.NewLine();
      }
    }
    return completed_;
  }

 private:
  bool Game() const { return knight_ != nullptr; }

  // Every line read, in the main loop and in skips, counts towards the next Idle.
  bool ReadLine() {
    if (++linesSinceIdle_ >= QuestIdleLines) {
      linesSinceIdle_ = 0;
      host_.Idle();
    }
    return dat_.ReadLine(current_);
  }

  // A write of nothing sends nothing.
  void Put(std::string_view text) {
    if (!text.empty()) host_.Write(fg_, bg_, blink_, text);
  }

  // Keys outside 1..100 read as 0 and take no value.
  int KeyValue(int k) const { return k >= 1 && k <= TableSize ? keys_[k] : 0; }
  void SetKey(int k, int v) {
    if (k >= 1 && k <= TableSize) keys_[k] = LowByte(v);
  }

  // An unset label is 0, and a label outside 1..100 is taken as one: both lead to the start of the DAT.
  std::int64_t LabelPos(int n) const { return n >= 1 && n <= TableSize ? quest_.Labels[n] : 0; }

  int Attribute(std::string_view source) const {
    static constexpr std::pair<std::string_view, AttributeTriple KnightRecord::*> Attributes[] = {
        {"CHA", &KnightRecord::Charisma},     {"STR", &KnightRecord::Strength},
        {"DEX", &KnightRecord::Dexterity},    {"WIS", &KnightRecord::Wisdom},
        {"CON", &KnightRecord::Constitution},
    };
    const std::string s = UpperCase(source);
    for (const auto& [name, field] : Attributes)
      if (s == name) return Game() ? (knight_->*field).Value + (knight_->*field).Bonus : TestRunAttribute;
    return StrToInt(source);
  }

  // The condition of an IF line; nullopt when its left side is neither a key nor gold.
  std::optional<bool> Condition(const QuestLine& line) const {
    const std::string left = UpperCase(line.Word(2));
    const std::string_view op = line.Word(3);
    const std::string_view right = line.Word(4);
    const std::int64_t value =
        !right.empty() && (right[0] == 'K' || right[0] == 'k') ? KeyValue(KeyNumber(right)) : StrToInt(right);
    std::int64_t have = 0;
    if (!Game() || (!left.empty() && left[0] == 'K'))
      have = KeyValue(KeyNumber(left));
    else if (!left.empty() && left[0] == 'G')
      have = knight_->GoldInHand;
    else
      return std::nullopt;
    if (op == "=") return have == value;
    if (op == "<") return have < value;
    if (op == ">") return have > value;
    return false;
  }

  // Skips read on without looking at FinishPos; the end of the file finishes
  // the run as completed (the quest ran out of script).
  void SkipFalseBlock() {
    int nested = 0;
    while (ReadLine()) {
      const QuestLine line = ParseLine(current_);
      if (line.CommandWord == "IF") {
        ++nested;
      } else if (line.CommandWord == "IFEND" || line.CommandWord == "IFELSE") {
        if (nested == 0) {
          readNext_ = false;  // this IFEND or IFELSE runs next
          return;
        }
        if (line.CommandWord == "IFEND") --nested;
      }
    }
    finished_ = true;
  }

  void SkipToIfEnd() {
    while (ReadLine())
      if (ParseLine(current_).CommandWord == "IFEND") {
        readNext_ = false;
        return;
      }
    finished_ = true;
  }

  void SkipAnswer(const std::string& number) {
    while (ReadLine()) {
      const QuestLine line = ParseLine(current_);
      if (line.CommandWord == "ENDANS" && line.Word(2) == number) return;
    }
    finished_ = true;
  }

  // RITEC/RITEJ centre, RITEJ/RITEW end the line; colour codes change the run's colours.
  void WriteText(Command mode, std::string_view text) {
    const bool centred = mode == Command::RiteC || mode == Command::RiteJ;
    const auto codes = std::count(text.begin(), text.end(), ColourCode);
    if (codes == 0) {
      if (centred)
        Put(CentreLine(text));
      else
        Put(text);
    } else {
      if (centred) {
        const int visible = static_cast<int>(text.size()) - 4 * static_cast<int>(codes);
        const int blanks = 34 - visible / 2;
        Put(std::string(blanks < 0 || blanks > 80 ? 1 : static_cast<std::size_t>(blanks), ' '));
      }
      std::size_t from = 0;
      for (;;) {
        const std::size_t code = text.find(ColourCode, from);
        Put(text.substr(from, code == std::string_view::npos ? std::string_view::npos : code - from));
        // A code cut short by the line's end is dropped, and the output ends there.
        if (code == std::string_view::npos || code + 3 >= text.size()) break;
        fg_ = ColourDigit(text[code + 2]);
        const int bg = ColourDigit(text[code + 3]);
        blink_ = bg >= 8;
        bg_ = blink_ ? bg - 8 : bg;
        from = code + 4;
      }
    }
    if (mode == Command::RiteJ || mode == Command::RiteW) host_.NewLine();
  }

  // Each option word from word 3 on turns its own option on; any words at all
  // first switch the four off, so FOE 5 FLEE allows flight only and FOE 5 FLEE
  // MOVE allows both (a single word gives exactly its own option).
  QuestBattleOptions FoeOptions(const QuestLine& line) const {
    QuestBattleOptions options;
    if (line.Words.size() <= 2) return options;
    options.MayFlee = options.MayMove = false;
    for (std::size_t i = 3; i <= line.Words.size(); ++i) {
      const std::string word = UpperCase(line.Word(i));
      if (word == "FLEE")
        options.MayFlee = true;
      else if (word == "MOVE")
        options.MayMove = true;
      else if (word == "ATTACK")
        options.FirstStrike = 2;
      else if (word == "CLOSE")
        options.Range = 1;
    }
    return options;
  }

  void Execute(const QuestLine& line) {
    const std::string_view w2 = line.Word(2), w3 = line.Word(3), w4 = line.Word(4);
    const Command command = Lookup(line.CommandWord, !Game());
    switch (command) {
      case Command::Ask:  // waits for a key of the list: answer = its place in it
        Ask(UpperCase(w2));
        break;
      case Command::Answer:  // runs the block of the answer given, else skips past its ENDANS
        if (StrToInt(w2) != answer_) SkipAnswer(std::string(w2));
        break;
      case Command::EndAnswer:  // the block that ran closes the question
        if (answer_ != 0 && StrToInt(w2) == answer_) answer_ = 0;
        break;
      case Command::Clear:  // clears the screen
        host_.ClearScreen();
        break;
      case Command::Color:  // fg bg [blink 1/0]; any other blink number keeps blink
        Color(StrToInt(w2), StrToInt(w3), StrToInt(w4));
        break;
      case Command::Exit:  // ends the run and leaves the quest undone
        finished_ = true;
        completed_ = false;
        break;
      case Command::Exper:  // + or - n experience, within 0..32767
        Exper(w2, StrToInt(w3));
        break;
      case Command::Gold:  // + or - n gold in hand, not below 0
        Gold(w2, StrToInt(w3));
        break;
      case Command::Hp:  // + or - n health, the death check, then the maximum
        Health(w2, StrToInt(w3));
        break;
      case Command::Poison:  // + or - n poison level, then at most 10
        Poison(w2, StrToInt(w3));
        break;
      case Command::Turns:  // spends n turns, or ends the quest undone without them
        Turns(StrToInt(w2));
        break;
      case Command::Key:  // key k + or - v, within 0..255
        Key(StrToInt(w2), w3, StrToInt(w4));
        break;
      case Command::Set:  // the key named becomes a number or an attribute
        SetKey(KeyNumber(w2), Attribute(w3));
        break;
      case Command::RndKey:  // the key named becomes lo..hi - 1 (lo when hi <= lo)
        SetKey(KeyNumber(w2), StrToInt(w3) + Random(StrToInt(w4) - StrToInt(w3)));
        break;
      case Command::If:  // opens a block; a false condition skips to its IFELSE or IFEND
        If(line);
        break;
      case Command::IfElse:  // after a true then-part: skips the else-part to an IFEND
        if (ifDepth_ >= 1 && conditions_[static_cast<std::size_t>(ifDepth_ - 1)]) SkipToIfEnd();
        break;
      case Command::IfEnd:  // closes a block; with none open it is ignored
        ifDepth_ = std::max(ifDepth_ - 1, 0);
        break;
      case Command::Goto:  // to START, FINISH or label n
        Goto(UpperCase(w2));
        break;
      case Command::Gosub:  // calls label n
        Gosub(StrToInt(w2));
        break;
      case Command::Return:  // back after the last GOSUB; with none open nothing happens
        Return();
        break;
      case Command::RiteC:
      case Command::RiteJ:
      case Command::RiteN:
      case Command::RiteW: {  // writes the text after the line's first blank
        const std::size_t blank = line.Text.find(' ');
        WriteText(command,
                  blank == std::string_view::npos ? std::string_view{} : line.Text.substr(blank + 1));
        break;
      }
      case Command::Pause:  // waits n milliseconds
        Pause(StrToInt(w2));
        break;
      case Command::Wait:  // waits for Enter
        Wait();
        break;
      case Command::Foe:  // fights foe n (1..254) under the option words
        host_.SetBattleOptions(FoeOptions(line));
        if (const int n = StrToInt(w2); n >= 1 && n <= 254) host_.FightFoe(n);
        break;
      case Command::RndFoe:  // a forced encounter with a foe of the foe kind
        host_.SetBattleOptions({});
        host_.RandomEncounter(Banner);
        break;
      case Command::RndMon:  // a forced encounter with a monster
        host_.SetBattleOptions(MonsterOptions());
        host_.RandomEncounter(Banner);
        break;
      case Command::Unknown:  // any other word is passed over
        break;
    }
  }

  void Color(int fg, int bg, int blink) {
    // The state holds a foreground 0..15 and a background 0..7.
    fg_ = fg & 15;
    bg_ = bg & 7;
    if (blink == 1) blink_ = true;
    if (blink == 0) blink_ = false;
  }

  // More than 100 open calls: the GOSUB is passed over.
  void Gosub(int label) {
    if (stackTop_ == TableSize) return;
    stack_[static_cast<std::size_t>(stackTop_++)] = static_cast<std::int32_t>(dat_.Pos());
    dat_.Seek(LabelPos(label));
  }

  void Return() {
    if (stackTop_ == 0) return;
    std::int32_t& top = stack_[static_cast<std::size_t>(stackTop_ - 1)];
    if (top < 0) return;
    dat_.Seek(top);
    top = -1;
    --stackTop_;
  }

  void Ask(const std::string& keys) {
    for (;;) {
      char key = host_.GetKey();
      if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
      const std::size_t at = key == 0 ? std::string::npos : keys.find(key);
      if (at != std::string::npos) {
        answer_ = static_cast<int>(at) + 1;
        return;
      }
      if (key == 'Z' && Game()) host_.KnightMenu();
    }
  }

  void Exper(std::string_view op, int n) {
    int v = knight_->Experience;
    if (n > 0 && op == "+") v += n;
    if (n > 0 && op == "-") v -= n;
    // Experience is a signed 16-bit field: it stops at 32767.
    knight_->Experience = static_cast<std::int16_t>(std::clamp(v, 0, 32767));
  }

  void Gold(std::string_view op, int n) {
    std::int64_t v = knight_->GoldInHand;
    if (n > 0 && op == "+") v += n;
    if (n > 0 && op == "-") v -= n;
    knight_->GoldInHand =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
  }

  void Health(std::string_view op, int n) {
    int v = knight_->HitPoints;
    if (n > 0 && op == "+") v += n;
    if (n > 0 && op == "-") v -= n;
    knight_->HitPoints = static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
    host_.DeathCheck();
    knight_->HitPoints = std::min(knight_->HitPoints, knight_->MaxHitPoints);
  }

  void Poison(std::string_view op, int n) {
    int level = knight_->PoisonLevel;
    // Byte arithmetic: the level wraps at 256 before the cap of 10.
    if (op == "+")
      level = LowByte(level + n);
    else
      level = level < n ? 0 : LowByte(level - n);
    knight_->Poisoned = level > 0 ? 1 : 0;
    knight_->PoisonLevel = static_cast<std::uint8_t>(std::min(level, 10));
  }

  void Turns(int n) {
    if (knight_->TurnsLeft >= n) {
      if (n > 0) host_.SpendTurns(n);  // no turns are given back for a negative count
      return;
    }
    host_.NewLine();
    host_.Write(15, 0, blink_,
                CentreLine("Thou hast not the Turns remaining this day to finish this Quest!"));
    host_.NewLine();
    host_.NewLine();
    host_.NewLine();
    host_.PressReturn();
    finished_ = true;
    completed_ = false;
  }

  // A count below 0 is taken as it comes, but the key stays within 0..255 either way.
  void Key(int k, std::string_view op, int v) {
    if (op == "+")
      SetKey(k, std::clamp(KeyValue(k) + v, 0, 255));
    else if (op == "-")
      SetKey(k, std::clamp(KeyValue(k) - v, 0, 255));
  }

  void If(const QuestLine& line) {
    // A 101st nested IF has no condition slot: the line is passed over.
    if (ifDepth_ == TableSize) return;
    ++ifDepth_;
    bool& slot = conditions_[static_cast<std::size_t>(ifDepth_ - 1)];
    if (const auto result = Condition(line)) slot = *result;  // else the slot keeps its last value
    if (!slot) SkipFalseBlock();
  }

  void Goto(const std::string& target) {
    if (target == "START")
      dat_.Seek(quest_.StartPos);
    else if (target == "FINISH")
      dat_.Seek(quest_.FinishPos);
    else
      dat_.Seek(LabelPos(StrToInt(target)));
  }

  void Pause(int ms) {
    if (Game()) {
      if (ms > 0) host_.Delay(ms);
      return;
    }
    // The test run's pause ends early at a key, which stays for the next read.
    for (int i = 0; i < ms && !host_.KeyWaiting(); ++i) host_.Delay(1);
  }

  void Wait() {
    Put(CentreLine(". . Press Thy ENTER/RETURN key to continue . ."));
    while (host_.GetKey() != '\r') {
    }
    host_.NewLine();
  }

  QuestHost& host_;
  const QuestIndexRecord& quest_;
  QuestText& dat_;
  KnightRecord* knight_;                    // nullptr in a test run
  Slots<std::uint8_t, TableSize> ownKeys_;  // a test run's keys, all 0 at its start
  Slots<std::uint8_t, TableSize>& keys_;    // the knight's keys in the game
  std::string current_;                     // the line being executed
  int fg_ = 11;
  int bg_ = 0;
  bool blink_ = false;
  std::array<std::int32_t, TableSize> stack_{};  // return positions; entry i is call i + 1
  int stackTop_ = 0;                             // open calls
  std::array<bool, TableSize> conditions_{};     // the condition of the IF at depth i + 1
  int ifDepth_ = 0;
  int answer_ = 0;  // place of the last ASK's key in its list; 0 = none
  bool finished_ = false;
  bool completed_ = true;
  bool readNext_ = true;
  int linesSinceIdle_ = 0;
};

void WriteLn(QuestHost& host, int fg, std::string_view text) {
  if (!text.empty()) host.Write(fg, 0, false, text);
  host.NewLine();
}

}  // namespace

bool RunQuestScript(QuestHost& host, const QuestIndexRecord& quest, QuestText& dat, QuestRunMode mode) {
  KnightRecord* knight = mode == QuestRunMode::Game ? host.Knight() : nullptr;
  if (knight && knight->TurnsLeft < 5) {
    host.ClearScreen();
    WriteLn(host, 15, CentreLine("Thou hast not the Turns remaining this day for"));
    WriteLn(host, 15, CentreLine("journeying on a Quest.."));
    host.NewLine();
    host.NewLine();
    host.PressReturn();
    return false;
  }
  if (knight) host.SpendTurns(5);

  host.ClearScreen();
  host.NewLine();
  WriteLn(host, 15, CentreLine(quest.Title));
  host.NewLine();
  host.NewLine();
  WriteLn(host, 11, CentreLine("Scribed in history by,"));
  host.NewLine();
  WriteLn(host, 14, CentreLine(quest.Author));
  host.NewLine();
  host.Delay(500);

  QuestRun run(host, quest, dat, knight);
  const bool completed = run.Run();
  host.ClearScreen();
  return completed;
}
