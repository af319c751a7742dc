// Whole-process figures, each beside the simplest program that does the same
// physical work, measured alternately in the same run:
//   start-up     vrrealm's door call to the first byte of its title, against
//                cat of a file of the title's size (time to first byte)
//   wire         the bytes of a fixed ANSI session by kind, and the colour and
//                cursor bytes against the shortest sequences that set the
//                same state (computed here by trying every form)
//   maintain     vrrealm MAINTAIN on realms of growing news, against cp of the
//                same files and sync on the copies; peak resident set
//   session      peak resident set of the whole session above
//   quests       the quest interpreter's lines a second, and quiller
//                compiling a 100,000-line script
//
// vrwhole BINDIR [RUNS] [startup|wire|maintain|quests]...
//                          (BINDIR holds vrrealm, vredit and quiller)
// vrwhole realm DIR NEWS   writes a full realm's data files into DIR

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "VTermScreen.h"
#include "records/Records.h"
#include "screen/LocalScreen.h"
#include "text/Dates.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string Bin;
int Runs = 15;
std::string Scratch;  // removed at every end

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "vrwhole: %s\n", why.c_str());
  if (!Scratch.empty()) fs::remove_all(Scratch);
  std::exit(1);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ------------------------------------------------------------ processes --

struct Child {
  pid_t Pid = -1;
  int In = -1, Out = -1;  // our ends of its standard input and output
};

struct Ended {
  int Status = 0;
  long MaxRssKiB = 0;
  Clock::time_point At;
};

Child Spawn(const std::vector<std::string>& argv, const std::string& cwd,
            const std::vector<std::string>& env = {}) {
  int in[2], out[2];
  if (::pipe(in) || ::pipe(out)) Fail("pipe");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    for (int fd : {in[0], in[1], out[0], out[1], null})
      if (fd > 2) ::close(fd);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  return {pid, in[1], out[0]};
}

// Reads what is there within ms; false at the end of the output.
bool Pump(Child& c, int ms, std::string& into) {
  pollfd p{c.Out, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return true;
  char buf[65536];
  ssize_t n = ::read(c.Out, buf, sizeof buf);
  if (n <= 0) return false;
  into.append(buf, static_cast<std::size_t>(n));
  return true;
}

Ended Finish(Child& c, std::string* rest = nullptr) {
  if (c.In >= 0) ::close(c.In);
  c.In = -1;
  std::string ignored;
  while (Pump(c, 10000, rest ? *rest : ignored)) {
  }
  ::close(c.Out);
  int status = 0;
  rusage use{};
  ::wait4(c.Pid, &status, 0, &use);
  return {status, use.ru_maxrss, Clock::now()};
}

void Type(Child& c, const std::string& keys) {
  if (::write(c.In, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) Fail("write to child");
}

// Runs a program to its end; the wall time and the peak resident set.
std::pair<double, long> Run(const std::vector<std::string>& argv, const std::string& cwd, const std::string& input = "",
                            const std::vector<std::string>& env = {}, std::string* out = nullptr) {
  auto t0 = Clock::now();
  Child c = Spawn(argv, cwd, env);
  if (!input.empty()) Type(c, input);
  Ended e = Finish(c, out);
  if (!WIFEXITED(e.Status)) Fail(argv[0] + " did not exit");
  return {Ms(e.At - t0), e.MaxRssKiB};
}

// --------------------------------------------------------------- figures --

struct Series {
  std::vector<double> V;
  double Median() const {
    std::vector<double> s = V;
    std::sort(s.begin(), s.end());
    return s.empty() ? 0 : (s[(s.size() - 1) / 2] + s[s.size() / 2]) / 2;
  }
  double Min() const { return V.empty() ? 0 : *std::min_element(V.begin(), V.end()); }
  double Max() const { return V.empty() ? 0 : *std::max_element(V.begin(), V.end()); }
};

std::string Spread(const Series& s, const char* unit, int digits = 2) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "median %.*f %s (%.*f-%.*f, %zu runs)", digits, s.Median(), unit, digits, s.Min(),
                digits, s.Max(), s.V.size());
  return buf;
}

// ----------------------------------------------------------------- realm --

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) Fail("cannot write " + path);
}

template <std::size_t N>
void Append(std::string& out, const RecordBytes<N>& image) {
  out.append(reinterpret_cast<const char*>(image.data()), image.size());
}

