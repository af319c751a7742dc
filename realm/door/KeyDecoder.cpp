#include "door/KeyDecoder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "text/CodePage437.h"
#include "text/Controls.h"

namespace {

constexpr std::uint8_t Esc = 27;

// Every escape sequence that is a key. No entry may be a prefix of another:
// a match is then final and a prefix of an entry means "wait for more".
struct KeySequence {
  std::string_view Bytes;
  std::uint8_t Scan;
};

using namespace ScanCode;

constexpr KeySequence Sequences[] = {
    // CSI (ESC [): cursor keys, VT220 editing keys, function keys.
    {"\033[A", Up},
    {"\033[B", Down},
    {"\033[C", Right},
    {"\033[D", Left},
    {"\033[H", Home},
    {"\033[F", End},
    {"\033[1~", Home},
    {"\033[2~", Insert},
    {"\033[3~", Delete},
    {"\033[4~", End},
    {"\033[5~", PageUp},
    {"\033[6~", PageDown},
    {"\033[7~", Home},  // rxvt
    {"\033[8~", End},   // rxvt
    {"\033[11~", F1},
    {"\033[12~", F2},
    {"\033[13~", F3},
    {"\033[14~", F4},
    {"\033[15~", F5},
    {"\033[17~", F6},
    {"\033[18~", F7},
    {"\033[19~", F8},
    {"\033[20~", F9},
    {"\033[21~", F10},
    // SyncTERM's own End, Page Up and Page Down.
    {"\033[K", End},
    {"\033[V", PageUp},
    {"\033[U", PageDown},
    // Linux console F1-F5.
    {"\033[[A", F1},
    {"\033[[B", F2},
    {"\033[[C", F3},
    {"\033[[D", F4},
    {"\033[[E", F5},
    // SS3 (ESC O): cursor keys in application mode, Home, End, F1-F4.
    {"\033OA", Up},
    {"\033OB", Down},
    {"\033OC", Right},
    {"\033OD", Left},
    {"\033OH", Home},
    {"\033OF", End},
    {"\033OP", F1},
    {"\033OQ", F2},
    {"\033OR", F3},
    {"\033OS", F4},
    // VT52 cursor keys.
    {"\033A", Up},
    {"\033B", Down},
    {"\033C", Right},
    {"\033D", Left},
};

constexpr bool PrefixFree() {
  for (const KeySequence& a : Sequences)
    for (const KeySequence& b : Sequences)
      if (&a != &b && b.Bytes.starts_with(a.Bytes)) return false;
  return true;
}
static_assert(PrefixFree(), "a key sequence is the prefix of another");

// A CSI sequence whose final byte has not come after this many bytes is junk
// from the line, not a key; it is dropped rather than buffered without end.
// So is a control string (an OSC title, a DCS) longer than any a terminal
// answers with; what comes of it afterwards is read as keys.
constexpr std::size_t MaxCsiLength = 32;
constexpr std::size_t MaxStringLength = 1024;

// Alt+letter scan codes for A..Z: the PC keyboard's letter keys by row.
constexpr std::array<std::uint8_t, 26> AltScan = {
    AltA, AltB, AltC, AltD, AltE, AltF, AltG, AltH, AltI, AltJ, AltK, AltL, AltM,
    AltN, AltO, AltP, AltQ, AltR, AltS, AltT, AltU, AltV, AltW, AltX, AltY, AltZ,
};

DecodeResult Partial() { return {DecodeStatus::Partial, {}, 0}; }
DecodeResult Ignored(std::size_t length) { return {DecodeStatus::Ignored, {}, length}; }
DecodeResult Plain(std::uint8_t code, std::size_t length) {
  return {DecodeStatus::Key, {code, false}, length};
}
DecodeResult Extended(std::uint8_t scan, std::size_t length) {
  return {DecodeStatus::Key, {scan, true}, length};
}
DecodeResult EscapeAlone() { return Plain(Esc, 1); }

bool SameBytes(std::span<const std::uint8_t> input, std::string_view s) {
  return input.size() >= s.size() &&
         std::equal(s.begin(), s.end(), input.begin(),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

const KeySequence* FindSequence(std::string_view bytes) {
  for (const KeySequence& s : Sequences)
    if (s.Bytes == bytes) return &s;
  return nullptr;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The plain form of a CSI key sent with a modifier parameter: ESC [ n ; m ~
// stands for ESC [ n ~, and ESC [ 1 ; m X for ESC [ X with X a cursor key,
// Home or End. F1-F4 with a modifier (ESC [ 1 ; m P..S) are left out on
// purpose: ESC [ 1 ; m R is also the cursor-position reply for row 1.
std::string PlainCsiForm(std::string_view params, char final) {
  std::size_t semicolon = params.find(';');
  if (semicolon == std::string_view::npos) return {};
  std::string_view first = params.substr(0, semicolon), modifier = params.substr(semicolon + 1);
  if (!AllDigits(first) || !AllDigits(modifier)) return {};
  if (final == '~') return "\033[" + std::string(first) + "~";
  if (first == "1" && std::string_view("ABCDHF").find(final) != std::string_view::npos)
    return std::string("\033[") + final;
  return {};
}

// input starts with ESC [ and is neither a table entry nor a prefix of one.
DecodeResult DecodeCsi(std::span<const std::uint8_t> input, bool utf8) {
  const ControlSequence csi = MatchControlSequence(input, utf8);
  if (csi.Match == ControlMatch::Partial) return input.size() >= MaxCsiLength ? Ignored(input.size()) : Partial();
  if (csi.Length == 2) return EscapeAlone();  // ESC [ and a byte that continues no sequence
  const std::uint8_t final = input[csi.Length - 1];
  if (final < 0x40 || final > 0x7E) return Ignored(csi.Length);  // cut off by a control byte
  if (final == '[') return Ignored(std::min<std::size_t>(input.size(), 4));  // an unknown Linux console key
  const auto params = input.subspan(2, csi.Length - 3);
  if (std::all_of(params.begin(), params.end(), [](std::uint8_t b) { return b >= 0x30 && b <= 0x3F; })) {
    std::string text(params.begin(), params.end());
    if (const KeySequence* s = FindSequence(PlainCsiForm(text, static_cast<char>(final))))
      return Extended(s->Scan, csi.Length);
  }
  return Ignored(csi.Length);
}

// Keys first: the table's sequences, then ESC + a letter as Alt+letter where
// the two bytes end there. Every other control sequence a terminal would
// act on is dropped whole, so that nothing of its inside is typed into a
// name or a tale that other callers are shown.
DecodeResult DecodeEscape(std::span<const std::uint8_t> input, bool utf8) {
  bool prefix = false;
  for (const KeySequence& s : Sequences) {
    if (SameBytes(input, s.Bytes)) return Extended(s.Scan, s.Bytes.size());
    if (input.size() < s.Bytes.size() && SameBytes(input, s.Bytes.substr(0, input.size()))) prefix = true;
  }
  if (prefix || input.size() < 2) return Partial();
  if (input[1] == '[') return DecodeCsi(input, utf8);
  const ControlSequence seq = MatchControlSequence(input, utf8);
  if (seq.Match == ControlMatch::Partial)
    return input.size() >= MaxStringLength ? Ignored(input.size()) : Partial();
  if (seq.Length == 1) return EscapeAlone();
  if (seq.Length == 2)
    if (std::uint8_t alt = AltLetter(static_cast<char>(input[1]))) return Extended(alt, 2);
  return Ignored(seq.Length);
}

// A UTF-8 character (RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF) as its code page 437 byte.
DecodeResult DecodeUtf8(std::span<const std::uint8_t> input) {
  const std::uint8_t lead = input[0];
  if (lead < 0x80) return Plain(lead, 1);
  std::size_t length;
  char32_t c;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the next continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return Ignored(1);
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k == input.size()) return Partial();
    const std::uint8_t b = input[k];
    if (b < low || b > high) return Ignored(1);
    low = 0x80;
    high = 0xBF;
    c = (c << 6) | (b & 0x3F);
  }
  std::optional<std::uint8_t> byte = UnicodeToCp437(c);
  return byte ? Plain(*byte, length) : Ignored(length);
}

}  // namespace

std::uint8_t ScanCode::AltLetter(char letter) {
  if (letter >= 'a' && letter <= 'z') return AltScan[static_cast<std::size_t>(letter - 'a')];
  if (letter >= 'A' && letter <= 'Z') return AltScan[static_cast<std::size_t>(letter - 'A')];
  return 0;
}

DecodeResult DecodeKey(std::span<const std::uint8_t> input, bool utf8) {
  if (input.empty()) return Partial();
  if (input[0] == Esc) return DecodeEscape(input, utf8);
  if (!utf8) return Plain(input[0], 1);
  // A UTF-8 terminal's C1 controls (U+0080-U+009F) are no characters: the
  // sequences they begin are dropped whole, as their ESC forms are. Bytes
  // 0x80-0x9F from a code page 437 caller are letters and stay keys.
  const ControlSequence c1 = MatchControlSequence(input, true);
  if (c1.Match == ControlMatch::Partial) {
    const std::size_t most = input[1] == 0x9B ? MaxCsiLength : MaxStringLength;  // C2 9B is CSI
    return input.size() >= most ? Ignored(input.size()) : Partial();
  }
  if (c1.Match == ControlMatch::Whole) return Ignored(c1.Length);
  return DecodeUtf8(input);
}

DecodeResult DecodeLoneEscape(std::span<const std::uint8_t> input, bool utf8) {
  if (input.empty()) return Ignored(0);
  DecodeResult r = DecodeKey(input, utf8);
  if (r.Status != DecodeStatus::Partial) return r;
  if (input[0] != Esc) return Ignored(input.size());  // an unfinished UTF-8 character
  if (input.size() == 1) return EscapeAlone();
  if (input.size() == 2) {  // ESC and the first byte of a longer sequence
    if (std::uint8_t alt = AltLetter(static_cast<char>(input[1]))) return Extended(alt, 2);
    return EscapeAlone();
  }
  return Ignored(input.size());
}

// Names are built by appending: g++ 12 warns falsely (-Wrestrict) on
// "literal" + std::string temporaries.
std::string KeyName(DoorKey key) {
  auto numbered = [](std::string prefix, int n) { return prefix.append(std::to_string(n)); };
  if (!key.Extended) {
    if (key.Code >= 32 && key.Code <= 126) return std::string("'") + static_cast<char>(key.Code) + "'";
    return numbered("#", key.Code);
  }
  if (key.Code >= F1 && key.Code <= F10) return numbered("F", key.Code - F1 + 1);
  switch (key.Code) {
    case Home:
      return "Home";
    case Up:
      return "Up";
    case PageUp:
      return "PageUp";
    case Left:
      return "Left";
    case Right:
      return "Right";
    case End:
      return "End";
    case Down:
      return "Down";
    case PageDown:
      return "PageDown";
    case Insert:
      return "Insert";
    case Delete:
      return "Delete";
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (AltLetter(letter) == key.Code) return std::string("Alt+") + letter;
  return numbered("Ext#", key.Code);
}
