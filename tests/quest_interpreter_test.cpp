// The quest interpreter against a fake host: quests are written as DAT text
// with the positions a compiler would record, the host scripts the keys and
// records what the run writes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "quest/Interpreter.h"
#include "random/Random.h"
#include "text/Text.h"

namespace {

// Thrown by the fake's GetKey when the scripted keys run out and by Idle at IdleLimit, so it
// unwinds through RunQuestScript; tests expect it with EXPECT_THROW or swallow it in the fuzz
// loop.
struct HostStop {};  // how the fake ends a call, as the game's door does
// Thrown by DeathCheck once health is zero or below, so a run that kills the knight leaves
// RunQuestScript by exception rather than by returning.
struct KnightDied {};

// Records every output twice: as one Screen string for comparing whole bodies, and as a Written
// entry per Write call so colour tests can check each piece of text separately.
struct FakeHost : QuestHost {
  struct Written {
    int Fg, Bg;
    bool Blink;
    std::string Text;
  };
  std::string Screen;  // text, "\n" per line end, and [bracketed] events
  std::vector<Written> Writes;
  std::string Keys;  // the keys the caller types; running out ends the call
  // Advances on each GetKey and is never rewound; only assigning a fresh FakeHost starts the keys
  // over.
  std::size_t NextKey = 0;
  // Sum of every Delay argument, while DelayCalls counts the calls; together they show a test-run
  // pause stepping 1 ms at a time.
  int Delayed = 0;  // milliseconds
  int DelayCalls = 0;
  // The Idle call that brings Idles up to IdleLimit throws, so after a stop Idles equals the
  // limit; the default maximum means only tests that lower it can end an endless loop.
  int Idles = 0;
  int IdleLimit = std::numeric_limits<int>::max();
  // Must be set before a run, since SpendTurns and DeathCheck dereference it without a check;
  // tests that replace the host assign it again.
  KnightRecord* KnightPtr = nullptr;
  // One entry per SetBattleOptions call, letting a test count how many battles were set up and
  // compare each option set.
  std::vector<QuestBattleOptions> Options;

  void Write(int fg, int bg, bool blink, std::string_view text) override {
    Screen += text;
    Writes.push_back({fg, bg, blink, std::string(text)});
  }
  void NewLine() override { Screen += "\n"; }
  void ClearScreen() override { Screen += "[CLS]"; }
  // Running out of keys throws instead of returning a key, so a quest that waits for more input
  // than the test scripted ends at once.
  char GetKey() override {
    if (NextKey >= Keys.size()) throw HostStop{};
    return Keys[NextKey++];
  }
  // True while unread keys remain; a test-run pause is expected to stop early on this and leave
  // the key for a later read.
  bool KeyWaiting() override { return NextKey < Keys.size(); }
  void Delay(int ms) override {
    Delayed += ms;
    ++DelayCalls;
  }
  void PressReturn() override { Screen += "[RET]"; }
  void Idle() override {
    if (++Idles >= IdleLimit) throw HostStop{};
  }
  KnightRecord* Knight() override { return KnightPtr; }
  // Clamps at zero before narrowing to a byte: with 7 turns, spending 5 leaves 2; spending more
  // than is left leaves 0.
  void SpendTurns(int n) override {
    Screen += "[TURNS " + std::to_string(n) + "]";
    KnightPtr->TurnsLeft = static_cast<std::uint8_t>(std::max(0, KnightPtr->TurnsLeft - n));
  }
  // Health is not clamped at zero by the run, so a knight at 20 hit by -HP - 1000 holds -980 when
  // this throws.
  void DeathCheck() override {
    if (KnightPtr->HitPoints <= 0) throw KnightDied{};
  }
  void KnightMenu() override { Screen += "[MENU]"; }
  void SetBattleOptions(const QuestBattleOptions& options) override { Options.push_back(options); }
  void FightFoe(int foeNumber) override { Screen += "[FOE " + std::to_string(foeNumber) + "]"; }
  // The banner is logged so tests can check the exact text the interpreter passes for random
  // battles.
  void RandomEncounter(std::string_view banner) override { Screen += "[RANDOM " + std::string(banner) + "]"; }
};

// Index positions are byte offsets into Dat, so Build keeps both together and they must be changed
// as a pair.
struct BuiltQuest {
  QuestIndexRecord Index;
  std::string Dat;
};

// The lines of one quest as a compiler writes them; ":n" records label n at
// the next line and is not written. Text before the quest and after it may
// be given to place it inside a larger DAT.
BuiltQuest Build(const std::vector<std::string>& lines, const std::string& before = "",
                 const std::string& after = "") {
  // Build from the `before` text onward: StartPos is the length of that text, so the quest begins
  // right after it.
  BuiltQuest q;
  q.Dat = before;
  q.Index.StartPos = static_cast<std::int32_t>(q.Dat.size());
  for (const std::string& line : lines) {
    // A ":n" line records the current Dat size as label n, which is the offset of the next written
    // line; n goes through std::stoi, so it must be numeric. For example, with "-GOTO 2" (9 bytes
    // with CRLF) and "-RITEW skipped" (16 bytes) before it, ":2" records offset 25.
    if (!line.empty() && line[0] == ':')
      q.Index.Labels[std::stoi(line.substr(1))] = static_cast<int>(q.Dat.size());
    else
      q.Dat += line + "\r\n";
  }
  // FinishPos marks the end of the quest's own lines, so text given in `after` lies past it and
  // belongs to no quest.
  q.Index.FinishPos = static_cast<std::int32_t>(q.Dat.size());
  q.Dat += after;
  return q;
}

// Rebuilds the text a run shows before the quest body: a clear, the centred title, two blank
// lines, the centred byline, a blank line and the centred author. With the defaults it matches
// runs that give no title or author.
std::string Header(const std::string& title = "", const std::string& author = "") {
  auto line = [](const std::string& s) { return CentreLine(s) + "\n"; };
  return "[CLS]\n" + line(title) + "\n\n" + line("Scribed in history by,") + "\n" + line(author) + "\n";
}

class QuestRunTest : public ::testing::Test {
 protected:
  // 50 turns covers the 5 a quest costs to enter, and health of 20 below a maximum of 30 leaves
  // room for health tests to raise it and hit the cap.
  void SetUp() override {
    knight.TurnsLeft = 50;
    knight.HitPoints = 20;
    knight.MaxHitPoints = 30;
    knight.GoldInHand = 300;
    host.KnightPtr = &knight;
  }

