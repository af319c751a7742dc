/*
 * Converts a game world between its binary record files and a TOML text definition. ParseWorld
 * parses the text and reads an optional [config] table over a base configuration. It then reads
 * the [[weapon]], [[armour]], [[magic]], [[guild]] and [[foe]] arrays through EntryReader,
 * gathering every problem into one list and throwing WorldErrors once at the end instead of
 * stopping at the first. FormatWorld writes the same keys back through DefinitionWriter, so its
 * output parses again. ReadInstallation and WriteWorldFiles move a World to and from the
 * installation's record files through the Decode and Encode functions.
 */
#include "World.h"

#include <limits>
#include <sstream>
#include <toml.hpp>

#include "files/Files.h"
#include "files/RecordFile.h"
#include "text/CodePage437.h"

// what() carries only the first problem, or "no problems" for an empty list; Problems keeps the
// whole list for callers that print them all.
WorldErrors::WorldErrors(std::vector<std::string> problems)
    : std::runtime_error(problems.empty() ? "no problems" : problems.front()),
      Problems(std::move(problems)) {}

namespace {

// Item and guild numbers are bytes: a catalogue may hold 255 entries at most.
constexpr std::size_t MaxEntries = 255;

// Names of the values a byte field may take, in order from its first value.
struct ChoiceNames {
  // The word at index i stands for the byte First + i.
  std::vector<std::string> Names;
  // For EffectChoices First is 1, so "heal" is byte 1 and "restore" byte 2; byte 0 has no word and
  // is read and written as a plain number.
  int First;
};
// "any" is 0, "close" 1, "distance" 2.
const ChoiceNames RangeChoices{{"any", "close", "distance"}, 0};
const ChoiceNames EffectChoices{
    {"heal", "restore", "cure", "strength", "dexterity", "wisdom", "constitution", "charisma"}, 1};
const ChoiceNames KindChoices{{"monster", "foe"}, 0};

// Converts the code page 437 bytes to UTF-8 and formats them as a TOML string. It is used both for
// written values and for the entry labels in problems, and the largest width keeps the formatter
// from breaking a long text.
std::string Quoted(const std::string& cp437) {
  return toml::format(toml::value(Cp437ToUtf8(cp437)), std::numeric_limits<std::size_t>::max());
}

// ------------------------------------------------------------------ reading --

// Reads the fields of one table (an entry or the configuration), noting every
// problem with the file, line, entry and field.
class EntryReader {
 public:
  // Keeps references to the table and to the shared problem list, so both must outlive the reader;
  // entry_ starts as a bare label such as "weapon 3".
  EntryReader(const toml::value& table, std::string file, std::string entry,
              std::vector<std::string>& problems)
      : table_(table), file_(std::move(file)), entry_(std::move(entry)), problems_(problems) {}

  // Only later problems get the new label; problems already noted keep the old one.
  void SetEntry(std::string entry) { entry_ = std::move(entry); }

  // A string[capacity] field in code page 437.
  bool Text(const std::string& key, std::string& out, std::size_t capacity, bool required = true) {
    // Returns false and leaves out unchanged when the key is missing, is not a string, cannot be
    // encoded or is too long. Capacity counts code page 437 bytes after conversion, so "é" (two
    // UTF-8 bytes) counts as one character.
    const toml::value* v = Get(key, required);
    if (!v) return false;
    if (!v->is_string()) return Problem(key, *v, "must be a text in quotes");
    auto text = Utf8ToCp437(v->as_string().str);
    if (!text) return Problem(key, *v, "holds a character the game cannot show (code page 437)");
    if (text->size() > capacity)
      return Problem(key, *v, "is longer than " + std::to_string(capacity) + " characters");
    out = *text;
    return true;
  }

  // The range is checked on the 64-bit value before the cast, so out never takes a truncated
  // number. For example, level = 300 with a range 0..255 notes "300 is not a number from 0 to 255"
  // and leaves out as it was.
  template <class Int>
  bool Number(const std::string& key, Int& out, std::int64_t low, std::int64_t high, bool required = true) {
    const toml::value* v = Get(key, required);
    if (!v) return false;
    if (!v->is_integer()) return Problem(key, *v, "must be a whole number");
    std::int64_t n = v->as_integer();
    if (n < low || n > high)
      return Problem(
          key, *v,
          std::to_string(n) + " is not a number from " + std::to_string(low) + " to " + std::to_string(high));
    out = static_cast<Int>(n);
    return true;
  }

