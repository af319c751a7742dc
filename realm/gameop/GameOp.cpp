#include "gameop/GameOp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "door/Door.h"
#include "files/Files.h"
#include "files/RunError.h"
#include "prompts/Prompts.h"
#include "screen/Colours.h"
#include "store/Gates.h"
#include "store/Store.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

constexpr const char* LogName = "VRGAMEOP.LOG";
constexpr int BoxWidth = 45;
constexpr int ListPage = 20;  // knights listed before "Continue?"
constexpr const char* EditKeys = "123456Q";

// Code page 437 frame characters.
constexpr char TopLeft = '\xDA', Line = '\xC4', TopRight = '\xBF', Bar = '\xB3', TeeLeft = '\xC3',
               TeeRight = '\xB4', BottomLeft = '\xC0', BottomRight = '\xD9', Shade = '\xB0';

// The edits of keys 1-5: the label of the old and new value, the columns the
// old value is padded to, the characters the operator may type, and the
// start of the log line.
struct EditField {
  char Key;
  const char* Label;
  int Width;
  int InputLength;
  const char* LogText;
};
constexpr EditField Fields[] = {
    {'1', "HP Cur", 4, 4, "   Current HP from "}, {'2', "HP Max", 4, 4, "   Maximum HP from "},
    {'3', "Level", 4, 3, "   Player Lvl from "},  {'4', "Gold", 8, 8, "   Gold from "},
    {'5', "Turns", 4, 3, "   Turns from "},
};

const EditField* FieldOf(char key) {
  for (const EditField& f : Fields)
    if (f.Key == key) return &f;
  return nullptr;
}

std::int32_t ValueOf(const KnightRecord& r, char key) {
  switch (key) {
    case '1': return r.HitPoints;
    case '2': return r.MaxHitPoints;
    case '3': return r.Level;
    case '4': return r.GoldInHand;
    case '5': return r.TurnsLeft;
  }
  return 0;
}

std::string LogLine(const EditField& f, std::int32_t from, std::int32_t to) {
  return f.LogText + IntToStr(from) + " to " + IntToStr(to);
}

void Rule(char left, char right) {
  WriteColour(Yellow, Black, left + std::string(BoxWidth, Line) + right);
  WriteColourLn(DarkGrey, Black, std::string(1, Shade));
}

// One body row of the box: the bar, the pieces in their colours, the bar and the shade.
struct Piece {
  int Fg, Bg;
  std::string Text;
};
void Row(std::initializer_list<Piece> pieces) {
  WriteColour(Yellow, Black, std::string(1, Bar));
  for (const Piece& p : pieces) WriteColour(p.Fg, p.Bg, p.Text);
  WriteColour(Yellow, Black, std::string(1, Bar));
  WriteColourLn(DarkGrey, Black, std::string(1, Shade));
}

// A lettered row: label and value fill 39 columns.
void Item(char key, const std::string& label, const std::string& value = "") {
  Row({{Yellow, Black, " "},
       {LightBlue, Black, " ["},
       {White, Black, std::string(1, key)},
       {LightBlue, Black, "] "},
       {LightCyan, Black, label},
       {White, Black, PadRight(value, 39 - static_cast<int>(label.size()))}});
}

void DrawEditBox(const KnightRecord& r) {
  Rule(TopLeft, TopRight);
  Row({{Yellow, Blue, PadRight("TRUE NAME: " + r.UserName, BoxWidth)}});
  Row({{White, Blue, PadRight("PLAYER:    " + r.Name, BoxWidth)}});
  Rule(TeeLeft, TeeRight);
  Item('1', "HP Cur: ", IntToStr(r.HitPoints));
  Item('2', "HP Max: ", IntToStr(r.MaxHitPoints));
  Item('3', "LEVEL:  ", IntToStr(r.Level));
  Item('4', "GOLD:   ", IntToStr(r.GoldInHand));
  Item('5', "TURNS:  ", IntToStr(r.TurnsLeft));
  Item('6', "RESET QUESTS ");
  Rule(TeeLeft, TeeRight);
  Row({{Yellow, Black, " "},
       {LightCyan, Black, " Edit Item: "},
       {White, Black, "1 "},
       {LightCyan, Black, "- "},
       {White, Black, "6 "},
       {LightBlue, Black, " ["},
       {White, Black, "Q"},
       {LightBlue, Black, "]"},
       {White, Black, PadRight("uit and Save", 22)}});
  Rule(BottomLeft, BottomRight);
  WriteColourLn(DarkGrey, Black, " " + std::string(BoxWidth + 2, Shade));
}

// Shows the old value, reads the new one and applies it; an accepted change
// goes to the log.
void EditValue(KnightRecord& record, const EditField& f) {
  WriteColour(LightCyan, Black, std::string("  Old ") + f.Label + ": ");
  WriteColourLn(White, Black, PadLeft(IntToStr(ValueOf(record, f.Key)), f.Width));
  WriteColour(Yellow, Black, std::string("  New ") + f.Label + ": ");
  WriteColour(White, Black, "");
  const std::string typed = DoorReadLine("", 0, f.InputLength);
  DoorNewLine();
  if (std::optional<std::string> line = ApplyGameOpEdit(record, f.Key, typed)) GameOpLog(*line);
}

