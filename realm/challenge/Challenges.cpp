/*
 * Keeps the roster of knight-against-knight challenges, stored as fixed-size records in
 * VRCHALL.VR. A record stays open until its Closed flag is set, and the index shown to players is
 * its place in the file counted from 1. ChallengeRoster's menu leads to the rules, the list of
 * open challenges and the issuing of one; AnswerChallenges lets a defender pick one of his,
 * EngageChallenge fights it, and CloseChallenge marks it fought. Writers hold the default
 * StoreLock and readers the shared kind, while SaveChallenge reuses the challenger's own record or
 * a closed one before growing the file.
 */
#include "challenge/Challenges.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "combat/Appraisal.h"
#include "combat/Battle.h"
#include "door/Door.h"
#include "files/Files.h"
#include "files/RecordFile.h"
#include "files/RunError.h"
#include "prompts/Prompts.h"
#include "screen/Colours.h"
#include "store/News.h"
#include "store/Store.h"
#include "store/StoreLock.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

// Entries per page in every paged list here.
constexpr std::size_t PageSize = 9;

// Stored names are padded, so they are compared after Strip removes the spaces.
std::string Trimmed(const std::string& name) { return Strip(name, 'B', ' '); }

// A piece of a list row, in its own colours.
struct Cell {
  int Fg;
  int Bg;
  std::string Text;
};
using Line = std::vector<Cell>;

// The shadowed box of the game's lists: a heading row under the title, the
// entries, and a footer row of keys, each row filled out to the box's width.
void ListBox(int width, const std::string& title, const Line& heading, const std::vector<Line>& rows,
             const Line& footer) {
  const std::string rule(static_cast<std::size_t>(width), '\xC4');
  auto shade = [] { WriteColourLn(DarkGrey, Black, "\xB0"); };
  // A row shorter than the box is filled with spaces up to width; a row as wide or wider gets no
  // filling.
  auto row = [&](const Line& cells) {
    WriteColour(Yellow, Black, "\xB3");
    int used = 0;
    for (const Cell& c : cells) {
      WriteColour(c.Fg, c.Bg, c.Text);
      used += static_cast<int>(c.Text.size());
    }
    if (used < width) WriteColour(LightCyan, Black, std::string(static_cast<std::size_t>(width - used), ' '));
    WriteColour(Yellow, Black, "\xB3");
    shade();
  };
  auto separator = [&] {
    WriteColour(Yellow, Black, "\xC3" + rule + "\xB4");
    shade();
  };
  WriteColourLn(Yellow, Black, "\xDA" + rule + "\xBF");
  WriteColour(Yellow, Black, "\xB3");
  WriteColour(White, Blue, Centre(title, width, ' '));
  WriteColour(Yellow, Black, "\xB3");
  shade();
  separator();
  if (!heading.empty()) row(heading);
  for (const Line& r : rows) row(r);
  separator();
  row(footer);
  WriteColour(Yellow, Black, "\xC0" + rule + "\xD9");
  shade();
  // The bottom shadow runs width + 2 characters, under both border columns, set one column to the
  // right.
  WriteColourLn(DarkGrey, Black, " " + std::string(static_cast<std::size_t>(width + 2), '\xB0'));
}

// A footer of keys: each key in brackets followed by the rest of its word.
Line Footer(std::initializer_list<std::pair<char, std::string>> keys, const std::string& lead = " ") {
  Line line{{LightBlue, Black, lead}};
  for (const auto& [key, rest] : keys) {
    line.push_back({LightBlue, Black, "["});
    line.push_back({White, Black, std::string(1, key)});
    line.push_back({LightBlue, Black, "]"});
    line.push_back({LightCyan, Black, rest});
  }
  return line;
}

// N and P of a paged list: the page start moves to the entry after the last
// one shown (when there is one), or back over nine entries (to the first).
void TurnPage(char key, std::size_t& start, std::size_t size) {
  if (key == 'N') {
    WriteColourLn(White, Black, "NEXT");
    if (start + PageSize < size) start += PageSize;
  } else if (key == 'P') {
    WriteColourLn(White, Black, "PREV");
    start = start >= PageSize ? start - PageSize : 0;
  }
}

