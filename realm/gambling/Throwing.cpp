// Dagger Toss and Dragon Spikes: a round is drawn at fixed places of the
// caller's screen (rows and columns below are 1-based), so these games are
// only offered to callers in ANSI mode.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "door/Door.h"
#include "gambling/Gambling.h"
#include "prompts/Prompts.h"
#include "random/Random.h"
#include "screen/Colours.h"
#include "store/Store.h"
#include "tavern/Tavern.h"
#include "text/Text.h"

namespace {

// Code page 437 frame characters.
constexpr char H = '\xC4', V = '\xB3', TopLeft = '\xDA', TopRight = '\xBF';

// The seven columns of a target, the middle one its centre.
constexpr char TargetChars[7] = {'(', '(', '(', 'O', ')', ')', ')'};
constexpr int TargetColours[7] = {LightRed, LightGreen, LightBlue, DarkGrey, LightBlue, LightGreen, LightRed};

void DrawTarget(int centre, int row) {
  for (int i = 0; i < 7; ++i)
    WriteAt(centre - 3 + i, row, TargetColours[i], 0, std::string(1, TargetChars[i]));
}

// Draws again a target's character that a moving marker left; true when the
// column is one of the target's.
bool RedrawTarget(int centre, int column, int row) {
  const int i = column - (centre - 3);
  if (i < 0 || i > 6) return false;
  WriteAt(column, row, TargetColours[i], 0, std::string(1, TargetChars[i]));
  return true;
}

void Keys(std::initializer_list<std::pair<int, const char*>> pieces) {
  for (const auto& [fg, text] : pieces) WriteColour(fg, 0, text);
}

struct Throws {
  int Knight;    // distance of the knight's throw from the centre
  int Opponent;  // distance of his opponent's
};

// The frame both games share: instructions, then rounds of 20 gold while the
// caller bets and has the gold.
void PlayThrowingGame(const char* name, void (*instructions)(), Throws (*round)()) {
  std::int32_t gold = Knight.GoldInHand;
  DoorClearScreen();
  DoorNewLine();
  WriteCentredLn(White, name);
  DoorNewLine();
  WriteColour(LightGreen, 0, CentreLine("Dost thou need instructions? (Y/n)"));
  if (TavernAnswer("YN\r") != 'N') instructions();
  for (;;) {
    DoorClearScreen();
    DoorNewLine();
    DoorNewLine();
    WriteColour(Yellow, 0, CentreLine("Gold in thy hand:      "));
    WriteColourLn(White, 0, " " + IntToStr(gold));
    DoorNewLine();
    WriteColour(Yellow, 0, CentreLine("Dost thou wish to bet the 20 gold to throw? (y/N)"));
    if (TavernAnswer("YN\r") != 'Y' || gold < ThrowWager) break;
    gold -= ThrowWager;
    const Throws throws = round();
    const ThrowScore score = ScoreThrows(throws.Knight, throws.Opponent);
    for (const ScoreLine& line : score.Lines) WriteCentredLn(line.Fg, line.Text);
    gold = AddGold(gold, score.Returned);
    PressReturn();
    DoorNewLine();
  }
  DoorClearScreen();
  if (gold < ThrowWager) WriteColour(Yellow, 0, CentreLine("Thou dost not have the gold to play..."));
  DoorNewLine();
  DoorNewLine();
  WriteColour(White, 0, CentreLine("Thou dost leave the game with " + IntToStr(gold) + " Gold..."));
  Knight.GoldInHand = gold;
  DoorNewLine();
  DoorNewLine();
  DoorNewLine();
  PressReturn();
}

void InstructionsOpening(const char* name, const char* game) {
  DoorClearScreen();
  DoorNewLine();
  DoorNewLine();
  WriteCentredLn(White, name);
  DoorNewLine();
  WriteCentredLn(Yellow, std::string("One of the oldest games in the realm, ") + game + " is a test");
  WriteCentredLn(Yellow, "of skill and luck..");
  DoorNewLine();
}

void InstructionsClosing() {
  WriteCentredLn(LightCyan, "The Wager (20 Gold) is placed before the spike is thrown...");
  DoorNewLine();
  PressReturn();
}

// ------------------------------------------------------------ Dagger Toss --

constexpr int KnightDaggerRow = 8, OpponentDaggerRow = 12;

void DaggerTossInstructions() {
  InstructionsOpening("DAGGER TOSS", "Dagger Tossing");
  WriteCentredLn(LightCyan, "Facing the target, the object of the game is to hurl a dagger across");
  WriteCentredLn(LightCyan, "the 30 foot distance to strike the target as close to the center as");
  WriteCentredLn(LightCyan, "possible.");
  DoorNewLine();
  WriteCentredLn(Yellow, "Bear in mind that thy throw will be altered by the force of the wind.");
  DoorNewLine();
  InstructionsClosing();
}

// The frame above the dagger's row and its target.
void DrawDaggerRange(int row) {
  WriteAt(11, row - 1, LightGreen, 0, TopLeft + std::string(44, H) + TopRight);
  WriteAt(11, row, LightGreen, 0, std::string(1, V));
  DrawTarget(DaggerCentre, row);
  WriteAt(56, row, LightGreen, 0, std::string(1, V));
  WriteAt(58, row, LightGreen, 0, "  ");
}

// A marker moved from one column of its row to another: the old place is
// blanked, or shows its target character again.
void MoveDagger(int from, int to, int row, int fg) {
  if (!RedrawTarget(DaggerCentre, from, row)) WriteAt(from, row, fg, 0, " ");
  WriteAt(to, row, fg, 0, "*");
}

// The flight of a dagger thrown from column against the wind: a drift of up
// to |wind| div 40 steps, leaving a trail whose colour tells how long it was.
int DaggerFlight(int column, int wind, int row) {
  int steps = Random(std::abs(wind) / 40);
  if (steps == 0) steps = Random(2);
  const int trail = steps <= 5 ? White : steps <= 10 ? LightGrey : DarkGrey;
  int force = wind;
  for (int i = 0; i < steps; ++i) {
    DoorDelay(10);
    const int next = DaggerDrift(column, force);
    if (next != column) RedrawTarget(DaggerCentre, column, row);
    column = next;
    WriteAt(column, row, trail, 0, "-");
    DoorDelay(100);
  }
  return column;
}

Throws DaggerTossRound() {
  DoorClearScreen();
  DoorNewLine();
  WriteCentredLn(White, "Available Commands: ");
  DoorNewLine();
  Keys({{LightBlue, "          ["},
        {White, "L"},
        {LightBlue, "]"},
        {LightCyan, "eft     "},
        {LightBlue, "["},
        {White, "R"},
        {LightBlue, "]"},
        {LightCyan, "ight          "},
        {LightBlue, "["},
        {White, "SPACEBAR"},
        {LightBlue, "]"},
        {LightCyan, " Throw "}});
  DoorNewLine();
  DoorNewLine();

  const int wind = Random(1000) - 500;
  WriteColour(Yellow, 0, CentreLine("WIND", 65));
  if (wind >= 1)
    WriteAt(40, 6, White, 0, IntToStr(wind) + ">>");
  else
    WriteAt(20, 6, White, 0, "<<" + IntToStr(-wind));

  // The knight aims...
  DrawDaggerRange(KnightDaggerRow);
  int column = DaggerCentre;
  WriteAt(column, KnightDaggerRow, Yellow, 0, "*");
  DoorGotoXY(KnightDaggerRow, 58);
  for (char key; (key = TavernAnswer(" LR")) != ' ';) {
    const int to = key == 'L' ? column - 1 : column + 1;
    if (to < DaggerLeftmost || to > DaggerRightmost) continue;
    MoveDagger(column, to, KnightDaggerRow, Yellow);
    column = to;
    DoorGotoXY(KnightDaggerRow, 58);
  }
  // ...and throws.
  column = DaggerFlight(column, wind, KnightDaggerRow);
  WriteAt(column, KnightDaggerRow, Yellow, 0, "+");
  DoorNewLine();
  const int knightDistance = std::abs(column - DaggerCentre);

  // The opponent aims against the wind, then throws.
  DrawDaggerRange(OpponentDaggerRow);
  int theirs = DaggerCentre;
  WriteAt(theirs, OpponentDaggerRow, LightMagenta, 0, "*");
  int force = -wind;
  int moves = std::abs(force) / 30;
  if (moves == 0) moves = Random(2);
  for (int i = 0; i < moves; ++i) {
    DoorDelay(10);
    const int to = DaggerDrift(theirs, force);
    if (to != theirs) MoveDagger(theirs, to, OpponentDaggerRow, LightMagenta);
    theirs = to;
    DoorDelay(200);
  }
  theirs = DaggerFlight(theirs, wind, OpponentDaggerRow);
  WriteAt(theirs, OpponentDaggerRow, LightMagenta, 0, "+");
  DoorNewLine();
  return {knightDistance, std::abs(theirs - DaggerCentre)};
}

// ---------------------------------------------------------- Dragon Spikes --

constexpr int KnightTrackRow = 5, OpponentTrackRow = 10;
constexpr int GaugeLeftmost = 2, GaugeRightmost = 16, GaugeStart = 8, TrackCursor = 72;

void DragonSpikesInstructions() {
  InstructionsOpening("DRAGON SPIKES", "Dragon Spikes");
  for (const char* line : {"The \"Spikes\" are the teeth of long dead dragons said to have been",
                           "slain by knights of the realm with naught but a sword."})
    WriteCentredLn(LightCyan, line);
  DoorNewLine();
  for (const char* line :
       {"The object of the game is to hurl a two-foot spike as accurately",
        "as possible across the 30 foot chasm known as the Dragon Wake.",
        "Strong drafts of air from the sides of the chasm will alter the",
        "course of the tooth as it travels.",
        "On the other side of the chasm, a board with multi-coloured rings",
        "is placed for the spikes to penetrate.",
        "The idea is to get your spike stuck in the board as close to the", "centre as possible."})
    WriteCentredLn(LightCyan, line);
  DoorNewLine();
  InstructionsClosing();
}

// The track: its frame on the row above (written from the first column), the
// strength gauge at columns 1-17, the chasm, and the board at 55-71.
void DrawTrack(int row) {
  WriteAt(1, row - 1, LightGreen, 0, TopLeft + std::string(15, H) + TopRight + " ");
  WriteColour(White, 0, "\xC4 \xC4 \xC4 \xC4 \xC4");
  WriteColour(LightGrey, 0, " \xC4 \xC4 \xC4 \xC4 \xC4");
  WriteColour(DarkGrey, 0, " - - - - - - - - ");
  WriteColourLn(LightGreen, 0, TopLeft + std::string(15, H) + TopRight);
  for (int column : {1, 17, 55, 71}) WriteAt(column, row, LightGreen, 0, std::string(1, V));
  DrawTarget(SpikeCentre, row);
  WriteAt(72, row, LightGreen, 0, " ");
}

void MoveGauge(int from, int to, int row, int fg) {
  WriteAt(from, row, fg, 0, " ");
  WriteAt(to, row, fg, 0, "*");
}

// Throws a spike with the gauge at column gauge; answers where it lands.
int ThrowSpike(int gauge, int gust, int row, int fg) {
  WriteAt(gauge, row, fg, 0, "*");
  WriteAt(gauge + 1, row, White, 0, "=");
  int x = gauge + 2;
  const int steps = SpikeLanding(x, gust) - x;
  for (int i = 1; i <= steps; ++i) {
    WriteAt(x, row, White, 0, " ");
    ++x;
    WriteAt(x, row, i <= 30 ? White : i <= 40 ? LightGrey : DarkGrey, 0, "-");
    const int left = x - 1;
    if (left == 17 || left == 55)
      WriteAt(left, row, LightGreen, 0, std::string(1, V));
    else
      RedrawTarget(SpikeCentre, left, row);
    DoorGotoXY(row, TrackCursor);
    DoorDelay(50);
  }
  WriteAt(x, row, fg, 0, "+");
  DoorNewLine();
  DoorNewLine();
  return x;
}

Throws DragonSpikesRound() {
  DoorClearScreen();
  DoorNewLine();
  Keys({{LightBlue, "["},
        {White, "L"},
        {LightBlue, "]"},
        {LightCyan, "eft    "},
        {LightBlue, "["},
        {White, "R"},
        {LightBlue, "]"},
        {LightCyan, "ight"}});
  WriteColourLn(Yellow, 0, CentreLine(">> Thy Throw <<", 38));
  Keys({{LightBlue, "["}, {White, "SPACEBAR"}, {LightBlue, "]"}});
  WriteColourLn(LightCyan, 0, " Throw                                           TARGET");

  // The knight sets the strength of his throw against a gust he cannot see.
  int gust = Random(30) - 15;
  DrawTrack(KnightTrackRow);
  int gauge = GaugeStart;
  WriteAt(gauge, KnightTrackRow, Yellow, 0, "*");
  DoorGotoXY(KnightTrackRow, TrackCursor);
  for (char key; (key = TavernAnswer(" LR")) != ' ';) {
    const int to = key == 'L' ? gauge - 1 : gauge + 1;
    if (to < GaugeLeftmost || to > GaugeRightmost) continue;
    MoveGauge(gauge, to, KnightTrackRow, Yellow);
    gauge = to;
    DoorGotoXY(KnightTrackRow, TrackCursor);
  }
  const int knightDistance = std::abs(ThrowSpike(gauge, gust, KnightTrackRow, Yellow) - SpikeCentre);

  WriteCentredLn(LightMagenta, ">> Thy Opponent's Throw <<");
  DoorNewLine();
  DrawTrack(OpponentTrackRow);
  gust = Random(30) - 15;
  gauge = GaugeStart;
  WriteAt(gauge, OpponentTrackRow, LightMagenta, 0, "*");
  const int moves = Random(9);
  const int step = Random(2) == 0 ? -1 : 1;
  for (int i = 0; i < moves; ++i) {
    const int to = gauge + step;
    if (to < GaugeLeftmost || to > GaugeRightmost) break;
    MoveGauge(gauge, to, OpponentTrackRow, LightMagenta);
    gauge = to;
  }
  const int opponentDistance =
      std::abs(ThrowSpike(gauge, gust, OpponentTrackRow, LightMagenta) - SpikeCentre);
  return {knightDistance, opponentDistance};
}

}  // namespace

