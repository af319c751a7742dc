// vredit: making an installation (and a copy of one that keeps to its own
// files), refusing bad definitions without writing anything, the warning
// about a DataPath naming another folder, and the export/import round trip.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "Install.h"
#include "Process.h"
#include "TestSupport.h"
#include "World.h"
#include "records/Records.h"
#include "text/Dates.h"

namespace fs = std::filesystem;

namespace {

// A small valid world; the error cases below each break one thing in it.
const std::string SmallWorld = R"(
[config]
turns_per_day = 40

[[weapon]]
name = "Oak Cudgel"
price = 20
damage = 5
level = 0
range = "any"
max_uses = 80

[[weapon]]
name = "Ashwood Bow"
two_handed = true
price = 60
damage = 7
level = 1
range = "distance"
max_uses = 255

[[armour]]
name = "Padded Jerkin"
price = 20
absorb = 3
level = 0
rounds = 80

[[magic]]
name = "Healing Draught"
effect = "heal"
price = 15
power = 40
level = 0
max_uses = 1

[[guild]]
name = "Order of the Hearth"
level_needed = 0
membership_fee = 0
leader_pay = 100

[[foe]]
name = "Sewer Rat"
level = 0
kind = "monster"
hit_points = 20
offense = 20
defense = 15
gold = 30
weapon1 = 2
armour1 = 1
)";

// Replaces only the first occurrence of from. A from that is missing throws, so a fixture edit
// that misses fails loudly instead of silently testing the unbroken world. For example, "level =
// 1\n" first occurs in the Ashwood Bow entry.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("fixture text not found: " + from);
  return text.replace(at, from.size(), to);
}

// Every file in a directory with its bytes, to show that nothing changed.
std::map<std::string, std::vector<std::uint8_t>> Snapshot(const std::string& dir) {
  // Only regular files at the top level, keyed by file name. Comparing two maps catches a file
  // added, removed or changed in any byte.
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) files[entry.path().filename()] = ReadBytes(entry.path());
  return files;
}

ConfigRecord ConfigOf(const std::string& dir) {
  // dir must end in '/', since the file name is appended directly. The file must hold exactly
  // ConfigRecordSize bytes for the fixed-size span.
  return DecodeConfig(std::span<const std::uint8_t, ConfigRecordSize>(ReadBytes(dir + "VRREALM.CFG")));
}

// Reads the whole record, changes one part through change and writes it back, leaving every other
// field as it was.
void SetConfig(const std::string& dir, const std::function<void(ConfigRecord&)>& change) {
  ConfigRecord c = ConfigOf(dir);
  change(c);
  WriteBytes(dir + "VRREALM.CFG", EncodeConfig(c));
}

// Init fills in what a test leaves out: a folder under the scratch directory, the sysop "Edmund"
// and the small world. It returns the report text. Warnings gathers across calls, so tests reset
// it with str("").
class VreditTest : public ::testing::Test {
 protected:
  std::string Init(const std::string& sub, InitOptions options = {}) {
    options.Dir = Dir / sub;
    if (options.SysopName.empty()) options.SysopName = "Edmund";
    if (options.WorldFile.empty()) {
      // The small world is rewritten before each Init that needs it, so every call starts from the
      // same definition.
      WriteBytes(Dir / "small.toml", std::vector<std::uint8_t>(SmallWorld.begin(), SmallWorld.end()));
      options.WorldFile = Dir / "small.toml";
    }
    std::ostringstream report;
    InitInstallation(options, report, Warnings);
    return report.str();
  }
  ScratchDir Dir;
  std::ostringstream Warnings;
};

