#include "text/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "text/CodePage437.h"
#include "text/Controls.h"

namespace {

using FieldFn = std::function<std::string(std::string_view, int, char)>;

struct FieldCase {
  const char* Name;
  FieldFn Fn;
  std::string Text;
  int Width;
  char Fill;
  std::string Expected;
};

TEST(TextFields, PadAndCentreGiveExactWidths) {
  const FieldFn right = [](std::string_view s, int w, char f) { return PadRight(s, w, f); };
  const FieldFn left = [](std::string_view s, int w, char f) { return PadLeft(s, w, f); };
  const FieldFn centre = [](std::string_view s, int w, char f) { return Centre(s, w, f); };
  const std::vector<FieldCase> cases = {
      {"PadRight", right, "ab", 5, '.', "ab..."},     {"PadRight", right, "abcdef", 3, ' ', "abc"},
      {"PadRight", right, "abc", 3, ' ', "abc"},      {"PadRight", right, "", 2, '-', "--"},
      {"PadRight", right, "abc", 0, ' ', ""},         {"PadRight", right, "abc", -4, ' ', ""},
      {"PadLeft", left, "12", 3, ' ', " 12"},         {"PadLeft", left, "7", 4, '0', "0007"},
      {"PadLeft", left, "abcdef", 3, ' ', "abc"},     {"PadLeft", left, "abc", -1, ' ', ""},
      {"Centre", centre, "ab", 5, '*', "*ab**"},      {"Centre", centre, "ab", 6, '*', "**ab**"},
      {"Centre", centre, "abc", 4, '*', "abc*"},      {"Centre", centre, "", 3, '*', "***"},
      {"Centre", centre, "abcdef", 3, '*', "bcd"},    {"Centre", centre, "abcdefg", 4, '*', "bcde"},
      {"Centre", centre, "abcdefg", 5, '*', "bcdef"}, {"Centre", centre, "abc", 0, '*', ""},
      {"Centre", centre, "abc", -2, '*', ""},
  };
  for (const FieldCase& c : cases)
    EXPECT_EQ(c.Fn(c.Text, c.Width, c.Fill), c.Expected)
        << c.Name << "(\"" << c.Text << "\", " << c.Width << ", '" << c.Fill << "')";
}

TEST(TextFields, WidthsAboveTheShortStringLimitAreCapped) {
  const std::string long300(300, 'x');
  EXPECT_EQ(PadRight("a", 1000), "a" + std::string(254, ' '));
  EXPECT_EQ(PadLeft("a", 1000), std::string(254, ' ') + "a");
  EXPECT_EQ(Centre("ab", 1000, '-'), std::string(126, '-') + "ab" + std::string(127, '-'));
  EXPECT_EQ(PadRight(long300, 300), std::string(255, 'x'));
  EXPECT_EQ(Centre(long300, std::numeric_limits<int>::max()), std::string(255, 'x'));
}

TEST(TextFields, CentreLineDropsTrailingBlanks) {
  EXPECT_EQ(CentreLine("ab", 6), "  ab");
  EXPECT_EQ(CentreLine("Hello"), std::string(32, ' ') + "Hello");
  EXPECT_EQ(CentreLine("  x  ", 5), "  x");
  EXPECT_EQ(CentreLine("", 10), "");
  // Wider than the line: cut from both ends like Centre, trailing blanks of
  // the kept middle removed.
  EXPECT_EQ(CentreLine("abcd  ef", 4), "cd");
  EXPECT_EQ(CentreLine("abc   ", 4), "bc");
}

TEST(TextRepeat, CountsAndTheOverlongGuard) {
  const struct {
    int N;
    std::string Expected;
  } cases[] = {
      {-3, ""}, {0, ""}, {1, "="}, {3, "==="}, {80, std::string(80, '=')}, {81, "="}, {100000, "="},
  };
  for (const auto& c : cases) EXPECT_EQ(RepeatChar(c.N, '='), c.Expected) << "n = " << c.N;
}

TEST(TextStrip, ModesInEitherCase) {
  const struct {
    std::string Text;
    char Mode;
    char Ch;
    std::string Expected;
  } cases[] = {
      {"  a b  ", 'L', ' ', "a b  "}, {"  a b  ", 'l', ' ', "a b  "},   {"  a b  ", 'R', ' ', "  a b"},
      {"  a b  ", 'r', ' ', "  a b"}, {"  a b  ", 'B', ' ', "a b"},     {"  a b  ", 'b', ' ', "a b"},
      {"  a b  ", 'A', ' ', "ab"},    {"  a b  ", 'a', ' ', "ab"},      {"--x-y--", 'B', '-', "x-y"},
      {"--x-y--", 'A', '-', "xy"},    {"--x-y--", 'B', ' ', "--x-y--"}, {"    ", 'L', ' ', ""},
      {"    ", 'R', ' ', ""},         {"    ", 'B', ' ', ""},           {"", 'B', ' ', ""},
      {"  a  ", 'X', ' ', "  a  "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Strip(c.Text, c.Mode, c.Ch), c.Expected)
        << "Strip(\"" << c.Text << "\", '" << c.Mode << "', '" << c.Ch << "')";
  EXPECT_EQ(Strip("  a  "), "a");
}

TEST(TextCase, OnlyLatinLowerCaseLettersChange) {
  EXPECT_EQ(UpperCase("Sir Gawain of 12 `{z}`"), "SIR GAWAIN OF 12 `{Z}`");
  // Code-page bytes above 127 are not letters here.
  const std::string high = "\x82\x84\xa4";
  EXPECT_EQ(UpperCase(high), high);
}

TEST(TextParts, LeftAndRightParts) {
  EXPECT_EQ(LeftPart("knight", 3), "kni");
  EXPECT_EQ(LeftPart("knight", 6), "knight");
  EXPECT_EQ(LeftPart("knight", 50), "knight");
  EXPECT_EQ(LeftPart("knight", 0), "");
  EXPECT_EQ(LeftPart("knight", -1), "");
  EXPECT_EQ(RightPart("knight", 3), "ght");
  EXPECT_EQ(RightPart("knight", 50), "knight");
  EXPECT_EQ(RightPart("knight", 0), "");
  EXPECT_EQ(RightPart("knight", -1), "");
}

TEST(TextNumbers, IntToStrCoversTheWholeRange) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-17), "-17");
  EXPECT_EQ(IntToStr(1234567), "1234567");
  EXPECT_EQ(IntToStr(std::numeric_limits<std::int32_t>::max()), "2147483647");
  EXPECT_EQ(IntToStr(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

TEST(TextNumbers, StrToIntAcceptsSignsAndSurroundingBlanksOnly) {
  const struct {
    std::string Text;
    std::int16_t Expected;
  } cases[] = {
      {"12", 12},
      {"-12", -12},
      {"+7", 7},
      {"  42  ", 42},
      {"007", 7},
      {"0000000000000000000015", 15},
      {"32767", 32767},
      {"-32768", -32768},
      {"-0", 0},
      // Invalid text gives 0.
      {"", 0},
      {"   ", 0},
      {"12x", 0},
      {"x12", 0},
      {"1 2", 0},
      {"- 12", 0},
      {"-", 0},
      {"+-1", 0},
      {"1.5", 0},
      {"12\t", 0},
      {"$1F", 0},
      // Out of range is invalid, not wrapped or clamped.
      {"32768", 0},
      {"-32769", 0},
      {"99999999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.Text), c.Expected) << "StrToInt(\"" << c.Text << "\")";
}

TEST(TextNumbers, StrToLongUsesThe32BitRange) {
  const struct {
    std::string Text;
    std::int32_t Expected;
  } cases[] = {
      {"32768", 32768},
      {" -100000", -100000},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"12x", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToLong(c.Text), c.Expected) << "StrToLong(\"" << c.Text << "\")";
  for (std::int32_t v : {0, 1, -1, 65535, -65536, 2147483647}) EXPECT_EQ(StrToLong(IntToStr(v)), v);
}

TEST(TextWords, WordCount) {
  EXPECT_EQ(WordCount(""), 0);
  EXPECT_EQ(WordCount("    "), 0);
  EXPECT_EQ(WordCount("one"), 1);
  EXPECT_EQ(WordCount("the quick brown fox"), 4);
  EXPECT_EQ(WordCount("  the   quick brown fox  "), 4);
}

TEST(TextWords, WordAtCountsWordsStartingAtOrAfterFrom) {
  const std::string s = "the quick brown fox";
  //                     1   5     11    17
  const struct {
    int From, N, Expected;
  } cases[] =
      {
          {1, 1, 1},   {1, 2, 5},   {1, 4, 17},
          {1, 5, 0},   {2, 1, 5},  // from inside "the": the next start is "quick"
          {5, 1, 5},               // a word starting exactly at from counts
          {6, 1, 11},              // from inside "quick": that word started before
          {6, 2, 17},  {17, 1, 17}, {18, 1, 0},
          {100, 1, 0}, {0, 1, 1},   {-5, 2, 5},  // from below 1 counts as 1
          {1, 0, 0},   {1, -1, 0},
      };
  for (const auto& c : cases)
    EXPECT_EQ(WordAt(s, c.From, c.N), c.Expected) << "from " << c.From << ", n " << c.N;
  EXPECT_EQ(WordAt("   x", 1, 1), 4);
  EXPECT_EQ(WordAt("", 1, 1), 0);
}

TEST(TextWords, WordsTakesARunOfWords) {
  const std::string s = "the quick brown fox";
  EXPECT_EQ(Words(s, 2, 2), "quick brown");
  EXPECT_EQ(Words(s, 1, 1), "the");
  EXPECT_EQ(Words(s, WordCount(s), 1), "fox");
  EXPECT_EQ(Words(s, 1, 4), s);
  EXPECT_EQ(Words(s, 3, 10), "brown fox");
  EXPECT_EQ(Words(s, 5, 1), "");
  EXPECT_EQ(Words(s, 0, 2), "");
  EXPECT_EQ(Words(s, 2, 0), "");
  // Blanks between the words are kept; leading and trailing ones are not
  // part of the run.
  EXPECT_EQ(Words("  a  b   c   ", 1, 2), "a  b");
  EXPECT_EQ(Words("  a  b   c   ", 2, 5), "b   c");
  EXPECT_EQ(Words("  a  b   c   ", 3, 1), "c");
}

TEST(TextShortStrings, LongInputsAreReadAsTheirFirst255Characters) {
  std::string longText(255, 'a');
  longText += std::string(100, 'b');
  EXPECT_EQ(ShortString(longText), std::string(255, 'a'));
  EXPECT_EQ(ShortString("abc"), "abc");
  EXPECT_EQ(RightPart(longText, 3), "aaa");
  EXPECT_EQ(LeftPart(longText, 1000), std::string(255, 'a'));
  EXPECT_EQ(UpperCase(longText), std::string(255, 'A'));
  EXPECT_EQ(Strip(longText, 'A', 'a'), "");
  EXPECT_EQ(Strip(longText, 'R', 'a'), "");
  EXPECT_EQ(PadLeft(longText, 300, '-'), std::string(255, 'a'));

  // A word beyond character 255 does not exist.
  std::string words(254, ' ');
  words += "ab cd";
  EXPECT_EQ(WordCount(words), 1);
  EXPECT_EQ(Words(words, 1, 2), "a");
  EXPECT_EQ(StrToLong(std::string(254, ' ') + "12"), 1);
}

}  // namespace

#include "text/CodePage437.h"

namespace {

TEST(CodePage437, EveryByteSurvivesTheTripThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = Cp437ToUtf8(all);
  EXPECT_EQ(Utf8ToCp437(utf8), all);
  // Box, shade and block characters as a modern terminal shows them.
  EXPECT_EQ(Cp437ToUtf8("\xC4\xB3\xDB\xB0"), "\u2500\u2502\u2588\u2591");
  EXPECT_EQ(Cp437ToUtf8("\x82t\x82"), "\u00E9t\u00E9");
}

TEST(CodePage437, TextItCannotHoldIsRefused) {
  const char* refused[] = {
      "\u20AC",            // euro sign: not in the code page
      "\xE2\x94",          // a cut-off sequence
      "\x80",              // a lone continuation byte
      "\xC3\x28",          // a lead byte without its continuation
      "\xF0\x9F\x98\x80",  // an emoji
  };
  for (const char* text : refused) EXPECT_EQ(Utf8ToCp437(text), std::nullopt) << text;
  EXPECT_EQ(Utf8ToCp437("plain"), "plain");
}

// Bytes as readable text for failure messages: ESC and other controls by number.
std::string Visible(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 33 && c <= 126) out += static_cast<char>(c);
    else out += "<" + std::to_string(c) + ">";
  }
  return out;
}

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Texts as the realm's files may hold them (typed by an older version, or
// edited by hand), and what of each a caller is shown.
TEST(PrintableOnly, DropsControlSequencesWholeAndControlCharacters) {
  struct Case {
    std::string In, Out;
  };
  const Case cases[] = {
      {"Sir Percival", "Sir Percival"},
      {"  two  blanks  ", "  two  blanks  "},  // blanks are the caller's business
      {"\x1b[2J\x1b[1;31mRed", "Red"},
      {"a\x1b[?1049hb\x1b[6nc\x1b[1 qd", "abcd"},                   // private, reply request, intermediate
      {"a\x1b[1;2;3x4\x1b[2\x07J", "a4J"},                          // cut off by BEL: what follows is text
      {"<<\x1b]2;PWNED\x07>>", "<<>>"},                              // OSC ended by BEL
      {"<<\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\>>", "<<link>>"},  // OSC ended by ST
      {"<<\x1bP1$r0m\x1b\\dcs>>", "<<dcs>>"},                        // DCS
      {"<<\x1bXsos\x1b\\\x1b^pm\x07\x1b_apc\x1b\\>>", "<<>>"},       // SOS, PM, APC
      {"<<\x1b]0;title\x18" "after>>", "<<after>>"},                 // CAN cancels the string
      {"<<\x1b]0;title\x1b[2Jafter>>", "<<after>>"},                 // ESC cuts the string short
      {"<<\x1bNa\x1bOb>>", "<<>>"},                                  // SS2, SS3 with their character
      {"<<\x1bO\x82>>", "<<>>"},                                     // a code page 437 character too
      {"<<\x1b" "7\x1b" "c\x1b(0\x1b#8\x1b \x46>>", "<<>>"},         // other escape sequences
      {"<<\x1b\x1b[2J>>", "<<>>"},                                   // ESC ESC
      {"Sir \x1b]0;never ended", "Sir "},                           // runs to the end, as it would
      {"Sir \x1b[12", "Sir "},
      {"Sir \x1b", "Sir "},
      {"Bell\aBack\bTab\tCR\rLF\nNul" + std::string(1, '\0') + "End", "BellBackTabCRLFNulEnd"},
      {"Del\x7f", "Del"},
      {"\x80\x82\xfe", "\x80\x82\xfe"},  // code page 437 letters
      // 0x9B, 0x9D and 0x9C are the letters of code page 437, never C1 controls.
      {"\x9b" "2J\x9d" "0;x\x9c", "\x9b" "2J\x9d" "0;x\x9c"},
      {"\xff\x9b", "\x9b"},
      {"\x1f ~", " ~"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintableOnly(c.In), c.Out) << Visible(c.In);
    EXPECT_EQ(PrintableOnly(c.Out), c.Out) << "twice is once: " << Visible(c.In);
  }
}

// The sequences as a terminal reads them, in both readings of the bytes.
TEST(ControlSequences, LengthsAsTerminalsReadThem) {
  struct Case {
    std::string In;
    bool Utf8;
    ControlMatch Match;
    std::size_t Length;
  };
  constexpr auto W = ControlMatch::Whole, P = ControlMatch::Partial, N = ControlMatch::None;
  const Case cases[] = {
      {"\x1b[12;40Rx", false, W, 8},
      {"\x1b[?25lx", true, W, 6},
      {"\x1b[1 qx", false, W, 5},
      {"\x1b[12", false, P, 0},
      {"\x1b[12\rx", false, W, 4},  // cut off before the control
      {"\x1b[\rx", false, W, 2},
      {"\x1b]2;t\x07x", false, W, 6},
      {"\x1b]2;t\x1b\\x", false, W, 7},
      {"\x1b]2;t\x1b[Ax", false, W, 5},  // the next sequence begins at ESC
      {"\x1b]2;t\x1b", false, P, 0},
      {"\x1b]2;t", false, P, 0},
      {"\x1b]2;\r\nt\x07", false, W, 8},  // controls inside a string are part of it
      {"\x1bP$q\"p\x1b\\", false, W, 8},
      {"\x1b]2;t\xc2\x9cx", true, W, 7},   // ST as UTF-8 ends it
      {"\x1b]2;t\xc2\x9c\x07", false, W, 8},  // in code page 437 those are letters
      {"\x1b]2;t\xc2\x9b" "1m", true, W, 5},  // another C1 control cuts it short
      {"\x1b]2;t\xc2", true, P, 0},
      {"\x1bOPx", false, W, 3},
      {"\x1bO\r", false, W, 2},
      {"\x1bO", false, P, 0},
      {"\x1bN\x82", false, W, 3},
      {"\x1bN\xc3\xa9", true, W, 2},
      {"\x1b(0x", false, W, 3},
      {"\x1b \x46x", false, W, 3},
      {"\x1b ", false, P, 0},
      {"\x1b" "7x", false, W, 2},
      {"\x1b" "cx", false, W, 2},
      {"\x1b\x1b", false, W, 1},
      {"\x1b\x7f", false, W, 1},
      {"\x1b\x82", false, W, 1},
      {"\x1b", false, P, 0},
      {"\xc2\x9b" "2Jx", true, W, 4},
      {"\xc2\x9d" "0;t\x07x", true, W, 6},
      {"\xc2\x9d" "0;t\xc2\x9cx", true, W, 7},
      {"\xc2\x90" "q\x1b\\", true, W, 5},
      {"\xc2\x8f" "Ax", true, W, 3},
      {"\xc2\x85x", true, W, 2},  // NEL: a control by itself
      {"\xc2\x9d" "0;t", true, P, 0},
      {"\xc2\x9b" "2J", false, N, 0},  // code page 437: letters
      {"\x9b" "2J", true, N, 0},       // no UTF-8: no control either
      {"\xc3\xa9", true, N, 0},
      {"a\x1b[2J", false, N, 0},
      {"", true, N, 0},
  };
  for (const Case& c : cases) {
    const ControlSequence r = MatchControlSequence(Bytes(c.In), c.Utf8);
    EXPECT_EQ(r.Match, c.Match) << Visible(c.In) << (c.Utf8 ? " utf8" : " cp437");
    EXPECT_EQ(r.Length, c.Length) << Visible(c.In) << (c.Utf8 ? " utf8" : " cp437");
  }
}

}  // namespace
