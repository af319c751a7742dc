#pragma once
// Control sequences as a terminal reads them (ECMA-48), and the filter that
// keeps of a text only what a terminal shows as characters.
//
// Which bytes introduce a sequence depends on what the bytes are:
// - Code page 437 text (every text the game stores and sends, and what a
//   door caller types): bytes 0x80-0x9F are letters (Ç ü é ...), so only the
//   7-bit forms, introduced by ESC, are control sequences.
// - UTF-8 (what a local terminal in a UTF-8 locale and a sysop's console
//   type): the code points U+0080-U+009F are the C1 controls and never
//   letters, so their UTF-8 forms (C2 80 - C2 9F) introduce sequences too:
//   C2 9B is CSI, C2 9D OSC, and so on. A raw byte 0x9B is no UTF-8 at all
//   and introduces nothing.
//
// The sequences, from their introducer:
// - CSI (ESC [): parameter and intermediate bytes (0x20-0x3F, in any order)
//   up to a final byte (0x40-0x7E).
// - OSC (ESC ]), DCS (ESC P), SOS (ESC X), PM (ESC ^), APC (ESC _): a string
//   up to BEL or ST (ESC \, or C2 9C in UTF-8), both taken with it; CAN or
//   SUB cancels it and goes with it; any other ESC (or C1 control in UTF-8)
//   cuts it short and begins the next sequence.
// - SS2 (ESC N), SS3 (ESC O): with the one character that follows (a byte
//   0x20-0x7E, or in code page 437 any byte from 0x80).
// - ESC + intermediates (0x20-0x2F) + a final byte (0x30-0x7E), as ESC ( 0.
// - ESC + any other byte 0x30-0x7E (ESC 7, ESC c): those two bytes.
// - ESC before a byte that can continue no sequence (a control, DEL, a byte
//   from 0x80): the ESC alone.
// - UTF-8 only: a C1 control that introduces nothing (NEL, ST alone): its
//   two bytes.
// A CSI or an escape sequence cut off by a byte outside its ranges ends
// before that byte (a terminal would act on the control and carry on; the
// byte is read anew here).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class ControlMatch {
  None,     // text does not begin with a control sequence
  Partial,  // text begins with a control sequence that has not ended yet
  Whole,    // the first Length bytes are one control sequence
};

struct ControlSequence {
  ControlMatch Match = ControlMatch::None;
  std::size_t Length = 0;  // Whole only
};

// The control sequence text begins with, read as UTF-8 (utf8) or as code
// page 437 bytes.
ControlSequence MatchControlSequence(std::span<const std::uint8_t> text, bool utf8);

// What of a code page 437 text a terminal shows as characters: every control
// sequence dropped whole (one left unfinished runs to the end of the text,
// as it would swallow whatever followed), then every byte outside 32-126 and
// 128-254: control characters, DEL and 255. Blanks are kept where they are.
// Everything a caller typed that other callers see passes here on its way
// out.
std::string PrintableOnly(std::string_view text);