TEST_F(VreditTest, InitMakesEveryFileOfAnInstallation) {
  InitOptions options;
  options.BoardName = "The Lantern";
  Init("game", options);
  const std::string dir = Dir / "game/";
  const struct {
    const char* Name;
    // The expected sizes follow from the small world: 2 weapons, 1 armour, 1 magic, 1 guild and 1
    // foe. There are also 10 tale records, and empty files for knights, messages and challenges.
    std::size_t Size;
  } files[] = {{"VRREALM.CFG", ConfigRecordSize},
               {"PLAYERS.VR", 0},
               {"WEAPONS.VR", 2 * WeaponRecordSize},
               {"ARMOURS.VR", ArmourRecordSize},
               {"MAGICAL.VR", MagicRecordSize},
               {"GUILDED.VR", GuildRecordSize},
               {"ENEMIES.VR", FoeRecordSize},
               {"VRTALES.VR", 10 * TaleRecordSize},
               {"MESSAGE.VR", 0},
               {"MSGSIDX.VR", 0},
               {"VRCHALL.VR", 0}};
  for (const auto& f : files) {
    ASSERT_TRUE(fs::exists(dir + f.Name)) << f.Name;
    EXPECT_EQ(fs::file_size(dir + f.Name), f.Size) << f.Name;
  }

  auto config = ConfigOf(dir);
  EXPECT_EQ(config.SysopName, "Edmund");
  EXPECT_EQ(config.BoardName, "The Lantern");
  EXPECT_EQ(config.DataPath, "") << "the folder the game is started in";
  EXPECT_EQ(config.DropFilePath, "");
  EXPECT_EQ(config.StatusBarOn, 1);
  EXPECT_EQ(config.MaxKnights, 255);
  // 40 comes from the world's [config] turns_per_day.
  EXPECT_EQ(config.TurnsPerDay, 40) << "the world's own setting";

  auto tales = ReadBytes(dir + "VRTALES.VR");
  for (int i = 0; i < 10; ++i) {
    // Tale i is read from offset i * TaleRecordSize in the file.
    auto tale = DecodeTale(
        std::span<const std::uint8_t, TaleRecordSize>(tales.data() + i * TaleRecordSize, TaleRecordSize));
    EXPECT_NE(tale.Free, 0) << "tale " << i << " is a free slot";
  }
  // Init also places these programs in the installation folder.
  for (const char* program : {"vrfoes", "vredit"}) EXPECT_TRUE(fs::exists(dir + program)) << program;
}

TEST_F(VreditTest, TheSysopIsTheOneNamedOrWhoeverRunsInit) {
  std::string world =
      Replace(SmallWorld, "turns_per_day = 40", "turns_per_day = 40\nsysop_name = \"Somebody\"");
  WriteBytes(Dir / "own.toml", std::vector<std::uint8_t>(world.begin(), world.end()));
  InitOptions options;
  options.Dir = Dir / "game";
  options.WorldFile = Dir / "own.toml";
  std::ostringstream report;
  InitInstallation(options, report, Warnings);
  auto config =
      DecodeConfig(std::span<const std::uint8_t, ConfigRecordSize>(ReadBytes(Dir / "game/VRREALM.CFG")));
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(config.SysopName, std::string(pw->pw_name).substr(0, 35));
}

TEST_F(VreditTest, TheDefaultBoardNameReadsRightInTheGamesSentences) {
  // The game writes the board's name after these words: a name that holds
  // them already reads "the Realm of The Realm of ...".
  auto sentences = [](const ConfigRecord& c) {
    // A board name already holding "the Realm of" or "Returning to" would repeat those words in
    // these sentences.
    return "Return to the Realm of " + c.BoardName + " / Returning to " + c.BoardName;
  };
  const std::string want = "Return to the Realm of Veldrun / Returning to Veldrun";

  InitOptions builtIn;
  builtIn.Dir = Dir / "default";
  builtIn.SysopName = "Edmund";
  std::ostringstream report;
  InitInstallation(builtIn, report, Warnings);
  EXPECT_EQ(sentences(ConfigOf(Dir / "default/")), want) << "the default world's board_name";

  // The small world names no board, so init's own default name applies.
  Init("small");  // a world whose [config] names no board
  EXPECT_EQ(sentences(ConfigOf(Dir / "small/")), want) << "init's own default";
}