template <class T>
std::vector<T> Page(const std::vector<T>& all, std::size_t start) {
  const std::size_t end = std::min(all.size(), start + PageSize);
  return std::vector<T>(all.begin() + static_cast<std::ptrdiff_t>(std::min(start, end)),
                        all.begin() + static_cast<std::ptrdiff_t>(end));
}

void Notice(const char* text) {
  DoorClearScreen();
  DoorNewLine();
  WriteColour(White, Black, CentreLine(text));
  DoorNewLine();
  DoorNewLine();
  PressReturn();
}

void Prompt(const std::string& text, int width) {
  WriteColour(LightGreen, Black, CentreLine(text, width) + " ");
}

// Reads an index number after a yellow question; 0 for anything that is not one.
int ReadIndex(const char* question) {
  DoorNewLine();
  DoorNewLine();
  WriteColour(Yellow, Black, question);
  DoorSetColour(Black, White, false);
  const std::string typed = DoorReadLine("", 0, 15);
  DoorNewLine();
  return StrToInt(typed);
}

// Roster knights the current knight may challenge: alive and not himself.
bool MayBeChallenged(int ordinal) {
  const KnightEntry& entry = RosterEntry(ordinal);
  return entry.HitPoints > 0 && Trimmed(entry.Name) != Trimmed(Knight.Name);
}

// Challenges waiting for the current knight.
std::vector<int> ChallengesForMe() {
  std::vector<int> mine;
  for (int n : OutstandingChallenges())
    if (Trimmed(ReadChallenge(n).Defender) == Trimmed(Knight.Name)) mine.push_back(n);
  return mine;
}

void Rule(const char* number, std::initializer_list<const char*> lines) {
  WriteColour(LightCyan, Black, number);
  for (const char* line : lines) WriteColourLn(Yellow, Black, line);
  DoorNewLine();
}

// On Y, posts the news, closes the first open record issued by this knight while holding the store
// lock, clears Knight.Challenged and saves the knight, so IssueChallenge can go on. Any other
// answer changes nothing.
void Revoke() {
  const std::string name = Trimmed(Knight.Challenged);
  DoorClearScreen();
  DoorNewLine();
  DoorNewLine();
  WriteColour(White, Black, CentreLine("Thou hast already challenged" + std::string(name.size(), ' ')));
  WriteColourLn(Yellow, Black, " " + name);
  Prompt("Dost thou wish to revoke thy previous challenge? (y/N)", 70);
  // Anything but Y, Enter included, keeps the standing challenge.
  if (MenuKey("YN\r") != 'Y') {
    WriteColourLn(White, Black, "NO");
    return;
  }
  WriteColourLn(White, Black, "YES");
  AddNews(Trimmed(Knight.Name) + " revokes challenge to " + name + "!!");
  StoreLock lock;
  for (int n : OutstandingChallenges()) {
    ChallengeRecord c = ReadChallenge(n);
    if (Trimmed(c.Challenger) != Trimmed(Knight.Name)) continue;
    c.Closed = 1;
    SaveChallenge(c);
    break;
  }
  Knight.Challenged.clear();
  SaveKnight(Knight);
}

// The record keeps the challenger's name as stored, padded, and the defender trimmed;
// SaveChallenge finds the slot by the exact challenger string, so a knight's later challenge
// reuses his own record.
void Issue(int ordinal) {
  const std::string defender = Trimmed(RosterEntry(ordinal).Name);
  ChallengeRecord c;
  c.Challenger = Knight.Name;
  c.Defender = defender;
  c.IssuedOn = TodayJulian();
  Knight.Challenged = defender;
  SaveChallenge(c);
  AddNews(Trimmed(Knight.Name) + " CHALLENGES " + defender + "!!");
  SaveKnight(Knight);
}

}  // namespace

