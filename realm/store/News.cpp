#include "store/News.h"
#include "store/StoreLock.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "door/Door.h"
#include "files/Files.h"
#include "files/RecordFile.h"
#include "prompts/Prompts.h"
#include "records/Records.h"
#include "screen/Colours.h"
#include "store/Store.h"
#include "text/Controls.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

constexpr const char* NewsFile = "VRPLAYS.VR";

// The bulletin frame, code page 437: single lines on the top and left,
// double lines on the right and bottom.
constexpr char TopLeft = '\xDA', Line = '\xC4', TopRightDouble = '\xB7', Bar = '\xB3', DoubleBar = '\xBA',
               BottomLeftDouble = '\xD4', DoubleLine = '\xCD', BottomRightDouble = '\xBC';
constexpr int FrameWidth = 50;
const std::string Indent(10, ' ');

// The news bulletin lists a deed on its day and the five days after it.
constexpr int NewsDays = 5;

// The bulletins' colours: yellow, white, the title's white on blue, light
// cyan, light green, and blinking light red.
std::string Y() { return AnsiColour(Yellow, 0, false); }
std::string W() { return AnsiColour(White, 0, false); }
std::string T() { return AnsiColour(White, Blue, false); }
std::string C() { return AnsiColour(LightCyan, 0, false); }
std::string G() { return AnsiColour(LightGreen, 0, false); }
std::string R() { return AnsiColour(LightRed, 0, true); }

// A bulletin's two versions, built whole in memory and written at once.
struct Bulletin {
  std::string Plain;  // .ASC
  std::string Ansi;   // .ANS

  void Add(std::string_view plain, std::string_view ansi) {
    Plain.append(plain).append("\r\n");
    Ansi.append(ansi).append("\r\n");
  }
  void Write(const std::string& baseName) const {
    // Made anew at every end of a call: kept whole by the rename, not
    // waited for on the disk.
    WriteWholeFile(DataFile(baseName + ".ASC"), Plain, Flush::No);
    WriteWholeFile(DataFile(baseName + ".ANS"), Ansi, Flush::No);
  }
};

void AddFrame(Bulletin& b, std::string_view title) {
  std::string top = std::string(1, TopLeft) + std::string(FrameWidth, Line) + TopRightDouble;
  std::string bottom =
      std::string(1, BottomLeftDouble) + std::string(FrameWidth, DoubleLine) + BottomRightDouble;
  std::string centred = Centre(title, FrameWidth, ' ');
  b.Add(Indent + top, Indent + Y() + top);
  b.Add(Indent + Bar + centred + DoubleBar, Indent + Y() + Bar + T() + centred + Y() + DoubleBar);
  b.Add(Indent + bottom, Indent + Y() + bottom);
}

// Hands each news record to use in turn, as it is read: a news file left to
// grow for weeks is read in the same small memory.
void ForEachNews(const std::string& path, const std::function<void(const NewsRecord&)>& use) {
  RecordFile file(path, NewsRecordSize, RecordFileMode::Read);
  const std::size_t count = file.Count();  // a damaged file (no whole number of records) is RunError 100
  RecordBytes<NewsRecordSize> bytes;
  for (std::size_t i = 0; i < count; ++i) {
    file.Read(i, bytes);
    use(DecodeNews(bytes));
  }
}

// The order of the roster entries: true when a must come after b.
bool ComesAfter(const KnightEntry& a, const KnightEntry& b, int order) {
  switch (order) {
    case 1:
      return a.Name > b.Name;
    case 2:
      if (a.Level != b.Level) return a.Level < b.Level;
      // The living rank before the dead; two dead knights are never exchanged.
      if (a.HitPoints <= 0 || b.HitPoints <= 0) return b.HitPoints > 0;
      return a.Name > b.Name;
    case 3:
      return a.RecordNumber > b.RecordNumber;
    default:
      return false;
  }
}

MenuRow ScrollsItem(char key, std::string_view text) {
  // One blank after the left bar, then " [K]" and the text in 35 columns:
  // 40 columns, the inner width of the box.
  MenuRow row = MenuItem(key, text, 39);
  row.Segments.insert(row.Segments.begin(), MenuSegment{Yellow, " "});
  return row;
}

}  // namespace

