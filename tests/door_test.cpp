// The door layer and the screen helpers through a scripted caller.

#include "DoorHarness.h"
#include "TestSupport.h"
#include "VTermScreen.h"
#include "prompts/Prompts.h"
#include "start/Call.h"
#include "store/Gates.h"

using namespace std::string_literals;

namespace {

const std::string Esc = "\x1b";

using DoorTest = DoorHarness;

TEST_F(DoorTest, ColoursAreSentOnChangeOnly) {
  DoorWrite(0, 14, false, "ab");
  DoorWrite(0, 14, false, "cd");
  DoorWrite(1, 4, true, "e");
  EXPECT_EQ(Sent(), Esc + "[0;1;33;40mabcd" + Esc + "[0;5;31;44me");
}

// Colour changes send only what changes; a terminal shows every cell exactly
// as it would after the full form (a reset, then every attribute again).
TEST_F(DoorTest, ColourChangesSendOnlyWhatChangesAndShowTheSameScreen) {
  struct Step {
    int Fg = 7, Bg = 0;
    bool Blink = false;
    std::string Text;  // empty: a clear screen
  };
  auto full = [](const Step& s) {
    static constexpr int Ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return Esc + "[0;" + (s.Fg >= 8 ? "1;" : "") + (s.Blink ? "5;" : "") + "3" + std::to_string(Ansi[s.Fg & 7]) +
           ";4" + std::to_string(Ansi[s.Bg]) + "m";
  };
  const Step clear{};
  const struct {
    const char* Name;
    std::vector<Step> Steps;
    std::string Expected;  // ~ stands for Escape
  } cases[] = {
      {"bright to dim resets", {{15, 0, false, "a"}, {7, 0, false, "b"}}, "~[0;1;37;40ma~[0;37;40mb"},
      {"dim to bright adds bold", {{7, 0, false, "a"}, {14, 0, false, "b"}}, "~[0;37;40ma~[1;33mb"},
      {"blink on, then off",
       {{14, 0, false, "a"}, {14, 0, true, "b"}, {14, 0, false, "c"}},
       "~[0;1;33;40ma~[5mb~[0;1;33;40mc"},
      {"background only", {{14, 0, false, "a"}, {14, 1, false, "b"}}, "~[0;1;33;40ma~[44mb"},
      {"same colour sends nothing", {{10, 2, false, "a"}, {10, 2, false, "b"}}, "~[0;1;32;42mab"},
      {"after a clear screen",
       {{11, 4, false, "a"}, clear, {11, 4, false, "b"}, {11, 0, false, "c"}},
       "~[0;1;36;41ma~[2J~[Hb~[40mc"},
      {"start of a call over the board's colours", {{7, 0, false, "a"}}, "~[0;37;40ma"},
      {"bold, blink and both colours at once", {{1, 0, false, "a"}, {12, 3, true, "b"}}, "~[0;34;40ma~[1;5;31;46mb"},
      {"dark grey on grey", {{0, 7, false, "a"}, {8, 7, false, "b"}, {0, 7, false, "c"}},
       "~[0;30;47ma~[1mb~[0;30;47mc"},
      {"blinking dim to bright keeps the blink", {{4, 0, true, "a"}, {12, 0, true, "b"}}, "~[0;5;31;40ma~[1mb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Script = ScriptedCaller{};
    DoorOpen(OpenScriptChannel(&Script));  // a new call: the caller's colours are unknown
    std::string reference;
    int last = -1;
    for (const Step& s : c.Steps) {
      if (s.Text.empty()) {
        DoorClearScreen();
        reference += Esc + "[2J" + Esc + "[H";
        continue;
      }
      DoorWrite(s.Bg, s.Fg, s.Blink, s.Text);
      if (Attr(s.Fg, s.Bg, s.Blink) != last) reference += full(s);
      last = Attr(s.Fg, s.Bg, s.Blink);
      reference += s.Text;
    }
    const std::string sent = Sent();
    std::string expected = c.Expected;
    std::replace(expected.begin(), expected.end(), '~', '\x1b');
    EXPECT_EQ(sent, expected);
    EXPECT_LE(sent.size(), reference.size());

    // Both drawn over colours the board left behind.
    EmulatedTerminal shortForm, fullForm;
    for (EmulatedTerminal* term : {&shortForm, &fullForm}) term->Feed("junk\x1b[1;5;35;42m more junk");
    shortForm.Feed(sent);
    fullForm.Feed(reference);
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        const VTermCellColours a = shortForm.ColoursAt(col, row), b = fullForm.ColoursAt(col, row);
        ASSERT_EQ(shortForm.CharAt(col, row), fullForm.CharAt(col, row)) << col << "," << row;
        ASSERT_TRUE(a.Fg == b.Fg && a.Bg == b.Bg && a.Blink == b.Blink) << col << "," << row;
      }
  }
}

TEST_F(DoorTest, PlainModeSendsNoEscapeSequences) {
  Door.DisplayMode = 0;
  DoorWrite(0, 14, true, "Hail");
  DoorGotoXY(5, 5);
  DoorClearScreen();
  DoorWriteLn(1, 2, false, "x");
  EXPECT_EQ(Sent(), "Hail\fx\r\n");
}

TEST_F(DoorTest, OutputIsMirroredOnTheLocalScreen) {
  DoorWrite(0, 12, false, "Sir");
  DoorNewLine();
  DoorWrite(0, 10, false, "Wren");
  EXPECT_EQ(ScreenRowText(1), "Sir");
  EXPECT_EQ(ScreenRowText(2), "Wren");
  EXPECT_EQ(LocalAttrAt(1, 2), Attr(10, 0));
  DoorClearScreen();
  EXPECT_EQ(ScreenRowText(1), "");
}

TEST_F(DoorTest, KeysFromEscapeSequencesAndReturns) {
  Type({"a", Esc + "[A", "\r\n", "\r", "\0"s, "\n", Esc});
  EXPECT_EQ(DoorGetKey(), (DoorKey{'a', false}));
  EXPECT_EQ(DoorGetKey(), (DoorKey{ScanCode::Up, true}));
  EXPECT_EQ(DoorGetKey(), (DoorKey{13, false})) << "CR LF is one Return";
  EXPECT_EQ(DoorGetKey(), (DoorKey{13, false})) << "CR NUL is one Return";
  EXPECT_EQ(DoorGetKey(), (DoorKey{13, false})) << "a lone LF is Return too";
  Script.HangUpWhenEmpty = false;
  EXPECT_EQ(DoorGetKey(), (DoorKey{27, false})) << "a lone Escape, once nothing more came";
}

// Returns as terminals send them: only a CR pairs with the LF or NUL right
// after it (also across two reads); a lone LF is a Return of its own.
TEST_F(DoorTest, OnlyACrPairsWithTheLineFeedAfterIt) {
  const struct {
    std::vector<std::string> Chunks;
    int Returns;
  } cases[] = {
      {{"\n\n"}, 2},  {{"\n", "\n"}, 2}, {{"\r\n"}, 1},    {{"\r", "\n"}, 1}, {{"\r\0"s}, 1},
      {{"\r\r"}, 2},  {{"\n\r"}, 2},     {{"\n\r\n"}, 2},  {{"\r\n\n"}, 2},   {{"\r\n\r\n"}, 2},
      {{"a\n\n"}, 2}, {{"\n\n\n"}, 3},   {{"\r\na\n"}, 2},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& chunk : c.Chunks) shown += "[" + chunk + "]";
    SCOPED_TRACE(testing::PrintToString(shown));
    for (const std::string& chunk : c.Chunks) Script.Input.push_back(chunk);
    Script.Input.push_back("x");
    int returns = 0;
    for (DoorKey key = DoorGetKey(); key != DoorKey{'x', false}; key = DoorGetKey())
      returns += key == DoorKey{13, false};
    EXPECT_EQ(returns, c.Returns);
  }
}

