/*
 * Tests the quest compiler, which turns a quest script into a pair: a DAT holding only the command
 * lines, each ended with CR LF, and an index of nine 580-byte records with title, author, label
 * positions, start and finish offsets and random filler. The unit tests call CompileQuestScript
 * directly. They fix the filler draws with ScriptRandom or sample them with SeedRandom, and check
 * each error with its script line number and message. The program tests run the quiller binary in
 * a scratch directory, feeding keys on standard input or a pseudo-terminal. They check the files
 * it leaves, its coloured listing and menu, and that it gives the terminal modes back.
 */
#include <gtest/gtest.h>
#include <termios.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <set>

#include "Process.h"
#include "TestSupport.h"
#include "quest/Compiler.h"
#include "random/Random.h"

namespace {

// Lines joined with CR LF, as a DOS editor writes them.
std::string Script(std::initializer_list<std::string_view> lines) {
  // Every line gets CR LF, the last one included, so Script({"a", "b"}) gives "a\r\nb\r\n".
  std::string text;
  for (std::string_view line : lines) text.append(line).append("\r\n");
  return text;
}

// Writes the value little-endian, lowest byte first: 30 becomes the bytes 30, 0, 0, 0.
void PutI32(std::string& bytes, std::size_t offset, std::int32_t v) {
  for (int i = 0; i < 4; ++i)
    bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Writes a length byte and then the text. The string must already reach past the text's end, as
// the 5220 zero bytes here do.
void PutString(std::string& bytes, std::size_t offset, std::string_view text) {
  bytes[offset] = static_cast<char>(text.size());
  bytes.replace(offset + 1, text.size(), text);
}

// Filler draws for one record, chosen so that each part shows its formula at
// both ends of its range: Random(10) 5 and 6 give 0 and 1, Random(127) 0 and
// 126 give 48 and 174, Random(255) 254 and 0 give 254 and 0. The first draw of
// the third part is the record's number, so the record order shows too.
std::vector<int> FillerDraws(int record) {
  // Each record takes 75 draws, one for each filler byte, in three runs of 25.
  std::vector<int> draws;
  for (int i = 0; i < 25; ++i) draws.push_back(i % 2 ? 6 : 5);
  for (int i = 0; i < 25; ++i) draws.push_back(i % 2 ? 126 : 0);
  for (int i = 0; i < 25; ++i) draws.push_back(i == 0 ? record : i % 2 ? 0 : 254);
  return draws;
}
void PutFiller(std::string& bytes, std::size_t recordOffset, int record) {
  std::vector<int> draws = FillerDraws(record);
  for (std::size_t i = 0; i < 75; ++i) {
    // Works out the expected byte from the draw on its own, without the compiler, so a mismatch
    // points at the compiler's formula. The bytes go at 505 through 579, the record's last 75
    // bytes, because 505 + 75 = 580.
    int v = i < 25 ? (draws[i] > 5 ? 1 : 0) : i < 50 ? 48 + draws[i] : draws[i];
    bytes[recordOffset + 505 + i] = static_cast<char>(v);
  }
}

// A quest of a start line, a 28-character command, label 1, a 7-character
// command and a finish line; then a second quest of one command.
const std::string WorkedExample = Script({
    "-TITLE The Worked Example",
    "-AUTHOR Aldous Quill",
    ":START",
    "-RITEJ The gate stands open.",
    ":LABEL 1",
    "-GOTO 1",
    ":FINISH",
    "-TITLE Second",
    ":START",
    "-EXIT",
    ":FINISH",
});

// Nine records times 75 draws makes 675 scripted draws. The unused records 3 to 9 must take theirs
// too, in record order, or the draw count and the filler bytes will not match.
TEST(QuestCompiler, WorkedExampleGivesByteExactPair) {
  std::vector<int> draws;
  for (int r = 0; r < 9; ++r) {
    auto d = FillerDraws(r);
    draws.insert(draws.end(), d.begin(), d.end());
  }
  ScriptRandom(draws);
  CompileResult result = CompileQuestScript(WorkedExample);
  EXPECT_EQ(ScriptedDrawsLeft(), 0u) << "75 draws for each of the nine records";
  ASSERT_TRUE(result.Errors.empty());

  // "-RITEJ The gate stands open." is 28 characters, so 30 bytes with CR LF. "-GOTO 1" adds 9
  // bytes, reaching 39, and "-EXIT" adds 7, reaching 46.
  EXPECT_EQ(result.Dat, "-RITEJ The gate stands open.\r\n-GOTO 1\r\n-EXIT\r\n");
  EXPECT_EQ(result.Index[0].StartPos, 0);
  // Label 1 sits after the first command line, at 28 + 2 = 30.
  EXPECT_EQ(result.Index[0].Labels[1], 30);
  EXPECT_EQ(result.Index[0].FinishPos, 39);

  // 5220 is 9 × 580. In each record the title takes a length byte and 60 characters (0 to 60), and
  // the author takes 1 + 35 bytes (61 to 96). One hundred four-byte labels fill 97 to 496, with
  // label n at 97 + 4 × (n − 1). StartPos is at 497 and FinishPos at 501.
  std::string idx(5220, '\0');
  PutString(idx, 0, "The Worked Example");
  PutString(idx, 61, "Aldous Quill");
  PutI32(idx, 97, 30);  // label 1
  PutI32(idx, 497, 0);
  PutI32(idx, 501, 39);
  // The second record starts at 580. Its quest begins where quest 1 finished (39) and ends 7 bytes
  // later, after "-EXIT\r\n".
  PutString(idx, 580 + 0, "Second");
  PutI32(idx, 580 + 497, 39);
  PutI32(idx, 580 + 501, 46);
  for (int r = 0; r < 9; ++r) PutFiller(idx, 580 * static_cast<std::size_t>(r), r);
  std::string encoded = EncodeQuestIndexFile(result.Index);
  ASSERT_EQ(encoded.size(), idx.size());
  // Bytes are compared one at a time so that a failure names the record, counted from 1, and the
  // offset within it.
  for (std::size_t i = 0; i < idx.size(); ++i)
    ASSERT_EQ(static_cast<int>(static_cast<std::uint8_t>(encoded[i])),
              static_cast<int>(static_cast<std::uint8_t>(idx[i])))
        << "IDX byte " << i << " (record " << i / 580 + 1 << ", offset " << i % 580 << ")";
}

// Uses the real generator over 20 compiles of an empty script, so every record is filler only.
// Each third must stay within the range the worked example shows at its ends.
TEST(QuestCompiler, FillerStaysInItsRanges) {
  SeedRandom(20261212);
  for (int run = 0; run < 20; ++run) {
    CompileResult result = CompileQuestScript("");
    for (const QuestIndexRecord& r : result.Index) {
      for (std::size_t i = 0; i < 25; ++i) EXPECT_LE(r.Filler[i], 1);
      for (std::size_t i = 25; i < 50; ++i) {
        EXPECT_GE(r.Filler[i], 48);
        EXPECT_LE(r.Filler[i], 174);
      }
      for (std::size_t i = 50; i < 75; ++i) EXPECT_LE(r.Filler[i], 254);
    }
  }
}

TEST(QuestCompiler, KeepsOnlyCommandLinesLessTheirLeadingBlanks) {
  // Only lines whose first non-blank is '-' are kept. Remarks, plain text, blank lines and an
  // unknown section line are dropped without an error. Unknown command words are copied unchecked.
  std::string script = Script({
      "   -RITEW  Two  blanks kept inside and after  ",
      "; a remark",
      ". a remark of the game's own kind, still no command",
      "Plain text meant for the screen",
      "",
      "      ",
      ":somewhere else",
      "-NOSUCHWORD 1 2 3",
  });
  // A lone LF, a lone CR and a missing final line end each close a line. Every kept line is
  // written back with CR LF.
  script += "-CLEAR\n-RITEC lone LF above, lone CR next\r-EXIT";  // mixed line ends, no final one
  CompileResult result = CompileQuestScript(script);
  ASSERT_TRUE(result.Errors.empty());
  EXPECT_EQ(result.Dat,
            "-RITEW  Two  blanks kept inside and after  \r\n"
            "-NOSUCHWORD 1 2 3\r\n"
            "-CLEAR\r\n"
            "-RITEC lone LF above, lone CR next\r\n"
            "-EXIT\r\n");
  // With no START, LABEL or FINISH line, the listing stays empty.
  EXPECT_TRUE(result.Listing.empty());
}

TEST(QuestCompiler, CutsScriptLinesTo255Characters) {
  // The line is 307 characters long, 2 blanks included once prefixed.
  std::string longLine = "-RITEW " + std::string(300, 'x');
  CompileResult result = CompileQuestScript("  " + longLine + "\r\n-EXIT\r\n");
  // The cut comes before the leading blanks go: 255 characters, 2 of them blanks.
  EXPECT_EQ(result.Dat, longLine.substr(0, 253) + "\r\n-EXIT\r\n");
}

TEST(QuestCompiler, SectionLinesRecordPositionsPerQuest) {
  CompileResult result = CompileQuestScript(Script({
      ":start",      // quest 1 starts before its first command: 0
      ":LaBeL 5",    // right after the start: the same position
      "-RITEW one",  // 0..12
      ":label 7",    // 12
      "-RITEW two",  // 12..24
      ":LABEL 7",    // set again: the later position counts
      "-EXIT",       // 24..31
      ":Finish",     // 31
      ":START",      // quest 2 at 31
      ":LABEL 5",    // quest 2's own label 5
      "-EXIT",       // 31..38
      ":FINISH",     // 38
      "-RITEW after every quest",
  }));
  ASSERT_TRUE(result.Errors.empty());
  const QuestIndexRecord& q1 = result.Index[0];
  const QuestIndexRecord& q2 = result.Index[1];
  EXPECT_EQ(q1.StartPos, 0);
  EXPECT_EQ(q1.Labels[5], 0);
  EXPECT_EQ(q1.Labels[7], 24);
  EXPECT_EQ(q1.FinishPos, 31);
  EXPECT_EQ(q2.StartPos, 31);
  EXPECT_EQ(q2.Labels[5], 31);
  EXPECT_EQ(q2.Labels[7], 0);
  EXPECT_EQ(q2.FinishPos, 38);
  // Quests 3 to 9 never start, so both their positions stay 0. The trailing command line after the
  // last FINISH changes no record.
  for (std::size_t i = 2; i < result.Index.size(); ++i) {
    EXPECT_EQ(result.Index[i].StartPos, 0);
    EXPECT_EQ(result.Index[i].FinishPos, 0);
  }
}

TEST(QuestCompiler, ListsEveryPositionInItsColour) {
  // The listing shows each label as written ("07", "+12") but stores the parsed number, so labels
  // 7 and 12 are set. "-RITEW x" is 8 + 2 = 10 bytes, so label 12 and both finishes land at 10.
  CompileResult result = CompileQuestScript(Script({
      ":START",
      ":LABEL 07",
      "-RITEW x",
      ":LABEL +12",
      ":FINISH",
      ":START",
      ":FINISH",
  }));
  ASSERT_TRUE(result.Errors.empty());
  ASSERT_EQ(result.Listing.size(), 6u);
  auto line = [&](std::size_t i) { return std::pair(result.Listing[i].Text, result.Listing[i].Colour); };
  // START and FINISH entries take colour 11 and LABEL entries colour 7. Note the two blanks after
  // "START:".
  EXPECT_EQ(line(0), std::pair(std::string(" Quest: 1  START:  0"), 11));
  EXPECT_EQ(line(1), std::pair(std::string(" Quest: 1  LABEL: 07 @ 0"), 7));
  EXPECT_EQ(line(2), std::pair(std::string(" Quest: 1  LABEL: +12 @ 10"), 7));
  EXPECT_EQ(line(3), std::pair(std::string(" Quest: 1  FINISH: 10"), 11));
  EXPECT_EQ(line(4), std::pair(std::string(" Quest: 2  START:  10"), 11));
  EXPECT_EQ(line(5), std::pair(std::string(" Quest: 2  FINISH: 10"), 11));
  EXPECT_EQ(result.Index[0].Labels[7], 0);
  EXPECT_EQ(result.Index[0].Labels[12], 10);
}

TEST(QuestCompiler, TitlesAndAuthorsBelongToTheCurrentQuest) {
  const std::string longTitle = "A title of more than sixty characters, which the index cuts short";
  const std::string longAuthor = "An author whose name runs past thirty-five";
  // A later TITLE replaces an earlier one in the same quest. The blanks between the command word
  // and the title go, while inner and trailing blanks stay. After a FINISH, TITLE and AUTHOR
  // belong to the next quest, even one with no START.
  CompileResult result = CompileQuestScript(Script({
      "-TITLE First try",
      "-title   The  Real   Title  ",  // lower case; from the second word on, blanks kept
      "-AUTHOR " + longAuthor,
      ":START",
      ":FINISH",
      "-TITLE " + longTitle,  // after quest 1's finish: quest 2's
      ":FINISH",
      "-TITLE",  // no second word: an empty title
      "-Author Solo",
  }));
  ASSERT_TRUE(result.Errors.empty());
  // TITLE and AUTHOR lines are not written to the DAT, and the script has no other command.
  EXPECT_EQ(result.Dat, "");
  EXPECT_EQ(result.Index[0].Title, "The  Real   Title  ");
  EXPECT_EQ(result.Index[0].Author, longAuthor.substr(0, 35));
  EXPECT_EQ(result.Index[1].Title, longTitle.substr(0, 60));
  EXPECT_EQ(result.Index[1].Author, "");
  EXPECT_EQ(result.Index[2].Title, "");
  EXPECT_EQ(result.Index[2].Author, "Solo");
}

TEST(QuestCompiler, NineQuestsFitAndATenthIsRefused) {
  std::string nine;
  for (int q = 1; q <= 9; ++q)
    nine += Script({"-TITLE Quest " + std::to_string(q), ":START", "-EXIT", ":FINISH"});
  CompileResult fits = CompileQuestScript(nine);
  EXPECT_TRUE(fits.Errors.empty());
  EXPECT_EQ(fits.Index[8].Title, "Quest 9");
  // Each quest holds one 7-byte "-EXIT\r\n", so quest 9 finishes at 9 × 7 = 63.
  EXPECT_EQ(fits.Index[8].FinishPos, 63);

  // Lines 37 on belong to a tenth quest; command lines alone do no harm.
  CompileResult tenth =
      CompileQuestScript(nine + Script({"-RITEW outside every quest", "-TITLE Quest 10", "-AUTHOR Nobody",
                                        ":START", ":LABEL 1", ":FINISH"}));
  std::vector<std::pair<int, std::string>> errors;
  for (const QuestCompileError& e : tenth.Errors) errors.push_back({e.Line, e.Message});
  EXPECT_EQ(errors, (std::vector<std::pair<int, std::string>>{
                        {38, "TITLE of a tenth quest: a pair holds at most nine quests"},
                        {39, "AUTHOR of a tenth quest: a pair holds at most nine quests"},
                        {40, "START of a tenth quest: a pair holds at most nine quests"},
                        {41, "LABEL of a tenth quest: a pair holds at most nine quests"},
                        {42, "FINISH of a tenth quest: a pair holds at most nine quests"},
                    }));
  // Filler is left out because each compile draws it afresh.
  for (std::size_t i = 0; i < 9; ++i) {  // the nine records as before (Filler aside)
    EXPECT_EQ(tenth.Index[i].Title, fits.Index[i].Title);
    EXPECT_EQ(tenth.Index[i].Author, fits.Index[i].Author);
    EXPECT_EQ(tenth.Index[i].Labels, fits.Index[i].Labels);
    EXPECT_EQ(tenth.Index[i].StartPos, fits.Index[i].StartPos);
    EXPECT_EQ(tenth.Index[i].FinishPos, fits.Index[i].FinishPos);
  }
}

// A script and the single error it must give: the 1-based script line and the message.
struct Rejection {
  std::vector<std::string> Lines;
  int Line;
  std::string Message;
};

TEST(QuestCompiler, RejectsWhatTheIndexAndInterpreterCannotHold) {
  // A label or key that is not a number counts as out of range. A key written as KEY needs its
  // number, so "KEY" alone is refused.
  const std::vector<Rejection> cases = {
      {{":START", ":LABEL 101"}, 2, "label 101 is outside 1-100"},
      {{":LABEL 0"}, 1, "label 0 is outside 1-100"},
      {{";", ":label abc"}, 2, "label abc is outside 1-100"},
      {{":LABEL 100000"}, 1, "label 100000 is outside 1-100"},
      {{":LABEL"}, 1, "label number missing"},
      {{"-GOTO 101"}, 1, "label 101 is outside 1-100"},
      {{"-goto somewhere"}, 1, "label somewhere is outside 1-100"},
      {{"-GOSUB -3"}, 1, "label -3 is outside 1-100"},
      {{"-GOSUB"}, 1, "label number missing"},
      {{"-KEY 101 + 1"}, 1, "key 101 is outside 1-100"},
      {{"-KEY 0 + 1"}, 1, "key 0 is outside 1-100"},
      {{"-SET KEY0 STR"}, 1, "key KEY0 is outside 1-100"},
      {{"-SET"}, 1, "key number missing"},
      {{"-RNDKEY KEY101 1 7"}, 1, "key KEY101 is outside 1-100"},
      {{"-RNDKEY KEY 1 7"}, 1, "key KEY is outside 1-100"},
      {{"-IF KEY101 = 1"}, 1, "key KEY101 is outside 1-100"},
      {{"-IF KEY1 = key300", "-IFEND"}, 1, "key key300 is outside 1-100"},
      {{"-IFEND"}, 1, "IFEND without an IF"},
      {{"-IF KEY1 = 1", "-IFEND", "-ifend"}, 3, "IFEND without an IF"},
      // IF blocks are counted within one quest.
      {{"-IF KEY1 = 1", ":FINISH", "-IFEND"}, 3, "IFEND without an IF"},
  };
  // The lines are joined with CR LF, as Script does.
  for (const Rejection& c : cases) {
    std::string script;
    for (const std::string& line : c.Lines) script += line + "\r\n";
    CompileResult result = CompileQuestScript(script);
    ASSERT_EQ(result.Errors.size(), 1u) << script;
    EXPECT_EQ(result.Errors[0].Line, c.Line) << script;
    EXPECT_EQ(result.Errors[0].Message, c.Message) << script;
  }
  // Errors are formatted as file, line and message joined by colons.
  EXPECT_EQ(CompileErrorText("QUEST001.RAW", {12, "label 101 is outside 1-100"}),
            "QUEST001.RAW:12: label 101 is outside 1-100");
}

TEST(QuestCompiler, AcceptsEveryNumberInRange) {
  // The labels START and FINISH are accepted by name. The three IFENDs match three IFs with no
  // error, so IFELSE opens no block of its own. ANSWER, FOE and COLOR take any numbers.
  CompileResult result = CompileQuestScript(Script({
      ":LABEL 1",          ":LABEL 100", "-GOTO 1",      "-GOTO 100",       "-GOTO start", "-GOTO FINISH",
      "-GOSUB 100",        "-KEY 1 + 1", "-KEY 100 - 1", "-SET KEY100 CHA", "-SET Xyz7 5", "-RNDKEY KEY1 1 7",
      "-IF GOLD > 5",       // the gold form names no key
      "-IF KEY100 = KEY1",  // both sides name keys
      "-IF KEY1 < 7",       // a plain number on the right
      "-IFELSE",           "-IFEND",     "-IFEND",       "-IFEND",          "-ANSWER 300", "-FOE 999",
      "-COLOR 1 2 3",  // nothing else is checked
  }));
  EXPECT_TRUE(result.Errors.empty()) << (result.Errors.empty() ? "" : result.Errors[0].Message);
}

TEST(QuestCompiler, NestsAtMostOneHundredIfs) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "-IF KEY1 = 0\r\n";
  std::string closeAll;
  for (int i = 0; i < 100; ++i) closeAll += "-IFEND\r\n";
  EXPECT_TRUE(CompileQuestScript(hundred + closeAll).Errors.empty());
  // Closing one block makes room for another at depth 100.
  EXPECT_TRUE(CompileQuestScript(hundred + "-IFEND\r\n-IF KEY2 = 0\r\n" + closeAll).Errors.empty());

  CompileResult deep = CompileQuestScript(hundred + "-IF KEY1 = 0\r\n" + closeAll + "-IFEND\r\n");
  ASSERT_EQ(deep.Errors.size(), 1u);
  EXPECT_EQ(deep.Errors[0].Line, 101);
  EXPECT_EQ(deep.Errors[0].Message, "more than 100 nested IFs");
}

TEST(QuestCompiler, ReportsEveryErrorOfAScript) {
  CompileResult result = CompileQuestScript(Script({":START", ":LABEL 101", "-GOTO 0", "-IFEND", ":FINISH"}));
  std::vector<int> lines;
  for (const QuestCompileError& e : result.Errors) lines.push_back(e.Line);
  EXPECT_EQ(lines, (std::vector<int>{2, 3, 4}));
}

TEST(QuestCompiler, NamesThePairAfterTheScript) {
  // The directory and only the last extension go, and the rest is upper-cased. A dot in a
  // directory name does not count, and a name that starts with a dot keeps it.
  const std::pair<std::string, std::string> cases[] = {
      {"QUEST001.RAW", "QUEST001"},         {"quest002.raw", "QUEST002"},
      {"scripts/QUEST003.RAW", "QUEST003"}, {"old.dir/QUEST004", "QUEST004"},
      {"/abs/path/q5.tar.raw", "Q5.TAR"},   {".hidden", ".HIDDEN"},
  };
  for (const auto& [script, name] : cases) EXPECT_EQ(QuestPairName(script), name) << script;
}

// ------------------------------------------------------------ the program --

// Output with SGR sequences, screen clears and CRs removed.
std::string PlainText(const std::string& out) {
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // After ESC [, the inner loop skips the parameters up to the final letter, and the for loop's
    // ++i steps past that letter. A sequence cut off at the end of the output drops everything
    // after it.
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && !std::isalpha(static_cast<unsigned char>(out[i]))) ++i;
    } else if (out[i] != '\r') {
      text += out[i];
    }
  }
  return text;
}

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  // Lists only the directory's own entries, by file name, sorted. Subdirectories are not entered.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