std::string MakeInstallation(const std::string& dir) {
  std::string game = dir + "/game/";
  auto [ms, rss] = Run({Bin + "/vredit", "init", game, "--sysop", "Edmund", "--board", "Lantern BBS", "--force"}, "");
  (void)ms;
  (void)rss;
  if (!fs::exists(game + "VRREALM.CFG")) Fail("vredit init made no installation");
  // A stdio door call in ANSI from Wren Ashby on node 1.
  WriteFile(game + "DOOR32.SYS", "1\r\n0\r\n38400\r\nA Host\r\n4\r\nWren Ashby\r\nWren Ashby\r\n10\r\n45\r\n1\r\n1\r\n");
  return game;
}

// A full realm: 255 knights (one in twelve gone too long), `news` news items
// (half of them old), 1,000 challenges (most of them stale: a third old, the
// rest from knights long gone), ten told tales.
void WriteFullRealm(const std::string& dir, long news) {
  const DayNumber today = TodayJulian();
  std::string bytes;
  for (int i = 0; i < 255; ++i) {
    KnightRecord k;
    k.Name = "Knight " + std::to_string(i);
    k.UserName = "User " + std::to_string(i);
    k.LastPlayed = static_cast<DayNumber>(today - i % 12);
    k.Loan = 100 * i;
    k.HitPoints = 20;
    Append(bytes, EncodeKnight(k));
  }
  WriteFile(dir + "PLAYERS.VR", bytes);
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(news) * NewsRecordSize);
  for (long i = 0; i < news; ++i)
    Append(bytes, EncodeNews(NewsRecord{static_cast<DayNumber>(today - (i % 2 ? 0 : 20)),
                                        "Knight " + std::to_string(i % 255) + " enters the Realm...", 0}));
  WriteFile(dir + "VRPLAYS.VR", bytes);
  bytes.clear();
  for (int i = 0; i < 1000; ++i) {
    ChallengeRecord c;
    c.Challenger = "Knight " + std::to_string(i);  // one challenge a name; beyond 254 long gone
    c.Defender = "Knight " + std::to_string((i + 7) % 255);
    c.IssuedOn = static_cast<DayNumber>(today - (i % 3 == 0 ? 15 : 1));
    Append(bytes, EncodeChallenge(c));
  }
  WriteFile(dir + "VRCHALL.VR", bytes);
  bytes.clear();
  for (int i = 0; i < TalesInFile; ++i) {
    TaleRecord t;
    t.Free = 0;
    for (int l = 1; l <= t.Lines.Count; ++l) t.Lines[l] = "A tale of the realm, line " + std::to_string(l);
    t.Teller = "Knight " + std::to_string(i);
    t.ToldOn = static_cast<DayNumber>(today - i * 3);
    Append(bytes, EncodeTale(t));
  }
  WriteFile(dir + "VRTALES.VR", bytes);
}

const char* const RealmFiles[] = {"PLAYERS.VR", "VRPLAYS.VR", "VRCHALL.VR", "VRTALES.VR"};

// ---------------------------------------------------------- the figures --

void StartUp(const std::string& game, const std::string& scratch) {
  const std::vector<std::string> door = {game + "vrrealm", game + "DOOR32.SYS"};
  // The title's size: what comes before the first wait for a key.
  std::string title;
  {
    Child c = Spawn(door, game);
    for (;;) {
      const std::size_t before = title.size();
      if (!Pump(c, 500, title) || title.size() == before) break;
    }
    Finish(c);
  }
  if (title.empty()) Fail("vrrealm sent no title");
  const std::string same = scratch + "/title.bin";
  WriteFile(same, title);
  auto firstByte = [&](const std::vector<std::string>& argv) {
    auto t0 = Clock::now();
    Child c = Spawn(argv, game);
    std::string got;
    while (got.empty())
      if (!Pump(c, 5000, got)) break;
    double ms = Ms(Clock::now() - t0);
    Finish(c);
    return ms;
  };
  Series realm, cat;
  for (int i = 0; i < 3; ++i) firstByte(door), firstByte({"/bin/cat", same});
  for (int i = 0; i < Runs * 2; ++i) {
    realm.V.push_back(firstByte(door));
    cat.V.push_back(firstByte({"/bin/cat", same}));
  }
  Series ratio;
  for (std::size_t i = 0; i < realm.V.size(); ++i) ratio.V.push_back(realm.V[i] / cat.V[i]);
  std::printf("start-up, time to the first byte (title %zu bytes)\n", title.size());
  std::printf("  vrrealm door call   %s\n", Spread(realm, "ms", 3).c_str());
  std::printf("  cat, same size      %s\n", Spread(cat, "ms", 3).c_str());
  std::printf("  ratio               %.2f x (median of medians); pairwise %s   goal <= 2\n\n",
              realm.Median() / cat.Median(), Spread(ratio, "x").c_str());
}