  // Uses the whole range of the field's own type: 0..255 for a byte.
  template <class Int>
  bool Number(const std::string& key, Int& out, bool required = true) {
    return Number(key, out, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max(), required);
  }

  // A yes/no byte: true or false, or a number 0..255 as the file holds it.
  void Flag(const std::string& key, std::uint8_t& out) {
    // Flags are optional: a missing key keeps whatever the record already held.
    const toml::value* v = Get(key, false);
    if (!v) return;
    if (v->is_boolean()) {
      out = v->as_boolean() ? 1 : 0;
      return;
    }
    if (!v->is_integer()) {
      Problem(key, *v, "must be true or false");
      return;
    }
    // Numbers 2..255 are kept as they are, so a flag byte that DefinitionWriter::Flag wrote as a
    // number reads back the same.
    Number(key, out, 0, 255);
  }

  // A byte named by one of a few words, or given as its number.
  void Choice(const std::string& key, std::uint8_t& out, const ChoiceNames& choices) {
    // A number is taken as it stands, even one that no word names; a word is looked up in the
    // list.
    const toml::value* v = Get(key, true);
    if (!v) return;
    if (v->is_integer()) {
      Number(key, out, 0, 255);
      return;
    }
    if (v->is_string()) {
      for (std::size_t i = 0; i < choices.Names.size(); ++i)
        if (v->as_string().str == choices.Names[i]) {
          // For example "restore" in EffectChoices is index 1, giving byte 1 + 1 = 2.
          out = static_cast<std::uint8_t>(choices.First + static_cast<int>(i));
          return;
        }
    }
    std::string words;
    // Builds the quoted list for the message, for example "any", "close", "distance".
    for (const std::string& n : choices.Names) words += (words.empty() ? "\"" : ", \"") + n + "\"";
    Problem(key, *v, "must be one of " + words);
  }

  // Optional; a list shorter than N fills the remaining bytes with zero, which matches
  // DefinitionWriter::BytesIfSet dropping trailing zeros.
  template <std::size_t N>
  void Bytes(const std::string& key, std::array<std::uint8_t, N>& out) {
    const toml::value* v = Get(key, false);
    if (!v) return;
    if (!v->is_array() || v->as_array().size() > N) {
      Problem(key, *v, "must be a list of at most " + std::to_string(N) + " numbers from 0 to 255");
      return;
    }
    const auto& items = v->as_array();
    out.fill(0);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!items[i].is_integer() || items[i].as_integer() < 0 || items[i].as_integer() > 255) {
        Problem(key, items[i], "must be a list of numbers from 0 to 255");
        return;
      }
      out[i] = static_cast<std::uint8_t>(items[i].as_integer());
    }
  }

  // Names every key of the table that no reader asked for: most likely a typo.
  void RejectUnknownKeys() {
    // Must run after every read of the entry, since known_ is filled only by Get.
    for (const auto& [key, value] : table_.as_table())
      if (!known_.count(key)) Problem(key, value, "is not a field of this entry");
  }

  // Always returns false so that readers can return it directly. Messages read "file:line: entry:
  // field what"; the line is that of the value, or that of the table when the key is missing.
  bool Problem(const std::string& field, const toml::value& at, const std::string& what) {
    problems_.push_back(file_ + ":" + std::to_string(at.location().line()) + ": " + entry_ + ": " + field +
                        " " + what);
    return false;
  }

 private:
  // Records the key as known even when it is absent, so an optional key that was asked for is
  // never reported as unknown.
  const toml::value* Get(const std::string& key, bool required) {
    known_.insert(key);
    if (!table_.contains(key)) {
      if (required) Problem(key, table_, "is missing");
      return nullptr;
    }
    return &table_.as_table().at(key);
  }

  const toml::value& table_;
  std::string file_;
  std::string entry_;
  std::vector<std::string>& problems_;
  // Every key asked for through Get.
  std::set<std::string> known_;
};

