// Turns the bytes a caller's terminal sends into keys.
//
// A key is what the game reads: an ordinary key is a character byte in code
// page 437, an extended key is the PC keyboard's scan code with the Extended
// flag. Terminals send extended keys as escape sequences (ESC [ A for Up);
// the decoder looks them up in one table of byte strings and answers whether
// the input starts with a whole key, with the beginning of one, or with a
// sequence that is no key at all. Waiting for the rest of a sequence is the
// caller's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct DoorKey {
  std::uint8_t Code = 0;  // the character byte, or the scan code when Extended
  bool Extended = false;
  bool operator==(const DoorKey&) const = default;
};

// Scan codes of the extended keys.
namespace ScanCode {
inline constexpr std::uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67,
                              F10 = 68;
inline constexpr std::uint8_t Home = 71, Up = 72, PageUp = 73, Left = 75, Right = 77, End = 79, Down = 80,
                              PageDown = 81, Insert = 82, Delete = 83;
inline constexpr std::uint8_t AltQ = 16, AltW = 17, AltE = 18, AltR = 19, AltT = 20, AltY = 21, AltU = 22,
                              AltI = 23, AltO = 24, AltP = 25;
inline constexpr std::uint8_t AltA = 30, AltS = 31, AltD = 32, AltF = 33, AltG = 34, AltH = 35, AltJ = 36,
                              AltK = 37, AltL = 38;
inline constexpr std::uint8_t AltZ = 44, AltX = 45, AltC = 46, AltV = 47, AltB = 48, AltN = 49, AltM = 50;

// The scan code of Alt+letter (either case); 0 for anything but a letter.
std::uint8_t AltLetter(char letter);
}  // namespace ScanCode

enum class DecodeStatus {
  Key,      // Key holds a complete key of Length bytes
  Partial,  // the input so far begins a longer sequence; wait for more
  Ignored,  // the first Length bytes are a sequence that is no key; drop them
};

struct DecodeResult {
  DecodeStatus Status = DecodeStatus::Partial;
  DoorKey Key;
  std::size_t Length = 0;  // bytes consumed; 0 for Partial
};

// Decodes the key at the start of input.
// - Escape sequences: arrows, Home, End, Insert, Delete, Page Up/Down and
//   F1-F10 in their CSI, SS3, VT52, Linux console and SyncTERM forms; CSI
//   forms with a modifier parameter (ESC [ 1 ; 5 A, ESC [ 5 ; 2 ~) count as
//   the plain key.
// - ESC + a letter that ends there (one that begins no string or single
//   shift with what follows) is Alt+letter.
// - Every other control sequence, as text/Controls.h reads it, is Ignored
//   whole: a CSI that is no key (a cursor-position reply, bracketed-paste
//   markers, focus events), an unknown SS3 or SS2 key with its character,
//   OSC, DCS, SOS, PM and APC strings up to their end, other escape
//   sequences (ESC 7, ESC ( 0). None leaves its inside behind as keys.
// - ESC + a byte that can continue no sequence is the Escape key alone
//   (Length 1); so is ESC [ before such a byte. A lone ESC, or any
//   unfinished sequence, is Partial, up to a length no terminal's answer
//   reaches: beyond it what came is Ignored.
// - utf8: a UTF-8 character is the code page 437 byte that shows it, or
//   Ignored whole when code page 437 lacks it; a malformed byte is Ignored by
//   itself; an unfinished character is Partial. A C1 control (U+0080 to
//   U+009F) is no character: it and the sequence it begins (C2 9B for CSI,
//   C2 9D for OSC ...) are Ignored whole. Without utf8 every byte but ESC is
//   a key of its own: bytes 0x80-0x9F are code page 437 letters.
// - Control characters (CR, LF, BS, DEL, TAB, Ctrl+letters) are plain keys.
// Empty input is Partial.
DecodeResult DecodeKey(std::span<const std::uint8_t> input, bool utf8);

// What input means once the wait after a Partial answer ran out with nothing
// more: never Partial. A lone ESC is the Escape key, ESC + letter Alt+letter,
// ESC + another byte (ESC [, ESC ]) the Escape key alone, the byte read
// anew; a longer sequence cut short, an unfinished UTF-8 character and an
// unfinished C1 sequence are Ignored whole. Complete input decodes as DecodeKey does.
// Empty input is Ignored with Length 0.
DecodeResult DecodeLoneEscape(std::span<const std::uint8_t> input, bool utf8);

// A readable name for test messages and logs: "F1", "Up", "Alt+C", "'a'", "#13".
std::string KeyName(DoorKey key);
