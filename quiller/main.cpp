// quiller: compiles a quest script QUEST###.RAW into QUEST###.IDX and
// QUEST###.DAT in the current directory, lists the positions it recorded, and
// offers a test run of each quest of the pair. The exit code is 0 in every
// case; failures are reported on the console.

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "Console.h"
#include "TestRun.h"
#include "files/Files.h"
#include "files/RunError.h"
#include "quest/Compiler.h"
#include "quest/QuestFiles.h"
#include "random/Random.h"
#include "screen/Colours.h"
#include "text/Text.h"

namespace {

void ShowUsage() {
  ConsoleWrite(LightGreen, " Usage:   ");
  ConsoleWriteLn(White, "QUILLER QUEST###.RAW");
  ConsoleNewLine();
  ConsoleWriteLn(LightCyan, "          ### is the level number");
  ConsoleWriteLn(LightCyan, "          QUILLER QUEST001.RAW would be level 1");
}

// Writes bytes to a new file; the error text, or nullopt on success.
std::optional<std::string> WriteNewFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return path + ": " + std::strerror(errno);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string error = path + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      ::close(fd);
      return error;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // On the disk before it is renamed into place.
  if (::fsync(fd) != 0) {
    std::string error = path + ": " + std::strerror(errno);
    ::close(fd);
    return error;
  }
  if (::close(fd) != 0) return path + ": " + std::strerror(errno);
  return std::nullopt;
}

// Writes the pair under temporary names and renames both only when both are
// whole, so a failure leaves the old pair (or none) and no partial file.
std::optional<std::string> WritePair(const std::string& datName, const std::string& idxName,
                                     const CompileResult& result) {
  const std::string suffix = ".tmp" + std::to_string(::getpid());
  const std::string datTemp = datName + suffix, idxTemp = idxName + suffix;
  auto failed = [&](std::string error) {
    ::unlink(datTemp.c_str());
    ::unlink(idxTemp.c_str());
    return std::optional<std::string>(std::move(error));
  };
  if (auto error = WriteNewFile(datTemp, result.Dat)) return failed(*error);
  if (auto error = WriteNewFile(idxTemp, EncodeQuestIndexFile(result.Index))) return failed(*error);
  if (::rename(datTemp.c_str(), datName.c_str()) != 0) return failed(datName + ": " + std::strerror(errno));
  if (::rename(idxTemp.c_str(), idxName.c_str()) != 0) return failed(idxName + ": " + std::strerror(errno));
  return std::nullopt;
}

// Compiles the script into the pair; false when nothing was written.
bool Compile(const std::string& scriptName, const std::string& datName, const std::string& idxName) {
  ConsoleClear();
  ConsoleWrite(White, CentreLine("Packing:           "));
  ConsoleWriteLn(Yellow, scriptName);
  ConsoleNewLine();

  std::string text;
  try {
    auto bytes = ReadWholeFile(scriptName, MaxQuestScriptBytes);
    text.assign(bytes.begin(), bytes.end());
  } catch (const RunError& e) {
    ConsoleWriteLn(LightRed, std::string(" Cannot read the script: ") + e.what());
    return false;
  }

  CompileResult result = CompileQuestScript(text);
  for (const QuestListingLine& line : result.Listing) ConsoleWriteLn(line.Colour, line.Text);
  if (!result.Errors.empty()) {
    for (const QuestCompileError& error : result.Errors)
      ConsoleWriteLn(LightRed, " " + CompileErrorText(scriptName, error));
    ConsoleWriteLn(LightRed, " Nothing written: " + std::to_string(result.Errors.size()) +
                                 (result.Errors.size() == 1 ? " error." : " errors."));
    return false;
  }
  if (auto error = WritePair(datName, idxName, result)) {
    ConsoleWriteLn(LightRed, " Nothing written: " + *error);
    return false;
  }
  ConsoleNewLine();
  return true;
}

void DrawTestMenu(const QuestIndex& index) {
  const char topLeft = '\xDA', horizontal = '\xC4', topRight = '\xBF', vertical = '\xB3', bottomLeft = '\xC0',
             bottomRight = '\xD9', shade = '\xB0';
  const std::string rule(54, horizontal);
  ConsoleWriteLn(Yellow, topLeft + rule + topRight);
  for (int n = 1; n <= QuestsPerPair; ++n) {
    const QuestIndexRecord& quest = index[static_cast<std::size_t>(n - 1)];
    if (quest.Title.empty()) continue;
    ConsoleWrite(Yellow, vertical + std::string("  "));
    ConsoleWrite(LightBlue, "[");
    ConsoleWrite(White, std::to_string(n));
    ConsoleWrite(LightBlue, "]");
    ConsoleWrite(LightCyan, PadRight(quest.Title, 49));
    ConsoleWrite(Yellow, std::string(1, vertical));
    ConsoleWriteLn(DarkGrey, std::string(1, shade));
  }
  ConsoleWrite(Yellow, bottomLeft + rule + bottomRight);
  ConsoleWriteLn(DarkGrey, std::string(1, shade));
  ConsoleWriteLn(DarkGrey, " " + std::string(56, shade));
  ConsoleNewLine();
  ConsoleWrite(LightGreen, CentreLine(" Enter to Quit: ", 55));
}

// The menu of test runs, until Q or Enter.
void TestMenu(const std::string& datName, const QuestIndex& index) {
  DrawTestMenu(index);
  for (;;) {
    int key = std::toupper(ConsoleGetKey());
    if (key == '\r' || key == 'Q') {
      ConsoleWriteLn(White, "DONE");
      return;
    }
    if (key >= '1' && key <= '9') {
      TestRunQuest(index[static_cast<std::size_t>(key - '1')], datName);
      DrawTestMenu(index);
    }
  }
}

void Run(int argc, char** argv) {
  if (argc < 2) {
    ShowUsage();
    return;
  }
  const std::string scriptName = argv[1];
  if (!FileExists(scriptName)) {
    ConsoleWriteLn(LightRed, " No Quest Files Found! ");
    return;
  }
  const std::string pairName = QuestPairName(scriptName);
  const std::string datName = pairName + ".DAT", idxName = pairName + ".IDX";
  if (!Compile(scriptName, datName, idxName)) return;
  if (!FileExists(idxName) || !FileExists(datName)) return;
  if (std::optional<QuestIndex> index = ReadQuestIndex(idxName)) TestMenu(datName, *index);
}

}  // namespace

int main(int argc, char** argv) {
  Randomize();
  ConsoleSession console;
  try {
    Run(argc, argv);
  } catch (const ConsoleInputClosed&) {
    // Scripted keys ran out: end as if the sysop had left.
    ConsoleNewLine();
  } catch (const std::exception& e) {
    ConsoleNewLine();
    ConsoleWriteLn(LightRed, std::string(" quiller: ") + e.what());
  }
  return 0;
}