// Calls read(reader, index) for each table of the array `key` ([[key]]).
template <class Read>
void ForEachEntry(const toml::value& root, const std::string& key, const std::string& file,
                  std::vector<std::string>& problems, Read read) {
  // A missing array is an empty catalogue, not a problem.
  if (!root.contains(key)) return;
  const toml::value& list = root.as_table().at(key);
  if (!list.is_array()) {
    problems.push_back(file + ":" + std::to_string(list.location().line()) + ": " + key +
                       " must be written as [[" + key + "]] tables");
    return;
  }
  const auto& tables = list.as_array();
  // Too many entries is noted, but every entry is still read so its own problems are listed too.
  if (tables.size() > MaxEntries)
    problems.push_back(file + ": there are " + std::to_string(tables.size()) + " [[" + key +
                       "]] entries; the game can use " + std::to_string(MaxEntries) + " at most");
  for (std::size_t i = 0; i < tables.size(); ++i) {
    // Entries count from 1, the same way foes' item numbers do.
    std::string entry = key + " " + std::to_string(i + 1);
    if (!tables[i].is_table()) {
      problems.push_back(file + ": " + entry + " must be a table");
      continue;
    }
    EntryReader reader(tables[i], file, entry, problems);
    // The lambda gets the raw table as well, for checks that need a field's location.
    read(reader, tables[i], entry);
    reader.RejectUnknownKeys();
  }
}

// Reads the name first, so that every later problem of the entry names it.
void ReadName(EntryReader& r, const std::string& entry, std::string& name) {
  // The name is required; once read, the label becomes for example weapon 2 followed by the quoted
  // name. If it fails, the label stays the bare number.
  if (r.Text("name", name, NameLength)) r.SetEntry(entry + " " + Quoted(name));
}

void ReadConfig(const toml::value& root, const std::string& file, std::vector<std::string>& problems,
                ConfigRecord& c) {
  // With no [config] table the base configuration is kept whole, and each key below is optional,
  // so any absent key keeps its base value.
  if (!root.contains("config")) return;
  const toml::value& table = root.as_table().at("config");
  if (!table.is_table()) {
    problems.push_back(file + ": config must be a [config] table");
    return;
  }
  EntryReader r(table, file, "config", problems);
  r.Text("sysop_name", c.SysopName, NameLength, false);
  r.Text("board_name", c.BoardName, NameLength, false);
  r.Text("drop_file_path", c.DropFilePath, NameLength, false);
  // Checked only after a successful read: "data/" and "" pass, "data" is noted as a problem.
  if (r.Text("data_path", c.DataPath, NameLength, false) && !c.DataPath.empty() && c.DataPath.back() != '/')
    r.Problem("data_path", table.as_table().at("data_path"), "must be empty or end in '/'");
  r.Flag("keep_fossil", c.KeepFossil);
  r.Flag("use_door_sys", c.UseDoorSys);
  r.Flag("use_exit_info", c.UseExitInfo);
  r.Flag("ra110_names", c.Ra110Names);
  r.Flag("show_caller_info", c.ShowCallerInfo);
  r.Flag("status_bar_on", c.StatusBarOn);
  r.Flag("buffered_output", c.BufferedOutput);
  r.Flag("one_caller_at_a_time", c.OneCallerAtATime);
  r.Text("last_run_date", c.LastRunDate, ConfigLastRunDateWidth - 1, false);
  // Accepted from 0 to 32767, whatever the field's type could hold.
  r.Number("max_knights", c.MaxKnights, 0, 32767, false);
  r.Number("turns_per_day", c.TurnsPerDay, 0, 255, false);
  r.Bytes("unused_145", c.Unused145);
  r.Bytes("unused_422", c.Unused422);
  r.RejectUnknownKeys();
}