// Each pass clears the screen and redraws the menu; after the rules, the list or a challenge the
// loop comes back, and only Q returns.
void ChallengeRoster() {
  constexpr const char* Keys = "CLQR";
  for (;;) {
    DoorClearScreen();
    DoorNewLine();
    MenuStopKeys(Keys);
    BoxedMenu(
        40, "Ye Roster Of Challenges",
        {MenuItem('R', "ules of Combat", 40), MenuItem('L', "ist Challenges", 40),
         MenuItem('C', "hallenge Knight to Battle", 40), MenuItem('E', "ngage challenger in Battle", 40),
         MenuRow{{}, true}, MenuItem('Q', "uit to Courtyard", 40)});
    Prompt("Thy Choice? (R,L,C,Q,?) ", 40);
    switch (MenuKey(Keys)) {
      case 'R':
        ShowCombatRules();
        break;
      case 'L':
        ListChallenges();
        break;
      case 'C':
        IssueChallenge();
        break;
      case 'Q':
        return;
      default:
        break;
    }
  }
}

// Two pages of text, each held until Enter by PressReturn.
void ShowCombatRules() {
  DoorClearScreen();
  DoorNewLine();
  WriteCentredLn(White, "Ye RULES of FAIR COMBAT in CHALLENGES");
  DoorNewLine();
  Rule("  1) ", {"Thou shalt only be allowed to challenge one fellow Knight at", "     at any time."});
  Rule("  2) ", {"Thou shalt not be allowed to use any form of magic (other than weapon",
                 "     or armour) during battle."});
  Rule("  3) ", {"Thou shalt not be allowed to change thy armour during battle."});
  Rule("  4) ", {"If one of the Knights is slain during combat, he will be ressurrected",
                 "     by the Royal Healer."});
  Rule("  5) ", {"No treasures will be taken from the fallen foe."});
  DoorNewLine();
  PressReturn();
  DoorClearScreen();
  DoorNewLine();
  WriteCentredLn(White, "Ye CHALLENGE Instructions");
  DoorNewLine();
  Rule("  1) ", {"Select thy opponent from the list of Knights."});
  Rule("  2) ", {"The Knight has the option of accepting or refusing thy challenge."});
  Rule("  3) ", {"If the challenge is accepted, the challenged Knight will engage in",
                 "     combat with thy Knight."});
  DoorNewLine();
  WriteCentredLn(White, "Be sure to ready thy knight before leaving the Realm!!!");
  DoorNewLine();
  DoorNewLine();
  PressReturn();
}

// Rereads the open challenges on every pass, so records closed or added by other nodes show at
// once; once none are open, the notice ends the list.
void ListChallenges() {
  std::size_t start = 0;
  for (;;) {
    const std::vector<int> outstanding = OutstandingChallenges();
    if (outstanding.empty()) return Notice("There be not one challenge on the roster...");
    // start is pulled back when the list shrinks under it. Example: with 10 open and start at 9, a
    // drop to 5 sets start to 4, so the page shows only the fifth entry.
    start = std::min(start, outstanding.size() - 1);
    std::vector<Line> rows;
    for (int n : Page(outstanding, start)) {
      const ChallengeRecord c = ReadChallenge(n);
      const int fg = Trimmed(c.Defender) == Trimmed(Knight.Name) ? Yellow : LightCyan;
      // The index shown is the record number, the same number AnswerChallenges asks for.
      rows.push_back({{White, Black, PadLeft(IntToStr(n), 4) + ":  "},
                      {fg, Black, PadRight(c.Challenger, 30)},
                      {fg, Black, PadRight(c.Defender, 32)}});
    }
    DoorClearScreen();
    DoorNewLine();
    MenuStopKeys("\rDNP");
    ListBox(70, "The Challenges Outstanding",
            {{White, Blue, PadRight(" INDEX  CHALLENGER                    CHALLENGED", 70)}}, rows,
            Footer({{'N', "ext  "}, {'P', "revious     "}, {'D', PadRight("one", 42)}}));
    Prompt(" Thy Choice? (N,P,D,?)", 71);
    const char key = MenuKey("\rDNP");
    if (key == 'D') {
      WriteColourLn(White, Black, "DONE");
      return;
    }
    // Keys other than D go to TurnPage, which acts only on N and P; any other key just redraws the
    // list.
    TurnPage(key, start, outstanding.size());
  }
}