// -- the bytes of a session, by kind

struct WireCount {
  std::map<std::string, long> Bytes;  // text, colour, cursor, clear, other
  long ShortestColour = 0, ShortestCursor = 0, FullColour = 0, Sgrs = 0;
};

// The state of the terminal's pen as far as the sequences set it:
// -1 unknown (the start, or a reset that leaves the terminal's default).
struct Pen {
  int Fg = -1, Bg = -1, Bold = -1, Blink = -1;
  bool operator==(const Pen&) const = default;
};

Pen ApplySgr(Pen pen, const std::vector<int>& params) {
  for (int p : params) {
    if (p == 0) pen = Pen{-2, -2, 0, 0};  // -2: the terminal's default colour
    else if (p == 1) pen.Bold = 1;
    else if (p == 5) pen.Blink = 1;
    else if (p == 22) pen.Bold = 0;
    else if (p == 25) pen.Blink = 0;
    else if (p >= 30 && p <= 37) pen.Fg = p - 30;
    else if (p >= 40 && p <= 47) pen.Bg = p - 40;
  }
  return pen;
}

std::string SgrText(const std::vector<int>& params) {
  std::string s = "\x1b[";
  for (std::size_t i = 0; i < params.size(); ++i) s += (i ? ";" : "") + std::to_string(params[i]);
  return s + "m";
}

// The shortest SGR that takes `from` to the fully known `to`, found by trying
// every choice of reset, bold, blink, foreground and background (what
// terminals of every age understand: no codes that turn one attribute off).
std::size_t ShortestSgr(const Pen& from, const Pen& to) {
  if (from == to) return 0;
  std::size_t best = SIZE_MAX;
  for (int mask = 0; mask < 32; ++mask) {
    std::vector<int> params;
    if (mask & 1) params.push_back(0);
    if (mask & 2) params.push_back(1);
    if (mask & 4) params.push_back(5);
    if (mask & 8) params.push_back(30 + to.Fg);
    if (mask & 16) params.push_back(40 + to.Bg);
    if (ApplySgr(from, params) == to) best = std::min(best, SgrText(params).size());
  }
  return best;
}

std::size_t FullSgr(const Pen& to) {
  std::vector<int> params = {0};
  if (to.Bold) params.push_back(1);
  if (to.Blink) params.push_back(5);
  params.push_back(30 + to.Fg);
  params.push_back(40 + to.Bg);
  return SgrText(params).size();
}

std::size_t ShortestCursor(int row, int col) {
  if (row == 1 && col == 1) return 3;                           // ESC [ H
  if (col == 1) return 3 + std::to_string(row).size();          // ESC [ r H
  return 4 + std::to_string(row).size() + std::to_string(col).size();  // ESC [ r ; c H
}

WireCount CountWire(const std::string& s) {
  WireCount w;
  Pen pen;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '\x1b') {
      ++w.Bytes["text"];
      ++i;
      continue;
    }
    if (i + 1 >= s.size() || s[i + 1] != '[') {
      w.Bytes["other"] += 2;
      i += 2;
      continue;
    }
    std::size_t end = i + 2;
    while (end < s.size() && !(s[end] >= '@' && s[end] <= '~')) ++end;
    if (end >= s.size()) {
      w.Bytes["other"] += static_cast<long>(s.size() - i);
      break;
    }
    const std::string body = s.substr(i + 2, end - i - 2);
    const char final = s[end];
    const long len = static_cast<long>(end + 1 - i);
    std::vector<int> params;
    {
      std::size_t at = 0;
      while (at <= body.size()) {
        std::size_t semi = body.find(';', at);
        if (semi == std::string::npos) semi = body.size();
        params.push_back(semi > at ? std::atoi(body.substr(at, semi - at).c_str()) : 0);
        at = semi + 1;
      }
    }
    if (final == 'm') {
      w.Bytes["colour"] += len;
      ++w.Sgrs;
      Pen to = ApplySgr(pen, params);
      // A pen left unknown or at the terminal's default counts as sent whole.
      if (to.Fg < 0 || to.Bg < 0 || to.Bold < 0 || to.Blink < 0) {
        w.ShortestColour += len;
        w.FullColour += len;
      } else {
        w.ShortestColour += static_cast<long>(ShortestSgr(pen, to));
        w.FullColour += static_cast<long>(FullSgr(to));
      }
      pen = to;
    } else if (final == 'J') {
      w.Bytes["clear"] += len;
      // the home that follows a clear belongs to it
      if (s.compare(end + 1, 3, "\x1b[H") == 0) {
        w.Bytes["clear"] += 3;
        end += 3;
      }
    } else if (final == 'H' || final == 'f') {
      w.Bytes["cursor"] += len;
      int row = params.size() > 0 && params[0] > 0 ? params[0] : 1;
      int col = params.size() > 1 && params[1] > 0 ? params[1] : 1;
      w.ShortestCursor += static_cast<long>(ShortestCursor(row, col));
    } else if (std::strchr("ABCDEFGd", final)) {
      w.Bytes["cursor"] += len;
      w.ShortestCursor += len;
    } else {
      w.Bytes["other"] += len;
    }
    i = end + 1;
  }
  return w;
}