  // Returns RunQuestScript's result: true when the quest reaches its end or FINISH, false for
  // EXIT, a refused entry or running out of turns.
  bool RunBuilt(const BuiltQuest& quest, QuestRunMode mode = QuestRunMode::Game) {
    QuestText dat = QuestText::FromBytes(quest.Dat);
    return RunQuestScript(host, quest.Index, dat, mode);
  }
  bool Run(const std::vector<std::string>& lines, QuestRunMode mode = QuestRunMode::Game) {
    return RunBuilt(Build(lines), mode);
  }

  // What the quest itself wrote: the screen after the header, less the final clear.
  std::string Body() const {
    const std::string header = Header();
    const std::size_t at = host.Screen.find(header);
    // Without the header the whole screen is returned behind a marker, so a failing comparison
    // shows what was actually written.
    if (at == std::string::npos) return "<no header>" + host.Screen;
    std::string body = host.Screen.substr(at + header.size());
    // "[CLS]" is five characters; a run that ends without its closing clear gets a marker
    // appended, so a test expecting a normal end fails visibly.
    if (body.ends_with("[CLS]"))
      body.resize(body.size() - 5);
    else
      body += "<no final clear>";
    return body;
  }

  // The index of the first Written entry that belongs to the quest body.
  static constexpr std::size_t HeaderWrites = 1;  // an empty title and author write nothing

