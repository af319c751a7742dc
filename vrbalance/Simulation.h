#pragma once
// Simulated knights playing the realm day by day. Each knight's day is one
// whole call through the game itself (entry, courtyard, places, battles,
// quests, promotion, death and resurrection) on a caller channel whose keys
// come from an automatic player reading the screen; the daily run ages the
// realm between days. Nothing of the rules is done here.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SimOptions {
  std::string WorldFile;  // empty: the default world
  std::string QuestsDir;  // empty: the realm's own quests; else its QUEST###.RAW scripts
  int Knights = 20;
  int Days = 120;
  int TurnsPerDay = 0;  // 0: the world's own
  std::uint64_t Seed = 1;
};

// One knight at the end of one day.
struct KnightDay {
  int Level = 0;
  bool Died = false;  // died during the day
  std::int64_t Gold = 0;  // in hand and in the bank
  std::int64_t Bank = 0;  // of which in the bank
  int Gear = 0;           // readied weapons' damage + worn armour's and shield's absorb
};

struct SimResult {
  int TurnsPerDay = 0;
  int TopLevel = 0;  // the highest level of the world's quests + 1
  // Days[d][k]: knight k at the end of day d + 1.
  std::vector<std::vector<KnightDay>> Days;
  int StalledCalls = 0;  // calls the automatic player had to hang up
};

// Called after each knight's day with (days done * knights + knight, total).
using SimProgress = std::function<void(int done, int total)>;

// Installs the world in a scratch folder, plays it and removes the folder.
// Throws std::runtime_error (an InstallError for a bad world) on failure.
// transcript, when given, receives what every caller saw, with each key the
// automatic player typed between << and >>.
SimResult RunSimulation(const SimOptions& options, const SimProgress& progress = {},
                        std::string* transcript = nullptr);

// ----------------------------------------------------------------- report --

struct LevelFigures {
  int Level = 0;
  int Reached = 0;                  // knights who reached it
  double Q1 = 0, Median = 0, Q3 = 0;  // days to reach it, over those who did
};
// Per level 1..TopLevel: who reached it and when.
std::vector<LevelFigures> LevelTable(const SimResult& result);
// The table printed on standard output.
std::string FormatReport(const SimOptions& options, const SimResult& result);
// A chart of the median level, gold and gear over the days (hand-written SVG).
std::string ChartSvg(const SimOptions& options, const SimResult& result);