ProcessResult RunQuiller(const ScratchDir& dir, std::vector<std::string> args, std::string keys) {
  // Runs quiller from the scratch directory, with the keys as its whole standard input.
  std::vector<std::string> argv = {VR_BIN_DIR "/quiller"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.Cwd = dir.Path;
  options.Input = std::move(keys);
  return RunProcess(argv, options);
}

// "-RITEW The miller waves." is 24 characters, so label 3 is at 26 and quest 1 finishes at 26 + 7
// = 33. "-RITEW Water rises." is 19 characters, so quest 2 finishes at 33 + 21 = 54.
const std::string SmallScript = Script({
    "; The little quests of level 7",
    "-TITLE The Mill Road",
    "-AUTHOR Wenna of Brack",
    ":START",
    "   -RITEW The miller waves.",
    ":LABEL 3",
    "-EXIT",
    ":FINISH",
    "-TITLE The Ford",
    ":START",
    "-RITEW Water rises.",
    ":FINISH",
});

TEST(QuillerProgram, CompilesTheScriptListsAndLeavesTheMenu) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "scripts");
  { std::ofstream(dir / "scripts/quest007.raw", std::ios::binary) << SmallScript; }
  // The key x is ignored and q leaves the menu.
  ProcessResult run = RunQuiller(dir, {"scripts/quest007.raw"}, "xq");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "");

  // The pair is written to the working directory, not beside the script, under the script's name
  // upper-cased.
  EXPECT_EQ(FilesIn(dir.Path), (std::set<std::string>{"scripts", "QUEST007.DAT", "QUEST007.IDX"}));
  EXPECT_EQ(ReadText(dir / "QUEST007.DAT"), "-RITEW The miller waves.\r\n-EXIT\r\n-RITEW Water rises.\r\n");
  std::optional<QuestIndex> index = ReadQuestIndex(dir / "QUEST007.IDX");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ((*index)[0].Title, "The Mill Road");
  EXPECT_EQ((*index)[0].Author, "Wenna of Brack");
  EXPECT_EQ((*index)[0].Labels[3], 26);
  EXPECT_EQ((*index)[0].FinishPos, 33);
  EXPECT_EQ((*index)[1].StartPos, 33);
  EXPECT_EQ((*index)[1].FinishPos, 54);

  std::string text = PlainText(run.Out);
  EXPECT_NE(text.find(std::string(25, ' ') + "Packing:scripts/quest007.raw\n\n"
                                             " Quest: 1  START:  0\n"
                                             " Quest: 1  LABEL: 3 @ 26\n"
                                             " Quest: 1  FINISH: 33\n"
                                             " Quest: 2  START:  33\n"
                                             " Quest: 2  FINISH: 54\n\n"),
            std::string::npos)
      << text;
  // Each menu title is padded to 49 characters: 13 + 36 for the first and 8 + 41 for the second.
  EXPECT_NE(text.find("  [1]The Mill Road" + std::string(49 - 13, ' ')), std::string::npos) << text;
  EXPECT_NE(text.find("  [2]The Ford" + std::string(49 - 8, ' ')), std::string::npos) << text;
  EXPECT_NE(text.find(" Enter to Quit:DONE\n"), std::string::npos) << text;
  // The colours of the listing reach the terminal.
  // (Only what changes is sent: bright cyan after bright blue is one code.)
  EXPECT_TRUE(std::regex_search(run.Out, std::regex("\x1b\\[[0-9;]*36(;40)?m Quest: 1  START:  0")));
  EXPECT_NE(run.Out.find("\x1b[0;37;40m Quest: 1  LABEL: 3 @ 26"), std::string::npos);
}