  KnightRecord knight;
  FakeHost host;
};

// ------------------------------------------------------------ script flow --

struct FlowCase {
  // Name becomes the test's name, Keys are typed during the run, Body is what Body() must return
  // and Completed is the expected return value.
  const char* Name;
  std::vector<std::string> Lines;
  std::string Keys;
  std::string Body;
  bool Completed = true;
};

// Worked cases: CodesCentreByVisibleLength centres only the two visible letters "AB", giving 33
// spaces. GotoOutOfRangeLabelGoesToTheStart goes back to the start on its first pass with KEY1 at
// 1 and falls through on the second with KEY1 at 2. KeyArithmeticStaysInAByte caps 5 + 300 at 255
// and 255 - 900 at 0. SetStoresTheLowByte turns 300 into 44. In
// AnswerSkipMatchesTheNumberAsWritten, the skip that starts at "-ANSWER 01" ends only at "-ENDANS
// 01", not at "-ENDANS 1".
const FlowCase FlowCases[] = {
    {"TextAndRemarks", {"plain text", ".remark", "-RITEN", "-RITEW", "", "-DANCE 5"}, "", "plain text\n\n\n"},
    {"CommandWordsIgnoreCase", {"-riteW hi", "-RiTeN x"}, "", "hi\nx"},
    {"TextKeepsInnerBlanks", {"-RITEW  two  words "}, "", " two  words \n"},
    {"RiteCAndRiteJCentre", {"-RITEC Hello", "-RITEJ Hi"}, "", CentreLine("Hello") + CentreLine("Hi") + "\n"},
    {"CodesCentreByVisibleLength", {"-RITEJ \x0Bx12AB"}, "", std::string(33, ' ') + "AB\n"},
    {"CutCodeEndsTheOutput", {"-RITEW A\x0Bx1", "-RITEW B\x0B"}, "", "A\nB\n"},
    {"TextLinesShowCodesAsTheyAre", {"a\x0Bx12b"}, "", "a\x0Bx12b\n"},
    {"AskPicksTheAnswerBlock",
     {"-ASK YN", "-ANSWER 1", "-RITEW yes", "-ENDANS 1", "-ANSWER 2", "-RITEW no", "-ENDANS 2", "-RITEW end"},
     "xn",
     "no\nend\n"},
    {"ZShowsTheKnightMenu", {"-ASK YN", "-ANSWER 1", "-RITEW yes", "-ENDANS 1"}, "Zy", "[MENU]yes\n"},
    {"ZInTheListIsAnAnswer", {"-ASK ZQ", "-ANSWER 1", "-RITEW z", "-ENDANS 1"}, "z", "z\n"},
    {"AnswerBeforeAskSkips", {"-ANSWER 1", "-RITEW a", "-ENDANS 1", "-RITEW b"}, "", "b\n"},
    {"EndansClosesTheQuestion",
     {"-ASK A", "-ANSWER 1", "-RITEW one", "-ENDANS 1", "-ANSWER 1", "-RITEW again", "-ENDANS 1"},
     "a",
     "one\n"},
    {"AnswerSkipMatchesTheNumberAsWritten",
     {"-ANSWER 01", "-RITEW a", "-ENDANS 1", "-RITEW b", "-ENDANS 01", "-RITEW c"},
     "",
     "c\n"},
    {"GotoLabel", {"-GOTO 2", "-RITEW skipped", ":2", "-RITEW here"}, "", "here\n"},
    {"GotoFinishCompletes", {"-GOTO finish", "-RITEW x"}, "", ""},
    {"ExitLeavesUndone", {"-EXIT", "-RITEW x"}, "", "", false},
    {"GotoStartRepeats",
     {"-KEY 1 + 1", "-IF KEY1 < 3", "-GOTO START", "-IFEND", "-RITEW done"},
     "",
     "done\n"},
    {"GotoOutOfRangeLabelGoesToTheStart",
     {"-KEY 1 + 1", "-IF KEY1 = 1", "-GOTO 101", "-IFEND", "-RITEW end"},
     "",
     "end\n"},
    {"GosubReturn",
     {"-GOSUB 1", "-RITEW back", "-EXIT", ":1", "-RITEW sub", "-RETURN"},
     "",
     "sub\nback\n",
     false},
    {"ReturnOnEmptyStack", {"-RETURN", "-RITEW on"}, "", "on\n"},
    {"IfKeyEqualsKey",
     {"-SET KEY3 7", "-SET KEY4 7", "-IF KEY3 = KEY4", "-RITEW eq", "-IFELSE", "-RITEW ne", "-IFEND"},
     "",
     "eq\n"},
    {"IfKeyDiffersFromKey",
     {"-SET KEY3 7", "-SET KEY4 8", "-IF KEY3 = KEY4", "-RITEW eq", "-IFELSE", "-RITEW ne", "-IFEND"},
     "",
     "ne\n"},
    {"IfGreaterAndLess",
     {"-SET KEY1 5", "-IF kxy1 > 4", "-IF KEY1 < 6", "-RITEW in", "-IFEND", "-IFEND"},
     "",
     "in\n"},
    {"IfUnknownOperatorIsFalse", {"-IF KEY1 ! 0", "-RITEW no", "-IFEND", "-RITEW after"}, "", "after\n"},
    {"FalseIfSkipsNestedBlocks",
     {"-IF KEY1 = 1", "-IF KEY2 = 0", "-RITEW inner", "-IFEND", "-RITEW outer", "-IFEND", "-RITEW after"},
     "",
     "after\n"},
    {"FalseIfRunsElseWithNestedIf",
     {"-IF KEY1 = 1", "-RITEW then", "-IFELSE", "-IF KEY1 = 0", "-RITEW nested", "-IFEND", "-IFEND",
      "-RITEW after"},
     "",
     "nested\nafter\n"},
    {"TrueIfSkipsElse",
     {"-IF KEY1 = 0", "-RITEW then", "-IFELSE", "-RITEW else", "-IFEND", "-RITEW after"},
     "",
     "then\nafter\n"},
    {"UnknownLeftSideKeepsTheSlot",
     {"-IF KEY1 = 0", "-IFEND", "-IF X = 5", "-RITEW kept", "-IFEND"},
     "",
     "kept\n"},
    {"UnknownLeftSideStartsFalse", {"-IF X = 5", "-RITEW no", "-IFEND", "-RITEW after"}, "", "after\n"},
    {"StrayIfEndAndIfElseAreIgnored",
     {"-IFEND", "-IFELSE", "-IFEND", "-IF KEY1 = 1", "-RITEW no", "-IFELSE", "-RITEW else", "-IFEND"},
     "",
     "else\n"},
    {"KeyArithmeticStaysInAByte",
     {"-KEY 5 + 300", "-IF KEY5 = 255", "-RITEW max", "-IFEND", "-KEY 5 - 900", "-IF KEY5 = 0", "-RITEW min",
      "-IFEND"},
     "",
     "max\nmin\n"},
    {"SetStoresTheLowByte", {"-SET KEY1 300", "-IF KEY1 = 44", "-RITEW low", "-IFEND"}, "", "low\n"},
    {"KeysOutsideTheTableReadZero",
     {"-KEY 0 + 5", "-KEY 101 + 5", "-SET KEY0 9", "-SET KEY101 9", "-IF KEY101 = 0", "-RITEW zero",
      "-IFEND"},
     "",
     "zero\n"},
    {"WaitWantsEnter",
     {"-WAIT", "-RITEW on"},
     "xy\r",
     CentreLine(". . Press Thy ENTER/RETURN key to continue . .") + "\non\n"},
    {"SkipOffTheFileEndCompletes", {"-IF KEY1 = 1", "-RITEW x"}, "", ""},
    {"AnswerSkipOffTheFileEndCompletes", {"-ANSWER 3", "-RITEW x"}, "", ""},
    {"ElseSkipOffTheFileEndCompletes", {"-IF KEY1 = 0", "-IFELSE", "-RITEW x"}, "", ""},
};

class FlowTest : public QuestRunTest, public ::testing::WithParamInterface<FlowCase> {};

// The keys are set before the run because ASK and WAIT read them; each case gives exactly what it
// needs, and anything more would stay unread.
TEST_P(FlowTest, WritesAndEnds) {
  const FlowCase& c = GetParam();
  host.Keys = c.Keys;
  EXPECT_EQ(Run(c.Lines), c.Completed);
  EXPECT_EQ(Body(), c.Body);
}

// The name generator uses each case's Name, so names must be unique and valid as test identifiers.
INSTANTIATE_TEST_SUITE_P(Quest, FlowTest, ::testing::ValuesIn(FlowCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// 7 turns less the 5 spent on entry leaves 2, and the entry cost appears before the header. The
// 500 ms delay comes from the run itself, since the quest has no PAUSE. Writes 0 to 2 are the
// header lines.
TEST_F(QuestRunTest, HeaderTurnsAndFinalClear) {
  knight.TurnsLeft = 7;
  QuestIndexRecord quest;
  quest.Title = "The Bridge";
  quest.Author = "Ostrel";
  QuestText dat = QuestText::FromBytes("-RITEW x\r\n");
  // 10 is the byte length of "-RITEW x\r\n", so the quest spans the whole text.
  quest.FinishPos = 10;
  EXPECT_TRUE(RunQuestScript(host, quest, dat, QuestRunMode::Game));
  EXPECT_EQ(host.Screen, "[TURNS 5]" + Header("The Bridge", "Ostrel") + "x\n[CLS]");
  EXPECT_EQ(knight.TurnsLeft, 2);
  EXPECT_EQ(host.Delayed, 500);
  EXPECT_EQ(host.Writes[0].Fg, 15);
  EXPECT_EQ(host.Writes[1].Fg, 11);
  EXPECT_EQ(host.Writes[2].Fg, 14);
  EXPECT_EQ(host.Writes[3].Fg, 11);  // the run's first colour: light cyan on black
  EXPECT_EQ(host.Writes[3].Bg, 0);
}

// 4 turns is below the entry cost of 5, so the run refuses with a message and a return press,
// writes no header and spends nothing.
TEST_F(QuestRunTest, TooFewTurnsRefusesTheQuest) {
  knight.TurnsLeft = 4;
  EXPECT_FALSE(Run({"-RITEW x"}));
  EXPECT_EQ(host.Screen, "[CLS]" + CentreLine("Thou hast not the Turns remaining this day for") + "\n" +
                             CentreLine("journeying on a Quest..") + "\n\n\n[RET]");
  EXPECT_EQ(knight.TurnsLeft, 4);
}

// 10 turns less 5 for entry leaves 5, and the first -TURNS 3 leaves 2. The second asks for 3 with
// only 2 left, so the quest ends undone before "never" is written.
TEST_F(QuestRunTest, TurnsCommandSpendsOrEndsTheQuestUndone) {
  knight.TurnsLeft = 10;
  EXPECT_FALSE(Run({"-TURNS 3", "-KEY 1 + 9", "-TURNS 3", "-RITEW never"}));
  EXPECT_EQ(Body(), "[TURNS 3]\n" +
                        CentreLine("Thou hast not the Turns remaining this day to finish this Quest!") +
                        "\n\n\n[RET]");
  EXPECT_EQ(knight.TurnsLeft, 2);
  EXPECT_EQ(knight.QuestKeys[1], 9);  // changes made before the failure stay
}

// A negative or zero count spends nothing and logs no [TURNS] marker, and the run still completes.
TEST_F(QuestRunTest, NegativeTurnsSpendNothing) {
  EXPECT_TRUE(Run({"-TURNS -5", "-TURNS 0"}));
  EXPECT_EQ(Body(), "");
}

// ---------------------------------------------------------------- colours --

TEST_F(QuestRunTest, ColourCodesChangeColoursAndBlink) {
  // E = 14 on 9 = blue with blink; "0" and lower-case digits read as 0.
  Run(
      {"-RITEN a\x0B"
       "xE9b\x0B"
       "x12c\x0B"
       "?0fd",
       "plain",
       "-RITEW \x0B"
       "x3A"});
  // Five pieces follow the header: a, b, c, d and "plain"; the code alone on the last line writes
  // no text.
  ASSERT_EQ(host.Writes.size(), HeaderWrites + 5);
  auto w = [&](std::size_t i) { return host.Writes[HeaderWrites + i]; };
  EXPECT_EQ(w(0).Text, "a");
  EXPECT_EQ(std::tuple(w(0).Fg, w(0).Bg, w(0).Blink), std::tuple(11, 0, false));
  EXPECT_EQ(w(1).Text, "b");
  EXPECT_EQ(std::tuple(w(1).Fg, w(1).Bg, w(1).Blink), std::tuple(14, 1, true));
  EXPECT_EQ(w(2).Text, "c");
  EXPECT_EQ(std::tuple(w(2).Fg, w(2).Bg, w(2).Blink), std::tuple(1, 2, false));
  EXPECT_EQ(w(3).Text, "d");
  EXPECT_EQ(std::tuple(w(3).Fg, w(3).Bg, w(3).Blink), std::tuple(0, 0, false));
  EXPECT_EQ(w(4).Text, "plain");  // the colours of the last code stay after its line
  EXPECT_EQ(std::tuple(w(4).Fg, w(4).Bg, w(4).Blink), std::tuple(0, 0, false));
  // A code at the very end takes effect for what follows: 3 on 10 = cyan on green, blinking.
  EXPECT_EQ(Body(), "abcdplain\n\n");
}

// When two codes follow each other the second one wins, so x is 14 on 1 with blink; "\x0Bx3" lacks
// a background digit, so it is cut and y keeps the same colours.
TEST_F(QuestRunTest, TwoCodesInARowAndCodeAtTheEnd) {
  Run({"-RITEW \x0Bx12\x0BxE9", "-RITEN x", "-RITEN \x0Bx3", "-RITEN y"});
  const auto& x = host.Writes[HeaderWrites];
  EXPECT_EQ(std::tuple(x.Fg, x.Bg, x.Blink), std::tuple(14, 1, true));
  const auto& y = host.Writes[HeaderWrites + 1];  // the cut code changed nothing
  EXPECT_EQ(std::tuple(y.Fg, y.Bg, y.Blink), std::tuple(14, 1, true));
}

// -COLOR takes foreground, background and an optional blink word; with the word left out, blink
// goes off. Out-of-range values wrap: 20 becomes 4 and 9 becomes 1, which matches taking them
// modulo 16 and 8.
TEST_F(QuestRunTest, ColorCommandSetsColoursAndBlink) {
  Run({"-COLOR 4 2 1", "-RITEN a", "-COLOR 5 3 7", "-RITEN b", "-COLOR 6 1", "-RITEN c", "-COLOR 20 9 1",
       "-RITEN d"});
  auto w = [&](std::size_t i) {
    const auto& x = host.Writes[HeaderWrites + i];
    return std::tuple(x.Fg, x.Bg, x.Blink);
  };
  EXPECT_EQ(w(0), std::tuple(4, 2, true));
  EXPECT_EQ(w(1), std::tuple(5, 3, true));  // a blink word other than 0 or 1 keeps blink
  EXPECT_EQ(w(2), std::tuple(6, 1, false));
  EXPECT_EQ(w(3), std::tuple(4, 1, true));  // kept within 0-15 and 0-7
}

// ------------------------------------------------------------- the knight --

enum class Field { Experience, Gold, HitPoints, PoisonLevel, Poisoned };

// Get and Put let a table row name one knight field; Put narrows to the field's own type, so row
// values must fit it.
int Get(const KnightRecord& k, Field f) {
  switch (f) {
    case Field::Experience:
      return k.Experience;
    case Field::Gold:
      return k.GoldInHand;
    case Field::HitPoints:
      return k.HitPoints;
    case Field::PoisonLevel:
      return k.PoisonLevel;
    case Field::Poisoned:
      return k.Poisoned;
  }
  return 0;
}

void Put(KnightRecord& k, Field f, int v) {
  switch (f) {
    case Field::Experience:
      k.Experience = static_cast<std::int16_t>(v);
      break;
    case Field::Gold:
      k.GoldInHand = v;
      break;
    case Field::HitPoints:
      k.HitPoints = static_cast<std::int16_t>(v);
      break;
    case Field::PoisonLevel:
      k.PoisonLevel = static_cast<std::uint8_t>(v);
      break;
    case Field::Poisoned:
      k.Poisoned = static_cast<std::uint8_t>(v);
      break;
  }
}

// The knight's field F is set to Before, Line is run as a one-line quest, and F must then equal
// After.
struct KnightCase {
  std::string Line;
  Field F;
  int Before, After;
};

// Worked bounds: experience stops at 32767 and at 0, and "+ -5" and "* 5" leave it unchanged. Gold
// stops at 0 and at the int32 maximum, so 2147483600 + 100 gives 2147483647. Health is capped by
// the MaxHitPoints of 30 set in SetUp, and poison level is capped at 10, with the Poisoned flag
// following it.
const KnightCase KnightCases[] = {
    {"-EXPER + 100", Field::Experience, 32700, 32767},
    {"-EXPER - 50", Field::Experience, 20, 0},
    {"-EXPER + -5", Field::Experience, 20, 20},
    {"-EXPER * 5", Field::Experience, 20, 20},
    {"-GOLD - 500", Field::Gold, 300, 0},
    {"-GOLD + 250", Field::Gold, 300, 550},
    {"-GOLD + 100", Field::Gold, 2147483600, 2147483647},
    {"-HP + 50", Field::HitPoints, 20, 30},
    {"-HP - 5", Field::HitPoints, 20, 15},
    {"-HP x 5", Field::HitPoints, 40, 30},  // any line lowers health above the maximum
    {"-POISON + 25", Field::PoisonLevel, 0, 10},
    {"-POISON + 25", Field::Poisoned, 0, 1},
    {"-POISON - 25", Field::PoisonLevel, 10, 0},
    {"-POISON - 25", Field::Poisoned, 1, 0},
    {"-POISON x 3", Field::PoisonLevel, 5, 2},
    {"-POISON + 256", Field::Poisoned, 0, 0},  // byte arithmetic wraps to 0
};

class KnightEffectTest : public QuestRunTest, public ::testing::WithParamInterface<KnightCase> {};

// Every row must complete (return true), and the line is printed on failure so the failing row can
// be named.
TEST_P(KnightEffectTest, ChangesAndClamps) {
  const KnightCase& c = GetParam();
  Put(knight, c.F, c.Before);
  EXPECT_TRUE(Run({c.Line}));
  EXPECT_EQ(Get(knight, c.F), c.After) << c.Line;
}

// No name generator is given here, so failures are reported by the row's position in the table.
INSTANTIATE_TEST_SUITE_P(Quest, KnightEffectTest, ::testing::ValuesIn(KnightCases));

// 20 - 1000 is stored as -980 with no floor, and the host's death check then throws before "never"
// is written.
TEST_F(QuestRunTest, HealthAtZeroStopsTheRunThroughDeathCheck) {
  EXPECT_THROW(Run({"-HP - 1000", "-RITEW never"}), KnightDied);
  EXPECT_EQ(knight.HitPoints, -980);
}

// "GOLD", "G" and "gold" all read GoldInHand: with 99 in hand, < 100 and = 99 are true and > 99 is
// false.
TEST_F(QuestRunTest, IfGoldComparesGoldInHand) {
  knight.GoldInHand = 99;
  Run({"-IF GOLD < 100", "-RITEW less", "-IFEND", "-IF G = 99", "-RITEW equal", "-IFEND", "-IF gold > 99",
       "-RITEW more", "-IFEND"});
  EXPECT_EQ(Body(), "less\nequal\n");
}

// In game mode the keys are the knight's QuestKeys and keep their changes even though EXIT makes
// the run return false: 5 + 300 caps at 255, 40 - 10 gives 30, and 7 - 9 floors at 0.
TEST_F(QuestRunTest, KeysAreTheKnightsAndSurviveTheRun) {
  knight.QuestKeys[2] = 40;
  EXPECT_FALSE(Run({"-KEY 5 + 300", "-KEY 2 - 10", "-KEY 3 + 7", "-KEY 3 - 9", "-EXIT"}));
  EXPECT_EQ(knight.QuestKeys[5], 255);
  EXPECT_EQ(knight.QuestKeys[2], 30);
  EXPECT_EQ(knight.QuestKeys[3], 0);
}

// An attribute word reads the knight's attribute, so {15, 3, 2} gives 18 and {12, 0, 0} gives 12;
// the number -1 is stored as 255 and the unknown word "xyz" as 0.
TEST_F(QuestRunTest, SetTakesAttributesWithBonus) {
  knight.Strength = {15, 3, 2};
  knight.Charisma = {12, 0, 0};
  Run({"-SET KEY1 str", "-SET KEY2 CHA", "-SET KEY3 -1", "-SET KEY4 xyz"});
  EXPECT_EQ(knight.QuestKeys[1], 18);
  EXPECT_EQ(knight.QuestKeys[2], 12);
  EXPECT_EQ(knight.QuestKeys[3], 255);
  EXPECT_EQ(knight.QuestKeys[4], 0);
}

// The two scripted draws are 5 and 99. 1 to 7 gives 1 + 5 = 6 and 1 to 3 gives 1 + 99 mod 2 = 2;
// equal or reversed bounds store lo and draw nothing, so both draws are used up.
TEST_F(QuestRunTest, RndKeyDrawsFromLoToBelowHi) {
  ScriptRandom({5, 99});
  Run({"-RNDKEY KEY1 1 7", "-RNDKEY KEY2 4 4", "-RNDKEY KEY3 9 2", "-RNDKEY KEY4 1 3"});
  EXPECT_EQ(knight.QuestKeys[1], 6);  // 1 + 5
  EXPECT_EQ(knight.QuestKeys[2], 4);  // hi = lo: lo, no draw
  EXPECT_EQ(knight.QuestKeys[3], 9);  // hi below lo: lo, no draw
  EXPECT_EQ(knight.QuestKeys[4], 2);  // 1 + 99 mod 2
  EXPECT_EQ(ScriptedDrawsLeft(), 0u);
}

// ---------------------------------------------------------------- battles --

struct FoeCase {
  std::string Line;
  // The option set the line must pass to SetBattleOptions; Screen is the expected body.
  QuestBattleOptions Options;
  std::string Screen;
};

// Builds an option set with only these four fields chosen and every other field left at its
// default.
QuestBattleOptions Only(bool flee, bool move, int strike, int range) {
  QuestBattleOptions o;
  o.MayFlee = flee;
  o.MayMove = move;
  o.FirstStrike = strike;
  o.Range = range;
  return o;
}

// Option words are read without regard to case: ATTACK gives FirstStrike 2, CLOSE gives Range 1
// and BRAVE changes nothing. Foe 255, foe 0 and a missing number still pass options but start no
// fight.
const FoeCase FoeCases[] = {
    {"-FOE 7", {}, "[FOE 7]"},
    {"-FOE 7 flee", Only(true, false, 0, 0), "[FOE 7]"},
    {"-FOE 7 MOVE", Only(false, true, 0, 0), "[FOE 7]"},
    {"-FOE 7 ATTACK", Only(false, false, 2, 0), "[FOE 7]"},
    {"-FOE 7 CLOSE", Only(false, false, 0, 1), "[FOE 7]"},
    {"-FOE 7 BRAVE", Only(false, false, 0, 0), "[FOE 7]"},
    {"-FOE 7 FLEE ATTACK CLOSE", Only(true, false, 2, 1), "[FOE 7]"},
    {"-FOE 254", {}, "[FOE 254]"},
    {"-FOE 255", {}, ""},
    {"-FOE 0 FLEE", Only(true, false, 0, 0), ""},
    {"-FOE", {}, ""},
};

class FoeTest : public QuestRunTest, public ::testing::WithParamInterface<FoeCase> {};

// Each FOE line must pass options exactly once, even when no fight follows.
TEST_P(FoeTest, SetsOptionsThenFights) {
  const FoeCase& c = GetParam();
  Run({c.Line});
  ASSERT_EQ(host.Options.size(), 1u);
  EXPECT_EQ(host.Options[0], c.Options);
  EXPECT_EQ(Body(), c.Screen);
}

INSTANTIATE_TEST_SUITE_P(Quest, FoeTest, ::testing::ValuesIn(FoeCases));

// Both commands use the same banner; RNDFOE passes default options, while RNDMON clears
// FoeKindWanted and sets MonsterWanted.
TEST_F(QuestRunTest, RandomFoesAndMonsters) {
  Run({"-RNDFOE", "-RNDMON"});
  EXPECT_EQ(Body(), "[RANDOM Thou dost join in battle!][RANDOM Thou dost join in battle!]");
  ASSERT_EQ(host.Options.size(), 2u);
  EXPECT_EQ(host.Options[0], QuestBattleOptions{});
  QuestBattleOptions monsters;
  monsters.FoeKindWanted = false;
  monsters.MonsterWanted = true;
  EXPECT_EQ(host.Options[1], monsters);
}

// ---------------------------------------------------------------- pausing --

TEST_F(QuestRunTest, PauseWaitsInTheGame) {
  // A waiting key does not shorten a game-mode pause, so the full 1200 ms is added; -5 adds
  // nothing; 500 is the run's own delay.
  host.Keys = "q";
  Run({"-PAUSE 1200", "-PAUSE -5"});
  EXPECT_EQ(host.Delayed, 500 + 1200);
}

// With no key waiting, a test-run pause makes thirty 1 ms delays on top of the run's 500. In the
// second run the waiting "y" stops the pause at once and is left unread, so ASK then takes it.
TEST_F(QuestRunTest, TestRunPauseEndsAtAKeyAndKeepsIt) {
  Run({"-PAUSE 30"}, QuestRunMode::TestRun);
  EXPECT_EQ(host.Delayed, 500 + 30);
  EXPECT_EQ(host.DelayCalls, 1 + 30);  // steps of 1 ms

  host = FakeHost{};
  host.Keys = "y";
  Run({"-PAUSE 30", "-ASK Y", "-ANSWER 1", "-RITEW kept", "-ENDANS 1"}, QuestRunMode::TestRun);
  EXPECT_EQ(host.Delayed, 500);
  EXPECT_EQ(Body(), "kept\n");
}

// --------------------------------------------------------------- test run --

TEST_F(QuestRunTest, TestRunUsesOwnKeysAndPassesOverTheKnight) {
  // A test run starts from a key table of its own, so KEY1 reads 0 although the knight holds 5,
  // and the knight's keys stay untouched. Reading an attribute gives 20 here, and Z in the ASK
  // list is an answer. The effects on experience, gold, health, poison, turns and battles are all
  // passed over: no [TURNS] marker, no battle options, and health still 20.
  knight.QuestKeys[1] = 5;
  knight.GoldInHand = 0;
  host.Keys = "ZY";
  EXPECT_TRUE(Run({"-IF KEY1 = 0",  "-RITEW fresh",     "-IFEND",    "-KEY 1 + 3",   "-SET KEY2 wis",
                   "-IF KEY2 = 20", "-RITEW twenty",    "-IFEND",    "-IF GOLD = 0", "-RITEW gold-as-key",
                   "-IFEND",        "-EXPER + 9",       "-GOLD + 9", "-HP - 900",    "-POISON + 3",
                   "-TURNS 200",    "-FOE 3",           "-RNDFOE",   "-RNDMON",      "-ASK YZ",
                   "-ANSWER 2",     "-RITEW z-answers", "-ENDANS 2"},
                  QuestRunMode::TestRun));
  EXPECT_EQ(Body(), "fresh\ntwenty\ngold-as-key\nz-answers\n");
  EXPECT_EQ(host.Screen.find("[TURNS"), std::string::npos);
  EXPECT_TRUE(host.Options.empty());
  EXPECT_EQ(knight.QuestKeys[1], 5);
  EXPECT_EQ(knight.GoldInHand, 0);
  EXPECT_EQ(knight.HitPoints, 20);
}

// Both runs share one host, so the screen holds both; the check at its end shows KEY1 back at 0 in
// the second run.
TEST_F(QuestRunTest, TestRunKeysStartAtZeroEachRun) {
  Run({"-KEY 1 + 3"}, QuestRunMode::TestRun);
  Run({"-IF KEY1 = 0", "-RITEW zero", "-IFEND"}, QuestRunMode::TestRun);
  EXPECT_TRUE(host.Screen.ends_with("zero\n[CLS]"));
}

TEST_F(QuestRunTest, TestRunIgnoresZ) {
  // In a test run Z opens no menu and is not in the list, so it is passed over and "n" picks
  // answer 2.
  host.Keys = "Zn";
  Run({"-ASK YN", "-ANSWER 2", "-RITEW no", "-ENDANS 2"}, QuestRunMode::TestRun);
  EXPECT_EQ(Body(), "no\n");
}

// ------------------------------------------------------- limits and damage --

TEST_F(QuestRunTest, SkipPastFinishEndsTheRunCompleted) {
  // The skip reads into the next quest's lines, stops at its IFEND, and the
  // run ends there because that lies past FinishPos.
  EXPECT_TRUE(
      RunBuilt(Build({"-IF KEY1 = 1", "-RITEW x"}, "", "-RITEW other\r\n-IFEND\r\n-RITEW beyond\r\n")));
  // The skip stops at the IFEND that follows the quest, which lies past FinishPos, so nothing is
  // written and the run counts as completed.
  EXPECT_EQ(Body(), "");
}

TEST_F(QuestRunTest, DeepGosubsPastTheStackAreIgnored) {
  // Each pass calls label 1 again; the 101st call finds the stack full and
  // falls through, and the 100 returns unwind, each writing "r".
  Run({":1", "-KEY 1 + 1", "-IF KEY1 > 120", "-GOTO 2", "-IFEND", "-GOSUB 1", "-RITEN r", "-RETURN", ":2",
       "-RITEW bottom", "-RETURN"});
  // That is 101 "r"s: one from the call that fell through, and one after each of the 100 returns.
  // The final RETURN meets an empty stack and falls through to label 2. KEY1 ending at 101 shows
  // the > 120 branch never ran.
  EXPECT_EQ(Body(), std::string(101, 'r') + "bottom\n");
  EXPECT_EQ(knight.QuestKeys[1], 101);
}

// 100 true IFs fill the table, and the 101 IFENDs close them with one left over, which is ignored
// as stray. The final IF/IFELSE then works normally, showing the table ends empty.
TEST_F(QuestRunTest, IfsNestedPastTheTableAreIgnored) {
  std::vector<std::string> lines(100, "-IF KEY1 = 0");
  lines.push_back("-IF KEY1 = 9");  // the 101st: passed over, so its false condition skips nothing
  lines.push_back("-RITEW inner");
  lines.insert(lines.end(), 101, "-IFEND");
  for (const char* s : {"-IF KEY1 = 1", "-RITEW no", "-IFELSE", "-RITEW else", "-IFEND"}) lines.push_back(s);
  Run(lines);
  EXPECT_EQ(Body(), "inner\nelse\n");
}

TEST_F(QuestRunTest, PositionsOutsideTheFile) {
  // Label 5 points far past the end of the file and FinishPos can never be reached, so the jump
  // alone ends the run.
  BuiltQuest q = Build({"-GOTO 5", "-RITEW one"});
  q.Index.Labels[5] = 1 << 30;
  q.Index.FinishPos = std::numeric_limits<std::int32_t>::max();
  EXPECT_TRUE(RunBuilt(q));  // the end of the file ends the run
  EXPECT_EQ(Body(), "");

  host = FakeHost{};
  host.KnightPtr = &knight;
  q = Build({"-RITEW one", "-RITEN no line end"});
  // The trailing "\r\n" is cut too, so the last line has no line end and must still be written
  // whole.
  q.Index.StartPos = -40;  // read as the start
  q.Dat.resize(q.Dat.size() - 2);
  EXPECT_TRUE(RunBuilt(q));
  EXPECT_EQ(Body(), "one\nno line end");

  host = FakeHost{};
  host.KnightPtr = &knight;
  // A negative FinishPos lies before every line, so the run ends completed before writing
  // anything.
  q.Index.FinishPos = -1;
  EXPECT_TRUE(RunBuilt(q));
  EXPECT_EQ(Body(), "");
}

// The loop reads no keys, so only the host's Idle can stop it. Idles is not reset between the
// runs, so in the second run the first Idle already throws; that only proves the test-run loop
// calls Idle at all.
TEST_F(QuestRunTest, EndlessLoopStillReachesTheHost) {
  host.IdleLimit = 5;
  EXPECT_THROW(Run({":1", "-KEY 1 + 1", "-GOTO 1"}), HostStop);
  EXPECT_EQ(host.Idles, 5);
  EXPECT_THROW(
      Run({"-GOSUB 1", ":1", "-IF KEY1 = 77", "-IFEND", "-RETURN", "-GOTO START"}, QuestRunMode::TestRun),
      HostStop);
}

// Random DATs and index positions: every run returns (or is ended by the
// host), writes only sane colours and never touches a slot outside a table.
TEST(QuestFuzz, RandomScriptsAlwaysEnd) {
  // The fixed seed makes every run reproducible, so a failing DAT can be regenerated.
  std::mt19937 gen(20261212);
  // Uniform enough for a fuzz test: a value in [0, n) by modulo.
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  const char* words[] = {"ASK",   "ANSWER", "ENDANS", "CLEAR",  "COLOR",  "EXIT",   "EXPER", "GOLD",
                         "HP",    "POISON", "TURNS",  "KEY",    "SET",    "RNDKEY", "IF",    "IFELSE",
                         "IFEND", "GOTO",   "GOSUB",  "RETURN", "RITEC",  "RITEJ",  "RITEN", "RITEW",
                         "PAUSE", "WAIT",   "FOE",    "RNDFOE", "RNDMON", "BOGUS"};
  const char* args[] = {"0",      "1",     "2",      "-1",     "100",   "101",    "255",     "300",
                        "-32768", "99999", "+",      "-",      "=",     "<",      ">",       "KEY1",
                        "KEY0",   "K",     "KEY100", "KEY999", "GOLD",  "STR",    "START",   "FINISH",
                        "YNZ",    "FLEE",  "CLOSE",  "\x0B",   "\x0Bx", "\x0BxF", "\x0BxFF", "x"};
  // Two seconds of this process's own time, however busy the machine is with
  // other tests.
  const std::clock_t deadline = std::clock() + 2 * CLOCKS_PER_SEC;
  int runs = 0;
  // The cap is 4000 runs or the deadline, whichever comes first; std::clock counts processor time,
  // so a slow machine simply runs fewer cases.
  for (; runs < 4000 && std::clock() < deadline; ++runs) {
    std::string dat;
    const int lines = pick(60);
    for (int i = 0; i < lines; ++i) {
      // One line in five is up to 299 random bytes, which may include line ends, code characters
      // or nothing readable.
      if (pick(5) == 0) {
        const int n = pick(300);
        for (int j = 0; j < n; ++j) dat += static_cast<char>(pick(256));
      } else {
        // One command line in four starts with "." rather than "-", and argument gaps are
        // sometimes doubled so the parsing of blanks is exercised.
        dat += std::string(pick(4) == 0 ? "." : "-") + words[pick(std::size(words))];
        for (int j = pick(5); j > 0; --j)
          dat += std::string(pick(6) == 0 ? "  " : " ") + args[pick(std::size(args))];
      }
      // An empty ending joins this line to the next, so the lines also run together.
      const char* ends[] = {"\r\n", "\r", "\n", ""};
      dat += ends[pick(4)];
    }
    const int size = static_cast<int>(dat.size());
    // Positions fall inside the text, before it, past its end, or at the int32 extremes.
    auto position = [&] {
      switch (pick(4)) {
        case 0:
          return pick(size + 1);
        case 1:
          return -pick(1000);
        case 2:
          return size + pick(1000);
        default:
          return pick(2) ? std::numeric_limits<std::int32_t>::max()
                         : std::numeric_limits<std::int32_t>::min();
      }
    };
    QuestIndexRecord quest;
    quest.StartPos = position();
    // Two runs in three end at the real end of the text, so a quest body is mostly reachable.
    quest.FinishPos = pick(3) ? size : position();
    for (int l = 1; l <= 100; ++l) quest.Labels[l] = position();

    KnightRecord knight;
    // The full byte range means some knights have too few turns and are refused at entry.
    knight.TurnsLeft = static_cast<std::uint8_t>(pick(256));
    knight.HitPoints = static_cast<std::int16_t>(1 + pick(100));
    knight.MaxHitPoints = 100;
    knight.GoldInHand = pick(1000);
    knight.PoisonLevel = static_cast<std::uint8_t>(pick(11));
    FakeHost host;
    host.KnightPtr = &knight;
    // Stops loops that never read a key; 200 keeps each run short.
    host.IdleLimit = 200;
    // Answer letters, Z, Q and Enter are mixed with arbitrary bytes, so ASK, WAIT and pauses all
    // get both usable and unusable keys.
    for (int k = 0; k < 50; ++k) host.Keys += static_cast<char>(pick(2) ? "YNZQ\r"[pick(5)] : pick(256));
    QuestText text = QuestText::FromBytes(dat);
    // Only the fake's two exceptions count as a normal end; any other exception leaves the test
    // and fails it.
    try {
      RunQuestScript(host, quest, text, pick(2) ? QuestRunMode::Game : QuestRunMode::TestRun);
    } catch (const HostStop&) {
    } catch (const KnightDied&) {
    }
    // Colour codes and COLOR arguments are random, yet every write must still carry a foreground
    // of 0 to 15 and a background of 0 to 7.
    for (const auto& w : host.Writes) {
      ASSERT_TRUE(w.Fg >= 0 && w.Fg <= 15 && w.Bg >= 0 && w.Bg <= 7) << w.Fg << "/" << w.Bg;
    }
    // Whatever the effect lines did, the knight's experience, gold, poison and health must stay
    // within the bounds the knight-effect table shows.
    ASSERT_TRUE(knight.Experience >= 0 && knight.GoldInHand >= 0 && knight.PoisonLevel <= 10);
    ASSERT_LE(knight.HitPoints, knight.MaxHitPoints);
  }
  // More than 100 runs must fit in the deadline, so a slowdown in the interpreter shows up here as
  // a failure.
  EXPECT_GT(runs, 100);
}

}  // namespace
