// vrbalance: plays simulated knights through the realm for a number of days
// and reports how fast they rise, how often they die and what they own.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "Simulation.h"

namespace {

// The usage: on standard output for --help, else on standard error with
// exit status 2.
int Usage(bool asked = false) {
  std::fputs(
      "usage: vrbalance [--world realm.toml] [--quests DIR] [--knights N] [--days D] [--turns T] [--seed S]\n"
      "                 [--svg chart.svg] [--transcript calls.txt]\n"
      "  Plays N knights (default 20) for D days (default 120) through the game's own rules\n"
      "  against the world (default: the world built into vredit) and the quest scripts\n"
      "  QUEST###.RAW of DIR (default: the realm's own) and prints per level the days\n"
      "  to reach it, deaths a day, gold and gear; --svg also writes a chart,\n"
      "  --transcript every screen the knights saw and the keys they typed.\n",
      asked ? stdout : stderr);
  return asked ? 0 : 2;
}

// Parses the whole text as a base-10 number within low..high. An empty text fails because end ==
// text, "12x" fails because end stops at 'x', and "300" for --knights fails its range check. value
// is written even when the check fails.
bool Number(const char* text, long long low, long long high, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return end && *end == '\0' && end != text && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  std::string svgFile, transcriptFile;
  // Every option except --help takes the next word as its value. A later repeat of an option
  // overrides the earlier one, and an unknown word falls through to the usage text with status 2.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--help") return Usage(true);
    // An option written last, with no value after it, counts as a usage error.
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    long long n = 0;
    if (word == "--world") {
      options.WorldFile = value;
    } else if (word == "--quests") {
      options.QuestsDir = value;
    } else if (word == "--transcript") {
      transcriptFile = value;
    } else if (word == "--svg") {
      svgFile = value;
    } else if (word == "--knights" && Number(value, 1, 254, n)) {
      options.Knights = static_cast<int>(n);
    } else if (word == "--days" && Number(value, 1, 3650, n)) {
      options.Days = static_cast<int>(n);
    } else if (word == "--turns" && Number(value, 1, 255, n)) {
      options.TurnsPerDay = static_cast<int>(n);
    } else if (word == "--seed" && Number(value, 0, 1LL << 62, n)) {
      options.Seed = static_cast<std::uint64_t>(n);
    } else {
      return Usage();
    }
  }
  // The bar is drawn only when standard error is a terminal, so redirected error output does not
  // fill up with carriage-return updates.
  const bool bar = ::isatty(STDERR_FILENO);
  auto progress = [bar](int done, int total) {
    if (!bar) return;
    constexpr int Width = 40;
    // For example, done 30 of total 120 gives 30 * 40 / 120 = 10 '#' followed by 30 spaces. A
    // total of 0 draws a full bar.
    const int filled = total > 0 ? done * Width / total : Width;
    std::fprintf(stderr, "\r[%s%s] %d/%d knight-days", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(Width - filled), ' ').c_str(), done, total);
    // The newline comes after the last knight-day, so the report and any error message start on a
    // fresh line.
    if (done == total) std::fputs("\n", stderr);
    std::fflush(stderr);
  };
  try {
    std::string transcript;
    // The transcript is only collected when a file was asked for, since RunSimulation skips it on
    // nullptr.
    SimResult result = RunSimulation(options, progress, transcriptFile.empty() ? nullptr : &transcript);
    if (!transcriptFile.empty()) std::ofstream(transcriptFile, std::ios::binary) << transcript;
    std::cout << FormatReport(options, result);
    if (!svgFile.empty()) {
      std::ofstream out(svgFile, std::ios::binary);
      out << ChartSvg(options, result);
      // On a failed chart write the report has already been printed, yet the exit status is still
      // 1.
      if (!out.flush()) {
        std::fprintf(stderr, "vrbalance: cannot write %s\n", svgFile.c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vrbalance: %s\n", e.what());
    return 1;
  }
  return 0;
}