// A backup restored elsewhere, a second realm made by copying, a sysop's test
// copy: the game started in the copy must keep to the copy's files.
TEST_F(VreditTest, ACopiedInstallationUsesItsOwnFiles) {
  Init("game");
  // The recursive copy includes the programs, so vrrealm runs from the copy below.
  fs::copy(Dir / "game", Dir / "copy", fs::copy_options::recursive);
  const std::string game = Dir / "game/", copy = Dir / "copy/";
  ConfigRecord config = ConfigOf(copy);
  EXPECT_EQ(config.DataPath, "");
  EXPECT_EQ(config.DropFilePath, "");
  // Export of the copy warns of nothing because DataPath is empty.
  ExportWorld(copy, Dir / "world.toml", Warnings);
  EXPECT_EQ(Warnings.str(), "");

  // The daily run in the copy removes the copy's knight, long unseen, and
  // leaves the original's alone.
  KnightRecord stale;
  stale.Name = "Sir Stale";
  stale.UserName = "Stale of the board";
  // Last played 30 days ago, so the daily run counts the knight as long unseen.
  stale.LastPlayed = static_cast<DayNumber>(TodayJulian() - 30);
  stale.HitPoints = stale.MaxHitPoints = 20;
  // The same record goes into both installations, so only the folder run in decides which is
  // removed.
  for (const std::string& dir : {game, copy})
    WriteRecords(dir + "PLAYERS.VR", std::vector<KnightRecord>{stale}, EncodeKnight);
  ProcessOptions options;
  // Run from inside the copy: with an empty DataPath the game uses the folder it is started in.
  options.Cwd = copy;
  auto run = RunProcess({copy + "vrrealm", "MAINTAIN"}, options);
  ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  EXPECT_EQ(fs::file_size(copy + "PLAYERS.VR"), 0u) << "the copy's knight is gone";
  EXPECT_EQ(fs::file_size(game + "PLAYERS.VR"), KnightRecordSize) << "the original's knight stays";
}

TEST_F(VreditTest, DataAndDropPathsAreFoldersThatFitTheConfiguration) {
  // "/" + 33 letters + "/" is 35 characters. Dropping the slash gives 34, and init must add the
  // slash back to reach exactly 35.
  const std::string longest = "/" + std::string(33, 'd') + "/";  // the record's 35 characters
  const struct {
    const char* What;
    std::string Data, Drop, WantData, WantDrop;
  } cases[] = {
      {"none given", "", "", "", ""},
      {"the closing slash added", "/bbs/realm", "/bbs/node1", "/bbs/realm/", "/bbs/node1/"},
      {"a closing slash kept", "data/", "/bbs/drop/", "data/", "/bbs/drop/"},
      {"35 characters with the slash", longest.substr(0, 34), longest.substr(0, 34), longest, longest},
  };
  int n = 0;
  for (const auto& c : cases) {
    InitOptions options;
    options.DataPath = c.Data;
    options.DropPath = c.Drop;
    const std::string sub = "game" + std::to_string(++n);
    Init(sub, options);
    ConfigRecord config = ConfigOf(Dir / (sub + "/"));
    EXPECT_EQ(config.DataPath, c.WantData) << c.What;
    EXPECT_EQ(config.DropFilePath, c.WantDrop) << c.What;
  }

  // One character more than the record holds: refused, and nothing is made.
  for (const char* option : {"--data-path", "--drop-path"}) {
    InitOptions options;
    (std::string(option) == "--data-path" ? options.DataPath : options.DropPath) = longest + "x";
    try {
      Init("toolong", options);
      ADD_FAILURE() << option << ": accepted";
    } catch (const InstallError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(option), std::string::npos) << message;
      EXPECT_NE(message.find("35"), std::string::npos) << message;
    }
    // A refused init leaves no folder behind.
    EXPECT_FALSE(fs::exists(Dir / "toolong")) << option;
  }
}