// A knight with a standing challenge must revoke it first; if he keeps it, nothing more happens.
// The candidates are rebuilt from the roster on each pass, so deaths and new knights show at once.
void IssueChallenge() {
  if (!Trimmed(Knight.Challenged).empty()) {
    Revoke();
    if (!Trimmed(Knight.Challenged).empty()) return;
  }
  std::size_t start = 0;
  for (;;) {
    std::vector<int> candidates;
    for (int n = 1; n <= RosterCount(); ++n)
      if (MayBeChallenged(n)) candidates.push_back(n);
    // With no candidates start is left as it is, and Page gives an empty box.
    if (!candidates.empty()) start = std::min(start, candidates.size() - 1);
    std::vector<Line> rows;
    // Rows show roster ordinals, the numbers that E asks for.
    for (int n : Page(candidates, start))
      rows.push_back({{White, Black, PadLeft(IntToStr(n), 4) + ": "},
                      {Yellow, Black, PadRight(Trimmed(RosterEntry(n).Name), 33)}});
    DoorClearScreen();
    DoorNewLine();
    MenuStopKeys("\rDENP");
    ListBox(40, "Challenge Which Knight?", {}, rows,
            Footer({{'N', "ext  "}, {'P', "rev  "}, {'E', "nter Index  "}, {'D', "one "}}));
    Prompt(" Thy Choice? (N,P,E,D,?) ", 41);
    const char key = MenuKey("\rDENP");
    if (key == 'D') {
      WriteColourLn(White, Black, "DONE");
      return;
    }
    if (key == 'E') {
      const int n = ReadIndex("  Enter the Knight's Index Number (ENTER to Quit): ");
      // The number is checked against the whole roster and MayBeChallenged, not against the page,
      // so any living other knight may be named; 0 or any other unfit number just redraws the
      // list.
      if (n >= 1 && n <= RosterCount() && MayBeChallenged(n)) return Issue(n);
      continue;
    }
    TurnPage(key, start, candidates.size());
  }
}

// Creates an empty VRCHALL.VR while holding the default store lock, so the test and the creation
// count as one step for every node.
void EnsureChallengeFile() {
  StoreLock lock;
  if (!FileExists(DataFile("VRCHALL.VR"))) WriteWholeFile(DataFile("VRCHALL.VR"), "");
}

// True when some open record names this knight as defender, with padding ignored.
bool IsChallenged() {
  for (int n : OutstandingChallenges())
    if (Trimmed(ReadChallenge(n).Defender) == Trimmed(Knight.Name)) return true;
  return false;
}

// True only after a battle was fought; false when the file has no records, when none is open for
// this knight, or when the caller leaves with D.
bool AnswerChallenges() {
  // ChallengeCount includes closed records, so this notice appears only for a missing or empty
  // file; a file of closed records reaches the second notice.
  if (ChallengeCount() == 0) {
    Notice("There be not one challenge on the roster...");
    return false;
  }
  std::size_t start = 0;
  for (;;) {
    const std::vector<int> mine = ChallengesForMe();
    if (mine.empty()) {
      Notice("Thou hast no outstanding challenges...");
      return false;
    }
    start = std::min(start, mine.size() - 1);
    std::vector<Line> rows;
    for (int n : Page(mine, start))
      rows.push_back({{White, Black, PadLeft(IntToStr(n), 4) + ":  "},
                      {Yellow, Black, PadRight(ReadChallenge(n).Challenger, 32)}});
    DoorClearScreen();
    DoorNewLine();
    MenuStopKeys("\rADNP");
    ListBox(40, "Thou art Challenged By:", {{White, Blue, PadRight(" INDEX  CHALLENGER", 40)}}, rows,
            Footer({{'N', "ext  "}, {'P', "revious  "}, {'A', "ccept  "}, {'D', "one  "}}));
    Prompt(" Thy Choice? (N,P,A,D,?) ", 41);
    const char key = MenuKey("\rADNP");
    if (key == 'D') {
      WriteColourLn(White, Black, "DONE");
      return false;
    }
    if (key == 'A') {
      const int n = ReadIndex("  Enter the Challenge Index Number (ENTER to Quit): ");
      // Only a challenge listed here may be fought: not another knight's, not a closed one.
      if (std::find(mine.begin(), mine.end(), n) == mine.end()) continue;
      const bool fought = EngageChallenge(n);
      // The duel flags set by EngageChallenge are cleared whether or not a fight took place, so
      // later battles run without them.
      Battle.BattleVsKnight = 0;
      Battle.BattleNonLethal = 0;
      if (fought) return true;
      // No fight happened, because the challenger is off the roster or dead, so the list is shown
      // again.
      continue;
    }
    TurnPage(key, start, mine.size());
  }
}

