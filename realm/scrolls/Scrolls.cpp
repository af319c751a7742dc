/*
 * Keeps the realm's scrolls: messages in the Library (area 0) or a guild's room (the guild's
 * number), which are read, answered, written and burned from the menus here. Each scroll has a
 * fixed-size record in MSGSIDX.VR, whose BodyStart and BodyEnd are byte offsets of its text in
 * MESSAGE.VR. Bodies are only appended, and lines inside a body end with ScrollLineEnd. Burning
 * sets a flag in the index record and leaves the body in place. A new scroll's body is appended
 * before its index record, so the record can carry the body's offsets.
 */
#include "scrolls/Scrolls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>

#include "door/Door.h"
#include "files/Files.h"
#include "files/RecordFile.h"
#include "files/RunError.h"
#include "prompts/Prompts.h"
#include "screen/Colours.h"
#include "store/Store.h"
#include "store/StoreLock.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

constexpr int MaxScrollLines = 100;
constexpr int EditorLineWidth = 70;
// The MORE prompt comes after this many lines of a body, then every MorePage.
constexpr int FirstPage = 17, MorePage = 22;

// Compares NameKey forms, not the raw strings.
bool IsMe(const std::string& name) { return NameKey(name) == NameKey(Knight.Name); }

// A typed line without the byte that ends lines in MESSAGE.VR.
std::string Typed(std::string text) {
  // Removing it keeps one typed line from splitting into two lines when BodyLines reads the body
  // back.
  std::erase(text, ScrollLineEnd);
  return text;
}

std::string IndexPath() { return DataFile("MSGSIDX.VR"); }
std::string BodyPath() { return DataFile("MESSAGE.VR"); }

