/*
 * Turns a simulation's daily snapshots of every knight into a text report and an SVG chart. Both
 * read SimResult.Days with days outer and knights inner, taking the knight count from the first
 * day. LevelTable finds the first day each knight reached each level and reduces those days to
 * quartiles. FormatReport prints that table, then totals every knight-day by level, then samples
 * about a dozen days. ChartSvg plots the daily medians of level, gold and gear on one plot area.
 * The quantile and median helpers are shared by all three.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "Simulation.h"

namespace {

// The q-quantile of sorted values, interpolated between neighbours.
double Quantile(const std::vector<int>& sorted, double q) {
  // Empty input gives 0. Example: sorted {2,4,10} with q 0.25 gives at 0.5, lo 0, hi 1, and 2 +
  // 0.5*2 = 3. With q 1, hi is clamped to lo, the last element.
  if (sorted.empty()) return 0;
  const double at = q * static_cast<double>(sorted.size() - 1);
  const auto lo = static_cast<std::size_t>(std::floor(at));
  const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
  return sorted[lo] + (at - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

std::string Fixed(double v, int decimals) {
  char buffer[32];
  // The precision comes from decimals. snprintf truncates rather than writing past the 32 bytes.
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

std::string Pad(const std::string& s, std::size_t width) {
  // Right-aligns s in width columns; a longer string is returned whole and pushes later columns
  // right.
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// Gold as the int the figures are kept in (a top knight's hoard can pass it).
int GoldFigure(std::int64_t gold) { return static_cast<int>(std::min<std::int64_t>(gold, 2000000000)); }

// The callable's result is narrowed to int before sorting, so the median is taken over whole
// values.
template <class Value>
double MedianOf(const std::vector<KnightDay>& day, Value value) {
  std::vector<int> v;
  for (const KnightDay& k : day) v.push_back(static_cast<int>(value(k)));
  std::sort(v.begin(), v.end());
  return Quantile(v, 0.5);
}

}  // namespace

std::vector<LevelFigures> LevelTable(const SimResult& result) {
  std::vector<LevelFigures> table;
  // With no days the knight count is 0, and every level reports 0 reached.
  const std::size_t knights = result.Days.empty() ? 0 : result.Days.front().size();
  // Rows run from 1 to TopLevel, with one row even when TopLevel is 0.
  for (int level = 1; level <= std::max(result.TopLevel, 1); ++level) {
    std::vector<int> days;
    for (std::size_t k = 0; k < knights; ++k)
      for (std::size_t d = 0; d < result.Days.size(); ++d)
        if (result.Days[d][k].Level >= level) {
          days.push_back(static_cast<int>(d) + 1);
          break;
        }
    std::sort(days.begin(), days.end());
    // Quartiles are taken over the knights who reached the level only; Reached is their count.
    table.push_back({level, static_cast<int>(days.size()), Quantile(days, 0.25), Quantile(days, 0.5),
                     Quantile(days, 0.75)});
  }
  return table;
}

std::string FormatReport(const SimOptions& options, const SimResult& result) {
  std::ostringstream out;
  const std::size_t knights = result.Days.empty() ? 0 : result.Days.front().size();
  out << "Veldrun Knights balance: " << knights << " knights, " << result.Days.size() << " days, "
      << result.TurnsPerDay << " turns a day, seed " << options.Seed << "\n\n";
  out << "Days to reach each level (over the knights who reached it)\n";
  out << "Level  Reached  1st quartile  Median  3rd quartile\n";
  for (const LevelFigures& f : LevelTable(result)) {
    out << Pad(std::to_string(f.Level), 5) << Pad(std::to_string(f.Reached) + "/" + std::to_string(knights), 9);
    if (f.Reached > 0)
      out << Pad(Fixed(f.Q1, 1), 14) << Pad(Fixed(f.Median, 1), 8) << Pad(Fixed(f.Q3, 1), 14);
    else
      out << Pad("-", 14) << Pad("-", 8) << Pad("-", 14);
    out << "\n";
  }
  // Deaths, gold and gear by the level the knights were at that day.
  struct Sums {
    int KnightDays = 0, Deaths = 0;
    std::vector<int> Gold, Bank, Gear;
  };
  // There is one bucket for each level from 0 to max(TopLevel, 1).
  std::vector<Sums> byLevel(static_cast<std::size_t>(std::max(result.TopLevel, 1)) + 1);
  for (const auto& day : result.Days)
    for (const KnightDay& k : day) {
      // Levels above the last bucket fold into it. Example: with TopLevel 3, a knight at level 5
      // counts under 3.
      const auto at = static_cast<std::size_t>(std::min<int>(k.Level, static_cast<int>(byLevel.size()) - 1));
      ++byLevel[at].KnightDays;
      byLevel[at].Deaths += k.Died;
      byLevel[at].Gold.push_back(GoldFigure(k.Gold));
      byLevel[at].Bank.push_back(GoldFigure(k.Bank));
      byLevel[at].Gear.push_back(k.Gear);
    }
  out << "\nBy the level held at the day's end\n";
  out << "Level  Knight-days  Deaths a day  Median gold  of it in bank  Median gear\n";
  for (std::size_t level = 0; level < byLevel.size(); ++level) {
    Sums& s = byLevel[level];
    // Skipping empty levels leaves gaps in the table and keeps the deaths-per-day division from
    // dividing by zero.
    if (s.KnightDays == 0) continue;
    std::sort(s.Gold.begin(), s.Gold.end());
    std::sort(s.Bank.begin(), s.Bank.end());
    std::sort(s.Gear.begin(), s.Gear.end());
    out << Pad(std::to_string(level), 5) << Pad(std::to_string(s.KnightDays), 13)
        << Pad(Fixed(static_cast<double>(s.Deaths) / s.KnightDays, 3), 14) << Pad(Fixed(Quantile(s.Gold, 0.5), 0), 13)
        << Pad(Fixed(Quantile(s.Bank, 0.5), 0), 15) << Pad(Fixed(Quantile(s.Gear, 0.5), 0), 13) << "\n";
  }
  out << "\nOver time (medians of all knights)\n";
  out << "  Day  Level        Gold  Gear  Deaths\n";
  // Rows end on the last sampled day. With 100 days the step is 8, giving days 8, 16 … 96 (12
  // rows). With 30 days it is 2, giving days 2 … 30. Under 12 days every day is shown.
  const std::size_t step = std::max<std::size_t>(1, result.Days.size() / 12);
  for (std::size_t d = step - 1; d < result.Days.size(); d += step) {
    const auto& day = result.Days[d];
    int deaths = 0;
    for (const KnightDay& k : day) deaths += k.Died;
    out << Pad(std::to_string(d + 1), 5) << Pad(Fixed(MedianOf(day, [](const KnightDay& k) { return k.Level; }), 1), 7)
        << Pad(Fixed(MedianOf(day, [](const KnightDay& k) { return GoldFigure(k.Gold); }), 0), 12)
        << Pad(Fixed(MedianOf(day, [](const KnightDay& k) { return k.Gear; }), 0), 6) << Pad(std::to_string(deaths), 8)
        << "\n";
  }
  if (result.StalledCalls > 0)
    out << "\n" << result.StalledCalls << " calls were hung up by the automatic player (a screen it could not answer).\n";
  return out.str();
}

std::string ChartSvg(const SimOptions& options, const SimResult& result) {
  // The margins leave room for the level labels on the left, the gold marks on the right, the
  // title and the day labels.
  constexpr int W = 800, H = 420, Left = 60, Right = 60, Top = 40, Bottom = 50;
  const int days = static_cast<int>(result.Days.size());
  const int top = std::max(result.TopLevel, 1);
  std::vector<double> level, gold, gear;
  for (const auto& day : result.Days) {
    level.push_back(MedianOf(day, [](const KnightDay& k) { return k.Level; }));
    gold.push_back(MedianOf(day, [](const KnightDay& k) { return GoldFigure(k.Gold); }));
    gear.push_back(MedianOf(day, [](const KnightDay& k) { return k.Gear; }));
  }
  // The floors of 1 keep the y mapping from dividing by zero when every median is 0.
  const double goldMax = std::max(1.0, *std::max_element(gold.begin(), gold.end()));
  const double gearMax = std::max(1.0, *std::max_element(gear.begin(), gear.end()));
  // Days spread linearly across the plot width; a single day sits at the left edge.
  auto x = [&](int d) { return Left + (W - Left - Right) * (days > 1 ? static_cast<double>(d) / (days - 1) : 0.0); };
  // A value of 0 maps to the bottom of the plot and max to the top.
  auto y = [&](double v, double max) { return Top + (H - Top - Bottom) * (1.0 - v / max); };
  auto line = [&](const std::vector<double>& v, double max, const char* colour) {
    std::string points;
    for (int d = 0; d < days; ++d) points += Fixed(x(d), 1) + "," + Fixed(y(v[static_cast<std::size_t>(d)], max), 1) + " ";
    return std::string("<polyline fill=\"none\" stroke=\"") + colour + "\" stroke-width=\"2\" points=\"" + points + "\"/>\n";
  };
  // Gold grows a thousandfold from the first day to the top, so it is drawn
  // on a logarithmic scale, marked at each power of ten on the right.
  auto logGold = [](double g) { return std::log10(1.0 + std::max(0.0, g)); };
  // Adding 1 before the log puts zero gold at 0, and the floor of 1 keeps the divisor positive.
  const double logGoldMax = std::max(1.0, logGold(goldMax));
  std::vector<double> goldScaled;
  for (double g : gold) goldScaled.push_back(logGold(g));
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W << "\" height=\"" << H
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg << "<text x=\"" << W / 2 << "\" y=\"20\" text-anchor=\"middle\" font-size=\"15\">Median knight over "
      << days << " days (" << (result.Days.empty() ? 0 : result.Days.front().size()) << " knights, "
      << result.TurnsPerDay << " turns a day, seed " << options.Seed << ")</text>\n";
  // The grid lines and left labels follow the level scale only.
  for (int l = 0; l <= top; ++l) {
    const double yy = y(l, top);
    svg << "<line x1=\"" << Left << "\" y1=\"" << Fixed(yy, 1) << "\" x2=\"" << W - Right << "\" y2=\"" << Fixed(yy, 1)
        << "\" stroke=\"#ddd\"/>\n";
    svg << "<text x=\"" << Left - 8 << "\" y=\"" << Fixed(yy + 4, 1) << "\" text-anchor=\"end\">" << l << "</text>\n";
  }
  // About ten day labels are drawn. Example: with 45 days the step is 4, labelling days 1, 5, 9
  // and so on.
  for (int d = 0; d < days; d += std::max(1, days / 10))
    svg << "<text x=\"" << Fixed(x(d), 1) << "\" y=\"" << H - Bottom + 18 << "\" text-anchor=\"middle\">" << d + 1
        << "</text>\n";
  svg << "<text x=\"" << W / 2 << "\" y=\"" << H - 10 << "\" text-anchor=\"middle\">day</text>\n";
  svg << "<text x=\"15\" y=\"" << H / 2 << "\" transform=\"rotate(-90 15 " << H / 2
      << ")\" text-anchor=\"middle\" fill=\"#1f4e9c\">level</text>\n";
  // Marks use the same shifted log as the line, so the mark 100 sits at log10(101). Powers of ten
  // above the largest median are not marked.
  for (double mark = 10; logGold(mark) <= logGoldMax; mark *= 10)
    svg << "<text x=\"" << W - Right + 8 << "\" y=\"" << Fixed(y(logGold(mark), logGoldMax) + 4, 1)
        << "\" fill=\"#b8860b\">" << Fixed(mark, 0) << "</text>\n";
  // Each line is scaled to its own maximum, so only the level line matches the left-hand axis.
  svg << line(level, top, "#1f4e9c") << line(goldScaled, logGoldMax, "#b8860b") << line(gear, gearMax, "#2e8b57");
  svg << "<text x=\"" << Left + 10 << "\" y=\"" << Top + 14 << "\" fill=\"#1f4e9c\">level</text>\n";
  svg << "<text x=\"" << Left + 60 << "\" y=\"" << Top + 14 << "\" fill=\"#b8860b\">gold in hand and bank (log scale, right)</text>\n";
  // The legend prints gearMax because the gear line has no axis of its own.
  svg << "<text x=\"" << Left + 330 << "\" y=\"" << Top + 14
      << "\" fill=\"#2e8b57\">gear (weapon damage + armour absorb; top " << Fixed(gearMax, 0) << ")</text>\n";
  svg << "</svg>\n";
  return svg.str();
}
