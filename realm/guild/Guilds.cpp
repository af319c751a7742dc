#include "guild/Guilds.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "door/Door.h"
#include "files/RunError.h"
#include "guild/GuildWork.h"
#include "prompts/Prompts.h"
#include "screen/Colours.h"
#include "scrolls/Scrolls.h"
#include "store/News.h"
#include "store/Store.h"
#include "store/StoreLock.h"
#include "text/Text.h"

namespace {

// Code page 437 frame characters.
constexpr char TopLeft = '\xDA', Line = '\xC4', TopRight = '\xBF', Bar = '\xB3', TeeLeft = '\xC3',
               TeeRight = '\xB4', BottomLeft = '\xC0', BottomRight = '\xD9', Shade = '\xB0';

constexpr int PageLines = 9;
const MenuRow Separator{{}, true};

std::string Trimmed(std::string_view s) { return Strip(s, 'B', ' '); }

int GuildCount() { return static_cast<int>(Lists.Guilds.size()); }

// The knight's guild number. A record naming no guild of the list (a damaged
// PLAYERS.VR) would otherwise read or rewrite another guild's record.
int KnightsGuild() {
  if (Knight.Guild < 1 || Knight.Guild > GuildCount())
    throw RunError(ErrorCode::RangeCheck, "the knight's guild " + std::to_string(Knight.Guild) +
                                              " is not in the list of " + std::to_string(GuildCount()));
  return Knight.Guild;
}

int MembersOf(int guild) {
  int members = 0;
  for (const KnightEntry& entry : Lists.Roster)
    if (entry.Guild == guild) ++members;
  return members;
}

void EchoKey(char key) { WriteColourLn(White, 0, key == '\r' ? std::string() : std::string(1, key)); }

// A (y/N) question answered by one key, echoed; true for Y.
bool AskYesNo() {
  char key = MenuKey("YN\r");
  EchoKey(key == 'Y' ? 'Y' : 'N');
  return key == 'Y';
}

// An item of a box: one blank after the bar, then " [K]" and the text padded
// to the item width.
MenuRow Item(char key, std::string_view text, int itemWidth) {
  MenuRow row = MenuItem(key, text, itemWidth + 4);
  row.Segments.insert(row.Segments.begin(), MenuSegment{Yellow, " "});
  return row;
}

void Rule(char left, int width, char right) {
  WriteColour(Yellow, 0, std::string(1, left) + std::string(static_cast<std::size_t>(width), Line) + right);
}

// The shadowed box with, in place of a title, lines of a label in yellow and a
// value in white, both on blue.
void HeaderBox(int width, const std::vector<std::pair<std::string, std::string>>& header,
               const std::vector<MenuRow>& rows) {
  auto shade = [] { WriteColourLn(DarkGrey, 0, std::string(1, Shade)); };
  Rule(TopLeft, width, TopRight);
  DoorNewLine();
  for (const auto& [label, value] : header) {
    WriteColour(Yellow, 0, std::string(1, Bar));
    WriteColour(Yellow, Blue, label);
    WriteColour(White, Blue, value);
    WriteColour(Yellow, 0, std::string(1, Bar));
    shade();
  }
  Rule(TeeLeft, width, TeeRight);
  shade();
  for (const MenuRow& row : rows) {
    if (row.Separator) {
      Rule(TeeLeft, width, TeeRight);
      shade();
      continue;
    }
    WriteColour(Yellow, 0, std::string(1, Bar));
    for (const MenuSegment& s : row.Segments) WriteColour(s.Fg, 0, s.Text);
    WriteColour(Yellow, 0, std::string(1, Bar));
    shade();
  }
  Rule(BottomLeft, width, BottomRight);
  shade();
  WriteColourLn(DarkGrey, 0, " " + std::string(static_cast<std::size_t>(width + 2), Shade));
}

// ------------------------------------------------------------ paged lists --

using Shown = std::function<bool(int)>;

// The numbers a page starting at start shows (at most nine, up to last);
// after is set to the number the walk stopped at.
std::vector<int> PageFrom(int start, int last, const Shown& shown, int& after) {
  std::vector<int> page;
  int n = start;
  for (; n <= last && static_cast<int>(page.size()) < PageLines; ++n)
    if (shown(n)) page.push_back(n);
  after = n;
  return page;
}

// N: the first shown number from after on; when none is left the last one
// stepped over; at the end of the list the page stays.
int NextPageStart(int start, int after, int last, const Shown& shown) {
  if (after > last) return start;
  int n = after;
  while (n <= last && !shown(n)) ++n;
  return n <= last ? n : last;
}

// P: back from after past ten shown numbers, or to the first.
int PreviousPageStart(int after, const Shown& shown) {
  int n = after, passed = 0;
  while (passed < 10 && n > 1) {
    --n;
    if (shown(n)) ++passed;
  }
  return n;
}

// Pages through a list: draw shows the page from start and answers the
// number after it.
void PageThrough(int last, const Shown& shown, const std::function<int(int)>& draw, int promptWidth) {
  constexpr std::string_view keys = "\rDNP";
  int start = 1;
  for (;;) {
    DoorClearScreen();
    MenuStopKeys(keys);
    int after = draw(start);
    WriteColour(LightGreen, 0, CentreLine(" Thy Choice? ", promptWidth));
    switch (MenuKey(keys)) {
      case 'N':
        WriteColourLn(White, 0, "NEXT");
        start = NextPageStart(start, after, last, shown);
        break;
      case 'P':
        WriteColourLn(White, 0, "PREV");
        start = PreviousPageStart(after, shown);
        break;
      case 'D':
        WriteColourLn(White, 0, "DONE");
        return;
      default:
        DoorNewLine();  // Return or "?": the page again
        break;
    }
  }
}

// ------------------------------------------------------------- the choices --

// A refusal: the message in white, a line end and the pause; nothing changed.
bool Refuse(std::string_view message) {
  WriteColourLn(White, 0, message);
  PressReturn();
  return false;
}

// The guild whose name, upper-cased and trimmed, is the typed one: the last
// such guild, listed or not; 0 when none.
int GuildNamed(const std::string& typed) {
  int chosen = 0;
  for (const GuildItem& guild : Lists.Guilds)
    if (NameKey(guild.GuildName) == NameKey(typed)) chosen = guild.GuildNumber;
  return chosen;
}

// The last roster entry with the typed name; 0 when none.
int KnightNamed(const std::string& typed) {
  int chosen = 0;
  for (const KnightEntry& entry : Lists.Roster)
    if (NameKey(entry.Name) == NameKey(typed)) chosen = entry.Ordinal;
  return chosen;
}

// Takes the knight from his guild into the new one, in this order: the old
// guild's tally (he still counts there), the knight saved, then both records'
// counts moved.
void MoveToGuild(int newGuild, GuildRecord newRecord) {
  const int oldGuild = KnightsGuild();
  TallyLeader(oldGuild);
  Knight.VotedFor.clear();
  Knight.Guild = static_cast<std::uint8_t>(newGuild);
  Knight.GoldInHand = GoldPlus(Knight.GoldInHand, -static_cast<std::int64_t>(newRecord.MembershipFee));
  SaveKnight(Knight);
  // Both counts move on the records as they stand now: another node may
  // have changed either since they were read.
  UpdateGuild(oldGuild, [](GuildRecord& r) { r.MemberCount = static_cast<std::int16_t>(r.MemberCount - 1); });
  UpdateGuild(newGuild, [](GuildRecord& r) { r.MemberCount = static_cast<std::int16_t>(r.MemberCount + 1); });
  StoreLock lock;  // the two lines together in the news
  AddNews(Trimmed(Knight.Name) + " changes Guild Allegiance");
  AddNews("     and joins the " + Trimmed(newRecord.GuildName));
}

// The E of the change of guild: the name typed, the checks, the fee; true
// when the knight paid and moved.
bool ApplyToGuild() {
  DoorNewLine();
  WriteColourLn(Yellow, 0, CentreLine("To insure thy true Choice of Guilds,"));
  WriteColourLn(Yellow, 0, CentreLine("thou art required to type the complete name of the guild..."));
  DoorNewLine();
  WriteColour(LightGreen, 0, " ENTER the NAME of the Guild: ");
  std::string typed = DoorReadLine("", 1, 35);
  DoorNewLine();

  const int guild = GuildNamed(typed);
  if (guild == 0) return Refuse(" That Guild is not within this kingdom!! ");
  GuildRecord record = ReadGuild(guild);
  if (record.LevelNeeded > Knight.Level)
    return Refuse(" Thou hast not the Level Status to join this guild! ");
  if (record.MemberCount > 99) {
    WriteColourLn(White, 0, " The guild chosen is filled to capacity with Knights..");
    return Refuse(" Perhaps thou should apply to this guild at a later date.");
  }
  const std::string fee = IntToStr(record.MembershipFee);
  if (Knight.GoldInHand < record.MembershipFee)
    return Refuse(CentreLine("Thou hast not the " + fee + " gold for membership.. "));

  WriteColourLn(Yellow, 0, CentreLine("The Membership Fee to join the guild is " + fee + " gold.. "));
  WriteColour(LightGreen, 0, CentreLine("Dost thou pay the fee? (y/N)    ") + " ");
  if (MenuKey("YN\r") != 'Y') {
    WriteColourLn(White, 0, "Nay!");
    return false;
  }
  WriteColourLn(White, 0, "Yea!");
  // " DONE! " ends the knave's line once the move is made.
  WriteColour(Yellow, 0, CentreLine("Thou dost hire a knave to move thy belongings..."));
  MoveToGuild(guild, record);
  WriteColourLn(White, 0, " DONE! ");
  PressReturn();
  return true;
}

// The E of the voting booth: the name typed, the checks, the vote and its tally.
void CastVote() {
  DoorClearScreen();
  DoorNewLine();
  WriteColourLn(Yellow, 0, CentreLine("To insure thy true Choice of Leadership,"));
  WriteColourLn(Yellow, 0, CentreLine("thou art required to type the complete name of the Knight..."));
  DoorNewLine();
  WriteColour(LightGreen, 0, " ENTER the NAME of the Knight: ");
  std::string typed = DoorReadLine("", 1, 35);
  DoorNewLine();

  const int guild = KnightsGuild();
  RefreshRoster();
  const int chosen = KnightNamed(typed);
  if (chosen == 0) {
    Refuse(" That Knight is not within this kingdom!! ");
    return;
  }
  const KnightEntry& candidate = RosterEntry(chosen);
  if (candidate.Guild != guild) {
    Refuse(" That Knight is not a member of thy guild!!");
    return;
  }
  const std::string choice = LeftPart(candidate.Name, 35);

  GuildRecord record = ReadGuild(guild);
  WriteColour(Yellow, 0, CentreLine("Tallying Votes..."));
  const std::string oldLeader = record.Leader;
  Knight.VotedFor = choice;
  SaveKnight(Knight);
  const bool tie = TallyLeader(guild);
  record = ReadGuild(guild);
  WriteColourLn(White, 0, " DONE!");
  DoorNewLine();

  WriteColour(White, 0, PadLeft("RESULTS:", 35));
  if (tie)
    WriteColourLn(Yellow, 0, " TIE! ");
  else if (NameKey(record.Leader) == "NO LEADER")
    WriteColourLn(Yellow, 0, " LEADERLESS!!!! ");
  else
    WriteColourLn(Yellow, 0, " SUCCESS!! ");
  {
    StoreLock lock;  // the two lines together in the news
    AddNews("A VOTE is tallied for the " + Trimmed(record.GuildName));
    AddNews("     The resulting leader: " + Trimmed(record.Leader));
  }

  WriteColourLn(White, 0, CentreLine(std::string(60, '-')));
  WriteColour(LightRed, 0, "       Old Leader: ");
  WriteColourLn(Yellow, 0, oldLeader);
  WriteColour(LightCyan, 0, "       Thy Vote:   ");
  WriteColourLn(Yellow, 0, choice);
  WriteColour(LightGreen, 0, "       New Leader: ");
  WriteColourLn(White, 0, record.Leader);
  DoorNewLine();
  PressReturn();
}

}  // namespace

