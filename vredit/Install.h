#pragma once
// What vredit does to an installation: make one, write its world out as a
// definition, and read a definition back into it.

#include <iosfwd>
#include <stdexcept>
#include <string>

// A refusal or a failure the sysop must see; nothing has been written.
struct InstallError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct InitOptions {
  std::string Dir;
  std::string SysopName;  // empty: the login name
  std::string BoardName;  // empty: the world's
  std::string WorldFile;  // empty: the default world built into vredit
  std::string DataPath;   // empty: the folder the game is started in
  std::string DropPath;   // empty: the folder the game is started in
  bool Force = false;     // start an existing installation anew
};

// The default world's definition, as shipped.
std::string DefaultWorldText();

// Each command tells what it did on report and writes on warnings what the
// sysop should look at: an installation whose DataPath names another folder
// (a copy still using the original's knights, for one).

// Makes a complete installation in options.Dir.
void InitInstallation(const InitOptions& options, std::ostream& report, std::ostream& warnings);
// Writes the world of the installation in dir as a definition to out ("-" for
// standard output).
void ExportWorld(const std::string& dir, const std::string& out, std::ostream& warnings);
// Rebuilds the catalogues and configuration of the installation in dir from
// the definition in source; knights, news, scrolls and challenges stay.
void ImportWorld(const std::string& source, const std::string& dir, std::ostream& report,
                 std::ostream& warnings);