// A terminal in line mode sends a key and its line end in one packet; while
// a menu is drawn with its stop keys on, the key that stops the output waits
// first and the keys after it queue behind it.
TEST_F(DoorTest, KeysAfterTheStopKeyQueueBehindIt) {
  const struct {
    std::string Chunk;
    std::vector<DoorKey> Keys;
  } cases[] = {
      {"S\r\n", {{'S', false}, {13, false}}},  {"S\n", {{'S', false}, {13, false}}},
      {"s\r\0"s, {{'s', false}, {13, false}}}, {"\r\nS", {{13, false}, {'S', false}}},
      {"SA", {{'S', false}, {'A', false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Chunk));
    DoorStopKeysOn(true, "\rAS?");
    Type({c.Chunk});
    for (const DoorKey& expected : c.Keys) EXPECT_EQ(DoorGetKey(), expected);
    EXPECT_FALSE(DoorKeyWaiting());
    DoorStopKeysOff();
  }
}

TEST_F(DoorTest, ReadLineStoresPrintableCharactersOnly) {
  Type({"Sir", Esc + "[31m", "\x07\x01", " Ald", "x\b", "\x7F", "ric\r"});
  EXPECT_EQ(DoorReadLine("", 0, 35), "Sir Alric") << "BS took the x, DEL the d";
  Type({"abcdef\r"});
  EXPECT_EQ(DoorReadLine("", 1, 4), "ABCD") << "upper-cased and cut at the length";
  Sent();
  Type({"pw\r"});
  EXPECT_EQ(DoorReadLine("*", 0, 10), "pw");
  EXPECT_EQ(Sent(), "**");
}

// Control sequences typed into a line leave nothing of their inside in it,
// also when the line brings them in pieces; the keys a terminal sends as
// sequences still work around them.
TEST_F(DoorTest, TypedControlSequencesLeaveNothingInALine) {
  const struct {
    std::vector<std::string> Reads;
    std::string Line;
  } cases[] = {
      {{"Sir" + Esc + "]2;PWNED\a Bob\r"}, "Sir Bob"},
      {{"Sir", Esc + "]2;PW", "NED", "\a Bob\r"}, "Sir Bob"},
      {{"Sir" + Esc, "]0;t" + Esc, "\\ Bob\r"}, "Sir Bob"},
      {{"Sir" + Esc + "P1$r0m" + Esc + "\\ " + Esc + "_x" + Esc + "\\Bob\r"}, "Sir Bob"},
      {{"Sir " + Esc + "[1;31m" + Esc + "[", "?2004h" + Esc + "(0Bob\r"}, "Sir Bob"},
      {{"Sir " + Esc + "N", "xBob" + Esc + "[D" + Esc + "[C\r"}, "Sir Bob"},
      {{"Ca\x9b\x9d\x9f\r"}, "Ca\x9b\x9d\x9f"},  // letters of code page 437
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Reads));
    for (const std::string& read : c.Reads) Script.Input.push_back(read);
    EXPECT_EQ(DoorReadLine("", 0, 35), c.Line);
    EXPECT_EQ(Sent().find(']'), std::string::npos) << "nothing of it was echoed";
  }
}