// A fixed session of a new knight in ANSI: creation, the blacksmith's, the
// magic shop, the bank, a quest with its fights, the tavern, and leaving.
// Whatever else the realm asks (a street attack on any courtyard pass) is
// answered as a player would.
struct Session {
  Child C;
  EmulatedTerminal Screen;
  std::string Wire;
  int BattleChoices = 0;

  bool Shows(const std::string& text) {
    for (int row = 1; row <= 25; ++row)
      if (Screen.RowText(row).find(text) != std::string::npos) return true;
    return false;
  }
  void PumpOnce(int ms) {
    std::string got;
    if (!Pump(C, ms, got)) Fail("the session ended early:\n" + ScreenText());
    Wire += got;
    Screen.Feed(got);
  }
  std::string ScreenText() {
    std::string t;
    for (int row = 1; row <= 25; ++row) t += Screen.RowText(row) + "\n";
    return t;
  }
  void WaitFor(const std::string& text) {
    for (int i = 0; i < 200 && !Shows(text); ++i) PumpOnce(50);
    if (!Shows(text)) Fail("never saw: " + text + "\n" + ScreenText());
  }
  void Answer(const std::string& text, const std::string& keys) {
    WaitFor(text);
    Type(C, keys);
    PumpOnce(30);
  }
  // Answers pauses, fights and questions until the courtyard's prompt; a
  // question of the quest's own ("[S]earch ... or [L]eave") gets its first
  // choice once the screen has been still for a while.
  void BackToCourtyard() {
    int still = 0;
    for (int step = 0; step < 2000; ++step) {
      const std::size_t before = Wire.size();
      PumpOnce(40);
      still = Wire.size() == before ? still + 1 : 0;
      if (Shows("Thy Battle Choice?")) {
        Type(C, "p");
        ++BattleChoices;
      } else if (Shows("Press RETURN to Continue") || Shows("ENTER/RETURN key to continue")) {
        Type(C, "\r");
      } else if (Shows("(Y/n)") || Shows("(y/N)")) {
        Type(C, "n");
      } else if (Shows("Thy Knightly Command?")) {
        return;
      } else if (still >= 8 && Shows("Ye Unfinished Quests")) {
        Type(C, "q");  // the quest menu again, after a quest
      } else if (std::optional<char> choice = still >= 8 ? FirstChoice() : std::nullopt) {
        Type(C, std::string(1, *choice));
      } else {
        continue;
      }
      still = 0;
      Screen.Feed("\x1b[2J");  // answered: look only at what comes next
    }
    Fail("never came back to the courtyard:\n" + ScreenText());
  }
  std::optional<char> FirstChoice() {
    for (int row = 25; row >= 1; --row) {
      const std::string text = Screen.RowText(row);
      std::size_t at = text.find('[');
      if (at != std::string::npos && at + 2 < text.size() && text[at + 2] == ']') return text[at + 1];
    }
    return std::nullopt;
  }
};

struct Played {
  std::string Wire;
  long MaxRssKiB = 0;
  int BattleChoices = 0;
};

