#include "scrolls/Scrolls.h"

#include "door/Door.h"
#include "files/Files.h"
#include "files/RecordFile.h"
#include "prompts/Prompts.h"
#include "store/Store.h"
#include "text/Text.h"

namespace {

std::string NameKey(const std::string& name) { return UpperCase(Strip(name, 'B', ' ')); }

}  // namespace

void EnsureScrollFiles() {
  for (const char* name : {"MESSAGE.VR", "MSGSIDX.VR"})
    if (!FileExists(DataFile(name))) WriteWholeFile(DataFile(name), "");
}

bool HasScrollsFor(int area) {
  std::string path = DataFile("MSGSIDX.VR");
  if (!FileExists(path)) return false;
  RecordFile index(path, ScrollIndexRecordSize, RecordFileMode::Read);
  std::string me = NameKey(Knight.Name);
  RecordBytes<ScrollIndexRecordSize> bytes;
  for (std::size_t i = 0, count = index.Count(); i < count; ++i) {
    index.Read(i, bytes);
    ScrollIndexRecord scroll = DecodeScrollIndex(bytes);
    // Addressed to this knight, so a private scroll is his to see.
    if (scroll.Area == area && NameKey(scroll.To) == me && scroll.Burned == 0) return true;
  }
  return false;
}

void ReadScrolls(int) {
  // The scroll reader comes with the Library; until then there is nothing to read.
  DoorNewLine();
  WriteCentredLn(14, "There are no scrolls to be read here yet.");
  DoorNewLine();
  PressReturn();
}