// The size of MESSAGE.VR; 0 when it is missing.
std::int64_t BodyFileSize() {
  // The size serves as the offset of the next appended body and as the bound ReadBody checks
  // offsets against.
  struct stat st {};
  if (::stat(BodyPath().c_str(), &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

// " [" key "]" rest, in the colours of the game's key lines.
void KeyCell(std::string_view before, char key, std::string_view rest) {
  WriteColour(LightBlue, Black, std::string(before) + "[");
  WriteColour(White, Black, std::string(1, key));
  WriteColour(LightBlue, Black, "]");
  WriteColour(LightCyan, Black, rest);
}

// The menu of the Library or of a guild's scroll room.
void ScrollRoom(int area, const char* heading1, const char* heading2, const char* title) {
  // Area 0 is the Library; any other area is a guild. Return or any key in Keys without its own
  // case redraws the room.
  constexpr const char* Keys = "\rQRS";
  for (;;) {
    DoorClearScreen();
    DoorNewLine();
    WriteCentredLn(White, heading1);
    if (heading2) WriteCentredLn(White, heading2);
    DoorNewLine();
    MenuStopKeys(Keys);
    BoxedMenu(40, title,
              {MenuItem('R', "ead Scrolls", 40), MenuItem('S', "cribe a Scroll", 40), MenuRow{{}, true},
               MenuItem('Q', "uit to Courtyard", 40)});
    WriteColour(LightGreen, Black, CentreLine("Thy Choice?", 40) + " ");
    switch (MenuKey(Keys)) {
      case 'R':
        WriteColourLn(White, Black, "READ");
        ReadScrolls(area);
        break;
      case 'S':
        WriteColourLn(White, Black, "SCRIBE");
        WriteScroll(area);
        break;
      case 'Q':
        return;
      default:
        break;
    }
  }
}

void NothingMore(const char* text) {
  DoorNewLine();
  WriteColour(White, Black, CentreLine(text));
  DoorNewLine();
  DoorNewLine();
  PressReturn();
}

// Shows a body's lines with a MORE prompt after the 17th and then every 22nd.
void ShowBody(const ScrollIndexRecord& scroll) {
  int written = 0;
  for (const std::string& line : BodyLines(ReadBody(scroll))) {
    WriteColourLn(LightCyan, Black, line);
    ++written;
    if (written < FirstPage || (written - FirstPage) % MorePage != 0) continue;
    WriteColour(LightGreen, Black, "MORE? (Y/n) ");
    char key = MenuKey("YN\r");
    for (int i = 0; i < 14; ++i) DoorEraseChar(' ');
    if (key == 'N') return;
  }
}

enum class AfterScroll { Next, Stop };

// One scroll on the screen and the knight's answer to it.
AfterScroll ShowScroll(int area, int n, const ScrollIndexRecord& scroll) {
  DoorClearScreen();
  WriteColour(Yellow, Black, "  FROM: ");
  WriteColour(White, Black, scroll.From);
  if (scroll.Private) WriteColour(LightGrey, Black, "        (PRIVATE)");
  DoorNewLine();
  WriteColour(Yellow, Black, "  TO:   ");
  WriteColourLn(White, Black, scroll.To);
  WriteColour(Yellow, Black, "  DATE: ");
  WriteColourLn(LightCyan, Black, JulianToDate(scroll.WrittenOn, 1));
  WriteColour(Yellow, Black, "  TITLE: ");
  WriteColourLn(LightGreen, Black, scroll.Title);
  DoorNewLine();
  ShowBody(scroll);
  DoorNewLine();
  KeyCell("         ", 'N', "ext  ");
  if (MayBurnScroll(scroll)) KeyCell("", 'B', "urn Scroll  ");
  KeyCell("", 'R', "eply  ");
  KeyCell("", 'S', "top? ");
  // B and D are accepted even when B is not shown. B checks MayBurnScroll again, D moves on
  // without echoing, and Return or N shows NEXT.
  switch (MenuKey("\rBDNRS")) {
    case 'B':
      WriteColour(White, Black, "BURN");
      DoorNewLine();
      if (MayBurnScroll(scroll)) {
        BurnScroll(n);
        WriteColour(White, Black, "   Scroll burned.... ");
      } else {
        WriteColour(White, Black, "   Thou has not the power to burn this scroll.. ");
      }
      DoorNewLine();
      PressReturn();
      return AfterScroll::Next;
    case 'R': {
      WriteColourLn(White, Black, "REPLY");
      const ScrollIndexRecord answering = scroll;
      WriteScroll(area, &answering);
      return AfterScroll::Next;
    }
    case 'S':
      WriteColourLn(White, Black, "Stop");
      return AfterScroll::Stop;
    case 'D':
      return AfterScroll::Next;
    default:
      WriteColourLn(White, Black, "NEXT");
      return AfterScroll::Next;
  }
}

// One pass over the scrolls; Stop when the knight left the reader.
AfterScroll ReadPass(int area, ScrollFilter filter) {
  // The count is read once, so scrolls added during the pass, such as replies written from it, are
  // not reached until the next pass.
  const int count = ScrollCount();
  bool shown = false;
  for (int n = 1; n <= count; ++n) {
    const ScrollIndexRecord scroll = ReadScrollIndex(n);
    if (!ScrollVisible(area, filter, scroll)) continue;
    shown = true;
    if (ShowScroll(area, n, scroll) == AfterScroll::Stop) return AfterScroll::Stop;
  }
  // The closing message depends on whether this pass showed any scroll.
  NothingMore(shown ? "There be not another scroll here.." : "There be not one scroll here to read..");
  return AfterScroll::Next;
}

// Refuses the addressee with a message; nothing is stored.
void Refuse(const char* why) {
  DoorNewLine();
  WriteColour(White, Black, why);
  DoorNewLine();
  PressReturn();
}

// The editor: up to 100 lines, ended by an empty line or when the next line
// could pass the body's limit.
std::string EditBody(const ScrollIndexRecord& scroll) {
  DoorClearScreen();
  // WrapCarry is emptied before and after, so no word wrapped from other input leaks into the body
  // or out of it.
  Door.WrapCarry.clear();
  std::string body;
  DoorNewLine();
  WriteColourLn(Yellow, Black, "    " + CentreLine("Thou Hast up to 100 Lines for which to scribe.", 72));
  DoorNewLine();
  WriteColourLn(White, Black,
                "    " + CentreLine("Begin thy scroll now.  RETURN on an empty line will Exit", 72));
  DoorNewLine();
  WriteColour(Yellow, Black, "    To the Knight: ");
  WriteColour(White, Black, scroll.To);
  if (scroll.Private) {
    Blink = true;
    WriteColour(LightGrey, Black, "         (PRIVATE)");
    Blink = false;
  }
  DoorNewLine();
  WriteColour(Yellow, Black, "    Scroll Titled: ");
  WriteColourLn(White, Black, scroll.Title);
  WriteColourLn(LightRed, Black, "    " + CentreLine("\xDA" + std::string(69, '\xC4') + "\xBF", 72));
  for (int line = 1; line <= MaxScrollLines; ++line) {
    // A line is at most 70 characters plus its line end, so the editor stops once the body is
    // within 71 bytes of MaxScrollBody, before a full line could overrun it.
    if (body.size() + EditorLineWidth + 1 > MaxScrollBody) {
      // A word carried over from a full line still goes in when it fits.
      std::string carried = Typed(Door.WrapCarry);
      if (!carried.empty() && body.size() + carried.size() + 1 <= MaxScrollBody)
        body += carried + ScrollLineEnd;
      WriteColourLn(White, Black, "    " + CentreLine("Thy scroll can hold no more..", 72));
      break;
    }
    WriteColour(Yellow, Black, (line < 10 ? "0" : "") + IntToStr(line) + ": ");
    bool endedByReturn = false;
    std::string text = DoorReadWrapLine(EditorLineWidth, 0, LightCyan, endedByReturn);
    // Return leaves the cursor after the line, even a full one; a line that
    // filled up has moved on by itself.
    if (endedByReturn) DoorNewLine();
    text = Typed(text);
    // An empty line, including one that held only line-end bytes, ends the scroll.
    if (text.empty()) break;
    body += text + ScrollLineEnd;
  }
  Door.WrapCarry.clear();
  return body;
}

}  // namespace

void LibraryMenu() {
  ScrollRoom(0, "Unlike thy Guild's scrolls,",
             "the Scrolls within the Library are available to all the Knights.", "Ye Library of Scrolls");
}

void GuildScrollMenu(int guild) {
  ScrollRoom(guild, "The Scrolls within thy Guild are available to members ONLY.", nullptr,
             "The Scrolls of Thy Guild");
}

void ReadScrolls(int area) {
  if (ScrollCount() == 0) {
    NothingMore("There be not one scroll here to read..");
    return;
  }
  constexpr const char* Keys = "\rAFNQT";
  // The filter outlives each pass: Return or any key without its own case reruns the last filter,
  // and before any choice it only redraws.
  std::optional<ScrollFilter> filter;
  for (;;) {
    DoorClearScreen();
    DoorNewLine();
    MenuStopKeys(Keys);
    BoxedMenu(40, "Thou art Reading Scrolls",
              {MenuItem('F', "rom thy Knight", 40), MenuItem('T', "o thy Knight", 40),
               MenuItem('A', "ll Scrolls", 40), MenuItem('N', "ew Scrolls", 40), MenuRow{{}, true},
               MenuItem('Q', "uit Reading", 40)});
    WriteColour(LightGreen, Black, CentreLine("Thy Choice?", 40) + " ");
    switch (MenuKey(Keys)) {
      case 'A':
        WriteColourLn(White, Black, " ALL");
        filter = ScrollFilter::All;
        break;
      case 'F':
        WriteColourLn(White, Black, " FROM");
        filter = ScrollFilter::From;
        break;
      case 'N':
        WriteColourLn(White, Black, " NEW");
        filter = ScrollFilter::New;
        break;
      case 'T':
        WriteColourLn(White, Black, " TO");
        filter = ScrollFilter::To;
        break;
      case 'Q':
        return;
      default:
        break;  // Return or "?": the filter chosen last, if any
    }
    if (!filter) continue;
    // Stop inside a pass leaves the reader altogether; a finished pass comes back to this menu.
    if (ReadPass(area, *filter) == AfterScroll::Stop) return;
  }
}

void WriteScroll(int area, const ScrollIndexRecord* answering) {
  DoorClearScreen();
  DoorNewLine();
  WriteCentredLn(White, "Scribing a Scroll...");
  DoorNewLine();
  ScrollIndexRecord scroll;
  scroll.From = Strip(Knight.Name, 'B', ' ');
  scroll.WrittenOn = TodayJulian();
  scroll.Area = static_cast<std::uint8_t>(area);
  // Number is the count of index records when scribing begins.
  scroll.Number = static_cast<std::uint16_t>(ScrollCount());
  // Private starts set so the PRIVATE question is asked for a named knight or a reply; an empty
  // name clears it, making an open scroll to AllKnights with no question.
  scroll.Private = 1;
  WriteColour(Yellow, Black, "  TO THE KNIGHT ");
  if (answering) {
    // A reply goes back to the scroll's sender under the same title, with no typed name or title.
    scroll.To = answering->From;
    scroll.Title = answering->Title;
    WriteColour(Yellow, Black, ":");
    WriteColourLn(White, Black, scroll.To);
  } else {
    WriteColour(LightGrey, Black, "(RETURN for ALL KNIGHTS)");
    WriteColour(Yellow, Black, ": ");
    DoorSetColour(Black, White, false);
    const std::string name = Strip(Typed(DoorReadLine("", 0, static_cast<int>(NameLength))), 'B', ' ');
    DoorNewLine();
    if (name.empty()) {
      scroll.To = AllKnights;
      scroll.Private = 0;
    } else {
      const int found = FindKnightByName(name);
      // An unknown name ends scribing with nothing stored; in a guild room the addressee must also
      // belong to that guild, while the Library takes any found knight.
      if (found < 0) return Refuse(" That Knight was not found in the Barracks... ");
      if (area != 0 && RosterEntry(found).Guild != area)
        return Refuse(" That Knight is not a member of this guild... ");
      // The roster's stored name is used rather than the typed one.
      scroll.To = Strip(RosterEntry(found).Name, 'B', ' ');
    }
  }
  WriteColour(Yellow, Black, "  TITLE of SCROLL: ");
  if (answering) {
    WriteColourLn(White, Black, scroll.Title);
  } else {
    DoorSetColour(Black, White, false);
    scroll.Title = Typed(DoorReadLine("", 0, static_cast<int>(ScrollTitleLength)));
    DoorNewLine();
  }
  if (scroll.Private) {
    WriteColour(Yellow, Black, "  Is this scroll PRIVATE? (Y/n) ");
    // Only N clears it; Y and Return keep the scroll private.
    if (MenuKey("YN\r") == 'N') {
      WriteColour(White, Black, "Nay");
      scroll.Private = 0;
    } else {
      WriteColour(White, Black, "Yea");
    }
    DoorDelay(100);
  }
  const std::string body = EditBody(scroll);
  DoorNewLine();
  KeyCell("   ", 'S', "ave Scroll  ");
  WriteColour(LightGrey, Black, "OR");
  KeyCell("  ", 'B', "urn Scroll ? ");
  // Burning here just drops the edited body; nothing has been written yet.
  if (MenuKey("BS") == 'B') {
    WriteColourLn(Yellow, Black, "Burn");
    WriteCentredLn(White, "Thou dost set a torch upon the scroll.. ");
  } else {
    WriteColourLn(Yellow, Black, "Save");
    WriteCentredLn(White, "Thou dost place the scroll in the library...");
    {
      StoreLock lock;  // the body's place and its index entry, with no other scroll between
      AppendBody(body, scroll);
      AppendScrollIndex(scroll);
    }
    DoorNewLine();
  }
  DoorNewLine();
  PressReturn();
}

void EnsureScrollFiles() {
  // Each missing file is created empty, so later readers find both files present.
  StoreLock lock;
  for (const char* name : {"MESSAGE.VR", "MSGSIDX.VR"})
    if (!FileExists(DataFile(name))) WriteWholeFile(DataFile(name), "");
}

bool ScrollVisible(int area, ScrollFilter filter, const ScrollIndexRecord& scroll) {
  const bool fromMe = IsMe(scroll.From), toMe = IsMe(scroll.To);
  if (scroll.Area != area || scroll.Burned != 0) return false;
  // A private scroll is seen only by its sender, its addressee and a game operator.
  if (scroll.Private && !fromMe && !toMe && !Knight.GameOp) return false;
  switch (filter) {
    case ScrollFilter::From:
      return fromMe;
    case ScrollFilter::To:
      return toMe;
    case ScrollFilter::New:
      // New includes scrolls dated the same day as LastPlayed.
      return scroll.WrittenOn >= Knight.LastPlayed;
    case ScrollFilter::All:
      break;
  }
  return true;
}

// The sender, the addressee or a game operator may burn; ShowScroll asks twice, before offering B
// and when B is pressed.
bool MayBurnScroll(const ScrollIndexRecord& scroll) {
  return IsMe(scroll.From) || IsMe(scroll.To) || Knight.GameOp;
}

bool HasScrollsFor(int area) {
  if (!FileExists(IndexPath())) return false;
  // One pass over the whole index, which only grows, with the file opened once.
  RecordFile index(IndexPath(), ScrollIndexRecordSize, RecordFileMode::Read);
  RecordBytes<ScrollIndexRecordSize> bytes;
  for (std::size_t i = 0, count = index.Count(); i < count; ++i) {
    index.Read(i, bytes);
    // Only scrolls the To filter passes count: in this area, not burned, and addressed to the
    // knight.
    if (ScrollVisible(area, ScrollFilter::To, DecodeScrollIndex(bytes))) return true;
  }
  return false;
}

int ScrollCount() {
  // A missing index means no scrolls, not an error.
  if (!FileExists(IndexPath())) return 0;
  RecordFile index(IndexPath(), ScrollIndexRecordSize, RecordFileMode::Read);
  return static_cast<int>(index.Count());
}

ScrollIndexRecord ReadScrollIndex(int n) {
  StoreLock lock(LockKind::Shared);
  // n is 1-based and stored at record n-1; below 1 it raises a RangeCheck run error.
  if (n < 1) throw RunError(ErrorCode::RangeCheck, "scroll " + std::to_string(n));
  RecordFile index(IndexPath(), ScrollIndexRecordSize, RecordFileMode::Read);
  RecordBytes<ScrollIndexRecordSize> bytes;
  index.Read(static_cast<std::size_t>(n - 1), bytes);
  return DecodeScrollIndex(bytes);
}

void AppendScrollIndex(const ScrollIndexRecord& scroll) {
  StoreLock lock;
  // The first scroll creates the index; later ones open it for update and write at Count(), the
  // end.
  const bool exists = FileExists(IndexPath());
  RecordFile index(IndexPath(), ScrollIndexRecordSize,
                   exists ? RecordFileMode::Update : RecordFileMode::Create);
  index.Write(index.Count(), EncodeScrollIndex(scroll));
}

void BurnScroll(int n) {
  StoreLock lock;
  // The record is read, flagged and written back in the same slot; the body's bytes stay in
  // MESSAGE.VR.
  ScrollIndexRecord scroll = ReadScrollIndex(n);
  scroll.Burned = 1;
  RecordFile index(IndexPath(), ScrollIndexRecordSize, RecordFileMode::Update);
  index.Write(static_cast<std::size_t>(n - 1), EncodeScrollIndex(scroll));
}

std::string ReadBody(const ScrollIndexRecord& scroll) {
  const std::int64_t size = BodyFileSize();
  // Offsets that are negative, reversed or past the end of MESSAGE.VR give an empty body instead
  // of a failed read.
  if (scroll.BodyStart < 0 || scroll.BodyEnd < scroll.BodyStart || scroll.BodyEnd > size) return {};
  // The length is capped at MaxScrollBody; e.g. BodyStart 100 and BodyEnd 350 read 250 bytes when
  // that is below the cap.
  const auto length =
      static_cast<std::size_t>(std::min<std::int64_t>(scroll.BodyEnd - scroll.BodyStart, MaxScrollBody));
  std::string body(length, '\0');
  if (length == 0) return body;
  std::ifstream in(BodyPath(), std::ios::binary);
  in.seekg(scroll.BodyStart);
  in.read(body.data(), static_cast<std::streamsize>(length));
  // A read that falls short raises ReadPastEnd.
  if (!in) throw RunError(ErrorCode::ReadPastEnd, BodyPath());
  return body;
}

void AppendBody(const std::string& body, ScrollIndexRecord& scroll) {
  StoreLock lock;
  const std::int64_t start = BodyFileSize();
  // Offsets are stored as 32-bit values, so a body that would end past the 32-bit maximum is
  // refused before any byte is written.
  if (start + static_cast<std::int64_t>(body.size()) > std::numeric_limits<std::int32_t>::max())
    throw RunError(ErrorCode::HeapOverflow, BodyPath() + " is full");
  const int fd = ::open(BodyPath().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw RunError(OpenErrorCode(errno), BodyPath() + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < body.size()) {
    // pwrite at the measured end offset places the body exactly at start even though the file is
    // opened without append; partial writes loop until all is written.
    ssize_t put = ::pwrite(fd, body.data() + done, body.size() - done, static_cast<off_t>(start + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that returns 0 counts as a full disk (ENOSPC).
      const int err = put < 0 ? errno : ENOSPC;
      // A full disk keeps no part of the body: the file ends where it ended.
      [[maybe_unused]] int trimmed = ::ftruncate(fd, static_cast<off_t>(start));
      ::close(fd);
      throw RunError(ErrorCode::WriteFailed, BodyPath() + ": " + std::strerror(err));
    }
    done += static_cast<std::size_t>(put);
  }
  ::close(fd);
  // The offsets are set only after every byte is written, so a thrown error leaves the record
  // unchanged.
  scroll.BodyStart = static_cast<std::int32_t>(start);
  scroll.BodyEnd = static_cast<std::int32_t>(start + static_cast<std::int64_t>(body.size()));
}

// Splits on ScrollLineEnd; only closed lines are returned, so text after the last line end is left
// out and an empty body gives no lines.
std::vector<std::string> BodyLines(const std::string& body) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : body) {
    if (c == ScrollLineEnd) {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}
