// The balance simulator: simulated knights playing the real game.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>

#include "EmbeddedFile.h"
#include "Install.h"
#include "Process.h"
#include "Simulation.h"
#include "TestSupport.h"

namespace {

SimOptions Small(std::uint64_t seed) {
  SimOptions options;
  options.Knights = 3;
  options.Days = 8;
  options.Seed = seed;
  return options;
}

// The default world with every foe given hit points, offense and defense
// that no knight's blow or armour can match.
std::string UnbeatableWorld() {
  std::string world = DefaultWorldText();
  world = std::regex_replace(world, std::regex(R"(\nhit_points = \d+)"), "\nhit_points = 30000");
  world = std::regex_replace(world, std::regex(R"(\noffense = \d+)"), "\noffense = 3000");
  world = std::regex_replace(world, std::regex(R"(\ndefense = \d+)"), "\ndefense = 3000");
  return world;
}

TEST(Balance, ASeedGivesTheSameTableEachTimeAndKnightsRise) {
  const SimResult first = RunSimulation(Small(5));
  const SimResult second = RunSimulation(Small(5));
  EXPECT_EQ(FormatReport(Small(5), first), FormatReport(Small(5), second));
  EXPECT_EQ(first.StalledCalls, 0) << FormatReport(Small(5), first);
  // Against the shipped world the knights find quests and rise.
  ASSERT_FALSE(LevelTable(first).empty());
  EXPECT_GT(LevelTable(first).front().Reached, 0) << FormatReport(Small(5), first);
  // Another seed plays another game.
  EXPECT_NE(FormatReport(Small(5), first), FormatReport(Small(5), RunSimulation(Small(6))));
}

TEST(Balance, TheAutomaticPlayerBanksTheGoldItDoesNotCarry) {
  // What the knights win beyond their purse for food goes to the bank before
  // they ride out (once their first gear is bought), and the table shows the
  // part in the bank.
  SimOptions options = Small(5);
  options.Days = 20;
  std::string transcript;
  const SimResult result = RunSimulation(options, {}, &transcript);
  for (const auto& day : result.Days)
    for (const KnightDay& knight : day) EXPECT_LE(knight.Bank, knight.Gold);
  EXPECT_NE(transcript.find("Amount to Deposit"), std::string::npos) << FormatReport(options, result);
  EXPECT_NE(FormatReport(options, result).find("of it in bank"), std::string::npos);
}

// The player a careful caller would be: it sells what it has outgrown (so
// its pack never fills), wears the gear its level's quests call for before
// taking them, and closes on a foe that keeps out of its weapon's reach.
TEST(Balance, TheAutomaticPlayerSellsWhatItOutgrowsAndClosesOnAFoeAtADistance) {
  SimOptions options = Small(3);
  options.Days = 14;
  std::string transcript;
  const SimResult result = RunSimulation(options, {}, &transcript);
  EXPECT_NE(transcript.find("You take the offer and receive the gold"), std::string::npos);
  EXPECT_EQ(transcript.find("Thou hast not the room for another"), std::string::npos);
  EXPECT_NE(transcript.find("Thou dost move closer to thy foe"), std::string::npos);
  // Its gear grows as it rises (a piece that breaks from wear may pull it
  // back for a day): every knight who rose past level 1 has worn more than
  // on his first day.
  for (std::size_t k = 0; k < result.Days.front().size(); ++k) {
    int best = 0;
    for (const auto& day : result.Days) best = std::max(best, day[k].Gear);
    if (result.Days.back()[k].Level > 1) {
      EXPECT_GT(best, result.Days.front()[k].Gear) << FormatReport(options, result);
    }
  }
  EXPECT_EQ(result.StalledCalls, 0);
}

TEST(Balance, KnightsWhoseFoesCannotBeBeatenNeverRise) {
  ScratchDir dir;
  std::ofstream(dir / "realm.toml", std::ios::binary) << UnbeatableWorld();
  SimOptions options = Small(5);
  options.WorldFile = dir / "realm.toml";
  const SimResult result = RunSimulation(options);
  for (const LevelFigures& level : LevelTable(result)) EXPECT_EQ(level.Reached, 0) << "level " << level.Level;
  int deaths = 0;
  for (const auto& day : result.Days)
    for (const KnightDay& knight : day) {
      EXPECT_EQ(knight.Level, 0);
      deaths += knight.Died;
    }
  EXPECT_GT(deaths, 0);
  const std::string report = FormatReport(options, result);
  EXPECT_NE(report.find("    1      0/3             -       -             -"), std::string::npos) << report;
}

// A sysop's own quests: the scripts of a folder take the place of the
// realm's, so a world with quests for level 0 only stops its knights at 1,
// and a script that does not compile is refused with the compiler's reason.
TEST(Balance, TheQuestsOfAFolderReplaceTheRealmsOwn) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "quests");
  ASSERT_EQ(std::string(DefaultQuests[0].Name), "QUEST000.RAW");
  std::ofstream(dir / "quests/quest000.raw", std::ios::binary)
      << std::string_view(DefaultQuests[0].Data, DefaultQuests[0].Size);
  SimOptions options = Small(5);
  options.QuestsDir = dir / "quests";
  const SimResult result = RunSimulation(options);
  EXPECT_EQ(result.TopLevel, 1);
  ASSERT_EQ(LevelTable(result).size(), 1u);
  EXPECT_GT(LevelTable(result).front().Reached, 0) << FormatReport(options, result);
  for (const auto& day : result.Days)
    for (const KnightDay& knight : day) EXPECT_LE(knight.Level, 1);

  std::filesystem::create_directories(dir / "broken");
  std::ofstream(dir / "broken/QUEST000.RAW", std::ios::binary) << "-TITLE Lost\n:START\n-GOSUB 500\n:FINISH\n";
  for (const auto& [folder, reason] : {std::pair{std::string("broken"), std::string("QUEST000.RAW:3: label 500")},
                                      std::pair{std::string("empty"), std::string("holds no quest scripts")}}) {
    std::filesystem::create_directories(dir / folder);
    ProcessResult run = RunProcess({std::string(VR_BIN_DIR) + "/vrbalance", "--quests", dir / folder}, {});
    EXPECT_EQ(run.ExitCode, 1) << folder;
    EXPECT_NE(run.Err.find(reason), std::string::npos) << run.Err;
  }
}

TEST(Balance, TheProgramPrintsTheTableAndWritesTheChart) {
  ScratchDir dir;
  const std::string svg = dir / "chart.svg";
  ProcessResult run = RunProcess({std::string(VR_BIN_DIR) + "/vrbalance", "--knights", "2", "--days", "3", "--seed", "9", "--svg", svg}, {});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Out.find("Days to reach each level"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Err, "");  // no progress bar when standard error is no terminal
  const std::string chart = ReadText(svg);
  EXPECT_EQ(chart.rfind("<svg", 0), 0u);
  std::size_t lines = 0;
  for (std::size_t at = chart.find("<polyline"); at != std::string::npos; at = chart.find("<polyline", at + 1)) ++lines;
  EXPECT_EQ(lines, 3u);  // level, gold, gear

  // A world that does not load is refused with the reason.
  ProcessResult bad = RunProcess({std::string(VR_BIN_DIR) + "/vrbalance", "--world", dir / "none.toml"}, {});
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_NE(bad.Err.find("vrbalance: "), std::string::npos);
}

}  // namespace