// Item numbers count from 1, so n equal to count names the last entry and only n > count is noted.
// With 3 weapons, weapon1 = 4 gives "4 names no weapon (there are 3)", placed at the field's line
// if present, else the table's.
void CheckItemNumber(EntryReader& r, const std::string& field, std::uint8_t n, std::size_t count,
                     const toml::value& table, const char* kind) {
  if (n > count)
    r.Problem(field, table.as_table().count(field) ? table.as_table().at(field) : table,
              std::to_string(n) + " names no " + kind + " (there are " + std::to_string(count) + ")");
}

// ------------------------------------------------------------------ writing --

class DefinitionWriter {
 public:
  // Builds the whole definition in out_; Done hands it over by moving it.
  void Line(const std::string& text = "") { out_ += text + "\n"; }
  void Text(const char* key, const std::string& cp437) { Key(key, Quoted(cp437)); }
  void Number(const char* key, std::int64_t n) { Key(key, std::to_string(n)); }
  // 0 and 1 become false and true; any other byte is written as a number, which EntryReader::Flag
  // reads back unchanged.
  void Flag(const char* key, std::uint8_t v) {
    Key(key, v == 0 ? "false" : v == 1 ? "true" : std::to_string(v));
  }
  void Choice(const char* key, std::uint8_t v, const ChoiceNames& choices) {
    // For effect byte 0, index is 0 - 1 = -1, so it is written as 0; for range byte 5, index 5 is
    // past the three words, so it is written as 5.
    int index = v - choices.First;
    if (index >= 0 && index < static_cast<int>(choices.Names.size()))
      Key(key, "\"" + choices.Names[static_cast<std::size_t>(index)] + "\"");
    else
      Number(key, v);
  }
  // Reserved bytes are written only when a file made elsewhere set them.
  template <std::size_t N>
  void BytesIfSet(const char* key, const std::array<std::uint8_t, N>& bytes) {
    // Trims trailing zeros: bytes 3, 0, 7, 0, 0 are written as [3, 0, 7], and an all-zero array
    // writes no key at all.
    std::size_t used = N;
    while (used > 0 && bytes[used - 1] == 0) --used;
    if (used == 0) return;
    std::string list = "[";
    for (std::size_t i = 0; i < used; ++i) list += (i ? ", " : "") + std::to_string(bytes[i]);
    Key(key, list + "]");
  }
  void NumberIfSet(const char* key, std::uint8_t v) {
    // A zero byte writes no key; the reader treats these keys as optional, so such a definition
    // still parses.
    if (v != 0) Number(key, v);
  }
  std::string Done() { return std::move(out_); }

 private:
  void Key(const char* key, const std::string& value) { out_ += std::string(key) + " = " + value + "\n"; }
  std::string out_;
};

// Refuses a file with more than MaxEntries records before reading any, then reads and decodes each
// record by its index.
template <std::size_t Size, class Record, class Decode>
std::vector<Record> ReadCatalogue(const std::string& path, Decode decode) {
  RecordFile file(path, Size, RecordFileMode::Read);
  std::size_t count = file.Count();
  if (count > MaxEntries)
    throw RunError(ErrorCode::RangeCheck, path + " holds " + std::to_string(count) +
                                              " records; the game can use " + std::to_string(MaxEntries) +
                                              " at most");
  std::vector<Record> records;
  RecordBytes<Size> bytes;
  for (std::size_t i = 0; i < count; ++i) {
    file.Read(i, bytes);
    records.push_back(decode(bytes));
  }
  return records;
}

template <class Record, class Encode>
void WriteCatalogue(const std::string& path, const std::vector<Record>& records, Encode encode) {
  // Concatenates the encoded record images and writes the file in one call; an empty list writes
  // an empty file.
  std::string bytes;
  for (const Record& r : records) {
    auto image = encode(r);
    bytes.append(reinterpret_cast<const char*>(image.data()), image.size());
  }
  WriteWholeFile(path, bytes);
}

}  // namespace