// Fights challenge n against a foe built from the challenger's current record, with the roster
// refreshed before the lookup by name. Returns false when the challenger is not on the roster or
// has no hit points, and true once a battle was fought.
bool EngageChallenge(int n) {
  ChallengeRecord record = ReadChallenge(n);
  DoorClearScreen();
  RefreshRoster();
  const int ordinal = FindKnightByName(record.Challenger);
  if (ordinal < 0) return false;
  KnightRecord challenger = ReadKnight(RosterEntry(ordinal).RecordNumber);
  const KnightRecord challengerBefore = challenger;
  if (challenger.HitPoints <= 0) {
    DoorNewLine();
    DoorNewLine();
    WriteCentredLn(White, "That Knight is not currently among the living...");
    DoorNewLine();
    DoorNewLine();
    PressReturn();
    return false;
  }
  FoeRecord foe = KnightAsFoe(challenger);
  // Duel settings: the foe's maximum comes from the challenger, both sides may move and flee, and
  // the knight and non-lethal flags are set, which AnswerChallenges clears afterwards.
  Battle.BattleFoeMaxHitPoints = challenger.MaxHitPoints;
  Battle.BattleRange = 0;
  Battle.BattleFirstStrike = 0;
  Battle.BattleMayMove = 1;
  Battle.BattleMayFlee = 1;
  Battle.FoeKindWanted = 0;
  Battle.NarrowFoeLevels = 0;
  Battle.BattleVsKnight = 1;
  Battle.BattleNonLethal = 1;
  ShowFoeStatistics(foe, true);
  const std::string me = Trimmed(Knight.Name), him = Trimmed(challenger.Name);
  {
    StoreLock lock;  // the two lines together in the news
    AddNews(me + " ACCEPTS CHALLENGE!!!!");
    AddNews("    Against: " + him);
  }
  FightBattle(foe);

  // Outcome 0 is recorded when the challenger, the foe here, falls or escapes; 1 when the defender
  // falls, flees, or the battle ends otherwise.
  if (foe.HitPoints < 1) {
    challenger.Whereabouts = challenger.Whereabouts2 = 0;
    AddNews("    Outcome: " + him + " is slain!!!");
    record.Outcome = 0;
  } else if (Battle.BattleFoeEscaped) {
    AddNews("    Outcome: " + him + " accepts defeat...");
    challenger.Whereabouts = challenger.Whereabouts2 = 0;
    challenger.Challenged.clear();
    record.Outcome = 0;
  } else {
    if (Knight.HitPoints <= 0) {
      Knight.HitPoints = 1;
      AddNews("    Outcome: " + me + " accepts defeat with head bowed low...");
    } else if (Battle.BattleKnightFled) {
      AddNews("    Outcome: " + me + " flees the battle in shame!");
    }
    record.Outcome = 1;
  }
  // Both records are saved with at least 1 hit point. Example: a foe who ended at -4 is saved with
  // 1.
  challenger.HitPoints = std::max<std::int16_t>(foe.HitPoints, 1);
  Knight.HitPoints = std::max<std::int16_t>(Knight.HitPoints, 1);
  // The challenger may be in the realm on another node: his record takes
  // the fight's outcome beside what he did meanwhile.
  SaveKnightOver(challengerBefore, challenger);
  SaveKnight(Knight);
  // Closed only after both knights are saved; CloseChallenge first checks that the record is still
  // this challenge.
  CloseChallenge(n, record);
  return true;
}