// Text from the realm's files may hold control sequences (an older version
// stored what it was typed, or a file was edited by hand): the caller and
// the local screen get the text without them.
TEST_F(DoorTest, WrittenTextDropsControlSequencesWhole) {
  Door.DisplayMode = 0;  // no colour codes of the game's own in the way
  DoorWrite(0, 7, false, "<<" + Esc + "]2;PWNED\a" + Esc + "[2J" + Esc + "P$q" + Esc + "\\\x9b>>" + Esc + "]0;x");
  DoorNewLine();
  EXPECT_EQ(Sent(), "<<\x9b>>\r\n");
  EXPECT_EQ(ScreenRowText(1), "<<\x9b>>");
}

TEST_F(DoorTest, WrappedLinesCarryTheLastWordOn) {
  // Each case: what is typed, then the lines read with how each ended.
  struct Case {
    const char* Typed;
    std::vector<std::pair<std::string, bool>> Lines;  // text, ended by Return
  };
  const Case cases[] = {
      {"the quick brownX\r", {{"the quick", false}, {"brownX", true}}},
      {"exactly fifteen\r", {{"exactly fifteen", true}}},  // full, but Return ended it
      {"exactly fifteen more\r", {{"exactly fifteen", false}, {"more", true}}},  // the blank ended it
      {"abcdefghijklmnop\r", {{"abcdefghijklmno", false}, {"p", true}}},  // one long word
      {"\t\t\r", {{std::string(15, ' '), false}, {"", true}}},  // tabs that fill the line
  };
  for (const Case& c : cases) {
    Type({c.Typed});
    for (const auto& [text, byReturn] : c.Lines) {
      bool endedByReturn = !byReturn;
      EXPECT_EQ(DoorReadWrapLine(15, 0, 7, endedByReturn), text) << c.Typed;
      EXPECT_EQ(endedByReturn, byReturn) << c.Typed << ": " << text;
    }
  }
  Door.WrapCarry.clear();
}