// A syntax error leaves no tree to read, so it throws at once with the single message; every later
// problem is gathered, and baseConfig supplies each config value the text leaves out.
World ParseWorld(std::string_view text, const std::string& fileName, const ConfigRecord& baseConfig) {
  std::vector<std::string> problems;
  toml::value root;
  try {
    std::istringstream in{std::string(text)};
    root = toml::parse(in, fileName);
  } catch (const toml::syntax_error& e) {
    throw WorldErrors({e.what()});
  }

  World world;
  world.Config = baseConfig;
  ReadConfig(root, fileName, problems, world.Config);

  // Any other top-level key is noted with its line, much as an unknown field within an entry is.
  for (const auto& [key, value] : root.as_table())
    if (key != "config" && key != "weapon" && key != "armour" && key != "magic" && key != "guild" &&
        key != "foe")
      problems.push_back(fileName + ":" + std::to_string(value.location().line()) + ": " + key +
                         " is not a part of a world (config, weapon, armour, magic, guild, foe)");

  // Each entry is appended even when it has problems; the collected problems make ParseWorld throw
  // before the World is returned.
  ForEachEntry(root, "weapon", fileName, problems,
               [&](EntryReader& r, const toml::value&, const std::string& entry) {
                 WeaponRecord w;
                 ReadName(r, entry, w.Name);
                 r.Flag("two_handed", w.TwoHanded);
                 r.Number("enchantment", w.Enchantment, false);
                 // Prices may not be negative and are capped at the largest 32-bit signed value.
                 r.Number("price", w.Price, 0, std::numeric_limits<std::int32_t>::max());
                 r.Number("damage", w.Damage);
                 r.Number("level", w.Level);
                 r.Choice("range", w.Range, RangeChoices);
                 r.Number("max_uses", w.MaxUses);
                 r.Number("reserved_38", w.Reserved38, false);
                 world.Weapons.push_back(w);
               });
  ForEachEntry(root, "armour", fileName, problems,
               [&](EntryReader& r, const toml::value&, const std::string& entry) {
                 ArmourRecord a;
                 ReadName(r, entry, a.Name);
                 r.Flag("shield", a.IsShield);
                 r.Number("price", a.Price, 0, std::numeric_limits<std::int32_t>::max());
                 r.Number("absorb", a.Absorb);
                 r.Number("level", a.Level);
                 r.Number("rounds", a.Rounds);
                 r.Number("reserved_41", a.Reserved41, false);
                 r.Number("reserved_45", a.Reserved45, false);
                 world.Armours.push_back(a);
               });
  ForEachEntry(root, "magic", fileName, problems,
               [&](EntryReader& r, const toml::value&, const std::string& entry) {
                 MagicRecord m;
                 ReadName(r, entry, m.Name);
                 r.Choice("effect", m.Effect, EffectChoices);
                 r.Number("price", m.Price, 0, std::numeric_limits<std::int32_t>::max());
                 r.Number("power", m.Power);
                 r.Number("level", m.Level);
                 r.Number("duration", m.Duration, false);
                 r.Number("max_uses", m.MaxUses);
                 world.Magics.push_back(m);
               });
  ForEachEntry(root, "guild", fileName, problems,
               [&](EntryReader& r, const toml::value&, const std::string& entry) {
                 GuildRecord g;
                 ReadName(r, entry, g.GuildName);
                 r.Text("leader", g.Leader, NameLength, false);
                 r.Number("level_needed", g.LevelNeeded);
                 r.Number("membership_fee", g.MembershipFee);
                 r.Number("leader_pay", g.LeaderPay);
                 r.Number("member_count", g.MemberCount, false);
                 r.Bytes("reserved", g.Reserved);
                 world.Guilds.push_back(g);
               });
  // Foes name their equipment by item number: check those once every
  // catalogue is known.
  ForEachEntry(root, "foe", fileName, problems,
               [&](EntryReader& r, const toml::value& table, const std::string& entry) {
                 FoeRecord f;
                 ReadName(r, entry, f.Name);
                 r.Number("level", f.Level);
                 r.Choice("kind", f.FoeKind, KindChoices);
                 r.Number("hit_points", f.HitPoints);
                 r.Number("offense", f.Offense);
                 r.Number("defense", f.Defense);
                 r.Number("gold", f.Gold);
                 r.Number("weapon1", f.Weapon1, false);
                 r.Number("weapon2", f.Weapon2, false);
                 r.Number("armour1", f.Armour1, false);
                 r.Number("armour2", f.Armour2, false);
                 r.Flag("poisonous", f.Poisonous);
                 r.Flag("magical", f.Magical);
                 r.Flag("weapons_takeable", f.WeaponsTakeable);
                 r.Flag("armours_takeable", f.ArmoursTakeable);
                 if (f.Level != 255) {  // a free slot of the list may hold anything
                   // The counts come from the TOML arrays themselves, including entries that had
                   // problems, so an item number is judged against the list as written.
                   std::size_t weapons = root.contains("weapon") && root.as_table().at("weapon").is_array()
                                             ? root.as_table().at("weapon").as_array().size()
                                             : 0;
                   std::size_t armours = root.contains("armour") && root.as_table().at("armour").is_array()
                                             ? root.as_table().at("armour").as_array().size()
                                             : 0;
                   CheckItemNumber(r, "weapon1", f.Weapon1, weapons, table, "weapon");
                   CheckItemNumber(r, "weapon2", f.Weapon2, weapons, table, "weapon");
                   CheckItemNumber(r, "armour1", f.Armour1, armours, table, "armour");
                   CheckItemNumber(r, "armour2", f.Armour2, armours, table, "armour");
                 }
                 world.Foes.push_back(f);
               });

  // Every problem of the whole text is reported together, in the order found.
  if (!problems.empty()) throw WorldErrors(std::move(problems));
  return world;
}

