// The Debian package as a sysop gets it: CPack builds it from this build,
// dpkg-deb unpacks it into a scratch folder (which proves its content without
// installing anything on this machine), and the unpacked vredit makes an
// installation elsewhere in which door calls are played from the title to
// the courtyard, started as ENiGMA½ and as the shipped Synchronet entries
// start them, and the daily run works. lintian judges the package as Debian
// does, and man shows each program's manual page from the unpacked tree.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "Process.h"
#include "TestSupport.h"
#include "VTermScreen.h"
#include "files/Files.h"
#include "quest/QuestFiles.h"
#include "records/Records.h"

namespace {

namespace fs = std::filesystem;

// The programs of an installation, copied into each by vredit init.
constexpr const char* Programs[] = {"vrrealm", "vredit", "quiller", "vrdocs", "vrfoes", "vrsysop"};
// The sysop's tools that work on a world, not in an installation.
constexpr const char* Tools[] = {"vrbalance"};
// Both, as the package's /usr/bin holds them.
std::vector<std::string> Installed() {
  std::vector<std::string> all(std::begin(Programs), std::end(Programs));
  all.insert(all.end(), std::begin(Tools), std::end(Tools));
  return all;
}
bool IsTool(const std::string& name) { return std::find(std::begin(Tools), std::end(Tools), name) != std::end(Tools); }

// Runs a command line through the shell, its words passed as $1, $2, ...
ProcessResult Shell(const std::string& script, const std::vector<std::string>& words, int timeoutMs = 20000) {
  std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh"};
  argv.insert(argv.end(), words.begin(), words.end());
  ProcessOptions options;
  options.TimeoutMs = timeoutMs;
  return RunProcess(argv, options);
}

bool WaitFor(PtyProcess& realm, EmulatedTerminal& screen, const std::string& text, int ms = 8000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (screen.Shows(text)) return true;
    realm.Pump(50, [&](std::string_view bytes) { screen.Feed(bytes); });
  }
  return false;
}

// The package made of what this build installs, in the build tree's
// package-test folder: ctest makes it once before these tests (the test
// PackageMade, which runs this program with --make-package), so that they can
// run at once; a test run by hand makes it when it is missing or older than a
// program.
const std::string PackageDir = VR_BUILD_DIR "/package-test/";

std::string MadePackage() {
  for (const auto& entry : fs::directory_iterator(PackageDir))
    if (entry.path().extension() == ".deb") return entry.path().string();
  return "";
}

bool PackageIsCurrent() {
  std::error_code error;
  if (!fs::is_directory(PackageDir, error)) return false;
  const std::string deb = MadePackage();
  if (deb.empty()) return false;
  const auto made = fs::last_write_time(deb, error);
  for (const std::string& program : Installed())
    if (fs::last_write_time(VR_BUILD_DIR "/bin/" + program, error) > made) return false;
  return !error;
}

// Every program is built by the time this runs, so CPack's install step only
// copies. Runs CPack in the build tree: one at a time.
ProcessResult MakePackage() {
  std::error_code ignored;
  fs::remove_all(PackageDir, ignored);
  return Shell("exec \"$1\" --config \"$2\" -B \"$3\"", {VR_CPACK, VR_BUILD_DIR "/CPackConfig.cmake", PackageDir},
               180000);
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("command -v dpkg-deb >/dev/null", {}).ExitCode != 0) GTEST_SKIP() << "no dpkg-deb here";
    if (!PackageIsCurrent()) {
      auto made = MakePackage();
      ASSERT_EQ(made.ExitCode, 0) << made.Out << made.Err;
    }
    Deb = MadePackage();
    ASSERT_FALSE(Deb.empty()) << "CPack made no package in " << PackageDir;
    auto unpacked = Shell("exec dpkg-deb -x \"$1\" \"$2\"", {Deb, Root});
    ASSERT_EQ(unpacked.ExitCode, 0) << unpacked.Err;
  }

  std::string Field(const std::string& name) {
    auto r = Shell("exec dpkg-deb -f \"$1\" \"$2\"", {Deb, name});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    return r.Out;
  }

  ScratchDir Dir;
  std::string Root = Dir.Path + "root/";
  std::string Deb;
};