TEST_F(DoorTest, AskKeyWaitsForYesOrNoAndErasesItself) {
  Type({"x", "n"});
  EXPECT_EQ(DoorAskKey("Sure? ", 15), 'N');
  std::string sent = Sent();
  EXPECT_NE(sent.find("Sure? N"), std::string::npos);
  EXPECT_EQ(ScreenRowText(1), "");
}

TEST_F(DoorTest, ALostLineEndsTheCall) {
  EXPECT_EQ(EndReasonOf([] { DoorGetKey(); }), EndReason::CarrierLost) << "the script ran dry";
  EXPECT_EQ(EndReasons, std::vector<int>{EndReason::CarrierLost});
}

TEST_F(DoorTest, APauseOnALineLostAtTheEndReturnsAtOnce) {
  // The end of a call pauses after an error report; when the line goes during
  // that pause there is nobody to wait for, and the pause must not spin on.
  std::int64_t pausedMs = -1;
  Door.EndOfCallHook = [&](int reason) {
    Door.HangupSignal = true;  // the host hangs up during the pause
    const std::int64_t start = Script.NowMs;
    DoorDelay(60000);
    pausedMs = Script.NowMs - start;
    throw ProgramExit{reason};
  };
  EXPECT_EQ(EndReasonOf([] { DoorGetKey(); }), EndReason::CarrierLost);
  EXPECT_GE(pausedMs, 0) << "the pause returned";
  EXPECT_LE(pausedMs, 1000) << "it ended when the line went, not after the whole minute";
}

TEST_F(DoorTest, TimeLimitEndsTheCall) {
  Script.HangUpWhenEmpty = false;
  Door.MinutesLeft = 2;
  Door.InactivityMinutes = 10;
  EXPECT_EQ(EndReasonOf([] { DoorGetKey(); }), EndReason::TimeLimit);
  EXPECT_GE(Script.NowMs, 120000);
  EXPECT_LT(Script.NowMs, 122000);
}

TEST_F(DoorTest, InactivityRingsOnceThenEndsTheCall) {
  Script.HangUpWhenEmpty = false;
  EXPECT_EQ(EndReasonOf([] { DoorGetKey(); }), EndReason::Inactive);
  EXPECT_GE(Script.NowMs, 240000);
  EXPECT_LT(Script.NowMs, 242000);
  EXPECT_EQ(Sent(), "\a\a\a\a") << "one bell a minute before, three at the end";
}

TEST_F(DoorTest, MenuKeyTakesOnlyItsKeys) {
  Type({"x", "a"});
  EXPECT_EQ(MenuKey("AQ"), 'A');
  EXPECT_FALSE(MenuRedisplay);
  Type({"?"});
  EXPECT_EQ(MenuKey("AQ"), '?');
  EXPECT_TRUE(MenuRedisplay);
}

TEST_F(DoorTest, AMenuKeyCutsTheMenuShortAndIsAnsweredAtOnce) {
  Script.TypeAhead = true;
  MenuStopKeys("AQ");
  Type({"q"});
  for (int i = 0; i < 20; ++i) WriteColourLn(11, 0, "a line of the menu");
  std::string sent = Sent();
  EXPECT_LT(sent.size(), 20u * 18u) << "the rest of the menu was not sent";
  EXPECT_EQ(MenuKey("AQ"), 'Q');
  EXPECT_FALSE(Door.StopKeysOn);
}

TEST_F(DoorTest, AMenuKeyWithItsLineEndIsTheKeyNotARedraw) {
  // Return draws a menu again (as in the courtyard); "S" CR LF in one packet
  // is S, whether it comes while the menu is drawn or at its prompt.
  for (bool typeAhead : {true, false}) {
    SCOPED_TRACE(typeAhead ? "during the menu" : "at the prompt");
    Script.TypeAhead = typeAhead;
    MenuStopKeys("\rAS");
    Type({"s\r\n"});
    for (int i = 0; i < 20; ++i) WriteColourLn(11, 0, "a line of the menu");
    EXPECT_EQ(MenuKey("\rAS"), 'S');
    EXPECT_FALSE(MenuRedisplay);
  }
}