TEST_F(VreditTest, ADataPathNamingAnotherFolderIsWarnedAboutByEveryCommand) {
  Init("game");
  const std::string game = Dir / "game/";
  fs::create_directories(Dir / "other");
  fs::create_directory_symlink(Dir / "game", Dir / "link");
  struct Case {
    std::string What, DataPath;
    bool Warned;
  };
  std::vector<Case> cases = {
      {"empty: the folder the game is started in", "", false}, {"the installation, relative", "./", false},
      {"the installation through a link", "../link/", false},  {"another folder", "../other/", true},
      {"a folder that does not exist", "../gone/", true},      {"another folder, absolute", "/", true},
  };
  // An absolute path to the installation fits only when it is no longer than NameLength, so that
  // case is added only then.
  if (game.size() <= NameLength) cases.push_back({"the installation, absolute", game, false});
  for (const Case& c : cases) {
    // DataPath is written straight into the record, bypassing init's checks, to set up each case.
    SetConfig(game, [&](ConfigRecord& config) { config.DataPath = c.DataPath; });
    Warnings.str("");
    ExportWorld(game, Dir / "world.toml", Warnings);
    // Warned exactly when DataPath names a folder that is neither empty nor the installation
    // itself, reached by any path, relative, absolute or through the link.
    EXPECT_EQ(Warnings.str().empty(), !c.Warned) << c.What << ": " << Warnings.str();
    if (c.Warned) {
      EXPECT_NE(Warnings.str().find("DataPath"), std::string::npos) << Warnings.str();
    }

    // import checks the DataPath the installation ends up with, by the same rule
    Warnings.str("");
    std::ostringstream report;
    ImportWorld(Dir / "world.toml", game, report, Warnings);
    EXPECT_EQ(Warnings.str().empty(), !c.Warned) << c.What << " (import): " << Warnings.str();
    // Warnings go only to the warning stream, never into the report.
    EXPECT_EQ(report.str().find("data_path"), std::string::npos) << "warnings are not mixed into the report";
  }

  // Importing an empty data_path mends a copy that still names the original.
  SetConfig(game, [](ConfigRecord& config) { config.DataPath = "../other/"; });
  ExportWorld(game, Dir / "world.toml", Warnings);
  // Rewrites the exported data_path to empty; importing that must clear DataPath without a
  // warning.
  std::string mended = Replace(ReadText(Dir / "world.toml"), "\"../other/\"", "\"\"");
  WriteBytes(Dir / "mended.toml", std::vector<std::uint8_t>(mended.begin(), mended.end()));
  Warnings.str("");
  std::ostringstream report;
  ImportWorld(Dir / "mended.toml", game, report, Warnings);
  EXPECT_EQ(Warnings.str(), "");
  EXPECT_EQ(ConfigOf(game).DataPath, "");

  // The programs: the warning goes to standard error, so an export to
  // standard output stays a clean definition.
  const std::string cli = Dir / "cli/";
  // --data-path without its slash is stored with one added. It names another folder, so init warns
  // on standard error.
  auto init = RunProcess({VR_BIN_DIR "/vredit", "init", cli, "--sysop", "Edmund", "--data-path", "../other",
                          "--drop-path", "/bbs/node1"},
                         {});
  ASSERT_EQ(init.ExitCode, 0) << init.Err;
  EXPECT_NE(init.Err.find("../other/"), std::string::npos) << init.Err;
  EXPECT_EQ(ConfigOf(cli).DataPath, "../other/");
  EXPECT_EQ(ConfigOf(cli).DropFilePath, "/bbs/node1/");
  auto exported = RunProcess({VR_BIN_DIR "/vredit", "export", cli, "-"}, {});
  ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
  EXPECT_NE(exported.Err.find("DataPath"), std::string::npos) << exported.Err;
  EXPECT_EQ(exported.Out.find("warning"), std::string::npos);
  // Standard output holds only the definition, and it must parse.
  EXPECT_NO_THROW(ParseWorld(exported.Out, "out.toml", ConfigRecord{}));
}

TEST_F(VreditTest, InitRefusesAnExistingInstallationUnlessForced) {
  Init("game");
  const std::string players = Dir / "game/PLAYERS.VR";
  // Seven-filled knight data shows whether a refused init touched the file.
  WriteBytes(players, std::vector<std::uint8_t>(KnightRecordSize, 7));
  EXPECT_THROW(Init("game"), InstallError);
  EXPECT_EQ(fs::file_size(players), KnightRecordSize) << "the knights are untouched";
  InitOptions force;
  force.Force = true;
  // With Force set, init makes the installation afresh and empties the knights file.
  Init("game", force);
  EXPECT_EQ(fs::file_size(players), 0u);
}