// Makes the package that the PackageTest tests take apart (ctest runs it first).
TEST(PackageMade, FromThisBuild) {
  if (Shell("command -v dpkg-deb >/dev/null", {}).ExitCode != 0) GTEST_SKIP() << "no dpkg-deb here";
  auto made = MakePackage();
  ASSERT_EQ(made.ExitCode, 0) << made.Out << made.Err;
  EXPECT_FALSE(MadePackage().empty()) << made.Out;
}

TEST_F(PackageTest, ItHoldsTheProgramsTheWorldAndTheGuidesAndNamesItsLibraries) {
  EXPECT_EQ(Field("Package"), "veldrun-knights\n");
  EXPECT_EQ(Field("Section"), "misc\n");
  // The version is the changelog's newest entry, and the changelog is shipped.
  const std::string changelog = ReadText(VR_SOURCE_DIR "/docs/debian/changelog");
  std::smatch newest;
  ASSERT_TRUE(std::regex_search(changelog, newest, std::regex(R"(^veldrun-knights \(([^)]+)\))")));
  EXPECT_EQ(Field("Version"), newest[1].str() + "\n");
  EXPECT_NE(Field("Maintainer").find('<'), std::string::npos) << "a name and an address";
  EXPECT_NE(Field("Description").find("vredit init DIR"), std::string::npos);
  const std::string depends = Field("Depends");
  for (const char* library : {"libtelnet2", "libstdc++6", "libc6"})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in: " << depends;

  for (const std::string& program : Installed()) {
    struct stat st {};
    ASSERT_EQ(::stat((Root + "usr/bin/" + program).c_str(), &st), 0) << program;
    EXPECT_TRUE(st.st_mode & S_IXOTH) << program << " may be run by any user";
  }
  const std::string share = Root + "usr/share/veldrun-knights/";
  EXPECT_EQ(ReadText(share + "realm.toml"), ReadText(VR_SOURCE_DIR "/world/realm.toml"));
  for (int level = 0; level <= 9; ++level) {
    std::string name = "QUEST00" + std::to_string(level) + ".RAW";
    EXPECT_EQ(ReadText(share + "quests/" + name), ReadText(VR_SOURCE_DIR "/world/quests/" + name)) << name;
  }
  EXPECT_NE(ReadText(share + "synchronet/install-xtrn.ini").find("[prog:VELDRUN]"), std::string::npos);
  const std::string doc = Root + "usr/share/doc/veldrun-knights/";
  for (const char* guide : {"README.md", "docs/SYSOP.md", "world/README.md", "world/quests/README.md"})
    EXPECT_EQ(ReadText(doc + guide), ReadText(std::string(VR_SOURCE_DIR "/") + guide)) << guide;
  EXPECT_EQ(ReadText(doc + "copyright"), ReadText(VR_SOURCE_DIR "/docs/debian/copyright"));
  auto unzipped = Shell("exec gzip -dc \"$1\"", {doc + "changelog.gz"});
  EXPECT_EQ(unzipped.ExitCode, 0) << unzipped.Err;
  EXPECT_EQ(unzipped.Out, changelog);
}

// lintian, Debian's own judge of a package, finds no error and no warning.
// A tag the package keeps on purpose is overridden in its overrides file,
// and every override has its reason in a comment above it.
TEST_F(PackageTest, LintianFindsNoErrorOrWarning) {
  ASSERT_EQ(Shell("command -v lintian >/dev/null", {}).ExitCode, 0)
      << "lintian is not installed (scripts/deps.sh --tests installs it)";
  auto judged = Shell("exec lintian --fail-on error,warning --display-info \"$1\"", {Deb}, 180000);
  EXPECT_EQ(judged.ExitCode, 0) << judged.Out << judged.Err;
  EXPECT_EQ(judged.Out.find("\nE: "), std::string::npos) << judged.Out;
  EXPECT_EQ(judged.Out.find("\nW: "), std::string::npos) << judged.Out;

  std::istringstream overrides(ReadText(Root + "usr/share/lintian/overrides/veldrun-knights"));
  bool reasoned = false;
  for (std::string line; std::getline(overrides, line);) {
    if (line.empty())
      reasoned = false;  // a reason covers the overrides right below it
    else if (line[0] == '#')
      reasoned = true;
    else
      EXPECT_TRUE(reasoned) << "an override without its reason: " << line;
  }
}

