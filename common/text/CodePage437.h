#pragma once
// The game's texts are code page 437 bytes. These convert them to and from
// UTF-8 for terminals and text files that speak Unicode.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The Unicode code point that byte b shows as. Bytes below 128 are ASCII
// (control characters stay control characters).
char32_t Cp437ToUnicode(std::uint8_t b);
// The byte that shows code point c, if code page 437 has one.
std::optional<std::uint8_t> UnicodeToCp437(char32_t c);

// Appends code point c (below U+10000) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

std::string Cp437ToUtf8(std::string_view text);
// Converts UTF-8 text; nullopt when it is not valid UTF-8 or holds a
// character that code page 437 lacks.
std::optional<std::string> Utf8ToCp437(std::string_view text);