Played PlaySession(const std::string& game) {
  fs::remove(game + "PLAYERS.VR");
  WriteFile(game + "PLAYERS.VR", "");
  Session s{Spawn({game + "vrrealm", game + "DOOR32.SYS"}, game, {"VRREALM_TEST_SEED=7"}), EmulatedTerminal{}, ""};
  s.Answer("Press ENTER/RETURN to Enter the Realm", "\r");
  s.Answer("Are these traits acceptable?", "y");
  s.Answer("Enter thy Knights Name:", "Sir Wren\r");
  s.Answer("Be this thy chosen name? (y/N)", "y");
  s.BackToCourtyard();
  // Each place: its key, a text only its screen shows, the keys that leave it.
  const struct {
    const char* Key;
    const char* Screen;
    const char* Leave;
  } places[] = {
      {"a", "A burly man sits across the chamber behind a massive anvil.", "\rq"},
      {"m", "From the center of the room comes a stench not unlike sour ale.", "\rq"},
      {"b", "A small gnome of a man sits before a desk piled high", "\rq"},
      {"q", "Ye Unfinished Quests", "1"},  // the first quest: its fights and questions
      {"t", "Ye Ol' TAVERN", "q"},
  };
  for (const auto& place : places) {
    s.Screen.Feed("\x1b[2J");
    Type(s.C, place.Key);
    s.WaitFor(place.Screen);
    for (const char* key = place.Leave; *key; ++key) {
      Type(s.C, std::string(1, *key));
      s.PumpOnce(150);
    }
    s.BackToCourtyard();
  }
  s.Screen.Feed("\x1b[2J");
  Type(s.C, "r");
  s.Answer("Dost thou leave thy Knight in the Courtyard? (y/N)", "y");
  Ended e = Finish(s.C, &s.Wire);
  return {s.Wire, e.MaxRssKiB, s.BattleChoices};
}

void Wire(const std::string& game) {
  const Played played = PlaySession(game);
  const std::string& wire = played.Wire;
  const long rss = played.MaxRssKiB;
  WireCount w = CountWire(wire);
  const long all = static_cast<long>(wire.size());
  std::printf("bytes on the wire, a fixed ANSI session (creation, shops, bank, a quest with %d battle rounds, the "
              "tavern, leaving)\n",
              played.BattleChoices);
  for (const char* kind : {"text", "colour", "cursor", "clear", "other"})
    std::printf("  %-8s %8ld bytes  %5.1f %%\n", kind, w.Bytes[kind], 100.0 * w.Bytes[kind] / all);
  std::printf("  all      %8ld bytes\n", all);
  const long sent = w.Bytes["colour"] + w.Bytes["cursor"];
  const long shortest = w.ShortestColour + w.ShortestCursor;
  std::printf("  colour sequences: %ld of %ld bytes, shortest %ld; the full form would be %ld\n", w.Sgrs,
              w.Bytes["colour"], w.ShortestColour, w.FullColour);
  std::printf("  colour + cursor: %.3f x the shortest (%ld / %ld)   goal <= 1.1\n", double(sent) / shortest, sent,
              shortest);
  std::printf("  whole session peak resident set: %.2f MiB   goal < 6\n", rss / 1024.0);

  // The sysop's local screen drawn whole: a menu's colours (frame, keys,
  // items, shadow), and a screen of many colour changes.
  for (int pass = 0; pass < 2; ++pass) {
    ResetLocalScreen();
    for (int row = 1; row <= 23; ++row) {
      if (pass == 0) {
        LocalWriteAt(1, row, 14, 0, "\xB3  ");
        LocalWriteAt(4, row, 9, 0, "[");
        LocalWriteAt(5, row, 15, 0, std::string(1, static_cast<char>('A' + row)));
        LocalWriteAt(6, row, 9, 0, "]");
        LocalWriteAt(7, row, 11, 0, "Ye item of the realm, row " + std::to_string(row));
        LocalWriteAt(60, row, 14, 0, "\xB3");
        LocalWriteAt(61, row, 8, 0, "\xB0");
      } else {
        for (int col = 1; col <= 80; col += 8)
          LocalWriteAt(col, row, (row + col) % 16, row % 8, "\xB1\xB1\xB1 ab ");
      }
    }
    TerminalRenderer renderer;
    const WireCount drawn = CountWire(RenderScreen(renderer, LocalScreen));
    std::printf("  local screen, %s: colour %ld bytes, shortest %ld, the full form %ld\n",
                pass == 0 ? "a menu" : "a screen of 230 colour changes", drawn.Bytes.at("colour"),
                drawn.ShortestColour, drawn.FullColour);
  }
  std::printf("\n");
}

