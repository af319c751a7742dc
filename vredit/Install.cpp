#include "Install.h"

#include <pwd.h>
#include <unistd.h>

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
constexpr const char* Programs[] = {"vrrealm", "quiller", "vrdocs", "vrfoes", "vredit"};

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

// The settings of a new installation before its world's own [config] is read.
ConfigRecord DefaultConfig() {
  ConfigRecord c;
  c.BoardName = "The Realm of Veldrun";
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

}  // namespace

std::string DefaultWorldText() { return std::string(DefaultWorld, DefaultWorldSize); }

void InitInstallation(const InitOptions& options, std::ostream& report) {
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
  // Both paths name the installation; a path too long for the 35 characters
  // of the record is left empty, which means the directory the game runs in.
  if (dir.size() <= NameLength) {
    c.DataPath = c.DropFilePath = dir;
  } else {
    c.DataPath = c.DropFilePath = "";
    report
        << "Note: " << dir << " is longer than " << NameLength
        << " characters, so the game will use the directory it is started in for its data and drop files.\n";
  }
  c.LastRunDate = DateText();

  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw InstallError(dir + ": " + error.message());

  std::string binDir = ExecutableDir();
  for (const char* program : Programs)
    if (FileExists(binDir + program)) CopyProgram(binDir + program, dir + program);

  WriteWorldFiles(dir, world);
  int quests = InstallQuests(dir);
  for (const char* name : EmptyDataFiles) WriteWholeFile(dir + name, "");
  WriteWholeFile(dir + "VRTALES.VR", Bytes(EncodeTale(TaleRecord{}), TalesInFile));

  report << "Made a Veldrun Knights installation in " << dir << "\n"
         << "  King (sysop): " << Cp437ToUtf8(c.SysopName) << "\n"
         << "  Kingdom (board): " << Cp437ToUtf8(c.BoardName) << "\n"
         << "  " << world.Weapons.size() << " weapons, " << world.Armours.size() << " armours and shields, "
         << world.Magics.size() << " magic items, " << world.Guilds.size() << " guilds, " << world.Foes.size()
         << " foes\n"
         << "  " << quests << " compiled quest pairs\n";
}

void ExportWorld(const std::string& dir, const std::string& out) {
  std::string from = AbsoluteDir(dir);
  World world = ReadInstallation(from);
  std::string text = FormatWorld(world, "Veldrun Knights world, exported from " + from);
  if (out == "-")
    std::cout << text;
  else
    WriteWholeFile(out, text);
}

void ImportWorld(const std::string& source, const std::string& dir, std::ostream& report) {
  std::string to = AbsoluteDir(dir);
  if (!FileExists(to + ConfigFile))
    throw InstallError(to + " is no installation (" + ConfigFile +
                       " is missing); make one with 'vredit init'.");
  ConfigRecord current = ReadInstallation(to).Config;
  World world = ParseWorld(ReadTextFile(source), source, current);
  WriteWorldFiles(to, world);
  if (!world.Config.DataPath.empty() && world.Config.DataPath != to)
    report << "Note: the definition's data_path " << Cp437ToUtf8(world.Config.DataPath)
           << " is not this installation's directory; the game will look for its data there.\n";
  report << "Rebuilt the world of " << to << " from " << source << ": " << world.Weapons.size()
         << " weapons, " << world.Armours.size() << " armours and shields, " << world.Magics.size()
         << " magic items, " << world.Guilds.size() << " guilds, " << world.Foes.size() << " foes\n";
}