TEST_F(DoorTest, PressReturnWaitsForReturnOnly) {
  Type({"x", " ", "\r"});
  PressReturn();
  EXPECT_EQ(Sent(), Esc + "[0;1;33;40m" + std::string(17, ' ') + ". . . Press RETURN to Continue . . .\r\n");
  EXPECT_TRUE(Script.Input.empty());
}

TEST_F(DoorTest, BoxedMenuDrawsTheShadowedFrame) {
  Door.DisplayMode = 0;
  BoxedMenu(6, "Inn", {MenuItem('E', "Eat", 6), MenuRow{{}, true}});
  const std::string expected =
      "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF\r\n"
      "\xB3 Inn  \xB3\xB0\r\n"
      "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xB4\xB0\r\n"
      "\xB3 [E]Ea\xB3\xB0\r\n"
      "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xB4\xB0\r\n"
      "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xD9\xB0\r\n"
      " \xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\r\n";
  EXPECT_EQ(Sent(), expected);
}

TEST_F(DoorTest, PicturesDrawRunsAndStopOnAKey) {
  Door.DisplayMode = 0;
  Door.PendingStopKey = '!';
  DoorStopKeysOn(true, "");
  ShowPicture(std::string("\x1a\x09\xc4", 3));
  EXPECT_EQ(Sent(), std::string(10, '\xC4'));

  Script.TypeAhead = true;
  Type({"x"});
  Door.PendingStopKey = '!';
  ShowPicture("ABCDEFGH");
  DoorStopKeysOff();
  EXPECT_EQ(Sent(), "") << "a key typed before the picture stops it before its first character";
  EXPECT_EQ(Door.PendingStopKey, 'x');
}

TEST_F(DoorTest, TitlePicturePlaysWholeWhenNoKeyIsTyped) {
  Door.PendingStopKey = '!';
  DoorStopKeysOn(true, "");
  ShowPicture(TitlePicture());
  DoorStopKeysOff();
  bool drawn = false;
  for (int row = 1; row <= 23; ++row) drawn |= ScreenRowText(row).find('\xDB') != std::string::npos;
  EXPECT_TRUE(drawn);
}

TEST_F(DoorTest, CaptureAndReplayGiveTheSameScreen) {
  WriteColour(15, 0, "Hello");
  DoorNewLine();
  Blink = true;
  WriteColour(12, 0, "X");
  Blink = false;
  CaptureScreen();
  Sent();
  DoorClearScreen();
  ReplayScreen();
  EXPECT_EQ(Sent(), Esc + "[2J" + Esc + "[H" + Esc + "[0;1;37;40mHello\r\n" + Esc + "[5;31mX");
  EXPECT_EQ(ScreenRowText(1), "Hello");
  EXPECT_EQ(LocalAttrAt(1, 2), Attr(12, 0, true));
}

TEST_F(DoorTest, StatusPagesLiveOnTheBottomRows) {
  DoorSetStatusPage(1, "KNIGHT: Sir Aldric", "TURNS: 5");
  DoorStatusPage(1);
  EXPECT_EQ(ScreenRowText(24), "KNIGHT: Sir Aldric");
  EXPECT_EQ(LocalScreen.ScrollBottom, 23);
  DoorStatusPage(10);
  EXPECT_EQ(ScreenRowText(24), "");
  EXPECT_EQ(LocalScreen.ScrollBottom, 25);
}

TEST_F(DoorTest, HotKeysComeOnlyFromTheLocalKeyboard) {
  int pressed = 0;
  Door.HotKeys.push_back({DoorKey{ScanCode::AltLetter('C'), true}, [&] { ++pressed; }});
  Type({Esc + "c", "z"});
  EXPECT_EQ(DoorGetKey(), (DoorKey{ScanCode::AltLetter('C'), true})) << "a caller's key is an ordinary key";
  EXPECT_EQ(pressed, 0);
  DoorGetKey();
  Script.Local = true;
  Type({Esc + "c", "z"});
  EXPECT_EQ(DoorGetKey(), (DoorKey{'z', false}));
  EXPECT_EQ(pressed, 1);
}

