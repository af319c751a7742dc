// Short-string helpers shared by every program of the realm.
//
// The game's texts are short strings: at most 255 characters. Every routine
// here treats its input as such a string (a longer view is cut to its first
// 255 characters before anything else happens) and never returns more than
// 255 characters. Positions and counts are 1-based where they name a place in
// the text; a blank is the space character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t MaxShortString = 255;

// s cut to at most MaxShortString characters.
std::string ShortString(std::string_view s);

// Fixed-width fields: the result is exactly width characters. A width above
// 255 is taken as 255, a negative width as 0.
// PadRight: s cut to width, or s followed by fill.
std::string PadRight(std::string_view s, int width, char fill = ' ');
// PadLeft: the first width characters of s, or fill followed by s.
std::string PadLeft(std::string_view s, int width, char fill = ' ');
// Centre: (width - length) div 2 fill before s and the rest after; a longer s
// loses (length - width) div 2 characters at the front and the rest at the
// back.
std::string Centre(std::string_view s, int width, char fill = ' ');

// n copies of ch; empty for n <= 0. Any n above 80 gives a single ch.
std::string RepeatChar(int n, char ch);

// Removes ch: mode 'L' from the left end, 'R' from the right end, 'B' from
// both ends, 'A' everywhere (either case). Any other mode leaves s unchanged.
std::string Strip(std::string_view s, char mode = 'B', char ch = ' ');

// s with a-z made A-Z; every other byte is kept.
std::string UpperCase(std::string_view s);

// A name as the realm compares names (a knight's, a caller's, a guild's):
// blanks at either end dropped, letters upper-cased.
std::string NameKey(std::string_view name);

// The first / last n characters (s itself when shorter, empty for n <= 0).
std::string LeftPart(std::string_view s, int n);
std::string RightPart(std::string_view s, int n);

// Decimal text of v, no padding.
std::string IntToStr(std::int32_t v);

// Whole numbers from decimal text. Accepted: optional blanks, an optional
// '+' or '-' sign directly followed by one or more digits, optional blanks.
// Anything else (empty text, a stray character, a value outside the result
// type's range) is invalid and gives 0.
std::int16_t StrToInt(std::string_view s);
std::int32_t StrToLong(std::string_view s);

// Number of blank-separated words.
int WordCount(std::string_view s);
// Position of the first character of the n-th word starting at or after
// position from (a from below 1 counts as 1); 0 when there is none.
int WordAt(std::string_view s, int from, int n);
// The text from the start of word first to the end of word first + count - 1
// (to the end of s when there are fewer words), trailing blanks removed.
// Empty when word first does not exist or count is below 1.
std::string Words(std::string_view s, int first, int count);

// A centred screen line: Centre in width columns with blank fill and the
// trailing blanks removed.
std::string CentreLine(std::string_view s, int width = 70);