void HallOfKnights() {
  DoorClearScreen();
  ShopIntro(6);
  DoorNewLine();
  PressReturn();
  constexpr std::string_view keys = "\rAEQSV";
  for (;;) {
    MenuStopKeys(keys);
    BoxedMenu(40, "Ye Kingdom's HALL of KNIGHTS",
              {Item('E', "nter Thy Guild's Hall", 35), Item('A', "pply for Guild Membership", 35),
               Item('V', "iew the list of Guilds", 35), Item('Q', "uit to the Courtyard", 35)});
    WriteColour(LightGreen, 0, CentreLine("Thy Choice?", 41));
    const char key = MenuKey(keys);
    EchoKey(key);
    switch (key) {
      case 'E':
        GuildHall();
        break;
      case 'A':
        ChangeGuild();
        break;
      case 'V':
        ListGuilds();
        break;
      case 'Q':
        return;
      default:
        break;  // S, Return and "?" draw the menu again
    }
  }
}

void ListGuilds() {
  // The last guild of the file is never listed, nor one needing level 255.
  const int last = GuildCount() - 1;
  const Shown listed = [](int guild) { return GuildEntry(guild).LevelNeeded < 255; };
  PageThrough(
      last, listed,
      [&](int start) {
        int after = 0;
        std::vector<MenuRow> rows;
        for (int guild : PageFrom(start, last, listed, after)) {
          const GuildItem& entry = GuildEntry(guild);
          rows.push_back(MenuRow{{{Yellow, "  "},
                                  {White, PadRight(entry.GuildName, 40)},
                                  {LightCyan, "LEVEL: "},
                                  {White, PadLeft(IntToStr(entry.LevelNeeded), 3) + "  "}}});
        }
        rows.push_back(Separator);
        rows.push_back(PageKeysRow(2, 26));
        BoxedMenu(54, "Ye Kingdom Guilds", rows);
        return after;
      },
      55);
}