TEST_F(VreditTest, BadDefinitionsAreRefusedWithTheirPlaceAndNothingIsWritten) {
  Init("game");
  const std::string dir = Dir / "game/";
  // Taken before any import. Each failed case must leave every file byte for byte as it was.
  const auto before = Snapshot(dir);
  const struct {
    const char* Fault;
    std::string Definition;
    std::string Message;
  } cases[] = {
      {"name too long", Replace(SmallWorld, "\"Oak Cudgel\"", "\"" + std::string(36, 'x') + "\""),
       "def.toml:6: weapon 1: name is longer than 35 characters"},
      {"level above 255", Replace(SmallWorld, "level = 1\n", "level = 300\n"),
       "def.toml:18: weapon 2 \"Ashwood Bow\": level 300 is not a number from 0 to 255"},
      {"item number naming no item", Replace(SmallWorld, "weapon1 = 2", "weapon1 = 3"),
       "foe 1 \"Sewer Rat\": weapon1 3 names no weapon (there are 2)"},
      {"missing required field", Replace(SmallWorld, "damage = 5\n", ""),
       "weapon 1 \"Oak Cudgel\": damage is missing"},
      {"unknown field", Replace(SmallWorld, "damage = 5\n", "damage = 5\ndammage = 6\n"),
       "weapon 1 \"Oak Cudgel\": dammage is not a field of this entry"},
      {"bad choice", Replace(SmallWorld, "\"distance\"", "\"far\""),
       "weapon 2 \"Ashwood Bow\": range must be one of \"any\", \"close\", \"distance\""},
      {"wrong type", Replace(SmallWorld, "price = 15", "price = \"cheap\""),
       "magic 1 \"Healing Draught\": price must be a whole number"},
      {"character outside code page 437", Replace(SmallWorld, "Sewer Rat", "Sewer Rat \u263A\u20AC"),
       "foe 1: name holds a character the game cannot show"},
      {"syntax error", Replace(SmallWorld, "price = 20\ndamage", "price = = 20\ndamage"), "def.toml"},
      {"unknown part", SmallWorld + "\n[[dragon]]\nname = \"x\"\n", "dragon is not a part of a world"},
      {"config out of range", Replace(SmallWorld, "turns_per_day = 40", "turns_per_day = 256"),
       "config: turns_per_day 256 is not a number from 0 to 255"},
      {"data path without its slash", Replace(SmallWorld, "turns_per_day = 40", "data_path = \"/bbs/realm\""),
       "config: data_path must be empty or end in '/'"},
  };
  for (const auto& c : cases) {
    WriteBytes(Dir / "def.toml", std::vector<std::uint8_t>(c.Definition.begin(), c.Definition.end()));
    std::ostringstream report;
    try {
      // Each definition breaks one rule. Some messages carry the file and line, others name the
      // entry only.
      ImportWorld(Dir / "def.toml", dir, report, Warnings);
      ADD_FAILURE() << c.Fault << ": accepted";
    } catch (const WorldErrors& e) {
      std::string all;
      // The problems are joined so the expected message can be found among all of them.
      for (const std::string& p : e.Problems) all += p + "\n";
      EXPECT_NE(all.find(c.Message), std::string::npos) << c.Fault << ": got\n" << all;
    }
    EXPECT_EQ(Snapshot(dir), before) << c.Fault << ": something was written";
  }
}

TEST_F(VreditTest, EveryProblemOfADefinitionIsListed) {
  std::string definition =
      Replace(Replace(SmallWorld, "level = 1\n", "level = 256\n"), "power = 40", "power = 99999");
  try {
    ParseWorld(definition, "def.toml", ConfigRecord{});
    FAIL() << "accepted";
  } catch (const WorldErrors& e) {
    // Both are listed: parsing reports every problem, not just the first.
    EXPECT_EQ(e.Problems.size(), 2u);
  }
}

