#include "Install.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "EmbeddedFile.h"
#include "World.h"
#include "files/Files.h"
#include "files/RunError.h"
#include "quest/Compiler.h"
#include "text/CodePage437.h"
#include "text/Dates.h"

extern const char DefaultWorld[];
extern const std::size_t DefaultWorldSize;

namespace fs = std::filesystem;

namespace {

// The programs an installation holds, copied from beside vredit.
constexpr const char* Programs[] = {"vrrealm", "quiller", "vrdocs", "vrfoes", "vredit", "vrsysop"};

// Files the game keeps besides the world: made empty by init, left alone by import.
constexpr const char* EmptyDataFiles[] = {"PLAYERS.VR", "MESSAGE.VR", "MSGSIDX.VR", "VRCHALL.VR"};

std::string WithSlash(std::string dir) {
  if (dir.empty()) dir = ".";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string AbsoluteDir(const std::string& dir) {
  return WithSlash(fs::weakly_canonical(fs::absolute(dir)).string());
}

std::string LoginName() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
  return "Sysop";
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InstallError(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A name given on the command line, in code page 437 and at most 35 characters.
std::string NameOption(const std::string& option, const std::string& value) {
  auto name = Utf8ToCp437(value);
  if (!name) throw InstallError(option + " holds a character the game cannot show");
  if (name->size() > NameLength)
    throw InstallError(option + " is longer than " + std::to_string(NameLength) + " characters");
  return *name;
}

// A folder given for DataPath or DropFilePath. The game puts DataPath before
// each data file name as it stands, so a folder must end in '/'; the record
// holds 35 characters, and a longer path cut short would name another folder.
std::string PathOption(const std::string& option, std::string value) {
  if (value.empty()) return value;
  if (value.back() != '/') value += '/';
  if (value.size() > NameLength)
    throw InstallError(option + " " + value + " is " + std::to_string(value.size()) +
                       " characters long with its closing '/'; the configuration holds " +
                       std::to_string(NameLength) + " at most. Use a shorter path (a symbolic link, say).");
  return value;
}

// The folder a path names with every link resolved; empty when it does not exist.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// A DataPath naming another folder than the installation makes the game
// started there read and write that folder's knights, as a copy of an
// installation made with an absolute path does with the original's. A
// relative DataPath counts from the installation, where the game is started.
void WarnIfDataElsewhere(const std::string& dir, const ConfigRecord& config, std::ostream& warnings) {
  const std::string& data = config.DataPath;
  if (data.empty()) return;
  std::string there = RealPath(data.front() == '/' ? data : dir + data);
  if (!there.empty() && there == RealPath(dir)) return;
  warnings << "vredit: warning: DataPath " << Cp437ToUtf8(data) << " in " << dir << ConfigFile
           << (there.empty() ? " names no existing folder" : " names another folder than this installation")
           << ": the game started in " << dir
           << " reads and writes its knights and catalogues there, not here. For a copy of an installation, "
              "empty it (data_path = \"\") with 'vredit export' and 'vredit import'.\n";
}

// The settings of a new installation before its world's own [config] is read.
ConfigRecord DefaultConfig() {
  ConfigRecord c;
  // The game writes "Return to the Realm of " and " Returning to " before it.
  c.BoardName = "Veldrun";
  c.UseDoorSys = 1;  // hosts without DOOR32.SYS write DOOR.SYS rather than DORINFO
  c.StatusBarOn = 1;
  c.BufferedOutput = 1;  // flush before each key wait rather than after every write
  c.MaxKnights = 255;
  c.TurnsPerDay = 50;
  return c;
}

void CopyProgram(const std::string& from, const std::string& to) {
  std::error_code error;
  if (fs::exists(to) && fs::equivalent(from, to, error)) return;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) throw InstallError(to + ": " + error.message());
}

std::string Bytes(const RecordBytes<TaleRecordSize>& image, int copies) {
  std::string out;
  for (int i = 0; i < copies; ++i) out.append(reinterpret_cast<const char*>(image.data()), image.size());
  return out;
}

// Compiles the realm's quest scripts into dir; answers how many pairs it wrote.
int InstallQuests(const std::string& dir) {
  int written = 0;
  for (std::size_t i = 0; i < DefaultQuestsCount; ++i) {
    const EmbeddedFile& script = DefaultQuests[i];
    CompileResult compiled = CompileQuestScript(std::string_view(script.Data, script.Size));
    if (!compiled.Errors.empty()) throw InstallError(CompileErrorText(script.Name, compiled.Errors.front()));
    std::string pair = dir + QuestPairName(script.Name);
    WriteWholeFile(pair + ".DAT", compiled.Dat);
    WriteWholeFile(pair + ".IDX", EncodeQuestIndexFile(compiled.Index));
    ++written;
  }
  return written;
}

// Writes the realm's screens into dir as they are; answers how many.
int InstallScreens(const std::string& dir) {
  for (std::size_t i = 0; i < DefaultScreensCount; ++i)
    WriteWholeFile(dir + DefaultScreens[i].Name, std::string_view(DefaultScreens[i].Data, DefaultScreens[i].Size));
  return static_cast<int>(DefaultScreensCount);
}

}  // namespace

std::string DefaultWorldText() { return std::string(DefaultWorld, DefaultWorldSize); }

void InitInstallation(const InitOptions& options, std::ostream& report, std::ostream& warnings) {
  std::string dir = AbsoluteDir(options.Dir);
  if (FileExists(dir + "PLAYERS.VR") && !options.Force)
    throw InstallError(dir +
                       " already holds an installation (PLAYERS.VR). Use --force to start it anew and lose "
                       "its knights, or 'vredit import' to change its world.");

  std::string worldName = options.WorldFile.empty() ? "realm.toml" : options.WorldFile;
  std::string worldText = options.WorldFile.empty() ? DefaultWorldText() : ReadTextFile(options.WorldFile);
  World world = ParseWorld(worldText, worldName, DefaultConfig());

  ConfigRecord& c = world.Config;
  // The King of a new realm is its sysop: the one named, or whoever runs init.
  c.SysopName = options.SysopName.empty() ? LoginName().substr(0, NameLength)
                                          : NameOption("--sysop", options.SysopName);
  if (!options.BoardName.empty()) c.BoardName = NameOption("--board", options.BoardName);
  // Empty paths mean the folder the game is started in, which every node must
  // use anyway for the lock: a copy of the folder is then a realm of its own.
  c.DataPath = PathOption("--data-path", options.DataPath);
  c.DropFilePath = PathOption("--drop-path", options.DropPath);
  c.LastRunDate = DateText();

  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw InstallError(dir + ": " + error.message());

  std::string binDir = ExecutableDir();
  for (const char* program : Programs)
    if (FileExists(binDir + program)) CopyProgram(binDir + program, dir + program);

  WriteWorldFiles(dir, world);
  int quests = InstallQuests(dir);
  int screens = InstallScreens(dir);
  for (const char* name : EmptyDataFiles) WriteWholeFile(dir + name, "");
  WriteWholeFile(dir + "VRTALES.VR", Bytes(EncodeTale(TaleRecord{}), TalesInFile));

  auto folder = [](const std::string& path) {
    return path.empty() ? std::string("the folder the game is started in") : path;
  };
  report << "Made a Veldrun Knights installation in " << dir << "\n"
         << "  King (sysop): " << Cp437ToUtf8(c.SysopName)
         << (options.SysopName.empty() ? " (the login name running vredit; name him with --sysop)" : "") << "\n"
         << "    A board caller is the King when the board's drop file names him exactly\n"
         << "    so, letter case included: DOOR32.SYS gives his user name (the name he\n"
         << "    logs in with; WWIV writes it in capitals), DOOR.SYS his real name.\n"
         << "    See \"The King's name\" in the sysop's guide.\n"
         << "  Kingdom (board): " << Cp437ToUtf8(c.BoardName) << "\n"
         << "  Data files: " << folder(c.DataPath) << "\n"
         << "  Drop file: " << folder(c.DropFilePath) << "\n"
         << "  " << world.Weapons.size() << " weapons, " << world.Armours.size() << " armours and shields, "
         << world.Magics.size() << " magic items, " << world.Guilds.size() << " guilds, " << world.Foes.size()
         << " foes\n"
         << "  " << quests << " compiled quest pairs\n"
         << "  " << screens << " screens of a death and a promotion (VRDEATH, VRLEVEL)\n";
  WarnIfDataElsewhere(dir, c, warnings);
}

void ExportWorld(const std::string& dir, const std::string& out, std::ostream& warnings) {
  std::string from = AbsoluteDir(dir);
  World world = ReadInstallation(from);
  WarnIfDataElsewhere(from, world.Config, warnings);
  std::string text = FormatWorld(world, "Veldrun Knights world, exported from " + from);
  if (out == "-")
    std::cout << text;
  else
    WriteWholeFile(out, text);
}

void ImportWorld(const std::string& source, const std::string& dir, std::ostream& report,
                 std::ostream& warnings) {
  std::string to = AbsoluteDir(dir);
  if (!FileExists(to + ConfigFile))
    throw InstallError(to + " is no installation (" + ConfigFile +
                       " is missing); make one with 'vredit init'.");
  ConfigRecord current = ReadInstallation(to).Config;
  World world = ParseWorld(ReadTextFile(source), source, current);
  WriteWorldFiles(to, world);
  WarnIfDataElsewhere(to, world.Config, warnings);
  report << "Rebuilt the world of " << to << " from " << source << ": " << world.Weapons.size()
         << " weapons, " << world.Armours.size() << " armours and shields, " << world.Magics.size()
         << " magic items, " << world.Guilds.size() << " guilds, " << world.Foes.size() << " foes\n";
}