void ListGuildKnights(int guild) {
  RefreshRoster();
  const GuildRecord record = ReadGuild(guild);
  const int last = RosterCount();
  const Shown member = [guild](int knight) { return RosterEntry(knight).Guild == guild; };
  PageThrough(
      last, member,
      [&](int start) {
        int after = 0;
        std::vector<MenuRow> rows;
        for (int knight : PageFrom(start, last, member, after)) {
          const KnightEntry& entry = RosterEntry(knight);
          MenuRow row{{{Yellow, "  "}, {White, PadRight(entry.Name, 41)}}};
          if (entry.HitPoints <= 0)
            row.Segments.push_back({LightRed, " DEAD! "});
          else
            row.Segments.push_back({White, std::string(7, ' ')});
          rows.push_back(std::move(row));
        }
        rows.push_back(Separator);
        rows.push_back(PageKeysRow(2, 22));
        HeaderBox(
            50,
            {{"Knights of: ", PadRight(record.GuildName, 38)}, {"Leader:     ", PadRight(record.Leader, 38)}},
            rows);
        return after;
      },
      51);
}

void ChangeGuild() {
  DoorClearScreen();
  DoorNewLine();
  WriteColour(Yellow, 0, "   Thou art already a member of the guild: ");
  WriteColourLn(White, 0, Strip(GuildEntry(KnightsGuild()).GuildName, 'R', ' '));
  WriteColour(LightGreen, 0, "   Art thou sure thou wouldst change thy allegiance? (y/N) ");
  if (!AskYesNo()) return;

  constexpr std::string_view keys = "\rELQ";
  for (;;) {
    MenuStopKeys(keys);
    BoxedMenu(40, "Changing Guilds?",
              {Item('E', "nter the NAME of the Guild", 35), Item('L', "ist of Guilds", 35),
               Item('Q', "uit to the Hall of Knights", 35)});
    WriteColour(LightGreen, 0, CentreLine("Thy Choice? ", 40));
    const char key = MenuKey(keys);
    EchoKey(key);
    if (key == 'Q') return;
    if (key == 'L') ListGuilds();
    // A paid fee ends the change: back to the Hall of Knights.
    if (key == 'E' && ApplyToGuild()) return;
  }
}

