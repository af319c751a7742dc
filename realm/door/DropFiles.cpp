/*
 * Finds and parses a host's drop file (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF) and the VRLOCAL.SYS
 * local identity into plain caller facts. ReadDropFile lists the directory once, picks a file by
 * case-insensitive name, and ReadAndParse checks it is a regular file, reads it under the size cap
 * and hands its text to one parser. Each parser splits the text with Lines and keeps every value
 * in range through WholeNumber, SaneMinutes, SaneNode and CleanName, so a missing or malformed
 * line yields a default rather than a failure.
 */
#include "door/DropFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "files/Files.h"
#include "files/RunError.h"
#include "text/Controls.h"

namespace {

constexpr std::string_view Blanks = " \t";
constexpr int BadNumericFormat = 106;  // the run-time error of a number that is not one

std::string_view Trim(std::string_view s, std::string_view chars = Blanks) {
  const std::size_t first = s.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  // Keeps the span from the first to the last non-blank; a string of blanks only gives an empty
  // view.
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

// The text a file means: a leading byte-order mark and everything from a DOS
// end-of-file mark (Ctrl-Z) on are no part of it.
std::string_view Content(std::string_view text) {
  // A missing Ctrl-Z makes find return npos, and substr then keeps the whole rest.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text.substr(0, text.find('\x1A'));
}

// A text file's lines, without their CR LF or LF ends.
class Lines {
 public:
  explicit Lines(std::string_view text) {
    text = Content(text);
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      if (line.ends_with('\r')) line.remove_suffix(1);
      Items.push_back(line);
      // The last line may lack a newline; a trailing newline adds no empty line, because the loop
      // stops once text is empty.
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
  }
  // Line n (1-based) without surrounding blanks; empty when the file is shorter.
  std::string_view operator[](std::size_t n) const {
    // Missing lines read as empty, so every parser gets defaults for a short file instead of an
    // error.
    return n >= 1 && n <= Items.size() ? Trim(Items[n - 1]) : std::string_view{};
  }

 private:
  std::vector<std::string_view> Items;
};

// A whole number: an optional sign and digits, nothing else.
std::optional<std::int64_t> WholeNumber(std::string_view s) {
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    // from_chars rejects a leading '+' but accepts '-', so "+-5" would pass as -5 once the '+' is
    // stripped; it is refused here.
    if (s.starts_with('-')) return std::nullopt;
  }
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Trailing text such as "12x", overflow beyond int64, and the empty string all give nothing.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Hosts fill the time with placeholders (0, -1, text) or huge values: nothing
// usable gives the default, anything above the game's limit the limit.
int SaneMinutes(std::optional<std::int64_t> minutes) {
  if (!minutes || *minutes <= 0) return DefaultMinutes;
  // For example 5000 gives 999, and -1 or a blank gives 60.
  return static_cast<int>(std::min<std::int64_t>(*minutes, MaxMinutes));
}

// A node number 1..99 in plain decimal; "1" for anything else.
std::string SaneNode(std::string_view text) {
  const auto n = WholeNumber(text);
  return n && *n >= 1 && *n <= 99 ? std::to_string(*n) : "1";
}

std::string CleanName(std::string_view raw) {
  const std::string printable = PrintableOnly(raw);
  std::string_view name = Trim(printable, " ");
  // Trimmed again after the cut, because cutting at 35 can leave a trailing space.
  name = Trim(name.substr(0, MaxCallerName), " ");
  return std::string(name);
}

std::string AsPrefix(const std::string& dir) { return dir.empty() || dir.ends_with('/') ? dir : dir + '/'; }

// The names in a directory, sorted; nothing when it cannot be listed.
std::optional<std::vector<std::string>> ListDirectory(const std::string& prefix) {
  std::error_code ec;
  // An empty prefix lists the current directory; errors arrive through ec rather than as
  // exceptions.
  std::filesystem::directory_iterator it(prefix.empty() ? std::string(".") : prefix, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator end; it != end;) {
    names.push_back(it->path().filename().string());
    it.increment(ec);
    if (ec) return std::nullopt;
  }
  // Sorting makes the case-insensitive fallback in FindIn choose the lowest name in byte order
  // when several match.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> FindIn(const std::vector<std::string>& names, std::string_view name) {
  // An exact-case match wins over any case-insensitive one.
  if (std::find(names.begin(), names.end(), name) != names.end()) return std::string(name);
  for (const std::string& entry : names)
    if (EqualsNoCase(entry, name)) return entry;
  return std::nullopt;
}

// The n of every DORINFOn.DEF in the directory, upper-cased.
std::set<char> DorInfoNodes(const std::vector<std::string>& names) {
  std::set<char> nodes;
  for (const std::string& entry : names) {
    // Twelve is "DORINFO" (7) plus the node character plus ".DEF" (4).
    if (entry.size() != 12 || !EqualsNoCase(entry.substr(0, 7), "DORINFO") ||
        !EqualsNoCase(entry.substr(8), ".DEF"))
      continue;
    const char n = UpperAscii(entry[7]);
    if ((n >= '0' && n <= '9') || (n >= 'A' && n <= 'Z')) nodes.insert(n);
  }
  return nodes;
}

template <class Parse>
DropFileResult ReadAndParse(const std::string& path, Parse parse) {
  // Only a regular file: a pipe or device under a drop file's name could
  // block the read or never end.
  struct stat st {};
  // stat follows links, so a link to a regular file is accepted.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return {std::nullopt, DropFileReason::DirectoryProblem};
  std::vector<std::uint8_t> bytes;
  try {
    bytes = ReadWholeFile(path, MaxDropFileBytes);
  } catch (const RunError&) {
    return {std::nullopt, DropFileReason::DirectoryProblem};
  }
  // The bytes are viewed as chars without a copy; the parser returns owned strings, so the view
  // may end with bytes.
  DropFileInfo info = parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  info.SourceFile = path;
  return {std::move(info), 0};
}

}  // namespace

std::optional<std::string> FindFileNoCase(const std::string& dir, std::string_view name) {
  const std::string prefix = AsPrefix(dir);
  const auto names = ListDirectory(prefix);
  if (!names) return std::nullopt;
  const auto entry = FindIn(*names, name);
  if (!entry) return std::nullopt;
  return prefix + *entry;
}

DropFileInfo ParseDoor32Sys(std::string_view text) {
  const Lines lines(text);
  DropFileInfo info;
  const auto commType = WholeNumber(lines[1]);
  const auto handle = WholeNumber(lines[2]);
  // An absent optional never equals 0, so a blank or non-numeric comm type falls through and keeps
  // the default Stdio line.
  if (commType == 0) {
    // Comm type 0 means a local call, whatever the handle says.
    info.Line = CallerLine::Local;
  } else if (commType == 2 && handle && *handle > 0 && *handle <= std::numeric_limits<int>::max()) {
    info.Line = CallerLine::Socket;
    info.SocketHandle = static_cast<int>(*handle);
  }
  info.CallerName = CleanName(lines[7]);
  info.OtherName = CleanName(lines[6]);
  // When the alias is blank the real name moves into CallerName and OtherName is left empty.
  if (info.CallerName.empty()) info.CallerName = std::exchange(info.OtherName, std::string());
  // Some hosts give seconds here; more than a day's minutes can only be that.
  auto minutes = WholeNumber(lines[9]);
  // For example 3600 becomes 60 minutes, while 1440 itself stays as minutes.
  if (minutes && *minutes > 24 * 60) *minutes /= 60;
  info.MinutesLeft = SaneMinutes(minutes);
  // Only a line reading exactly 0 selects plain text; a blank or unreadable line keeps ANSI.
  info.DisplayMode = WholeNumber(lines[10]) == 0 ? 0 : 1;
  info.NodeNumber = SaneNode(lines[11]);
  return info;
}

DropFileInfo ParseDoorSys(std::string_view text) {
  const Lines lines(text);
  DropFileInfo info;
  const std::string port = UpperAscii(lines[1]);
  if (port == "COM0:" || port == "COM0") info.Line = CallerLine::Local;
  info.NodeNumber = SaneNode(lines[4]);
  info.CallerName = CleanName(lines[10]);
  info.OtherName = CleanName(lines[36]);
  const auto seconds = WholeNumber(lines[18]);
  // Any positive seconds count gives at least one minute: 30 seconds is 30/60 = 0, raised to 1.
  if (seconds && *seconds > 0)
    info.MinutesLeft = SaneMinutes(std::max<std::int64_t>(*seconds / 60, 1));
  else
    info.MinutesLeft = SaneMinutes(WholeNumber(lines[19]));
  info.DisplayMode = EqualsNoCase(lines[20], "GR") ? 1 : 0;
  return info;
}

DropFileInfo ParseDorInfo(std::string_view text, std::string_view node) {
  const Lines lines(text);
  DropFileInfo info;
  const std::string port = UpperAscii(lines[4]);
  if (port == "0" || port == "COM0" || port == "COM0:") info.Line = CallerLine::Local;
  // A blank last name leaves a trailing space that CleanName trims away.
  info.CallerName = CleanName(std::string(lines[7]) + ' ' + std::string(lines[8]));
  const auto graphics = WholeNumber(lines[10]);
  info.DisplayMode = graphics && *graphics != 0 ? 1 : 0;
  info.MinutesLeft = SaneMinutes(WholeNumber(lines[12]));
  // Examples: "0" gives "10", "b" gives "B", "7" gives "7", and anything else SaneNode turns into
  // "1".
  if (node.size() == 1 && node[0] == '0')
    info.NodeNumber = "10";  // hosts that count nodes 1-9 in digits name the tenth 0
  else if (node.size() == 1 && ((node[0] >= 'A' && node[0] <= 'Z') || (node[0] >= 'a' && node[0] <= 'z')))
    info.NodeNumber = std::string(1, UpperAscii(node[0]));
  else
    info.NodeNumber = SaneNode(node);
  return info;
}

DropFileResult ReadDropFile(const std::string& dir, bool useDoorSys) {
  const std::string prefix = AsPrefix(dir);
  const auto names = ListDirectory(prefix);
  if (!names) return {std::nullopt, DropFileReason::DirectoryProblem};

  // DOOR32.SYS is taken before the useDoorSys choice is ever consulted.
  if (const auto door32 = FindIn(*names, "DOOR32.SYS")) return ReadAndParse(prefix + *door32, ParseDoor32Sys);

  if (useDoorSys) {
    if (const auto doorSys = FindIn(*names, "DOOR.SYS")) return ReadAndParse(prefix + *doorSys, ParseDoorSys);
    return {std::nullopt, DropFileReason::DoorSysNotFound};
  }

  const std::set<char> nodes = DorInfoNodes(*names);
  char node = '1';
  // For example DORINFO3.DEF alone gives node '3', while DORINFO3.DEF beside DORINFO5.DEF is
  // DorInfoNotFound.
  if (!nodes.contains('1')) {
    // Without DORINFO1.DEF only a single other one can be this call's.
    if (nodes.size() != 1) return {std::nullopt, DropFileReason::DorInfoNotFound};
    node = *nodes.begin();
  }
  const std::string wanted = std::string("DORINFO") + node + ".DEF";
  // The node came from a name in the same listing, so the case-insensitive search finds that
  // entry.
  const auto dorInfo = FindIn(*names, wanted);
  // node is captured by value, so the one-character view points into the lambda's own copy during
  // the call.
  return ReadAndParse(prefix + *dorInfo, [node](std::string_view text) {
    return ParseDorInfo(text, std::string_view(&node, 1));
  });
}

DropFileKind KindOfDropFile(std::string_view fileName) {
  if (EqualsNoCase(fileName, "DOOR32.SYS")) return DropFileKind::Door32Sys;
  if (EqualsNoCase(fileName, "DOOR.SYS")) return DropFileKind::DoorSys;
  // DorInfoNodes is reused on a one-name list, so any case of DORINFOn.DEF with n a digit or
  // letter qualifies.
  if (!DorInfoNodes({std::string(fileName)}).empty()) return DropFileKind::DorInfo;
  return DropFileKind::None;
}

DropFileResult ReadNamedDropFile(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  switch (KindOfDropFile(name)) {
    case DropFileKind::Door32Sys:
      return ReadAndParse(path, ParseDoor32Sys);
    case DropFileKind::DoorSys:
      return ReadAndParse(path, ParseDoorSys);
    case DropFileKind::DorInfo: {
      // A DorInfo kind means the name has twelve characters, so index 7 is the node character.
      const char node = UpperAscii(name[7]);
      return ReadAndParse(
          path, [node](std::string_view text) { return ParseDorInfo(text, std::string_view(&node, 1)); });
    }
    case DropFileKind::None:
      break;
  }
  // A name of no drop-file kind is reported with the same reason as an unreadable file.
  return {std::nullopt, DropFileReason::DirectoryProblem};
}

LocalIdentityResult ParseLocalIdentity(std::string_view text) {
  text = Content(text);
  const std::size_t lineEnd = text.find('\n');
  std::string_view nameLine = text.substr(0, lineEnd);
  if (nameLine.ends_with('\r')) nameLine.remove_suffix(1);
  // Without a newline there is no rest, so the first number read reports the text as ending too
  // early.
  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view{} : text.substr(lineEnd + 1);

  // The next word of rest, or nothing at the end of the text.
  const auto nextWord = [&rest]() -> std::optional<std::string_view> {
    constexpr std::string_view separators = " \t\r\n";
    const std::size_t start = rest.find_first_not_of(separators);
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    const std::string_view word = rest.substr(0, rest.find_first_of(separators));
    rest.remove_prefix(word.size());
    return word;
  };

  int numbers[2] = {};
  for (int& number : numbers) {
    const auto word = nextWord();
    if (!word) return {std::nullopt, ErrorCode::ReadPastEnd};
    const auto value = WholeNumber(*word);
    // Each number must fit a 16-bit signed integer; "70000" or "abc" fails as a bad number.
    if (!value || *value < std::numeric_limits<std::int16_t>::min() ||
        *value > std::numeric_limits<std::int16_t>::max())
      return {std::nullopt, BadNumericFormat};
    number = static_cast<int>(*value);
  }
  LocalIdentity identity;
  identity.CallerName = CleanName(nameLine);
  // SaneMinutes maps 0 or a negative count to 60 and caps large counts at 999.
  identity.MinutesLeft = SaneMinutes(numbers[0]);
  // Only exactly 1 selects ANSI; any other value is plain.
  identity.DisplayMode = numbers[1] == 1 ? 1 : 0;
  return {identity, 0};
}