ThrowScore ScoreThrows(int knightDistance, int opponentDistance) {
  auto win = [](int gold) { return ScoreLine{Yellow, " Thou dost win " + IntToStr(gold) + " gold!! "}; };
  const int dk = knightDistance, dopp = opponentDistance;
  if (dopp < dk) return {{{Yellow, " Thy opponent has a better throw..  Thou dost lose thy gold.."}}, 0};
  if (dopp == dk && dk > 0)
    return {{{Yellow, " Thou hast tied thy opponent..  Thou keepest thy gold.."}}, 20};
  if (dopp == dk) return {{{White, " Two Perfect Throws!! "}, win(40)}, 40};
  if (dk == 0) return {{{White, " Thou hast landed a perfect throw!! "}, win(50)}, 50};
  if (dk == 1) return {{{White, " Thou art closer to the mark! "}, win(40)}, 40};
  if (dk == 2) return {{{White, " Thou art closer to the mark! "}, win(30)}, 30};
  return {{{White, " Thou hast beaten thy opponent yet missed the board.. "},
           {Yellow, " Thou dost keep thy gold... "}},
          20};
}

int DaggerDrift(int column, int& force) {
  if (force < 0) {
    force = -Random(-force);
    return std::max(column - 1, DaggerLeftmost);
  }
  force = Random(force);
  return std::min(column + 1, DaggerRightmost);
}

int SpikeLanding(int start, int gust) {
  int landing = start + gust + 54;
  if (landing < 55) landing = start + 55;
  // A throw that stops in the chasm's last columns or passes the board
  // still lands on the board's rings.
  return std::clamp(landing, SpikeNearest, SpikeFarthest);
}

void DaggerToss() { PlayThrowingGame("DAGGER TOSS", DaggerTossInstructions, DaggerTossRound); }

void DragonSpikes() { PlayThrowingGame("DRAGON SPIKES", DragonSpikesInstructions, DragonSpikesRound); }
