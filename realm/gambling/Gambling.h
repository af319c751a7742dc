#pragma once
// The tavern's gambling room: Marrow Money (three Daemon Teeth), Daemon
// Squares (a board of 80 squares), and for callers with ANSI the two throwing
// games, Dagger Toss and Dragon Spikes, which draw at fixed screen places.
// Every game plays with a copy of the knight's gold in hand and stores it back
// when the caller leaves it; gambling costs no turns, and the caller saves.
//
// A place of the realm: it may use the rules, the store, the prompts, the door
// layer and common/, and the other places.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The tavern's G: the Gambler's Corner, until Q.
void GamblersCorner();
void MarrowMoney();
void DaemonSquares();
void DaggerToss();
void DragonSpikes();

// Asks for a whole number in low..high (a line of at most as many characters
// as high has digits) until one comes; anything not a number counts as 0.
int AskNumber(std::string_view prompt, int low, int high);

// ------------------------------------------------------------------ rules --

// gold + amount, held within the signed 32-bit range instead of wrapping.
std::int32_t AddGold(std::int32_t gold, std::int64_t amount);

// The most Marrow Money takes in one wager.
inline constexpr int MaxWager = 32767;
// What a wager brings by the number of teeth that match: -wager, 0, wager or
// 2 x wager.
std::int64_t MarrowMoneyWinnings(int matches, int wager);

inline constexpr int DaemonSquaresFee = 10;
// The payout for the number of the player's 8 squares the Daemon spat upon.
int DaemonSquaresPayout(int wet);

inline constexpr int ThrowWager = 20;
// A line of a throwing game's scoring, centred, in its colour.
struct ScoreLine {
  int Fg;
  std::string Text;
};
struct ThrowScore {
  std::vector<ScoreLine> Lines;
  int Returned;  // gold handed back, the wager included
};
// The scoring of a round by the distances from the centre of the knight's
// throw and of his opponent's.
ThrowScore ScoreThrows(int knightDistance, int opponentDistance);

// Dagger Toss: the columns a dagger keeps to on its row, and the target's centre.
inline constexpr int DaggerLeftmost = 12, DaggerRightmost = 55, DaggerCentre = 33;
// One step of a dagger's drift: a force below 0 is weakened to -Random(-force)
// and moves the dagger a column left, any other to Random(force) and a column
// right, never past the outer columns. Answers the new column.
int DaggerDrift(int column, int& force);

// Dragon Spikes: the target's centre, and the columns a spike lands within.
inline constexpr int SpikeCentre = 63, SpikeNearest = 59, SpikeFarthest = 69;
// The column a spike thrown from start with this gust lands on: start + gust +
// 54, or start + 55 when that falls short of column 55, always within
// SpikeNearest..SpikeFarthest.
int SpikeLanding(int start, int gust);