// A manual page of the unpacked package as man shows it, found by name as
// `man vrrealm` finds an installed one.
ProcessResult ShowManualPage(const std::string& root, const std::string& program) {
  return Shell("MANPATH=\"$1\" MANWIDTH=200 LC_ALL=C.UTF-8 exec man --warnings \"$2\"",
               {root + "usr/share/man", program});
}

// The sections of a page as man shows it: each heading (a line at the left
// margin) with the lines below it, their blanks collapsed.
std::map<std::string, std::vector<std::string>> Sections(const std::string& shown) {
  std::map<std::string, std::vector<std::string>> sections;
  std::string heading;
  std::istringstream lines(shown);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (line[0] != ' ' && line[0] != '\t') {
      heading = line;
      sections[heading];
      continue;
    }
    std::istringstream words(line);
    std::string joined;
    for (std::string word; words >> word;) joined += (joined.empty() ? "" : " ") + word;
    sections[heading].push_back(joined);
  }
  return sections;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The options named in a text: a word of one or two dashes and lower-case
// letters, at a line's start or after a blank or a bracket.
std::set<std::string> OptionsIn(const std::string& text) {
  std::set<std::string> options;
  const std::regex option(R"((^|[\s\[])(--?[a-z][a-z-]*))");
  for (std::sregex_iterator at(text.begin(), text.end(), option), end; at != end; ++at)
    options.insert((*at)[2]);
  return options;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Each program's manual page, found by name as `man vrrealm` finds an
// installed one: man shows it without a warning, with the sections a page
// of section 1 has, and pointing only to the package's own pages. Where the
// program prints its own usage, the page's synopsis agrees with it: every
// form the synopsis shows is one the program names, every option the
// program names is in the synopsis, and, where the usage names options, the
// other way round.
TEST_F(PackageTest, ManShowsEachProgramsPageAndItsSynopsisAgreesWithTheProgram) {
  const std::string game = Dir.Path + "usage/";
  auto made = RunProcess({Root + "usr/bin/vredit", "init", game}, {});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  struct UsageCase {
    std::vector<std::string> Words;  // what makes the program print its usage
    int ExitCode;
  };
  const std::map<std::string, UsageCase> usages = {
      {"vredit", {{"--help"}, 0}},
      {"vrsysop", {{"--help"}, 0}},
      {"quiller", {{}, 0}},
      {"vrrealm", {{"HELP"}, 100}},  // any word that is no command, in an installation
      {"vrbalance", {{"--help"}, 0}},
  };
  for (const std::string& program : Installed()) {
    SCOPED_TRACE(program);
    EXPECT_TRUE(FileExists(Root + "usr/share/man/man1/" + program + ".1.gz"));
    auto shown = ShowManualPage(Root, program);
    ASSERT_EQ(shown.ExitCode, 0) << shown.Err;
    EXPECT_EQ(shown.Err, "") << "man's warnings about the page";
    auto sections = Sections(shown.Out);
    for (const char* heading :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"})
      EXPECT_EQ(sections.count(heading), 1u) << heading << " in:\n" << shown.Out;
    EXPECT_TRUE(sections.count("OPTIONS") || sections.count("COMMANDS")) << shown.Out;
    EXPECT_EQ(Joined(sections["NAME"]).rfind(program + " - ", 0), 0u)
        << Joined(sections["NAME"]);
    const std::string seeAlso = Joined(sections["SEE ALSO"]);
    const std::regex reference(R"(([a-z]+)\(1\))");
    int references = 0;
    for (std::sregex_iterator at(seeAlso.begin(), seeAlso.end(), reference), end; at != end;
         ++at, ++references)
      EXPECT_NE(std::find(Installed().begin(), Installed().end(), (*at)[1].str()), Installed().end()) << (*at)[0];
    EXPECT_GT(references, 0) << seeAlso;

    auto usageCase = usages.find(program);
    if (usageCase == usages.end()) continue;  // it prints no usage
    std::vector<std::string> argv = {IsTool(program) ? Root + "usr/bin/" + program : game + program};
    argv.insert(argv.end(), usageCase->second.Words.begin(), usageCase->second.Words.end());
    ProcessOptions inGame;
    inGame.Cwd = game;
    auto ran = RunProcess(argv, inGame);
    EXPECT_EQ(ran.ExitCode, usageCase->second.ExitCode) << ran.Err;
    const std::string usage =
        std::regex_replace(ran.Out + "\n" + ran.Err, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
    const std::vector<std::string>& synopsis = sections["SYNOPSIS"];
    for (const std::string& line : synopsis) {
      std::istringstream words(line);
      std::string name, form;
      words >> name >> form;
      if (name != program || form.empty()) continue;  // a continued line, or the program alone
      EXPECT_NE(Lower(usage).find(Lower(form)), std::string::npos)
          << "the synopsis shows \"" << line << "\"; the usage names no " << form << ":\n"
          << usage;
    }
    const std::set<std::string> inUsage = OptionsIn(usage), inSynopsis = OptionsIn(Joined(synopsis));
    for (const std::string& option : inUsage)
      EXPECT_EQ(inSynopsis.count(option), 1u) << option << " is missing from the synopsis";
    if (!inUsage.empty()) {
      for (const std::string& option : inSynopsis)
        EXPECT_EQ(inUsage.count(option), 1u) << option << " of the synopsis is not in the usage:\n" << usage;
    }
  }
}

// A caller's first call, from the title to the courtyard and home again.
::testing::AssertionResult PlayANewKnight(PtyProcess& realm, const std::string& name) {
  EmulatedTerminal screen;
  const std::pair<const char*, std::string> steps[] = {
      {"Press ENTER/RETURN to Enter the Realm", "\r"},
      {"Are these traits acceptable?", "y"},
      {"Enter thy Knights Name:", name + "\r"},
      {"Be this thy chosen name? (y/N)", "y"},
      {"Thou hast no outstanding challenges...", "\r"},
      {"THE VELDRUN COURTYARD", "r"},
      {"Dost thou leave thy Knight in the Courtyard? (y/N)", "y"},
  };
  for (const auto& [prompt, answer] : steps) {
    if (!WaitFor(realm, screen, prompt)) return ::testing::AssertionFailure() << "never saw: " << prompt;
    realm.Type(answer);
  }
  int exitCode = realm.Wait(10000);
  if (exitCode != 0) return ::testing::AssertionFailure() << "exit code " << exitCode;
  return ::testing::AssertionSuccess();
}

// The one knight of an installation.
KnightRecord OnlyKnight(const std::string& game) {
  auto bytes = ReadBytes(game + "PLAYERS.VR");
  if (bytes.size() != KnightRecordSize) {
    ADD_FAILURE() << "PLAYERS.VR holds " << bytes.size() << " bytes";
    return {};
  }
  return DecodeKnight(std::span<const std::uint8_t, KnightRecordSize>(bytes));
}

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// What a sysop does after installing the package: vredit (from /usr/bin, here
// from the unpacked tree) makes an installation anywhere; the board starts the
// installation's own vrrealm with the node's drop file, as ENiGMA½ does
// (io: stdio on a pseudo-terminal, a lower-case door32.sys in a node folder,
// comm type 2 with no socket).
TEST_F(PackageTest, AnInstallationMadeFromThePackagePlaysADoorCallAndItsDailyRun) {
  const std::string game = Dir.Path + "bbs/doors/realm/";
  auto made =
      RunProcess({Root + "usr/bin/vredit", "init", game, "--sysop", "Edmund", "--board", "Lantern BBS"}, {});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  for (const auto& entry : fs::directory_iterator(Root + "usr/bin")) {
    const std::string name = entry.path().filename().string();
    if (IsTool(name)) {
      EXPECT_FALSE(FileExists(game + name)) << name << " works on a world, not in an installation";
      continue;
    }
    EXPECT_EQ(ReadBytes(game + name), ReadBytes(entry.path().string()))
        << name << " of the package is copied into the installation";
  }

  WriteText(Dir.Path + "drop/node1/door32.sys",
            "2\r\n-1\r\n38400\r\nA Host 1.0\r\n1\r\nWren Ashby\r\nWren\r\n10\r\n546\r\n1\r\n1\r\n");
  {
    PtyProcess realm({game + "vrrealm", Dir.Path + "drop/node1/door32.sys"}, game);
    ASSERT_TRUE(PlayANewKnight(realm, "Sir Wren"));
  }
  KnightRecord knight = OnlyKnight(game);
  EXPECT_EQ(knight.Name, "Sir Wren");
  EXPECT_EQ(knight.UserName, "Wren") << "DOOR32.SYS names the caller by his user name";
  EXPECT_FALSE(FileExists(game + "VRUSERON.VR")) << "the lock is gone";

  ProcessOptions inGame;
  inGame.Cwd = game;
  auto daily = RunProcess({game + "vrrealm", "MAINTAIN"}, inGame);
  EXPECT_EQ(daily.ExitCode, 0) << daily.Out << daily.Err;
  EXPECT_NE(daily.Out.find("Cleaning out the Barracks..."), std::string::npos) << daily.Out;
  EXPECT_EQ(ReadBytes(game + "PLAYERS.VR").size(), KnightRecordSize) << "a knight seen today stays";

  auto foes = RunProcess({game + "vrfoes"}, inGame);
  EXPECT_EQ(foes.ExitCode, 0) << foes.Err;
  EXPECT_TRUE(FileExists(game + "VRFOES.LST"));

  // A quest writer starts from a shipped script: quiller compiles it into the
  // same pair that init built in.
  const std::string work = Dir.Path + "quests/";
  fs::create_directories(work);
  fs::copy_file(Root + "usr/share/veldrun-knights/quests/QUEST001.RAW", work + "QUEST001.RAW");
  ProcessOptions inWork;
  inWork.Cwd = work;
  inWork.Input = "q";
  auto quill = RunProcess({game + "quiller", "QUEST001.RAW"}, inWork);
  EXPECT_EQ(quill.ExitCode, 0) << quill.Err;
  EXPECT_EQ(ReadBytes(work + "QUEST001.DAT"), ReadBytes(game + "QUEST001.DAT"));
  std::optional<QuestIndex> written = ReadQuestIndex(work + "QUEST001.IDX"),
                            built = ReadQuestIndex(game + "QUEST001.IDX");
  ASSERT_TRUE(written && built);
  for (std::size_t quest = 0; quest < written->size(); ++quest) {
    // The filler bytes are random by design; everything else is the same.
    (*written)[quest].Filler = (*built)[quest].Filler;
    EXPECT_EQ((*written)[quest], (*built)[quest]) << "quest " << quest + 1;
  }
}

// The key = value lines of one [section] of an ini file, comments left out.
std::map<std::string, std::string> IniSection(const std::string& text, const std::string& section) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  std::string line;
  bool inside = false;
  auto trim = [](std::string t) {
    t.erase(0, t.find_first_not_of(" \t\r"));
    t.erase(t.find_last_not_of(" \t\r") + 1);
    return t;
  };
  while (std::getline(lines, line)) {
    line = trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      inside = line == "[" + section + "]";
      continue;
    }
    auto equals = line.find('=');
    if (inside && equals != std::string::npos)
      values[trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
  }
  return values;
}

// The balance tool as a sysop runs it from the package, in a folder of his
// own: it plays the world built into it and the one he exports, and its
// scratch installation is gone afterwards.
TEST_F(PackageTest, TheBalanceToolPlaysAWorldFromAnyFolder) {
  const std::string folder = Dir.Path + "sysop/";
  fs::create_directories(folder + "tmp");
  auto made = RunProcess({Root + "usr/bin/vredit", "init", Dir.Path + "realm/"}, {});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  auto exported = RunProcess({Root + "usr/bin/vredit", "export", Dir.Path + "realm/", folder + "world.toml"}, {});
  ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
  ProcessOptions here;
  here.Cwd = folder;
  for (const std::vector<std::string>& world : {std::vector<std::string>{}, {"--world", "world.toml"}}) {
    std::vector<std::string> argv = {"/usr/bin/env", "TMPDIR=" + folder + "tmp", Root + "usr/bin/vrbalance",
                                     "--knights", "2", "--days", "3", "--svg", "chart.svg"};
    argv.insert(argv.end(), world.begin(), world.end());
    auto ran = RunProcess(argv, here);
    EXPECT_EQ(ran.ExitCode, 0) << ran.Err;
    EXPECT_NE(ran.Out.find("Days to reach each level"), std::string::npos) << ran.Out;
    EXPECT_TRUE(FileExists(folder + "chart.svg"));
    EXPECT_TRUE(fs::is_empty(folder + "tmp")) << "the scratch installation is removed";
  }
}

// Synchronet's way, with the install-xtrn.ini the package ships, put into the
// installation as the guide says: the program's command line with %F (the
// node's upper-case DOOR32.SYS, LF line ends, comm type 0 for Standard I/O)
// split at blanks as Synchronet splits it, started in the installation on a
// pseudo-terminal; then the daily event's command line.
TEST_F(PackageTest, TheShippedSynchronetEntriesRunTheDoorAndTheDailyRun) {
  const std::string game = Dir.Path + "sbbs/xtrn/veldrun/";
  auto made = RunProcess({Root + "usr/bin/vredit", "init", game, "--sysop", "Edmund"}, {});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  fs::copy_file(Root + "usr/share/veldrun-knights/synchronet/install-xtrn.ini", game + "install-xtrn.ini");
  const std::string ini = ReadText(game + "install-xtrn.ini");
  auto program = IniSection(ini, "prog:VELDRUN"), event = IniSection(ini, "event:VRMAINT");
  ASSERT_FALSE(program["cmd"].empty());
  ASSERT_FALSE(event["cmd"].empty());
  EXPECT_EQ(program.count("startup_dir"), 0u) << "the start-up directory is the file's own folder";
  EXPECT_EQ(event.count("startup_dir"), 0u);

  const std::string dropFile = Dir.Path + "sbbs/node1/DOOR32.SYS";
  WriteText(dropFile, "0\n-1\n38400\nSynchronet 3.20\n7\nTom Tyler\nTom\n50\n45\n1\n1\n");
  auto words = [](std::string line, const std::string& dropFile) {
    if (auto at = line.find("%F"); at != std::string::npos) line.replace(at, 2, dropFile);
    std::vector<std::string> argv;
    std::istringstream split(line);
    for (std::string word; split >> word;) argv.push_back(word);
    return argv;
  };
  {
    PtyProcess realm(words(program["cmd"], dropFile), game);
    ASSERT_TRUE(PlayANewKnight(realm, "Sir Tom"));
  }
  EXPECT_EQ(OnlyKnight(game).UserName, "Tom");
  EXPECT_FALSE(FileExists(game + "VRUSERON.VR")) << "the lock is gone";

  ProcessOptions inGame;
  inGame.Cwd = game;
  auto daily = RunProcess(words(event["cmd"], ""), inGame);
  EXPECT_EQ(daily.ExitCode, 0) << daily.Out << daily.Err;
  EXPECT_NE(daily.Out.find("Paying Guild Leaders"), std::string::npos) << daily.Out;
}

}  // namespace