// Writes every config key, empty texts included, then each catalogue in the order ParseWorld reads
// them. The "# n" comment after each header gives the number by which foes refer to that entry.
std::string FormatWorld(const World& world, const std::string& heading) {
  DefinitionWriter w;
  // The heading becomes a TOML comment, so any text is allowed except a line break.
  w.Line("# " + heading);
  w.Line("# Item numbers (weapon1, armour2, ...) count the entries of their list from 1.");
  w.Line();
  const ConfigRecord& c = world.Config;
  w.Line("[config]");
  w.Text("sysop_name", c.SysopName);
  w.Text("board_name", c.BoardName);
  w.Text("drop_file_path", c.DropFilePath);
  w.Text("data_path", c.DataPath);
  w.Flag("keep_fossil", c.KeepFossil);
  w.Flag("use_door_sys", c.UseDoorSys);
  w.Flag("use_exit_info", c.UseExitInfo);
  w.Flag("ra110_names", c.Ra110Names);
  w.Flag("show_caller_info", c.ShowCallerInfo);
  w.Flag("status_bar_on", c.StatusBarOn);
  w.Flag("buffered_output", c.BufferedOutput);
  w.Flag("one_caller_at_a_time", c.OneCallerAtATime);
  w.Text("last_run_date", c.LastRunDate);
  w.Number("max_knights", c.MaxKnights);
  w.Number("turns_per_day", c.TurnsPerDay);
  w.BytesIfSet("unused_145", c.Unused145);
  w.BytesIfSet("unused_422", c.Unused422);

  for (std::size_t i = 0; i < world.Weapons.size(); ++i) {
    const WeaponRecord& r = world.Weapons[i];
    w.Line();
    w.Line("[[weapon]]  # " + std::to_string(i + 1));
    w.Text("name", r.Name);
    w.Flag("two_handed", r.TwoHanded);
    w.Number("enchantment", r.Enchantment);
    w.Number("price", r.Price);
    w.Number("damage", r.Damage);
    w.Number("level", r.Level);
    w.Choice("range", r.Range, RangeChoices);
    w.Number("max_uses", r.MaxUses);
    w.NumberIfSet("reserved_38", r.Reserved38);
  }
  for (std::size_t i = 0; i < world.Armours.size(); ++i) {
    const ArmourRecord& r = world.Armours[i];
    w.Line();
    w.Line("[[armour]]  # " + std::to_string(i + 1));
    w.Text("name", r.Name);
    w.Flag("shield", r.IsShield);
    w.Number("price", r.Price);
    w.Number("absorb", r.Absorb);
    w.Number("level", r.Level);
    w.Number("rounds", r.Rounds);
    w.NumberIfSet("reserved_41", r.Reserved41);
    w.NumberIfSet("reserved_45", r.Reserved45);
  }
  for (std::size_t i = 0; i < world.Magics.size(); ++i) {
    const MagicRecord& r = world.Magics[i];
    w.Line();
    w.Line("[[magic]]  # " + std::to_string(i + 1));
    w.Text("name", r.Name);
    w.Choice("effect", r.Effect, EffectChoices);
    w.Number("price", r.Price);
    w.Number("power", r.Power);
    w.Number("level", r.Level);
    w.Number("duration", r.Duration);
    w.Number("max_uses", r.MaxUses);
  }
  for (std::size_t i = 0; i < world.Guilds.size(); ++i) {
    const GuildRecord& r = world.Guilds[i];
    w.Line();
    w.Line("[[guild]]  # " + std::to_string(i + 1));
    w.Text("name", r.GuildName);
    w.Text("leader", r.Leader);
    w.Number("level_needed", r.LevelNeeded);
    w.Number("membership_fee", r.MembershipFee);
    w.Number("leader_pay", r.LeaderPay);
    w.Number("member_count", r.MemberCount);
    w.BytesIfSet("reserved", r.Reserved);
  }
  for (std::size_t i = 0; i < world.Foes.size(); ++i) {
    const FoeRecord& r = world.Foes[i];
    w.Line();
    w.Line("[[foe]]  # " + std::to_string(i + 1));
    w.Text("name", r.Name);
    w.Number("level", r.Level);
    w.Choice("kind", r.FoeKind, KindChoices);
    w.Number("hit_points", r.HitPoints);
    w.Number("offense", r.Offense);
    w.Number("defense", r.Defense);
    w.Number("gold", r.Gold);
    // Foe item numbers are always written, zero included, as plain numbers.
    w.Number("weapon1", r.Weapon1);
    w.Number("weapon2", r.Weapon2);
    w.Number("armour1", r.Armour1);
    w.Number("armour2", r.Armour2);
    w.Flag("poisonous", r.Poisonous);
    w.Flag("magical", r.Magical);
    w.Flag("weapons_takeable", r.WeaponsTakeable);
    w.Flag("armours_takeable", r.ArmoursTakeable);
  }
  return w.Done();
}