// The numbered list of the roster, 20 at a time unless the operator asks for
// all; S stops it.
void ListKnights() {
  DoorStopKeysOn(true, "S");
  bool continuous = false;
  for (int n = 1; n <= RosterCount(); ++n) {
    WriteColour(Yellow, Black, PadLeft(IntToStr(n), 3));
    WriteColour(LightCyan, Black, ": ");
    WriteColourLn(White, Black, RosterEntry(n).Name);
    if (Door.OutputStopped) {
      // Take the S that stopped the listing, so that it does not answer the
      // number prompt.
      if (Door.PendingStopKey != 0) DoorGetKey();
      DoorStopKeysOff();
      DoorNewLine();
      return;
    }
    if (n % ListPage == 0 && !continuous) {
      WriteColour(LightGreen, Black, "Continue? ([Y]es, [N]o, [C]ontinuous) ");
      char answer = 0;
      while (answer != 'C' && answer != 'N' && answer != 'Y') {
        DoorKey key = DoorGetKey();
        if (!key.Extended) answer = UpperCase(std::string(1, static_cast<char>(key.Code)))[0];
      }
      for (int i = 0; i < 40; ++i) DoorEraseChar(' ');
      if (answer == 'N') break;
      continuous = answer == 'C';
    }
  }
  DoorStopKeysOff();
}

}  // namespace

std::optional<std::string> ApplyGameOpEdit(KnightRecord& record, char key, std::string_view typed) {
  const EditField* field = FieldOf(key);
  if (!field) return std::nullopt;
  const std::int32_t old = ValueOf(record, key);
  switch (key) {
    case '1':
    case '2': {
      const std::int16_t hp = StrToInt(typed);
      if (hp <= 0) return std::nullopt;
      (key == '1' ? record.HitPoints : record.MaxHitPoints) = hp;
      return LogLine(*field, old, hp);
    }
    case '3': {
      // Text that is no number is level 0; a negative level keeps its low
      // byte (-1 is 255), and the log shows the level stored.
      const std::int16_t level = StrToInt(typed);
      if (level >= 256) return std::nullopt;
      record.Level = static_cast<std::uint8_t>(level);
      return LogLine(*field, old, record.Level);
    }
    case '4':
      record.GoldInHand = StrToLong(typed);
      return LogLine(*field, old, record.GoldInHand);
    case '5': {
      // Turns are a byte: a value beyond it would be stored as another number
      // than the log names.
      const std::int16_t turns = StrToInt(typed);
      if (turns <= 0 || turns > 255) return std::nullopt;
      record.TurnsLeft = static_cast<std::uint8_t>(turns);
      return LogLine(*field, old, turns);
    }
  }
  return std::nullopt;
}

void ResetQuests(KnightRecord& record) {
  record.QuestKeys.Items.fill(0);
  record.QuestsDone.Items.fill(0);
}

void GameOpLog(std::string_view text) {
  const std::string path = DataFile(LogName);
  std::string lines;
  if (!FileExists(path)) lines = "\r\n      Game-Op Activity Log\r\n" + std::string(50, '-') + "\r\n\r\n\r\n";
  lines.append(text);
  lines += "\r\n";
  std::FILE* log = std::fopen(path.c_str(), "ab");
  if (!log) throw RunError(OpenErrorCode(errno), path + ": " + std::strerror(errno));
  struct stat st {};
  const off_t before = ::fstat(::fileno(log), &st) == 0 ? st.st_size : 0;
  const bool written = std::fwrite(lines.data(), 1, lines.size(), log) == lines.size();
  const bool flushed = std::fflush(log) == 0;
  if (!written || !flushed) {
    // A full disk keeps no half line: the log ends where it ended, and a log
    // made by this write goes, so that the next one writes the heading.
    [[maybe_unused]] int trimmed = ::ftruncate(::fileno(log), before);
  }
  if (std::fclose(log) != 0 || !written || !flushed) {
    if (before == 0) std::remove(path.c_str());
    throw RunError(ErrorCode::WriteFailed, path + ": write failed");
  }
}

void EditKnight(KnightRecord& record) {
  if (!Knight.GameOp) return;
  const KnightRecord before = record;
  for (;;) {
    DoorClearScreen();
    MenuStopKeys(EditKeys);
    DrawEditBox(record);
    WriteColour(LightGreen, Black, CentreLine("Thy GameOp Choice?", BoxWidth) + " ");
    const char key = MenuKey(EditKeys);
    WriteColourLn(White, Black, std::string(1, key));
    DoorNewLine();
    if (key == 'Q') {
      // Merged with what other nodes did to him while the operator typed.
      SaveKnightOver(before, record);
      return;
    }
    if (key == '6') {
      ResetQuests(record);
      GameOpLog("   Reset Player's Quests");
    } else if (const EditField* field = FieldOf(key)) {
      EditValue(record, *field);
    }
  }
}

void GameOpEditor() {
  // Only a game operator may change other knights: every way here checks.
  if (!Knight.GameOp) return;
  for (;;) {
    RefreshRoster();
    DoorClearScreen();
    WriteColourLn(LightGreen, Black, "    Press S to stop listing ... ");
    ListKnights();
    DoorNewLine();
    WriteColour(White, Black, " Enter the Number of the Player to Edit (0 or RETURN to Exit): ");
    const int n = StrToInt(DoorReadLine("", 0, 3));
    DoorNewLine();
    if (n <= 0 || n > RosterCount()) return;

    KnightRecord edited = ReadKnight(RosterEntry(n).RecordNumber);
    const bool own = edited.Name == Knight.Name;
    if (!own && CallerInRealm(edited.UserName)) {
      DoorNewLine();
      WriteColourLn(White, Black, " " + Strip(edited.Name, 'B', ' ') +
                                      " is within the Realm right now: edit him when he hath left.");
      DoorNewLine();
      PressReturn();
      continue;
    }
    GameOpLog(JulianToDate(TodayJulian(), 1) + "  " + Knight.Name + " edited " + edited.Name);
    // The operator's own knight is edited as it stands in play, in place.
    EditKnight(own ? Knight : edited);
    GameOpLog(" ");
  }
}