TEST(QuillerProgram, TestRunsAQuestFromTheMenu) {
  ScratchDir dir;
  {
    std::ofstream(dir / "QUEST002.RAW", std::ios::binary) << Script({
        "-TITLE A Choice",
        "-AUTHOR Wenna of Brack",
        ":START",
        "-RITEW Left or right?",
        "-ASK LR",
        "-ANSWER 2",
        "-RITEW Thou goest right.",
        "-ENDANS 2",
        ":FINISH",
    });
  }
  // Quest 1, the answer R (X is not in the list), the empty slot 5, then Enter.
  ProcessResult run = RunQuiller(dir, {"QUEST002.RAW"}, "1xr5\r");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "");
  std::string text = PlainText(run.Out);
  EXPECT_NE(text.find("Left or right?\nThou goest right.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Scribed in history by,"), std::string::npos) << text;
  EXPECT_NE(text.find("DONE\n"), std::string::npos) << text;
}

TEST(QuillerProgram, RefusesWithoutWritingAnything) {
  ScratchDir dir;
  // With no argument, quiller prints the usage and still exits 0.
  ProcessResult usage = RunQuiller(dir, {}, "");
  EXPECT_EQ(usage.ExitCode, 0);
  EXPECT_EQ(PlainText(usage.Out),
            " Usage:   QUILLER QUEST###.RAW\n\n"
            "          ### is the level number\n"
            "          QUILLER QUEST001.RAW would be level 1\n");

  ProcessResult missing = RunQuiller(dir, {"QUEST001.RAW"}, "");
  EXPECT_EQ(missing.ExitCode, 0);
  EXPECT_EQ(PlainText(missing.Out), " No Quest Files Found! \n");
  EXPECT_TRUE(FilesIn(dir.Path).empty());

  // A script with errors leaves the old pair as it was and no stray file.
  {
    std::ofstream(dir / "QUEST001.RAW", std::ios::binary)
        << Script({":START", "-RITEW a", ":LABEL 101", ":FINISH"});
  }
  { std::ofstream(dir / "QUEST001.DAT", std::ios::binary) << "old"; }
  // The error line is the CompileErrorText form after one blank. The old DAT stays, and no IDX
  // appears.
  ProcessResult bad = RunQuiller(dir, {"QUEST001.RAW"}, "q");
  EXPECT_EQ(bad.ExitCode, 0);
  EXPECT_NE(PlainText(bad.Out).find(" QUEST001.RAW:3: label 101 is outside 1-100\n"), std::string::npos)
      << PlainText(bad.Out);
  EXPECT_EQ(FilesIn(dir.Path), (std::set<std::string>{"QUEST001.RAW", "QUEST001.DAT"}));
  EXPECT_EQ(ReadText(dir / "QUEST001.DAT"), "old");
}