void GuildHall() {
  const int guild = KnightsGuild();
  RefreshRoster();
  GuildRecord record = ReadGuild(guild);
  if (RosterCount() > 0)
    record = UpdateGuild(guild, [&](GuildRecord& r) {
      RefreshRoster();
      r.MemberCount = static_cast<std::int16_t>(MembersOf(guild));
    });
  constexpr std::string_view keys = "GJLQRSV";
  for (;;) {
    MenuStopKeys(keys);
    HeaderBox(50,
              {{"GUILD:    ", PadRight(Strip(record.GuildName, 'R', ' '), 40)},
               {"LEADER:   ", PadRight(Strip(record.Leader, 'R', ' '), 40)}},
              {Item('L', "ists Knights of the Guild", 45), Item('G', "uild Scrolls and Messages", 45),
               Item('V', "ote for Leadership", 45), Item('S', "ign up for mercenary work", 45),
               Item('J', "oin a Border March", 45), Item('R', "est overnight in thy Guild", 45),
               Item('Q', "uit to the HALL of KNIGHTS", 45)});
    WriteColour(LightGreen, 0, CentreLine("Thy Choice?", 51));
    const char key = MenuKey(keys);
    EchoKey(key);
    switch (key) {
      case 'L':
        ListGuildKnights(guild);
        break;
      case 'G':
        GuildScrollMenu(guild);
        break;
      case 'V':
        VoteForLeader();
        record = ReadGuild(guild);
        break;
      case 'S':
        MercenaryWork();
        break;
      case 'J':
        BorderMarch();
        break;
      case 'R':
        RestInGuild();
        break;
      case 'Q':
        return;
      default:
        break;  // "?": the menu again
    }
  }
}

