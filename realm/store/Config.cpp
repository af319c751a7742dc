#include <filesystem>

#include "files/Files.h"
#include "files/RecordFile.h"
#include "screen/LocalScreen.h"
#include "store/CallState.h"
#include "store/Store.h"
#include "text/Dates.h"
#include "text/Text.h"

ConfigRecord Config;

namespace {

constexpr const char* ConfigFileName = "VRREALM.CFG";

// The configuration as read, byte for byte: WriteConfig changes only the
// LastRunDate field of this image, so every other byte goes back unchanged.
RecordBytes<ConfigRecordSize> ConfigImage{};
bool ImageIsOnDisk = false;  // the file holds exactly ConfigImage, one record long
bool ImageJustRead = false;  // ConfigImage was read from the file since the last write

// Reads the file's first record into ConfigImage.
void ReadImage() {
  // A file longer than one record is read as its first record, as a typed
  // file of 502-byte records would be; a shorter one is a short record.
  RecordFile file(Call.ProgramDir + ConfigFileName, ConfigRecordSize, RecordFileMode::Read);
  file.Read(0, ConfigImage);
  std::error_code error;
  ImageIsOnDisk = std::filesystem::file_size(Call.ProgramDir + ConfigFileName, error) == ConfigRecordSize && !error;
  ImageJustRead = true;
}

// The files that must stand in the program's directory, in the order checked.
constexpr const char* RequiredFiles[] = {
    "VRREALM.CFG", "PLAYERS.VR", "WEAPONS.VR", "ARMOURS.VR", "MAGICAL.VR", "GUILDED.VR", "ENEMIES.VR",
};

}  // namespace

std::string DataFile(const std::string& name) { return Config.DataPath + name; }

std::optional<std::string> MissingDataFile() {
  for (const char* name : RequiredFiles)
    if (!FileExists(Call.ProgramDir + name)) return std::string(name);
  return std::nullopt;
}

bool CheckDataFiles() {
  if (!MissingDataFile()) return true;
  LocalConsoleLine(7, "");
  LocalConsoleLine(15, CentreLine(DataFilesMessage, 80));
  LocalConsoleLine(7, "");
  LocalConsoleShow();
  return false;
}

void ReadConfig() {
  ReadImage();
  Config = DecodeConfig(ConfigImage);
}

void WriteConfig() {
  Config.LastRunDate = DateText();
  // The file as it stands now, not as this call read it at its start: the
  // sysop may have changed it since (vredit import) while this node played.
  // Nodes that write it at once write the same bytes, each file whole. A
  // file gone meanwhile is written anew from what the call read. Right after
  // ReadConfig (at start) the image is the file as it stands.
  if (!ImageJustRead && FileExists(Call.ProgramDir + ConfigFileName)) ReadImage();
  ImageJustRead = false;
  const RecordBytes<ConfigRecordSize> before = ConfigImage;
  EncodeConfigLastRunDate(Config.LastRunDate, ConfigImage);
  // Every call but a day's first finds today's date written already: the
  // file stays as it is, and the caller is not kept waiting for a flush to
  // disk before the title.
  if (ImageIsOnDisk && ConfigImage == before) return;
  WriteWholeFile(Call.ProgramDir + ConfigFileName,
                 std::string_view(reinterpret_cast<const char*>(ConfigImage.data()), ConfigImage.size()));
  ImageIsOnDisk = true;
}
