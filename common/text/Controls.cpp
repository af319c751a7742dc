/*
 * Recognises ECMA-48 control sequences at the start of a byte span and strips them from text.
 * MatchControlSequence looks at the first byte: ESC goes to EscapeSequence, and in UTF-8 mode a
 * C2-prefixed C1 control goes straight to the matching body reader. CsiBody, StringBody and
 * SingleShift all take the offset where the body begins and return lengths counted from the start
 * of the span. PrintableOnly steps through code page 437 text with these matchers and keeps only
 * the bytes Printable accepts.
 */
#include "text/Controls.h"

#include <algorithm>

namespace {

constexpr std::uint8_t Bel = 0x07, Can = 0x18, Sub = 0x1A, Esc = 0x1B;
constexpr std::uint8_t Utf8C1Lead = 0xC2;  // C1 control U+0080 + n is C2, 0x80 + n
constexpr std::uint8_t C1Ss2 = 0x8E, C1Ss3 = 0x8F, C1Dcs = 0x90, C1Sos = 0x98, C1Csi = 0x9B, C1St = 0x9C,
                       C1Osc = 0x9D, C1Pm = 0x9E, C1Apc = 0x9F;

ControlSequence Whole(std::size_t length) { return {ControlMatch::Whole, length}; }
ControlSequence Partial() { return {ControlMatch::Partial, 0}; }

bool IsC1(std::uint8_t b) { return b >= 0x80 && b <= 0x9F; }

// The C1 control whose UTF-8 form starts at text[at], or 0.
std::uint8_t Utf8C1At(std::span<const std::uint8_t> text, std::size_t at) {
  // Both bytes must be present; a lone trailing C2 is not a C1 control here, so it yields 0 (no
  // match) rather than Partial.
  if (at + 1 >= text.size() || text[at] != Utf8C1Lead || !IsC1(text[at + 1])) return 0;
  return text[at + 1];
}

// CSI parameters and intermediates from text[at] up to the final byte.
ControlSequence CsiBody(std::span<const std::uint8_t> text, std::size_t at) {
  // Example: ESC [ 1 ; 3 1 m scans from index 2, reaches 'm' (0x6D) at index 6 and gives Whole(7);
  // ESC [ 1 LF stops at the LF and gives Whole(3), so the LF is read again.
  for (std::size_t i = at; i < text.size(); ++i) {
    const std::uint8_t b = text[i];
    if (b >= 0x40 && b <= 0x7E) return Whole(i + 1);
    if (b < 0x20 || b > 0x3F) return Whole(i);
  }
  return Partial();
}

// A control string's body from text[at] up to its end.
ControlSequence StringBody(std::span<const std::uint8_t> text, std::size_t at, bool utf8) {
  for (std::size_t i = at; i < text.size(); ++i) {
    const std::uint8_t b = text[i];
    if (b == Bel || b == Can || b == Sub) return Whole(i + 1);
    // In UTF-8 mode C2 followed by a non-C1 byte (such as C2 A0) is an ordinary character and the
    // string goes on.
    if (b == Esc || (utf8 && b == Utf8C1Lead)) {
      // An ESC or C2 at the very end could still become ST, so the match stays Partial.
      if (i + 1 == text.size()) return Partial();
      const std::uint8_t next = text[i + 1];
      if (b == Esc) return next == '\\' ? Whole(i + 2) : Whole(i);
      if (next == C1St) return Whole(i + 2);
      if (IsC1(next)) return Whole(i);
    }
  }
  return Partial();
}

// The one character after SS2 or SS3 (whose introducer is at bytes long).
ControlSequence SingleShift(std::span<const std::uint8_t> text, std::size_t at, bool utf8) {
  if (at == text.size()) return Partial();
  const std::uint8_t b = text[at];
  // In UTF-8 a byte from 0x80 begins a multi-byte character, so it is not taken; in code page 437
  // it is a letter and is taken.
  const bool character = (b >= 0x20 && b <= 0x7E) || (!utf8 && b >= 0x80);
  return Whole(character ? at + 1 : at);
}

// text[0] is ESC.
ControlSequence EscapeSequence(std::span<const std::uint8_t> text, bool utf8) {
  if (text.size() < 2) return Partial();
  const std::uint8_t next = text[1];
  switch (next) {
    case '[':
      return CsiBody(text, 2);
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
      return StringBody(text, 2, utf8);
    case 'N':
    case 'O':
      return SingleShift(text, 2, utf8);
  }
  // Example: ESC ( 0 skips '(' and gives Whole(4); if the text ends among intermediates the match
  // is Partial.
  if (next >= 0x20 && next <= 0x2F) {  // intermediates, then a final byte
    std::size_t i = 2;
    while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F) ++i;
    if (i == text.size()) return Partial();
    return Whole(text[i] >= 0x30 && text[i] <= 0x7E ? i + 1 : i);
  }
  if (next >= 0x30 && next <= 0x7E) return Whole(2);
  // Anything else after ESC (a control, DEL, 0x80 or above) continues nothing, so only the ESC is
  // consumed.
  return Whole(1);
}

// 127 (DEL) and 255 are excluded along with 0-31.
bool Printable(std::uint8_t b) { return (b >= 32 && b <= 126) || (b >= 128 && b <= 254); }

}  // namespace

ControlSequence MatchControlSequence(std::span<const std::uint8_t> text, bool utf8) {
  if (text.empty()) return {};
  if (text[0] == Esc) return EscapeSequence(text, utf8);
  if (!utf8) return {};
  // A raw C1 byte without its C2 lead gets 0 here and so matches nothing.
  switch (Utf8C1At(text, 0)) {
    case 0:
      return {};
    case C1Csi:
      return CsiBody(text, 2);
    case C1Osc:
    case C1Dcs:
    case C1Sos:
    case C1Pm:
    case C1Apc:
      return StringBody(text, 2, true);
    case C1Ss2:
    case C1Ss3:
      return SingleShift(text, 2, true);
    default:
      // A C1 control that introduces no sequence (NEL, a lone ST) is its two bytes.
      return Whole(2);
  }
}

std::string PrintableOnly(std::string_view text) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::string out;
  // Fast path: text with no control byte at all, which includes any text without ESC, is copied
  // unchanged.
  if (std::all_of(bytes.begin(), bytes.end(), Printable)) return out.assign(text);
  out.reserve(text.size());
  for (std::size_t i = 0; i < bytes.size();) {
    // Always matched as code page 437, so 0x80-0x9F stay letters and only ESC can start a
    // sequence.
    const ControlSequence c = MatchControlSequence(bytes.subspan(i), false);
    // An unfinished sequence would swallow whatever follows, so the rest of the text is dropped.
    if (c.Match == ControlMatch::Partial) break;
    if (c.Match == ControlMatch::Whole) {
      i += c.Length;
      continue;
    }
    // Bytes that start no sequence are kept only if printable; a lone BEL or CR is dropped here.
    if (Printable(bytes[i])) out.push_back(static_cast<char>(bytes[i]));
    ++i;
  }
  return out;
}
