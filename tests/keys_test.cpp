#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/KeyDecoder.h"

namespace {

namespace sc = ScanCode;

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

DecodeResult Decode(std::string_view s, bool utf8 = true) { return DecodeKey(Bytes(s), utf8); }

DoorKey Ext(std::uint8_t scan) { return {scan, true}; }
DoorKey Chr(std::uint8_t code) { return {code, false}; }

std::string Show(std::string_view s) {
  std::string out;
  for (char c : s) {
    auto b = static_cast<std::uint8_t>(c);
    if (b == 27)
      out += "ESC ";
    else if (b >= 33 && b <= 126)
      out.append(1, c).append(" ");
    else
      out.append("#").append(std::to_string(b)).append(" ");
  }
  return out;
}

// Decodes a whole stream the way the door does; a Partial tail is resolved
// as if the wait ran out.
std::vector<std::string> DecodeAll(std::string_view s, bool utf8) {
  std::vector<std::string> keys;
  while (!s.empty()) {
    DecodeResult r = DecodeKey(Bytes(s), utf8);
    if (r.Status == DecodeStatus::Partial) r = DecodeLoneEscape(Bytes(s), utf8);
    if (r.Status == DecodeStatus::Key) keys.push_back(KeyName(r.Key));
    if (r.Status == DecodeStatus::Ignored) keys.push_back("-");
    s.remove_prefix(r.Length);
  }
  return keys;
}

struct SequenceCase {
  std::string_view Bytes;
  DoorKey Key;
};

// Every sequence the terminals we know send for the extended keys.
const std::vector<SequenceCase> KeySequences = {
    // xterm and VT100/VT220, CSI form
    {"\033[A", Ext(sc::Up)},
    {"\033[B", Ext(sc::Down)},
    {"\033[C", Ext(sc::Right)},
    {"\033[D", Ext(sc::Left)},
    {"\033[H", Ext(sc::Home)},
    {"\033[F", Ext(sc::End)},
    {"\033[1~", Ext(sc::Home)},
    {"\033[2~", Ext(sc::Insert)},
    {"\033[3~", Ext(sc::Delete)},
    {"\033[4~", Ext(sc::End)},
    {"\033[5~", Ext(sc::PageUp)},
    {"\033[6~", Ext(sc::PageDown)},
    {"\033[7~", Ext(sc::Home)},
    {"\033[8~", Ext(sc::End)},
    {"\033[11~", Ext(sc::F1)},
    {"\033[12~", Ext(sc::F2)},
    {"\033[13~", Ext(sc::F3)},
    {"\033[14~", Ext(sc::F4)},
    {"\033[15~", Ext(sc::F5)},
    {"\033[17~", Ext(sc::F6)},
    {"\033[18~", Ext(sc::F7)},
    {"\033[19~", Ext(sc::F8)},
    {"\033[20~", Ext(sc::F9)},
    {"\033[21~", Ext(sc::F10)},
    // SyncTERM
    {"\033[K", Ext(sc::End)},
    {"\033[V", Ext(sc::PageUp)},
    {"\033[U", Ext(sc::PageDown)},
    // Linux console
    {"\033[[A", Ext(sc::F1)},
    {"\033[[B", Ext(sc::F2)},
    {"\033[[C", Ext(sc::F3)},
    {"\033[[D", Ext(sc::F4)},
    {"\033[[E", Ext(sc::F5)},
    // SS3
    {"\033OA", Ext(sc::Up)},
    {"\033OB", Ext(sc::Down)},
    {"\033OC", Ext(sc::Right)},
    {"\033OD", Ext(sc::Left)},
    {"\033OH", Ext(sc::Home)},
    {"\033OF", Ext(sc::End)},
    {"\033OP", Ext(sc::F1)},
    {"\033OQ", Ext(sc::F2)},
    {"\033OR", Ext(sc::F3)},
    {"\033OS", Ext(sc::F4)},
    // VT52
    {"\033A", Ext(sc::Up)},
    {"\033B", Ext(sc::Down)},
    {"\033C", Ext(sc::Right)},
    {"\033D", Ext(sc::Left)},
};

TEST(KeyDecoder, EverySequenceIsItsKeyAndConsumesOnlyItself) {
  for (const SequenceCase& c : KeySequences) {
    for (std::string_view tail : {"", "x", "\033[A", "\r"}) {
      std::string input = std::string(c.Bytes) + std::string(tail);
      DecodeResult r = Decode(input);
      EXPECT_EQ(r.Status, DecodeStatus::Key) << Show(input);
      EXPECT_EQ(r.Key, c.Key) << Show(input) << " gave " << KeyName(r.Key);
      EXPECT_EQ(r.Length, c.Bytes.size()) << Show(input);
    }
  }
}

TEST(KeyDecoder, EveryProperPrefixOfASequenceIsPartial) {
  for (const SequenceCase& c : KeySequences)
    for (std::size_t n = 1; n < c.Bytes.size(); ++n) {
      DecodeResult r = Decode(c.Bytes.substr(0, n));
      EXPECT_EQ(r.Status, DecodeStatus::Partial) << Show(c.Bytes.substr(0, n));
      EXPECT_EQ(r.Length, 0u);
    }
}

TEST(KeyDecoder, ModifiedKeysCountAsThePlainKey) {
  const std::vector<SequenceCase> cases = {
      {"\033[1;5A", Ext(sc::Up)},  {"\033[1;2D", Ext(sc::Left)},   {"\033[1;3H", Ext(sc::Home)},
      {"\033[1;5F", Ext(sc::End)}, {"\033[5;5~", Ext(sc::PageUp)}, {"\033[3;2~", Ext(sc::Delete)},
      {"\033[15;2~", Ext(sc::F5)}, {"\033[21;13~", Ext(sc::F10)},
  };
  for (const SequenceCase& c : cases) {
    DecodeResult r = Decode(std::string(c.Bytes) + "z");
    EXPECT_EQ(r.Status, DecodeStatus::Key) << Show(c.Bytes);
    EXPECT_EQ(r.Key, c.Key) << Show(c.Bytes) << " gave " << KeyName(r.Key);
    EXPECT_EQ(r.Length, c.Bytes.size()) << Show(c.Bytes);
  }
}

TEST(KeyDecoder, AltLetterScanCodes) {
  // The PC keyboard's rows: Q..P 16-25, A..L 30-38, Z..M 44-50.
  const std::string_view rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const int firstCode[] = {16, 30, 44};
  for (int row = 0; row < 3; ++row)
    for (std::size_t i = 0; i < rows[row].size(); ++i) {
      char upper = rows[row][i], lower = static_cast<char>(upper + 32);
      EXPECT_EQ(sc::AltLetter(upper), firstCode[row] + static_cast<int>(i)) << upper;
      EXPECT_EQ(sc::AltLetter(lower), firstCode[row] + static_cast<int>(i)) << lower;
    }
  for (char c : std::string_view("@[`{0 \x1b\x7f")) EXPECT_EQ(sc::AltLetter(c), 0) << int(c);
  EXPECT_EQ(sc::AltLetter(static_cast<char>(0xC1)), 0);
}

TEST(KeyDecoder, EscapeLetterIsAltLetter) {
  for (char c = 'a'; c <= 'z'; ++c) {
    for (char letter : {c, static_cast<char>(c - 32)}) {
      // VT52 keys; SS2 and SS3 take the x, DCS and SOS strings run on.
      if (std::string_view("ABCDONPX").find(letter) != std::string_view::npos) continue;
      std::string input = {'\033', letter, 'x'};
      DecodeResult r = Decode(input);
      EXPECT_EQ(r.Status, DecodeStatus::Key) << Show(input);
      EXPECT_EQ(r.Key, Ext(sc::AltLetter(letter))) << Show(input) << " gave " << KeyName(r.Key);
      EXPECT_EQ(r.Length, 2u) << Show(input);
    }
  }
  EXPECT_EQ(Decode("\033c").Key, Ext(sc::AltC));
  EXPECT_EQ(Decode("\033q").Key, Ext(sc::AltQ));
  EXPECT_EQ(Decode("\033M").Key, Ext(sc::AltM));
  // ESC O with nothing that continues an SS3 key is Alt+O.
  DecodeResult altO = Decode("\033O\r");
  EXPECT_EQ(altO.Key, Ext(sc::AltO));
  EXPECT_EQ(altO.Length, 2u);
}

TEST(KeyDecoder, EscapeAloneAndLoneEscape) {
  // ESC followed by a byte that continues no sequence is the Escape key by itself.
  for (std::string_view input : {"\033\033", "\033\r", "\033\x7f", "\033[\r", "\033\xc3\xa9"}) {
    DecodeResult r = Decode(input);
    EXPECT_EQ(r.Status, DecodeStatus::Key) << Show(input);
    EXPECT_EQ(r.Key, Chr(27)) << Show(input);
    EXPECT_EQ(r.Length, 1u) << Show(input);
  }
  EXPECT_EQ(Decode("\033").Status, DecodeStatus::Partial);

  struct LoneCase {
    std::string_view Input;
    DecodeStatus Status;
    DoorKey Key;
    std::size_t Length;
  };
  const LoneCase cases[] = {
      {"\033", DecodeStatus::Key, Chr(27), 1},
      {"\033O", DecodeStatus::Key, Ext(sc::AltO), 2},
      {"\033[", DecodeStatus::Key, Chr(27), 1},
      {"\033]", DecodeStatus::Key, Chr(27), 1},
      {"\033 ", DecodeStatus::Key, Chr(27), 1},
      {"\033P", DecodeStatus::Key, Ext(sc::AltP), 2},
      {"\033]2;t", DecodeStatus::Ignored, {}, 5},
      {"\xc2\x9d" "2;t", DecodeStatus::Ignored, {}, 5},
      {"\033[1", DecodeStatus::Ignored, {}, 3},
      {"\033[12;4", DecodeStatus::Ignored, {}, 6},
      {"\xe2\x94", DecodeStatus::Ignored, {}, 2},
      {"\033[A", DecodeStatus::Key, Ext(sc::Up), 3},
      {"a", DecodeStatus::Key, Chr('a'), 1},
      {"", DecodeStatus::Ignored, {}, 0},
  };
  for (const LoneCase& c : cases) {
    DecodeResult r = DecodeLoneEscape(Bytes(c.Input), true);
    EXPECT_EQ(r.Status, c.Status) << Show(c.Input);
    EXPECT_EQ(r.Key, c.Key) << Show(c.Input);
    EXPECT_EQ(r.Length, c.Length) << Show(c.Input);
  }
}

TEST(KeyDecoder, SequencesThatAreNoKeyAreIgnoredWhole) {
  const std::string_view cases[] = {
      "\033[12;40R",  // cursor-position reply
      "\033[1;1R",    // cursor-position reply at row 1: not a modified F3
      "\033[1;5P",    // modified F1 is left out with it
      "\033[200~",    // bracketed paste start
      "\033[201~",    // bracketed paste end
      "\033[I",       // focus in
      "\033[O",       // focus out
      "\033[?1;2c",   // device attributes reply
      "\033[99~",     // a key we do not know
      "\033[2;5A",    // a modifier form with a wrong first parameter
      "\033[1 q",     // intermediate byte
      "\033Oa",       // rxvt Ctrl+Up
      "\033OM",       // keypad Enter in application mode
      "\033[[Z",      // unknown Linux console key
  };
  for (std::string_view seq : cases) {
    std::string input = std::string(seq) + "k";
    DecodeResult r = Decode(input);
    EXPECT_EQ(r.Status, DecodeStatus::Ignored) << Show(seq) << " gave " << KeyName(r.Key);
    EXPECT_EQ(r.Length, seq.size()) << Show(seq);
  }
  // Unfinished, they wait for the rest.
  for (std::string_view seq : {"\033[12;40", "\033[?1;", "\033[200", "\033[1;5"})
    EXPECT_EQ(Decode(seq).Status, DecodeStatus::Partial) << Show(seq);
  // A CSI sequence cut off by a control byte is dropped up to that byte.
  DecodeResult cut = Decode("\033[12\r");
  EXPECT_EQ(cut.Status, DecodeStatus::Ignored);
  EXPECT_EQ(cut.Length, 4u);
}

TEST(KeyDecoder, EndlessCsiIsDroppedNotBuffered) {
  std::string input = "\033[" + std::string(200, '1');
  DecodeResult r = Decode(input);
  EXPECT_EQ(r.Status, DecodeStatus::Ignored);
  EXPECT_GE(r.Length, 3u);
  EXPECT_LE(r.Length, input.size());
  EXPECT_EQ(Decode("\033[" + std::string(10, '1')).Status, DecodeStatus::Partial);
}

TEST(KeyDecoder, ControlCharactersArePlainKeys) {
  for (std::uint8_t b : {8, 9, 10, 13, 127, 1, 26, 0}) {
    for (bool utf8 : {true, false}) {
      std::string input(1, static_cast<char>(b));
      DecodeResult r = Decode(input, utf8);
      EXPECT_EQ(r.Status, DecodeStatus::Key) << int(b);
      EXPECT_EQ(r.Key, Chr(b)) << int(b);
      EXPECT_EQ(r.Length, 1u);
    }
  }
}

TEST(KeyDecoder, Utf8CharactersBecomeCodePage437Bytes) {
  struct Utf8Case {
    std::string_view Input;
    std::uint8_t Byte;
  };
  const Utf8Case cases[] = {
      {"\xc3\x87", 128},      // Ç
      {"\xc3\xa9", 130},      // é
      {"\xc3\xbc", 129},      // ü
      {"\xc2\xbd", 171},      // ½
      {"\xe2\x96\x91", 176},  // light shade
      {"\xe2\x94\x80", 196},  // box drawings light horizontal
      {"\xe2\x95\x94", 201},  // box drawings double down and right
      {"\xe2\x96\x88", 219},  // full block
      {"\xce\xb1", 224},      // α
      {"\xe2\x88\x9a", 251},  // square root
      {"\xc2\xa0", 255},      // no-break space
  };
  for (const Utf8Case& c : cases) {
    DecodeResult r = Decode(std::string(c.Input) + "a");
    EXPECT_EQ(r.Status, DecodeStatus::Key) << Show(c.Input);
    EXPECT_EQ(r.Key, Chr(c.Byte)) << Show(c.Input) << " gave " << KeyName(r.Key);
    EXPECT_EQ(r.Length, c.Input.size()) << Show(c.Input);
    for (std::size_t n = 1; n < c.Input.size(); ++n)
      EXPECT_EQ(Decode(c.Input.substr(0, n)).Status, DecodeStatus::Partial) << Show(c.Input.substr(0, n));
  }
}

TEST(KeyDecoder, Utf8CharactersOutsideCodePage437AreIgnoredWhole) {
  for (std::string_view input :
       {"\xe2\x82\xac", "\xc5\x93", "\xf0\x9f\x98\x80", "\xe4\xb8\xad", "\xf4\x8f\xbf\xbf"}) {
    DecodeResult r = Decode(std::string(input) + "a");
    EXPECT_EQ(r.Status, DecodeStatus::Ignored) << Show(input);
    EXPECT_EQ(r.Length, input.size()) << Show(input);
  }
}

TEST(KeyDecoder, MalformedUtf8IsIgnoredOneByteAtATime) {
  const std::string_view cases[] = {
      "\x80",              // continuation byte without a lead
      "\xbf",              //
      "\xc0\xaf",          // overlong '/'
      "\xc1\xbf",          // overlong
      "\xe0\x80\xaf",      // overlong three-byte form
      "\xed\xa0\x80",      // UTF-16 surrogate
      "\xf0\x80\x80\xaf",  // overlong four-byte form
      "\xf4\x90\x80\x80",  // above U+10FFFF
      "\xf5\x80\x80\x80",  // lead byte beyond Unicode
      "\xfe",              //
      "\xff",              //
      "\xe2\x41",          // lead byte followed by ASCII
      "\xe2\x94\x1b",      // cut off by ESC
  };
  for (std::string_view input : cases) {
    DecodeResult r = Decode(input);
    EXPECT_EQ(r.Status, DecodeStatus::Ignored) << Show(input);
    EXPECT_EQ(r.Length, 1u) << Show(input);
  }
  // What follows a bad lead byte is decoded on its own.
  EXPECT_EQ(DecodeAll("\xe2\x41", true), (std::vector<std::string>{"-", "'A'"}));
  EXPECT_EQ(DecodeAll("\xe2\x94\x1b[A", true), (std::vector<std::string>{"-", "-", "Up"}));
}

TEST(KeyDecoder, WithoutUtf8EveryByteButEscapeIsAKey) {
  for (int b = 0; b < 256; ++b) {
    if (b == 27) continue;
    std::string input = {static_cast<char>(b), '\x94', '\x80'};
    DecodeResult r = Decode(input, false);
    EXPECT_EQ(r.Status, DecodeStatus::Key) << b;
    EXPECT_EQ(r.Key, Chr(static_cast<std::uint8_t>(b))) << b;
    EXPECT_EQ(r.Length, 1u) << b;
  }
  // Escape sequences are the same in both modes.
  EXPECT_EQ(Decode("\033[A", false).Key, Ext(sc::Up));
  EXPECT_EQ(Decode("\033[", false).Status, DecodeStatus::Partial);
}

TEST(KeyDecoder, MixedStreamDecodesKeyByKey) {
  const std::string stream =
      "a\033[A\033OP\033q\r\n\xe2\x94\x80\033[12;40R\033[15;5~\xe2\x82\xac"
      "\033\033[6~\x7f\033";
  EXPECT_EQ(DecodeAll(stream, true),
            (std::vector<std::string>{"'a'", "Up", "F1", "Alt+Q", "#13", "#10", "#196", "-", "F5", "-", "#27",
                                      "PageDown", "#127", "#27"}));
  EXPECT_EQ(DecodeAll("\xe2\x94\x80", false), (std::vector<std::string>{"#226", "#148", "#128"}));
}

// Decodes a stream that arrives in the given reads, the way the door does:
// what is Partial waits for the next read; after the last, the wait runs out.
std::vector<std::string> DecodeReads(const std::vector<std::string_view>& reads, bool utf8) {
  std::vector<std::string> keys;
  std::string held;
  for (std::string_view read : reads) {
    held += read;
    for (;;) {
      DecodeResult r = DecodeKey(Bytes(held), utf8);
      if (r.Status == DecodeStatus::Partial) break;
      if (r.Status == DecodeStatus::Key) keys.push_back(KeyName(r.Key));
      if (r.Status == DecodeStatus::Ignored) keys.push_back("-");
      held.erase(0, r.Length);
    }
  }
  std::vector<std::string> rest = DecodeAll(held, utf8);
  keys.insert(keys.end(), rest.begin(), rest.end());
  return keys;
}

// Typed control sequences are dropped whole: nothing between their
// introducer and their end becomes a key, in one read or split anywhere
// across two; keys around them and the terminals' own key sequences stay.
TEST(KeyDecoder, TypedControlSequencesLeaveNothingBehind) {
  struct Case {
    std::string_view Stream;
    bool Utf8;
    std::vector<std::string> Keys;
  };
  const std::vector<std::string> dropped = {"'a'", "-", "'b'"};
  const Case cases[] = {
      {"a\033[1;2 qb", false, dropped},                // CSI with parameters and an intermediate
      {"a\033[?2004hb", true, dropped},                // private parameters
      {"a\033[12;40Rb", true, dropped},                // a cursor-position reply
      {"a\033]2;PWNED\ab", false, dropped},            // OSC ended by BEL
      {"a\033]2;PWNED\033\\b", true, dropped},         // OSC ended by ST
      {"a\033]8;;http://x/y?z=1\033\\b", false, dropped},
      {"a\033]0;t\r\nt\ab", false, dropped},           // controls inside the string are its own
      {"a\033P1$r0m\033\\b", false, dropped},          // DCS
      {"a\033Xsos\033\\b", false, dropped},            // SOS
      {"a\033^pm\ab", false, dropped},                 // PM
      {"a\033_apc\033\\b", true, dropped},             // APC
      {"a\033]0;t\x18" "b", false, dropped},           // CAN cancels a string
      {"a\033]0;t\033[Ab", false, {"'a'", "-", "Up", "'b'"}},  // ESC cuts it short
      {"a\033Nxb", false, dropped},                    // SS2 with its character
      {"a\033Oxb", false, dropped},                    // SS3 with one that is no key
      {"a\033(0b", false, dropped},                    // designate a character set
      {"a\0337b", false, dropped},                     // save the cursor
      {"a\033#8b", true, dropped},
      {"a\033", false, {"'a'", "#27"}},               // a lone ESC is the Escape key
      {"\033\033[A", false, {"#27", "Up"}},
      {"\033[A\033OP\033[5;5~", true, {"Up", "F1", "PageUp"}},
      // A UTF-8 terminal's C1 controls begin sequences too.
      {"a\xc2\x9b" "2Jb", true, dropped},              // 8-bit CSI
      {"a\xc2\x9d" "0;t\ab", true, dropped},           // 8-bit OSC ...
      {"a\xc2\x9d" "0;t\xc2\x9c" "b", true, dropped},  // ... ended by 8-bit ST
      {"a\xc2\x90" "q\033\\b", true, dropped},         // 8-bit DCS
      {"a\xc2\x8f" "xb", true, dropped},               // 8-bit SS3
      {"a\xc2\x85" "b", true, dropped},                // NEL
      // From a code page 437 caller those bytes are letters: ¢ 2 J, ¥, ƒ.
      {"\x9b" "2J\x9d\x9f", false, {"#155", "'2'", "'J'", "#157", "#159"}},
      {"\xc2\x9b" "2J", false, {"#194", "#155", "'2'", "'J'"}},
      {"\x80\x81\x9c", false, {"#128", "#129", "#156"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.Stream) + (c.Utf8 ? "(utf8)" : "(cp437)"));
    EXPECT_EQ(DecodeAll(c.Stream, c.Utf8), c.Keys);
    for (std::size_t split = 1; split < c.Stream.size(); ++split)
      EXPECT_EQ(DecodeReads({c.Stream.substr(0, split), c.Stream.substr(split)}, c.Utf8), c.Keys)
          << "split after " << split;
  }
}

// Other escape sequences than the table's keys are taken whole too: ESC and
// a digit or a blank is no Escape key followed by it.
TEST(KeyDecoder, OtherEscapeSequencesAreIgnoredWhole) {
  struct Case {
    std::string_view Input;
    DecodeStatus Status;
    std::size_t Length;
  };
  const Case cases[] = {
      {"\0331k", DecodeStatus::Ignored, 2},
      {"\033=k", DecodeStatus::Ignored, 2},
      {"\033 Fk", DecodeStatus::Ignored, 3},
      {"\033 ", DecodeStatus::Partial, 0},
      {"\033]2;t", DecodeStatus::Partial, 0},
      {"\033P", DecodeStatus::Partial, 0},
      {"\033]2;t\033", DecodeStatus::Partial, 0},
      {"\xc2\x9d" "2;t\xc2", DecodeStatus::Partial, 0},
      {"\xc2\x9b" "12", DecodeStatus::Partial, 0},
  };
  for (const Case& c : cases) {
    DecodeResult r = Decode(c.Input);
    EXPECT_EQ(r.Status, c.Status) << Show(c.Input);
    EXPECT_EQ(r.Length, c.Length) << Show(c.Input);
  }
}

// A control string that never ends is not held without end: past a length
// no terminal's answer reaches, what came is dropped.
TEST(KeyDecoder, EndlessStringIsDroppedNotBuffered) {
  for (std::string_view start : {"\033]", "\033P", "\xc2\x9d"}) {
    const std::string input = std::string(start) + std::string(2000, 'x');
    DecodeResult r = Decode(input);
    EXPECT_EQ(r.Status, DecodeStatus::Ignored) << Show(start);
    EXPECT_EQ(r.Length, input.size()) << Show(start);
    EXPECT_EQ(Decode(std::string(start) + std::string(100, 'x')).Status, DecodeStatus::Partial) << Show(start);
  }
}

TEST(KeyDecoder, KeyNames) {
  EXPECT_EQ(KeyName(Ext(sc::F1)), "F1");
  EXPECT_EQ(KeyName(Ext(sc::F10)), "F10");
  EXPECT_EQ(KeyName(Ext(sc::PageDown)), "PageDown");
  EXPECT_EQ(KeyName(Ext(sc::AltC)), "Alt+C");
  EXPECT_EQ(KeyName(Chr('a')), "'a'");
  EXPECT_EQ(KeyName(Chr(13)), "#13");
  EXPECT_EQ(KeyName(Chr(200)), "#200");
}

// Random line noise: every answer stays inside the input, and a stream always
// drains (no answer consumes nothing except a final Partial).
TEST(KeyDecoder, RandomBytesNeverOverrunOrStall) {
  std::mt19937 random(12345);
  const std::string_view alphabet = "\033[O;0123456789~ABCDHFPSKVUa\r\x7f\xc3\xe2\x94\x80\xa9\xf0\x9f\xff";
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    std::size_t length = random() % 24;
    for (std::size_t i = 0; i < length; ++i)
      input += random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    for (bool utf8 : {true, false}) {
      std::string_view rest = input;
      while (!rest.empty()) {
        DecodeResult r = DecodeKey(Bytes(rest), utf8);
        if (r.Status == DecodeStatus::Partial) {
          ASSERT_EQ(r.Length, 0u);
          r = DecodeLoneEscape(Bytes(rest), utf8);
          ASSERT_NE(r.Status, DecodeStatus::Partial) << Show(rest);
        }
        ASSERT_GE(r.Length, 1u) << Show(rest);
        ASSERT_LE(r.Length, rest.size()) << Show(rest);
        rest.remove_prefix(r.Length);
      }
    }
  }
}

}  // namespace