TEST_F(VreditTest, ExportThenImportGivesIdenticalFiles) {
  // An installation as another editor might leave it: reserved bytes set,
  // flags other than 0 and 1, values without a name, code page 437 names.
  World world;
  world.Config.SysopName = "Edmund";
  world.Config.DataPath = "/bbs/realm/";
  // Reserved bytes and flag values other than 0 and 1 must also survive export and import
  // unchanged.
  world.Config.Unused145[3] = 9;
  world.Config.Unused422[0] = 1;
  world.Config.TurnsPerDay = 30;
  world.Config.KeepFossil = 7;
  world.Weapons = {{"Épée \"Longue\"", 5, 3, 0x38, 150, 12, 2, 7, 255},
                   {"Oak Cudgel", 0, 0, 0, 20, 5, 0, 0, 80}};
  world.Armours = {{"\xB0\xB1\xB2 Mail", 1, 100, 0x41, 8, 3, 0x45, 0}};
  world.Magics = {{"Odd Brew", 9, 5, 3, 1, 2, 0}, {"Balm", 1, 15, 40, 0, 0, 1}};
  // The leader's name is padded with spaces to 35 characters, and the padding must come back
  // unchanged.
  world.Guilds = {{"Hearth", "No Leader" + std::string(26, ' '), 0, 0, 100, 12, {}}};
  world.Guilds[0].Reserved[50] = 0xEE;
  world.Foes = {{"Rat", 0, 1, 2, 1, 0, 30, 20, 20, 15, 1, 3, 0, 1, 1},
                {".... Unused ....", 255, 200, 0, 0, 0}};

  const std::string source = Dir / "source/";
  const std::string copy = Dir / "copy/";
  fs::create_directories(source);
  fs::create_directories(copy);
  WriteWorldFiles(source, world);
  // The copy starts from a default world, so the files only match if import rewrites every one of
  // them.
  WriteWorldFiles(copy, World{});

  ExportWorld(source, Dir / "world.toml", Warnings);
  std::ostringstream report;
  ImportWorld(Dir / "world.toml", copy, report, Warnings);
  // Byte-identical files in both folders.
  EXPECT_EQ(Snapshot(copy), Snapshot(source));
}

TEST_F(VreditTest, DefaultWorldRoundTrip) {
  InitOptions options;
  options.Dir = Dir / "game";
  options.SysopName = "Edmund";
  std::ostringstream report;
  InitInstallation(options, report, Warnings);
  const std::string dir = Dir / "game/";
  auto before = Snapshot(dir);
  ExportWorld(dir, Dir / "world.toml", Warnings);
  ImportWorld(Dir / "world.toml", dir, report, Warnings);
  // Exporting and importing a freshly made default installation changes no byte.
  EXPECT_EQ(Snapshot(dir), before);
}

TEST_F(VreditTest, CommandLine) {
  auto run = [&](const std::string& args) {
    // Paths are quoted for the shell, and both output streams go to the file out for the checks
    // that follow.
    std::string command = "'" VR_BIN_DIR "/vredit' " + args + " >'" + Dir.Path + "out' 2>&1";
    int status = std::system(command.c_str());
    // WEXITSTATUS takes the program's own exit code out of the status system returns.
    return WEXITSTATUS(status);
  };
  EXPECT_EQ(run("--help"), 0);
  EXPECT_NE(ReadText(Dir / "out").find("vredit init DIR"), std::string::npos);
  EXPECT_NE(run("frobnicate"), 0);
  EXPECT_NE(run("init"), 0);
  EXPECT_EQ(run("init '" + Dir.Path + "game' --sysop Edmund"), 0);
  // A second init of the same folder without --force is refused, and its message names --force.
  EXPECT_NE(run("init '" + Dir.Path + "game'"), 0);
  EXPECT_NE(ReadText(Dir / "out").find("--force"), std::string::npos);
  std::string bad = Replace(SmallWorld, "damage = 5\n", "");
  WriteBytes(Dir / "bad.toml", std::vector<std::uint8_t>(bad.begin(), bad.end()));
  // A definition missing a field makes import exit with 1 and say that nothing was written.
  EXPECT_EQ(run("import '" + Dir.Path + "bad.toml' '" + Dir.Path + "game'"), 1);
  EXPECT_NE(ReadText(Dir / "out").find("nothing was written"), std::string::npos);
  // Importing into a folder that does not exist fails too.
  EXPECT_NE(run("import '" + Dir.Path + "bad.toml' '" + Dir.Path + "nowhere'"), 0);
}

}  // namespace