void Maintain(const std::string& game, const std::string& scratch) {
  std::printf("daily run on a full realm (255 knights, 1,000 challenges, ten tales), against cp + sync\n");
  const std::string orig = scratch + "/orig/", copy = scratch + "/copy/";
  fs::create_directories(orig);
  fs::create_directories(copy);
  for (long news : {10000L, 65536L, 200000L, 400000L}) {
    WriteFullRealm(orig, news);
    Series realm, ref, rss;
    auto restore = [&] {
      for (const char* f : RealmFiles) fs::copy_file(orig + f, game + f, fs::copy_options::overwrite_existing);
      fs::remove(copy + "PLAYERS.VR");
      ::sync();
    };
    std::vector<std::string> cp = {"/bin/cp"}, sync = {"/bin/sync"};
    for (const char* f : RealmFiles) cp.push_back(orig + f), sync.push_back(copy + f);
    cp.push_back(copy);
    const int runs = std::max(3, Runs / 2);
    for (int i = 0; i < runs; ++i) {
      restore();
      auto [ms, kib] = Run({game + "vrrealm", "MAINTAIN", "--force"}, game);
      realm.V.push_back(ms);
      rss.V.push_back(kib / 1024.0);
      restore();
      double refMs = Run(cp, "").first;
      refMs += Run(sync, "").first;
      ref.V.push_back(refMs);
    }
    std::printf("  %7ld news (%5.1f MB)  MAINTAIN %s\n", news, news * double(NewsRecordSize) / 1e6,
                Spread(realm, "ms", 1).c_str());
    std::printf("  %27s cp + sync %s\n", "", Spread(ref, "ms", 1).c_str());
    std::printf("  %27s ratio %.2f x (goal <= 1.5); peak resident set %s (goal < 6)\n", "",
                realm.Median() / ref.Median(), Spread(rss, "MiB").c_str());
  }
  std::printf("\n");
}

void Quests(const std::string& scratch) {
  const std::string dir = scratch + "/quests/";
  fs::create_directories(dir);
  // A long quest without waits: 100,000 lines, most of them text, between
  // jumps that the interpreter must look up.
  const int lines = 100000;
  std::string raw = "-TITLE The Long Road\r\n-AUTHOR The Bench\r\n:START\r\n";
  for (int i = 0; i < lines - 4; ++i) {
    if (i % 1000 == 999) raw += "-COLOR 14 0\r\n";
    else raw += "-RITEW The road goes on, mile " + std::to_string(i) + " of the long road.\r\n";
  }
  raw += ":FINISH\r\n";
  WriteFile(dir + "QUEST009.RAW", raw);
  Series compile, run;
  for (int i = 0; i < std::max(3, Runs / 3); ++i) {
    compile.V.push_back(Run({Bin + "/quiller", "QUEST009.RAW"}, dir, "q").first);
    run.V.push_back(Run({Bin + "/quiller", "QUEST009.RAW"}, dir, "1\r\r\r").first);
  }
  std::printf("quests: a %d-line script\n", lines);
  std::printf("  quiller compiling it       %s, %.0f lines/s\n", Spread(compile, "ms", 1).c_str(),
              lines / compile.Median() * 1000);
  const double interp = run.Median() - compile.Median();
  std::printf("  and running it             %s: the interpreter %.0f lines/s\n\n", Spread(run, "ms", 1).c_str(),
              interp > 0 ? lines / interp * 1000 : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vrwhole BINDIR [RUNS] [startup|wire|maintain|quests]...\n");
    return 2;
  }
  // vrwhole realm DIR NEWS: writes a full realm's files into DIR (for profiling).
  if (std::string(argv[1]) == "realm" && argc == 4) {
    WriteFullRealm(std::string(argv[2]) + "/", std::atol(argv[3]));
    return 0;
  }
  Bin = fs::absolute(argv[1]).string();
  std::vector<std::string> only;
  for (int i = 2; i < argc; ++i) {
    if (std::isdigit(static_cast<unsigned char>(argv[i][0]))) Runs = std::max(1, std::atoi(argv[i]));
    else only.push_back(argv[i]);
  }
  auto wanted = [&](const char* what) { return only.empty() || std::find(only.begin(), only.end(), what) != only.end(); };
  ::signal(SIGPIPE, SIG_IGN);
  char pattern[] = "/tmp/vrwhole.XXXXXX";
  if (!::mkdtemp(pattern)) Fail("mkdtemp");
  const std::string scratch = Scratch = pattern;
  const std::string game = MakeInstallation(scratch);
  if (wanted("startup")) StartUp(game, scratch);
  if (wanted("wire")) Wire(game);
  if (wanted("maintain")) Maintain(game, scratch);
  if (wanted("quests")) Quests(scratch);
  fs::remove_all(scratch);
  return 0;
}
