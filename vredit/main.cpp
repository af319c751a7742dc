// vredit: makes a Veldrun Knights installation and moves its world between
// the game's binary files and a text definition a sysop can edit.

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Install.h"
#include "World.h"
#include "files/RunError.h"

namespace {

constexpr const char* Usage =
    "Usage:\n"
    "  vredit init DIR [--sysop NAME] [--board NAME] [--world FILE]\n"
    "                  [--data-path DIR] [--drop-path DIR] [--force]\n"
    "      Make a playable installation in DIR: the game's programs, its\n"
    "      configuration (VRREALM.CFG), the default world (or the one in FILE)\n"
    "      and empty knight, news, scroll and challenge files. The King (sysop)\n"
    "      is the caller whose drop file names him NAME exactly: with DOOR32.SYS\n"
    "      his user name on the board, with DOOR.SYS his real name (default: the\n"
    "      login name running vredit). The board's name\n"
    "      reads after \"Return to the Realm of \" (default: Veldrun). The game\n"
    "      finds its data files and the board's drop file in the folder it is\n"
    "      started in, unless --data-path or --drop-path names another (35\n"
    "      characters at most, with the closing '/'). An existing installation\n"
    "      is refused unless --force is given; its knights are then lost.\n"
    "  vredit export DIR OUT\n"
    "      Write the world of the installation in DIR (configuration and\n"
    "      catalogues) to OUT as a text definition (TOML); OUT - is standard output.\n"
    "  vredit import SRC DIR\n"
    "      Rebuild the configuration and catalogues of the installation in DIR\n"
    "      from the definition SRC. Knights, news, scrolls and challenges stay.\n"
    "      Nothing is written when the definition has an error.\n"
    "  vredit --help\n";

// Prefixes the message with "vredit: " and writes it to standard error, giving exit status 1 for
// main to return.
int Fail(const std::string& message) {
  std::cerr << "vredit: " << message << "\n";
  return 1;
}

// Reads the init arguments in one pass. The first argument not starting with '-' is the directory,
// and a second such argument is refused. Any unknown option starting with '-' throws. When an
// option is repeated, the later value wins.
int Init(const std::vector<std::string>& args) {
  InitOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the option and advances i past it, so the loop does not read it
    // again as an option or directory. For example, ["D","--board","X"] gives Dir D and BoardName
    // X, while ["D","--board"] throws "--board needs a value".
    auto value = [&](const char* option) -> std::string {
      if (i + 1 >= args.size()) throw InstallError(std::string(option) + " needs a value");
      return args[++i];
    };
    if (a == "--sysop")
      options.SysopName = value("--sysop");
    else if (a == "--board")
      options.BoardName = value("--board");
    else if (a == "--world")
      options.WorldFile = value("--world");
    else if (a == "--data-path")
      options.DataPath = value("--data-path");
    else if (a == "--drop-path")
      options.DropPath = value("--drop-path");
    else if (a == "--force")
      options.Force = true;
    else if (!a.empty() && a[0] == '-')
      throw InstallError("unknown option " + a + " (see vredit --help)");
    else if (options.Dir.empty())
      options.Dir = a;
    else
      throw InstallError("init takes one directory (see vredit --help)");
  }
  if (options.Dir.empty()) throw InstallError("init needs a directory (see vredit --help)");
  InitInstallation(options, std::cout, std::cerr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0] is the program name, so only the arguments after it are kept.
  std::vector<std::string> args(argv + 1, argv + argc);
  // With no command at all, the usage goes to standard error with status 2, not status 1.
  if (args.empty()) {
    std::cerr << Usage;
    return 2;
  }
  // Copied rather than referenced, because the erase below shifts the elements of args.
  const std::string command = args[0];
  args.erase(args.begin());
  try {
    if (command == "--help" || command == "-h" || command == "help") {
      std::cout << Usage;
      return 0;
    }
    // init checks its own arguments; export and import need exactly two, and any other count falls
    // through to the error below.
    if (command == "init") return Init(args);
    if (command == "export" && args.size() == 2) {
      ExportWorld(args[0], args[1], std::cerr);
      return 0;
    }
    if (command == "import" && args.size() == 2) {
      ImportWorld(args[0], args[1], std::cout, std::cerr);
      return 0;
    }
    return Fail("unknown command or wrong arguments: " + command + " (see vredit --help)");
  } catch (const WorldErrors& e) {
    for (const std::string& p : e.Problems) std::cerr << p << "\n";
    return Fail(std::to_string(e.Problems.size()) + " problem(s) in the definition; nothing was written");
  } catch (const RunError& e) {
    return Fail(e.what());
  } catch (const InstallError& e) {
    return Fail(e.what());
  }
}