void VoteForLeader() {
  DoorClearScreen();
  if (!Trimmed(Knight.VotedFor).empty()) {
    DoorNewLine();
    WriteColour(Yellow, 0, "   Thou hast already cast thy vote for ");
    WriteColourLn(White, 0, Strip(Knight.VotedFor, 'R', ' '));
    WriteColour(LightGreen, 0, "   Art thou sure thou wouldst change thy vote? (y/N) ");
    if (!AskYesNo()) return;
  }
  constexpr std::string_view keys = "\rELQ";
  for (;;) {
    MenuStopKeys(keys);
    BoxedMenu(40, " Ye Guild's Voting Booth",
              {Item('E', "nter the NAME of the Knight", 35), Item('L', "ist of Guild's Knights", 35),
               Item('Q', "uit to thy Guild", 35)});
    WriteColour(LightGreen, 0, CentreLine("Thy Choice? ", 40));
    const char key = MenuKey(keys);
    EchoKey(key);
    if (key == 'Q') return;
    if (key == 'L') ListGuildKnights(KnightsGuild());
    // After a vote, cast or refused, the booth's menu comes again.
    if (key == 'E') CastVote();
  }
}

bool TallyLeader(int guild) {
  // One step under the store lock: every member's vote as it stands now.
  StoreLock lock;
  RefreshRoster();
  GuildRecord record = ReadGuild(guild);
  std::vector<int> members;  // ordinals, in roster order
  for (const KnightEntry& entry : Lists.Roster)
    if (entry.Guild == guild) members.push_back(entry.Ordinal);
  if (members.empty()) return false;

  // Every member counts, however many the guild holds.
  std::vector<int> votes(members.size(), 0);
  auto memberIndex = [&](int ordinal) -> int {
    for (std::size_t i = 0; i < members.size(); ++i)
      if (members[i] == ordinal) return static_cast<int>(i);
    return -1;
  };
  for (int ordinal : members) {
    const KnightEntry& voter = RosterEntry(ordinal);
    if (Trimmed(voter.VotedFor).empty()) continue;
    const int named = FindKnightByName(voter.VotedFor);
    const int index = named > 0 ? memberIndex(named) : -1;
    if (index >= 0) {
      ++votes[static_cast<std::size_t>(index)];
      continue;
    }
    // A vote for no member of the guild is stale: emptied in the voter's
    // stored record only.
    UpdateKnight(voter.RecordNumber, [](KnightRecord& stored) { stored.VotedFor.clear(); });
  }

  int best = 0, winner = -1;
  for (std::size_t i = 0; i < votes.size(); ++i)
    if (votes[i] > best) {
      best = votes[i];
      winner = static_cast<int>(i);
    }
  bool tie = false;
  for (std::size_t i = 0; i < votes.size(); ++i)
    if (static_cast<int>(i) != winner && votes[i] == best) tie = true;

  record.Leader =
      tie ? PadRight("No Leader ", 35) : RosterEntry(members[static_cast<std::size_t>(winner)]).Name;
  WriteGuild(guild, record);
  return tie;
}