// Marks record n closed with the fight's outcome while holding the store lock; an n outside
// 1..Count does nothing.
void CloseChallenge(int n, const ChallengeRecord& fought) {
  StoreLock lock;
  const std::string path = DataFile("VRCHALL.VR");
  RecordFile file(path, ChallengeRecordSize, RecordFileMode::Update);
  if (n < 1 || static_cast<std::size_t>(n) > file.Count()) return;
  RecordBytes<ChallengeRecordSize> bytes;
  file.Read(static_cast<std::size_t>(n - 1), bytes);
  ChallengeRecord now = DecodeChallenge(bytes);
  // Revoked, or revoked and issued anew in the same record, while the fight
  // went on: the record is the challenger's new challenge, and stays.
  if (now.Closed != 0 || now.Challenger != fought.Challenger || now.Defender != fought.Defender ||
      now.IssuedOn != fought.IssuedOn)
    return;
  now.Closed = 1;
  now.Outcome = fought.Outcome;
  file.Write(static_cast<std::size_t>(n - 1), EncodeChallenge(now));
}

// Counts every record, open or closed; 0 when the file is missing.
int ChallengeCount() {
  std::string path = DataFile("VRCHALL.VR");
  if (!FileExists(path)) return 0;
  RecordFile file(path, ChallengeRecordSize, RecordFileMode::Read);
  return static_cast<int>(file.Count());
}

// Reads record n, counted from 1, under the shared lock; an n below 1 is a range-check RunError,
// and an n past the end is left to RecordFile::Read.
ChallengeRecord ReadChallenge(int n) {
  StoreLock lock(LockKind::Shared);
  if (n < 1) throw RunError(ErrorCode::RangeCheck, "challenge " + std::to_string(n));
  RecordFile file(DataFile("VRCHALL.VR"), ChallengeRecordSize, RecordFileMode::Read);
  RecordBytes<ChallengeRecordSize> bytes;
  file.Read(static_cast<std::size_t>(n - 1), bytes);
  return DecodeChallenge(bytes);
}

// Numbers, from 1 and in file order, of every record whose Closed flag is 0; empty when the file
// is missing. These are the indices that the lists show and the prompts accept.
std::vector<int> OutstandingChallenges() {
  StoreLock lock(LockKind::Shared);
  std::vector<int> open;
  const std::string path = DataFile("VRCHALL.VR");
  if (!FileExists(path)) return open;
  RecordFile file(path, ChallengeRecordSize, RecordFileMode::Read);
  RecordBytes<ChallengeRecordSize> bytes;
  for (std::size_t i = 0, count = file.Count(); i < count; ++i) {
    file.Read(i, bytes);
    if (DecodeChallenge(bytes).Closed == 0) open.push_back(static_cast<int>(i + 1));
  }
  return open;
}

// Chooses the slot while holding the store lock: the first record with exactly the same challenger
// string, open or closed, otherwise the first closed record, otherwise a new one at the end.
// Example: with records A open, B closed and C open, a save by C overwrites record 3 and one by D
// overwrites record 2; with no closed record, D's becomes record 4.
void SaveChallenge(const ChallengeRecord& record) {
  std::string path = DataFile("VRCHALL.VR");
  StoreLock lock;
  RecordFile file(path, ChallengeRecordSize,
                  FileExists(path) ? RecordFileMode::Update : RecordFileMode::Create);
  const std::size_t count = file.Count();
  std::optional<std::size_t> sameChallenger, firstClosed;
  RecordBytes<ChallengeRecordSize> bytes;
  // The scan stops at the first record with the same challenger; a closed record seen earlier is
  // noted, but the match still wins.
  for (std::size_t i = 0; i < count && !sameChallenger; ++i) {
    file.Read(i, bytes);
    ChallengeRecord c = DecodeChallenge(bytes);
    if (c.Challenger == record.Challenger)
      sameChallenger = i;
    else if (c.Closed != 0 && !firstClosed)
      firstClosed = i;
  }
  file.Write(sameChallenger.value_or(firstClosed.value_or(count)), EncodeChallenge(record));
}