TEST_F(DoorTest, ShownFilesPauseEveryScreenful) {
  ScratchDir dir;
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\r\n";
  WriteBytes(dir / "NEWS.ASC", std::vector<std::uint8_t>(text.begin(), text.end()));
  Door.DisplayMode = 0;
  Type({"n"});
  DoorShowFile(dir / "NEWS.ASC");
  std::string sent = Sent();
  EXPECT_NE(sent.find("line 23\r\nContinue? (Y/n/=) "), std::string::npos);
  EXPECT_EQ(sent.find("line 24"), std::string::npos) << "N stops the file";

  Type({"="});
  DoorShowFile(dir / "NEWS.ASC");
  EXPECT_NE(Sent().find("line 30\r\n"), std::string::npos) << "= shows the rest without pauses";

  DoorShowFile(dir / "MISSING.ASC");
  EXPECT_EQ(Sent(), "File Not Found : " + (dir / "MISSING.ASC") + "\r\n");
}

// An ANSI file shown to the caller keeps its colours on the local screen
// (local play and the sysop's consoles see the local screen), whatever the
// caller's display; the caller gets the file's codes as they are.
TEST_F(DoorTest, ShownAnsiFilesKeepTheirColoursOnTheLocalScreen) {
  ScratchDir dir;
  const std::string text = Esc + "[0;1;33;40mNews" + Esc + "[0;32;44mOld" + Esc + "[5;1mBlink" + Esc + "[25;22;39;49m" +
                           "Plain" + Esc + "[2Cx" + Esc + "[;mZ" + Esc + "[1;99;31mR\r\n";
  WriteBytes(dir / "NEWS.ANS", std::vector<std::uint8_t>(text.begin(), text.end()));
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    Door.DisplayMode = mode;
    DoorClearScreen();
    Sent();
    DoorShowFile(dir / "NEWS.ANS");
    EXPECT_EQ(Sent(), text) << "the caller gets the file as it is";
    EXPECT_EQ(ScreenRowText(1), "NewsOldBlinkPlainxZR");
    const std::pair<int, std::uint8_t> cells[] = {
        {1, Attr(14, 0)}, {5, Attr(2, 1)},  {8, Attr(10, 1, true)}, {13, Attr(7, 0)},
        {18, Attr(7, 0)}, {19, Attr(7, 0)}, {20, Attr(12, 0)},
    };
    for (const auto& [col, attr] : cells) EXPECT_EQ(LocalAttrAt(col, 1), attr) << "column " << col;
  }
}

TEST(RollDice, SumsItsDraws) {
  ScriptRandom({5, 5, 5});
  EXPECT_EQ(RollDice(6, 3), 15);
  EXPECT_EQ(RollDice(1, 5), 0);
  EXPECT_EQ(RollDice(6, 0), 0);
  SeedRandom(7);
  for (int i = 0; i < 100; ++i) {
    int roll = RollDice(6, 3);
    EXPECT_GE(roll, 0);
    EXPECT_LE(roll, 15);
  }
}

TEST(ErrorText, ClassAndDescription) {
  const struct {
    int Code;
    const char* Text;
  } cases[] = {{2, "DOS ERROR      :File not found"},
               {100, "I/O ERROR      :Disk read error, read past eof on Typed File"},
               {152, "CRITICAL ERROR :Drive not ready"},
               {201, "FATAL ERROR    :Range check"},
               {99, "DOS ERROR      :99"},
               {255, "UNKNOWN ERROR  :255"},
               {0, "UNKNOWN ERROR  :0"}};
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.Code), c.Text) << c.Code;
}

TEST(NameInList, FindsTheNameAnywhereInALine) {
  ScratchDir dir;
  const std::string list = dir / "VRNOPLAY.LST";
  EXPECT_FALSE(NameInList(list, "smith")) << "no list bars nobody";
  std::string text = "Lord Rupert\r\nthe knight SmItH of old\nXAA\n";
  WriteBytes(list, std::vector<std::uint8_t>(text.begin(), text.end()));
  const struct {
    const char* Name;
    bool Barred;
  } cases[] = {{"smith", true}, {"SMITH OF", true},     {"rupert", true}, {"Lord Rupert", true},
               {"AA", true},    {"Rupert Lord", false}, {"smyth", false}, {"of old!", false}};
  for (const auto& c : cases) EXPECT_EQ(NameInList(list, c.Name), c.Barred) << c.Name;
}

}  // namespace