// Reads the configuration from record 0 of its file, then each catalogue in turn; errors from
// RecordFile and ReadCatalogue pass to the caller.
World ReadInstallation(const std::string& dir) {
  World world;
  RecordFile config(dir + ConfigFile, ConfigRecordSize, RecordFileMode::Read);
  RecordBytes<ConfigRecordSize> image;
  config.Read(0, image);
  world.Config = DecodeConfig(image);
  world.Weapons = ReadCatalogue<WeaponRecordSize, WeaponRecord>(dir + WeaponsFile, DecodeWeapon);
  world.Armours = ReadCatalogue<ArmourRecordSize, ArmourRecord>(dir + ArmoursFile, DecodeArmour);
  world.Magics = ReadCatalogue<MagicRecordSize, MagicRecord>(dir + MagicsFile, DecodeMagic);
  world.Guilds = ReadCatalogue<GuildRecordSize, GuildRecord>(dir + GuildsFile, DecodeGuild);
  world.Foes = ReadCatalogue<FoeRecordSize, FoeRecord>(dir + FoesFile, DecodeFoe);
  return world;
}

// Each file is written whole, replacing its contents; the configuration is written as a one-record
// catalogue after the others.
void WriteWorldFiles(const std::string& dir, const World& world) {
  WriteCatalogue(dir + WeaponsFile, world.Weapons, EncodeWeapon);
  WriteCatalogue(dir + ArmoursFile, world.Armours, EncodeArmour);
  WriteCatalogue(dir + MagicsFile, world.Magics, EncodeMagic);
  WriteCatalogue(dir + GuildsFile, world.Guilds, EncodeGuild);
  WriteCatalogue(dir + FoesFile, world.Foes, EncodeFoe);
  WriteCatalogue(dir + ConfigFile, std::vector<ConfigRecord>{world.Config}, EncodeConfig);
}