TEST(QuillerProgram, OnATerminalReadsRawKeysAndGivesTheTerminalBack) {
  ScratchDir dir;
  { std::ofstream(dir / "QUEST003.RAW", std::ios::binary) << SmallScript; }
  PtyProcess quiller({VR_BIN_DIR "/quiller", "QUEST003.RAW"}, dir.Path);
  std::string seen;
  auto sink = [&](std::string_view bytes) { seen += bytes; };
  // Waits up to 100 pumps of 50 ms each for the menu.
  for (int i = 0; i < 100 && seen.find("Enter to Quit:") == std::string::npos; ++i) quiller.Pump(50, sink);
  ASSERT_NE(seen.find("Enter to Quit:"), std::string::npos) << seen;
  // Box characters in UTF-8 under a UTF-8 locale.
  EXPECT_NE(seen.find("\u250C" + std::string("\u2500\u2500")), std::string::npos);
  EXPECT_TRUE(std::regex_search(seen, std::regex("\u2502  \x1b\\[[0-9;]*34(;40)?m\\[")))
      << "vertical bar, then a blue bracket";

  termios during{};
  // The modes are read through the master side while quiller waits at the menu.
  ASSERT_EQ(::tcgetattr(quiller.Master(), &during), 0);
  EXPECT_FALSE(during.c_lflag & ICANON);
  EXPECT_FALSE(during.c_lflag & ECHO);

  quiller.Type("\r");  // Enter, as a terminal in raw mode sends it
  EXPECT_EQ(quiller.Wait(5000), 0);
  // Collects what quiller sent after it exited, so DONE can be found.
  quiller.Pump(100, sink);
  EXPECT_NE(seen.find("DONE"), std::string::npos) << seen;
  termios after{};
  ASSERT_EQ(::tcgetattr(quiller.Master(), &after), 0);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
}

}  // namespace