std::string AnsiColour(int fg, int bg, bool blink) {
  static constexpr const char* Foregrounds[16] = {"30;",   "34;",   "32;",   "36;",   "31;",   "35;",
                                                  "33;",   "37;",   "1;30;", "1;34;", "1;32;", "1;36;",
                                                  "1;31;", "1;35;", "1;33;", "1;37;"};
  static constexpr const char* Backgrounds[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
  return std::string("\x1b[") + (blink ? "5;" : "0;") + Foregrounds[fg & 15] + Backgrounds[bg & 7];
}

bool OutsideDayWindow(std::uint16_t day, int n) {
  int today = TodayJulian();
  int end = day + n;
  return !(day <= today && today <= end);
}

void AddNews(std::string_view text) {
  if (Strip(Knight.Name, 'B', ' ') == Strip(Config.SysopName, 'B', ' ')) return;
  NewsRecord news{TodayJulian(), std::string(text.substr(0, NewsTextLength)), 0};
  std::string path = DataFile(NewsFile);
  StoreLock lock;
  RecordFile file(path, NewsRecordSize, FileExists(path) ? RecordFileMode::Update : RecordFileMode::Create);
  file.Write(file.Count(), EncodeNews(news));
}

void WriteNewsBulletin() {
  Bulletin b;
  AddFrame(b, "Ye Knightly News");
  std::string path = DataFile(NewsFile);
  if (FileExists(path)) {
    std::optional<std::uint16_t> lastDay;
    ForEachNews(path, [&](const NewsRecord& news) {
      if (news.Hidden != 0 || OutsideDayWindow(news.Day, NewsDays)) return;
      if (news.Day != lastDay) {
        std::string heading = CentreLine("For the day: " + JulianToDate(news.Day, 2), FrameWidth);
        b.Add("", "");
        b.Add(Indent + heading, Indent + Y() + heading);
        b.Add("", "");
        lastDay = news.Day;
      }
      // The bulletins reach callers as they are, through the board too.
      const std::string text = PrintableOnly(news.Text);
      b.Add("   " + text, "   " + C() + text);
    });
  } else {
    std::string none = CentreLine("There be not one item of news!");
    b.Add(none, AnsiColour(Yellow, 0, true) + none);
  }
  b.Write("VRNEWS");
}

void WriteRankBulletin() {
  Bulletin b;
  SortRoster(2);
  AddFrame(b, "Ye Kingdom's Knightly Rankings");
  b.Add("", "");
  for (const KnightEntry& entry : Lists.Roster) {
    if (entry.Deleted != 0) continue;
    std::string name = PadRight(PrintableOnly(entry.Name), 36, ' ');
    std::string level = PadLeft(IntToStr(entry.Level), 3, ' ');
    std::string plain = Indent + name + "LEVEL: " + level;
    std::string ansi = Indent + W() + name + Y() + "LEVEL: " + W() + level;
    if (entry.HitPoints > 0) {
      ansi += G();
    } else {
      plain += "  DEAD!";
      ansi += "  " + R() + "DEAD!";
    }
    b.Add(plain, ansi);
  }
  b.Add("", C());
  // Back to file order before anything can fail, so the record numbers
  // other screens take from the roster stay valid.
  SortRoster(3);
  b.Write("VRRANK");
}

void SortRoster(int order) {
  // A diminishing-gap exchange sort; the exchanges it makes (not only the
  // final order) decide where two dead knights of one level end up.
  std::vector<KnightEntry>& roster = Lists.Roster;
  std::size_t count = roster.size();
  for (std::size_t gap = count / 2; gap > 0; gap /= 2) {
    bool exchanged;
    do {
      exchanged = false;
      for (std::size_t i = 0; i + gap < count; ++i) {
        if (ComesAfter(roster[i], roster[i + gap], order)) {
          std::swap(roster[i], roster[i + gap]);
          exchanged = true;
        }
      }
    } while (exchanged);
  }
}

void ScrollsOfEvents() {
  DoorClearScreen();
  WriteColour(Yellow, 0, CentreLine("Searching for the Scribe of Events ... "));
  WriteNewsBulletin();
  WriteRankBulletin();
  DoorNewLine();

  const std::string keys = "\rNQR";
  for (;;) {
    DoorClearScreen();
    DoorNewLine();
    MenuStopKeys(keys);
    BoxedMenu(40, "Ye Scrolls of Events",
              {ScrollsItem('R', "ankings of Knights"), ScrollsItem('N', "ews of the Kingdom"),
               MenuRow{{}, true}, ScrollsItem('Q', "uit to Courtyard")});
    DoorNewLine();
    WriteColour(LightGreen, 0, "   Thy Choice? ");
    char key = MenuKey(keys);
    if (key == 'Q') return;
    if (key == 'R' || key == 'N') {
      DoorClearScreen();
      std::string name = key == 'R' ? "VRRANK" : "VRNEWS";
      DoorShowFile(DataFile(name + (Door.DisplayMode == 1 ? ".ANS" : ".ASC")));
      DoorNewLine();
      PressReturn();
    }
  }
}
