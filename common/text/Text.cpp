/*
 * Short-string helpers that cut every input to 255 characters through Short before working on it.
 * The padding functions clamp the width with FieldWidth, and counts are clamped with Count. The
 * number parsers share ParseWhole, and the word functions share WordStartsAt. Words is built from
 * WordAt and Strip, and NameKey and CentreLine combine other helpers the same way.
 */
#include "text/Text.h"

#include <algorithm>
#include <limits>

namespace {

constexpr char Blank = ' ';

std::string_view Short(std::string_view s) { return s.substr(0, std::min(s.size(), MaxShortString)); }

// Zero or negative widths become 0, and widths above 255 become 255.
std::size_t FieldWidth(int width) {
  if (width <= 0) return 0;
  return std::min(static_cast<std::size_t>(width), MaxShortString);
}

std::size_t Count(int n) { return n <= 0 ? 0 : static_cast<std::size_t>(n); }

// Parses the accepted number shape into [lo, hi]; false when the text is
// not of that shape or the value lies outside the range.
bool ParseWhole(std::string_view s, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  // Cut first, so digits past character 255 are never seen.
  s = Short(s);
  std::size_t i = 0;
  const std::size_t end = s.size();
  while (i < end && s[i] == Blank) ++i;
  bool negative = false;
  if (i < end && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  const std::size_t digitsStart = i;
  // Magnitude limit for this sign; checked per digit so the sum never
  // grows past it.
  const std::int64_t limit = negative ? -lo : hi;
  std::int64_t value = 0;
  while (i < end && s[i] >= '0' && s[i] <= '9') {
    value = value * 10 + (s[i] - '0');
    // Example for int16: "-32768" has limit 32768 and is accepted, while "32768" exceeds limit
    // 32767 and fails at its last digit.
    if (value > limit) return false;
    ++i;
  }
  // A sign with no digits directly after it ("-", "+ 5") is rejected here.
  if (i == digitsStart) return false;
  while (i < end && s[i] == Blank) ++i;
  // Anything other than trailing blanks, such as "12a", makes the whole text invalid.
  if (i != end) return false;
  out = negative ? -value : value;
  return true;
}

// A word starts at any non-blank that is at position 0 or follows a blank.
bool WordStartsAt(std::string_view s, std::size_t i) {
  return s[i] != Blank && (i == 0 || s[i - 1] == Blank);
}

}  // namespace

std::string ShortString(std::string_view s) { return std::string(Short(s)); }

std::string PadRight(std::string_view s, int width, char fill) {
  const std::size_t w = FieldWidth(width);
  // Cutting to w first means resize only ever pads.
  std::string out(Short(s).substr(0, w));
  out.resize(w, fill);
  return out;
}

std::string PadLeft(std::string_view s, int width, char fill) {
  const std::size_t w = FieldWidth(width);
  s = Short(s).substr(0, w);
  // s has already been cut to w, so w - s.size() cannot underflow.
  std::string out(w - s.size(), fill);
  out.append(s);
  return out;
}

std::string Centre(std::string_view s, int width, char fill) {
  const std::size_t w = FieldWidth(width);
  s = Short(s);
  // Example: "ABCDE" in width 2 drops (5 - 2) / 2 = 1 character in front and gives "BC"; "AB" in
  // width 5 gives " AB  ".
  if (s.size() >= w) return std::string(s.substr((s.size() - w) / 2, w));
  const std::size_t before = (w - s.size()) / 2;
  std::string out(before, fill);
  out.append(s);
  out.resize(w, fill);
  return out;
}

std::string RepeatChar(int n, char ch) {
  if (n <= 0) return {};
  // Anything wider than a screen line is taken as a mistake: one character.
  if (n > 80) return std::string(1, ch);
  return std::string(static_cast<std::size_t>(n), ch);
}

std::string Strip(std::string_view s, char mode, char ch) {
  s = Short(s);
  switch (mode) {
    case 'A':
    case 'a': {
      std::string out;
      for (char c : s)
        if (c != ch) out += c;
      return out;
    }
    case 'L':
    case 'l':
    case 'R':
    case 'r':
    case 'B':
    case 'b': {
      // Mode B leaves both flags true; L clears right and R clears left.
      const bool left = mode != 'R' && mode != 'r';
      const bool right = mode != 'L' && mode != 'l';
      if (left) {
        const std::size_t first = s.find_first_not_of(ch);
        s.remove_prefix(first == std::string_view::npos ? s.size() : first);
      }
      if (right) {
        const std::size_t last = s.find_last_not_of(ch);
        s = last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
      }
      return std::string(s);
    }
    default:
      return std::string(s);
  }
}

std::string UpperCase(std::string_view s) {
  std::string out(Short(s));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Example: "  sir kay " becomes "SIR KAY"; inner blanks are kept.
std::string NameKey(std::string_view name) { return UpperCase(Strip(name, 'B', ' ')); }

std::string LeftPart(std::string_view s, int n) { return std::string(Short(s).substr(0, Count(n))); }

std::string RightPart(std::string_view s, int n) {
  s = Short(s);
  // n is clamped to the length so substr never starts before the text.
  const std::size_t k = std::min(Count(n), s.size());
  return std::string(s.substr(s.size() - k));
}

std::string IntToStr(std::int32_t v) { return std::to_string(v); }

std::int16_t StrToInt(std::string_view s) {
  std::int64_t v = 0;
  if (!ParseWhole(s, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(), v))
    return 0;
  return static_cast<std::int16_t>(v);
}

std::int32_t StrToLong(std::string_view s) {
  std::int64_t v = 0;
  if (!ParseWhole(s, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), v))
    return 0;
  return static_cast<std::int32_t>(v);
}

int WordCount(std::string_view s) {
  s = Short(s);
  int count = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (WordStartsAt(s, i)) ++count;
  return count;
}

int WordAt(std::string_view s, int from, int n) {
  if (n < 1) return 0;
  s = Short(s);
  // Example: in "ab cd ef", WordAt(s, 1, 2) returns 4. A from that lands inside a word skips that
  // word, because WordStartsAt needs a blank before it.
  for (std::size_t i = from > 1 ? static_cast<std::size_t>(from - 1) : 0; i < s.size(); ++i)
    if (WordStartsAt(s, i) && --n == 0) return static_cast<int>(i + 1);
  return 0;
}

std::string Words(std::string_view s, int first, int count) {
  if (count < 1) return {};
  s = Short(s);
  const int start = WordAt(s, 1, first);
  if (start == 0) return {};
  // Words after the first are counted from its start: count - 1 further
  // starts, then the end of that word.
  std::size_t end = s.size();
  // Example: "ab cd ef" with first 2 and count 2 gives start 4 and next 7; no blank follows
  // position 7, so the result runs to the end as "cd ef". When next is 0 the text also runs to its
  // end.
  const int next = count > 1 ? WordAt(s, start, count) : start;
  if (next != 0) {
    const std::size_t blank = s.find(Blank, static_cast<std::size_t>(next - 1));
    if (blank != std::string_view::npos) end = blank;
  }
  return Strip(s.substr(static_cast<std::size_t>(start - 1), end - static_cast<std::size_t>(start - 1)), 'R');
}

// Strip uses its defaults here, so only trailing blanks are removed.
std::string CentreLine(std::string_view s, int width) { return Strip(Centre(s, width, Blank), 'R'); }
