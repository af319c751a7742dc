// Many callers playing at once: real vrrealm door calls, half on
// pseudo-terminals and half on sockets, each making a knight and then playing
// the same scripted round of the courtyard (the news, the knight's screens,
// the bank, the magic shop, the tavern, a scroll, the list of knights) with a
// think time between keys. For every key the driver notes the time from its
// write to the first byte of the answer. A phase of one caller alone and a
// phase of all the callers at once alternate, round by round, in one run; at
// the end every process's lock holds (VRREALM_TEST_LOCK_STATS) are read.
//
// vrcrowd BINDIR [--callers N] [--rounds R] [--loops L] [--seed S] [--arrive MS]
//   BINDIR holds vrrealm and vredit; N callers (32), R rounds of the two
//   phases (2), L rounds of the courtyard a call (1), S seeds the think times
//   and the game's draws (1); the crowd's calls start spread over MS (0: all
//   at the same moment). VRCROWD_TRACE set: every key's latency and every
//   lock line on standard error.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "SessionDriver.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string Bin;
std::string Scratch;       // removed at every end
std::vector<pid_t> Calls;  // the calls started and not yet ended
bool Trace = false;        // VRCROWD_TRACE set: every key's latency on standard error

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "vrcrowd: %s\n", why.c_str());
  for (pid_t pid : Calls) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  if (!Scratch.empty()) fs::remove_all(Scratch);
  std::exit(1);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) Fail("cannot write " + path);
}

// ---------------------------------------------------------------- script --

// A prompt on the row of the cursor (on a screen that also shows Screen,
// when given) and the keys that answer it, typed one at a time. Typed: the
// keys go into a line of text or answer a pause (answered at once), not a
// menu's or a question's single key.
struct Step {
  std::string Prompt, Keys, Screen;
  bool Typed = false;
};

// What the realm may ask between the steps: a fight (attack while the
// knight is fresh enough, else flee: a short fight), a pause, a question.
const Step Interjections[] = {
    {"Thy Battle Choice? (A,", "a", ""},
    {"Thy Battle Choice?", "f", ""},
    {"Press RETURN to Continue", "\r", "", true},
    {"(Y/n)", "n", ""},
    {"(Y/n/=)", "n", ""},  // a long page's pause
    {"(y/N)", "n", ""},
};

const std::string Courtyard = "Thy Knightly Command?";

// A call's script as groups of steps; every group but the first starts at
// the courtyard. A group whose place turns the knight away (a closed shop,
// too little gold) is left when the courtyard asks again.
std::vector<std::vector<Step>> Script(const std::string& knight, int loops) {
  std::vector<std::vector<Step>> groups;
  groups.push_back({
      {"Press ENTER/RETURN to Enter the Realm", "\r", ""},
      {"Are these traits acceptable?", "y", ""},
      {"Enter thy Knights Name:", knight + "\r", ""},
      {"Be this thy chosen name? (y/N)", "y", ""},
  });
  const std::vector<std::vector<Step>> round = {
      // the news of the kingdom
      {{Courtyard, "v", ""}, {"Thy Choice?", "n", "Ye Scrolls of Events"}, {"Thy Choice?", "q", "Ye Scrolls of Events"}},
      // the knight's own screens
      {{Courtyard, "s", ""},
       {"Thy Choice?", "a", "Thy Mind, Body, and Sword"},
       {"Thy Choice?", "q", "Thy KNIGHT'S ATTRIBUTES"},
       {"Thy Choice?", "g", "Thy Mind, Body, and Sword"},
       {"Thy Choice?", "q", "Thy KNIGHT'S GOLD"},
       {"Thy Choice?", "q", "Thy Mind, Body, and Sword"}},
      // the bank: a deposit, then the same taken out
      {{Courtyard, "b", ""},
       {"Thy Choice?", "d", "eposit Gold"},
       {"Amount to Deposit in Bank?", "10\r", ""},
       {"Thy Choice?", "w", "eposit Gold"},
       {"Amount to Withdraw from Bank?", "10\r", ""},
       {"Thy Choice?", "q", "eposit Gold"}},
      // the magic shop: the first item bought, the first slot's sold
      {{Courtyard, "m", ""},
       {"Thy Choice?", "b", ""},
       {"Thy Choice?", "b", "Gold in hand..."},
       {"Enter the Index Number:", "1\r", ""},
       {"Do you purchase the magic? (y/N)", "y", ""},
       {"Thy Choice?", "q", "Gold in hand..."},
       {"Thy Choice?", "s", ""},
       {"Sell Which Magic?", "a", ""},
       {"Dost thou sell thy", "y", ""},
       {"Sell Which Magic?", "q", ""},
       {"Thy Choice?", "q", ""}},
      // the tavern: the tales, a drink
      {{Courtyard, "t", ""},
       {"Thy Choice?", "l", "Ye Ol' TAVERN"},
       {"Thy Choice?", "o", "Ye Ol' TAVERN"},
       {"Thy Choice?", "1", "Ye Tavern's Juices"},
       {"Thy Choice?", "q", "Ye Tavern's Juices"},
       {"Thy Choice?", "q", "Ye Ol' TAVERN"}},
      // the library: a scroll to all knights
      {{Courtyard, "l", ""},
       {"Thy Choice?", "s", ""},
       {"(RETURN for ALL KNIGHTS)", "\r", "", true},
       {"TITLE of SCROLL:", "Hail\r", ""},
       {"01:", "Well met\r", ""},
       {"02:", "\r", "", true},
       {"urn Scroll ?", "s", ""},
       {"Thy Choice?", "q", ""}},
      // the knights of the courtyard
      {{Courtyard, "f", ""},
       {"Thy Choice?", "l", "Fighting Knights in the Courtyard"},
       {"Thy Choice?", "d", "Knights in the Courtyard"},
       {"Thy Choice?", "q", "Fighting Knights in the Courtyard"}},
  };
  for (int i = 0; i < loops; ++i) groups.insert(groups.end(), round.begin(), round.end());
  groups.push_back({{Courtyard, "r", ""}, {"Dost thou leave thy Knight in the Courtyard? (y/N)", "y", ""}});
  return groups;
}

// ---------------------------------------------------------------- caller --

// One door call and where its script stands.
struct Caller {
  int Node = 0;
  bool Socket = false;
  std::string Name;
  pid_t Pid = -1;
  int Fd = -1;  // the caller's end: the pty's master, or the socket
  std::unique_ptr<PtyProcess> Pty;
  EmulatedTerminal Screen;
  TelnetReceiver Telnet;

  std::vector<std::vector<Step>> Groups;
  std::size_t Group = 0, At = 0;  // the next step
  std::string Typing;             // keys of the step being answered, still to type
  bool Line = false;              // Typing is a line of text, not a single key
  bool MenuKeySent = false;       // the last key sent was a menu's or a question's
  bool Answered = true;           // the last key's answer has begun
  bool Fresh = false;             // output came since the screen was last read
  Clock::time_point SentAt, LastByteAt, SendAt;
  bool Scheduled = false;
  Clock::duration Arrives{};  // after the phase's start
  bool Started = false, Closed = false, Done = false;
  int Skipped = 0;  // groups left early
  int Exit = -2;
};

constexpr int QuietMs = 40;  // the answer is taken as drawn after this much silence

// Keys answered at once (a typed line's echo, Return at a pause) and single
// keys at a menu or question, which the game answers after its 10 ms pause.
struct Phase {
  std::vector<double> LatencyMs, TypedMs, MenuMs;
  double WallMs = 0;
  int Skipped = 0;
};

// Starts node's call: DOOR32.SYS in the node's folder, naming a socket
// (handle 7) or the pty the door runs on.
void Start(Caller& c, const std::string& game, const std::vector<std::pair<std::string, std::string>>& env) {
  const std::string node = game + "node" + std::to_string(c.Node) + "/";
  fs::remove_all(node);
  fs::create_directories(node);
  const std::string end = c.Socket ? "\r\n" : "\n";
  std::string drop;
  for (const std::string& line :
       {std::string("2"), std::string(c.Socket ? "7" : "-1"), std::string("38400"), std::string("Crowd Host 1.0"),
        std::to_string(100 + c.Node), c.Name, c.Name, std::string("10"), std::string("60"), std::string("1"),
        std::to_string(c.Node)})
    drop += line + end;
  WriteFile(node + "DOOR32.SYS", drop);
  const std::vector<std::string> argv = {game + "vrrealm", node + "DOOR32.SYS"};
  if (!c.Socket) {
    c.Pty = std::make_unique<PtyProcess>(argv, game, env);
    c.Pid = c.Pty->Pid();
    c.Fd = c.Pty->Master();
  } else {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) Fail("socketpair");
    const std::string errors = node + "stderr.txt";
    c.Pid = ::fork();
    if (c.Pid < 0) Fail("fork");
    if (c.Pid == 0) {
      int null = ::open("/dev/null", O_RDWR);
      int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(err, 2);
      ::dup2(pair[1], 7);
      ::fcntl(7, F_SETFD, 0);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      process_detail::ExecChild(argv, game);
    }
    ::close(pair[1]);
    c.Fd = pair[0];
    // What a telnet client says first: it will tell its window size, and does.
    const std::string hello("\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0", 12);
    if (::write(c.Fd, hello.data(), hello.size()) != static_cast<ssize_t>(hello.size())) Fail("write to a socket");
  }
  Calls.push_back(c.Pid);
  ::fcntl(c.Fd, F_SETFL, ::fcntl(c.Fd, F_GETFL) | O_NONBLOCK);
  c.LastByteAt = Clock::now();
}

std::string ScreenText(const Caller& c) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += c.Screen.RowText(row) + "\n";
  return text;
}

[[noreturn]] void CallerFailed(const Caller& c, const std::string& why) {
  Fail("caller " + std::to_string(c.Node) + " (" + c.Name + ", " + (c.Socket ? "socket" : "pty") + "): " + why +
       "\n" + ScreenText(c));
}

bool Matches(const Caller& c, const Step& s) {
  const std::string row = c.Screen.RowText(c.Screen.CursorRow());
  if (!s.Prompt.empty() && row.find(s.Prompt) == std::string::npos) return false;
  return s.Screen.empty() || c.Screen.Shows(s.Screen);
}

// The caller reads what is on the screen and decides what to type next.
void Decide(Caller& c) {
  if (c.Done || !c.Typing.empty()) return;
  while (c.Group < c.Groups.size()) {
    const std::vector<Step>& group = c.Groups[c.Group];
    if (c.At >= group.size()) {
      ++c.Group, c.At = 0;
      continue;
    }
    const Step& step = group[c.At];
    if (Matches(c, step)) {
      c.Typing = step.Keys;
      c.Line = step.Typed || c.Typing.size() > 1;
      ++c.At;
      return;
    }
    for (const Step& s : Interjections)
      if (Matches(c, s)) {
        c.Typing = s.Keys;
        c.Line = s.Typed;
        return;
      }
    // Back at the courtyard before the place was done: on to the next place.
    if (c.At > 0 && Matches(c, {Courtyard, "", ""})) {
      ++c.Group, c.At = 0, ++c.Skipped;
      continue;
    }
    return;  // nothing to answer yet
  }
  c.Done = true;  // the call ends now
}

void Type(Caller& c, char key, Clock::time_point now) {
  std::string bytes(1, key);
  if (c.Socket && key == '\r') bytes += '\0';  // a telnet client's Return
  if (::write(c.Fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    CallerFailed(c, "cannot type");
  c.SentAt = now;
  c.MenuKeySent = !c.Line;
  c.Answered = false;
}

void Show(Caller& c, std::string_view bytes) {
  std::string shown = Cp437ForTheEmulator(c.Socket ? c.Telnet.Screenable(bytes) : std::string(bytes));
  c.Screen.Feed(shown);
}

// Plays every caller's script to its end; the latency of every key.
Phase Play(std::vector<Caller*> callers, std::mt19937& think, const std::function<void(Caller&)>& start) {
  Phase phase;
  std::uniform_int_distribution<int> thinkMs(100, 300);
  const auto started = Clock::now();
  auto lastProgress = started;
  std::vector<pollfd> fds;
  for (;;) {
    const auto now = Clock::now();
    int open = 0;
    auto wake = now + std::chrono::milliseconds(200);
    for (Caller* c : callers) {
      if (c->Closed) continue;
      ++open;
      if (!c->Started) {
        if (now < started + c->Arrives) {
          wake = std::min(wake, started + c->Arrives);
          continue;
        }
        start(*c);
        c->Started = true;
        lastProgress = now;
      }
      // Answer drawn (its first byte came and then silence): decide, and
      // schedule the next key after the think time.
      if (c->Answered && c->Fresh && !c->Scheduled && now - c->LastByteAt >= std::chrono::milliseconds(QuietMs)) {
        c->Fresh = false;
        Decide(*c);
        if (!c->Typing.empty()) {
          c->SendAt = now + std::chrono::milliseconds(thinkMs(think));
          c->Scheduled = true;
        }
      }
      if (c->Scheduled && now >= c->SendAt) {
        Type(*c, c->Typing.front(), now);
        c->Typing.erase(0, 1);
        c->Scheduled = false;
        lastProgress = now;
      }
      if (c->Scheduled) wake = std::min(wake, c->SendAt);
      else if (c->Answered && c->Fresh) wake = std::min(wake, c->LastByteAt + std::chrono::milliseconds(QuietMs));
    }
    if (open == 0) break;
    if (now - lastProgress > std::chrono::seconds(30)) {
      for (Caller* c : callers)
        if (!c->Closed && !c->Done) CallerFailed(*c, "stuck for 30 s (group " + std::to_string(c->Group) + ")");
      Fail("no caller moved for 30 s");
    }
    fds.clear();
    for (Caller* c : callers)
      if (c->Started && !c->Closed) fds.push_back({c->Fd, POLLIN, 0});
    const auto timeout = std::max<long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count() + 1);
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(timeout));
    // One time for all that is ready: the bytes were there when poll returned.
    const auto arrived = Clock::now();
    if (ready <= 0) continue;
    std::size_t i = 0;
    for (Caller* c : callers) {
      if (!c->Started || c->Closed) continue;
      const pollfd& p = fds[i++];
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[8192];
      for (;;) {
        const ssize_t n = ::read(c->Fd, buffer, sizeof buffer);
        if (n > 0) {
          if (!c->Answered) {
            phase.LatencyMs.push_back(Ms(arrived - c->SentAt));
            (c->MenuKeySent ? phase.MenuMs : phase.TypedMs).push_back(phase.LatencyMs.back());
            if (Trace)
              std::fprintf(stderr, "node %d group %zu step %zu: %.2f ms, %zd bytes\n", c->Node, c->Group, c->At,
                           phase.LatencyMs.back(), n);
            c->Answered = true;
          }
          c->LastByteAt = arrived;
          c->Fresh = true;
          Show(*c, std::string_view(buffer, static_cast<std::size_t>(n)));
          continue;
        }
        if (n < 0 && errno == EAGAIN) break;
        // The line closed: EOF, or EIO from a pty.
        c->Closed = true;
        if (c->Pty) {
          c->Exit = c->Pty->Wait(10000);
        } else {
          int status = 0;
          ::waitpid(c->Pid, &status, 0);
          c->Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        Calls.erase(std::find(Calls.begin(), Calls.end(), c->Pid));
        if (!c->Done) {
          Decide(*c);  // what came last may have finished the script
          if (!c->Done) CallerFailed(*c, "the call ended early (exit " + std::to_string(c->Exit) + ")");
        }
        if (c->Exit != 0) CallerFailed(*c, "exit code " + std::to_string(c->Exit));
        lastProgress = arrived;
        break;
      }
    }
  }
  phase.WallMs = Ms(Clock::now() - started);
  for (Caller* c : callers) phase.Skipped += c->Skipped;
  return phase;
}

// ---------------------------------------------------------------- figures --

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t rank = static_cast<std::size_t>(std::ceil(p / 100 * static_cast<double>(v.size())));
  return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

struct LockFigures {
  int Processes = 0;
  long WriteHolds = 0, ReadHolds = 0;
  long MaxWriteNs = 0, MaxReadNs = 0;
  int WritesOverGoal = 0;  // processes whose longest write hold passed 1 ms
};

// The lines every vrrealm process appended at its end:
// pid=<pid> write_holds=<n> max_write_hold_ns=<ns> read_holds=<n> max_read_hold_ns=<ns>
LockFigures ReadLockStats(const std::string& path) {
  LockFigures f;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    long writes = -1, maxWrite = -1, reads = -1, maxRead = -1;
    while (words >> word) {
      const std::size_t eq = word.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = word.substr(0, eq);
      const long value = std::atol(word.c_str() + eq + 1);
      if (key == "write_holds") writes = value;
      else if (key == "max_write_hold_ns") maxWrite = value;
      else if (key == "read_holds") reads = value;
      else if (key == "max_read_hold_ns") maxRead = value;
    }
    if (writes < 0 || maxWrite < 0 || reads < 0 || maxRead < 0) Fail("a lock statistics line I cannot read: " + line);
    ++f.Processes;
    f.WriteHolds += writes, f.ReadHolds += reads;
    f.MaxWriteNs = std::max(f.MaxWriteNs, maxWrite), f.MaxReadNs = std::max(f.MaxReadNs, maxRead);
    f.WritesOverGoal += maxWrite > 1000000;
    if (Trace) std::fprintf(stderr, "%s\n", line.c_str());
  }
  return f;
}

void Row(const std::string& what, const std::vector<double>& ms) {
  std::printf("  %-28s %6zu   %7.2f   %7.2f   %7.2f\n", what.c_str(), ms.size(), Percentile(ms, 50), Percentile(ms, 99),
              ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vrcrowd BINDIR [--callers N] [--rounds R] [--loops L] [--seed S] [--arrive MS]\n");
    return 2;
  }
  Bin = fs::absolute(argv[1]).string();
  int callers = 32, rounds = 2, loops = 1, arriveMs = 0;
  unsigned seed = 1;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (opt == "--callers") callers = std::clamp(value, 1, 200);
    else if (opt == "--rounds") rounds = std::max(1, value);
    else if (opt == "--loops") loops = std::max(0, value);
    else if (opt == "--seed") seed = static_cast<unsigned>(value);
    else if (opt == "--arrive") arriveMs = std::max(0, value);
    else Fail("unknown option " + opt);
  }
  Trace = std::getenv("VRCROWD_TRACE") != nullptr;
  ::signal(SIGPIPE, SIG_IGN);
  char pattern[] = "/tmp/vrcrowd.XXXXXX";
  if (!::mkdtemp(pattern)) Fail("mkdtemp");
  Scratch = pattern;
  const std::string game = Scratch + "/game/";
  const ProcessResult made =
      RunProcess({Bin + "/vredit", "init", game, "--sysop", "Edmund", "--board", "Lantern BBS", "--force"}, {});
  if (made.ExitCode != 0 || !fs::exists(game + "VRREALM.CFG")) Fail("vredit init: " + made.Err);
  fs::copy_file(Bin + "/vrrealm", game + "vrrealm", fs::copy_options::overwrite_existing);

  std::mt19937 think(seed);
  Phase alone, crowd;
  std::vector<Phase> alonePhases, crowdPhases;
  const std::string aloneStats = Scratch + "/locks-alone.txt", crowdStats = Scratch + "/locks-crowd.txt";
  // Every call draws from the same seed: each plays the same game, with the
  // same fights on the way, so the phases answer the same mix of keys.
  auto env = [&](const std::string& stats) {
    return std::vector<std::pair<std::string, std::string>>{{"VRREALM_TEST_SEED", std::to_string(seed)},
                                                            {"VRREALM_TEST_LOCK_STATS", stats}};
  };
  auto merge = [](Phase& into, const Phase& p) {
    into.LatencyMs.insert(into.LatencyMs.end(), p.LatencyMs.begin(), p.LatencyMs.end());
    into.TypedMs.insert(into.TypedMs.end(), p.TypedMs.begin(), p.TypedMs.end());
    into.MenuMs.insert(into.MenuMs.end(), p.MenuMs.begin(), p.MenuMs.end());
    into.WallMs += p.WallMs;
    into.Skipped += p.Skipped;
  };
  for (int round = 1; round <= rounds; ++round) {
    {
      // One caller alone: node 1 on a pseudo-terminal, the same script.
      Caller lone;
      lone.Node = 1;
      lone.Name = "Lone Rider " + std::to_string(round);
      lone.Groups = Script("Sir Lone " + std::to_string(round), loops);
      const Phase p = Play({&lone}, think, [&](Caller& c) { Start(c, game, env(aloneStats)); });
      merge(alone, p);
      alonePhases.push_back(p);
    }
    {
      // Every caller at once: odd nodes on pseudo-terminals, even on sockets.
      std::vector<std::unique_ptr<Caller>> all;
      std::vector<Caller*> playing;
      for (int node = 1; node <= callers; ++node) {
        auto c = std::make_unique<Caller>();
        c->Node = node;
        c->Socket = node % 2 == 0;
        c->Name = "Crowd Rider " + std::to_string(round) + "-" + std::to_string(node);
        c->Groups = Script("Sir Crowd " + std::to_string(round) + "-" + std::to_string(node), loops);
        c->Arrives = std::chrono::milliseconds(arriveMs * (node - 1) / callers);
        playing.push_back(c.get());
        all.push_back(std::move(c));
      }
      const Phase p = Play(playing, think, [&](Caller& c) { Start(c, game, env(crowdStats)); });
      merge(crowd, p);
      crowdPhases.push_back(p);
      for (Caller* c : playing)
        if (c->Socket) ::close(c->Fd);
    }
  }

  // Every knight made is in the roster.
  const std::size_t knights = StoredKnights(game).size();
  const std::size_t expected = static_cast<std::size_t>(rounds) * static_cast<std::size_t>(callers + 1);
  if (knights != expected)
    Fail("the roster holds " + std::to_string(knights) + " knights, not " + std::to_string(expected));

  std::printf("%d callers at once (%d on pseudo-terminals, %d on sockets) against one caller alone;\n", callers,
              (callers + 1) / 2, callers / 2);
  std::printf("%d round(s) of the two phases; each call: a new knight, the courtyard's round %d time(s), leaving;\n",
              rounds, loops);
  std::printf("think time 100-300 ms before every key (seed %u); latency: a key's write to the first byte back\n\n",
              seed);
  std::printf("  %-28s %6s   %7s   %7s   %7s   (ms)\n", "", "keys", "median", "p99", "max");
  for (int r = 0; r < rounds; ++r) {
    const Phase& a = alonePhases[static_cast<std::size_t>(r)];
    const Phase& c = crowdPhases[static_cast<std::size_t>(r)];
    Row("round " + std::to_string(r + 1) + ", alone (" + std::to_string(std::lround(a.WallMs / 1000)) + " s)",
        a.LatencyMs);
    Row("round " + std::to_string(r + 1) + ", " + std::to_string(callers) + " at once (" +
            std::to_string(std::lround(c.WallMs / 1000)) + " s)",
        c.LatencyMs);
  }
  const std::string many = std::to_string(callers) + " at once";
  Row("alone, every key", alone.LatencyMs);
  Row("  typed and Return", alone.TypedMs);
  Row("  menu keys", alone.MenuMs);
  Row(many + ", every key", crowd.LatencyMs);
  Row("  typed and Return", crowd.TypedMs);
  Row("  menu keys", crowd.MenuMs);
  const double p99Alone = Percentile(alone.LatencyMs, 99), p99Crowd = Percentile(crowd.LatencyMs, 99);
  const double ratio = p99Alone > 0 ? p99Crowd / p99Alone : 0;
  std::printf("\n  p99 at once / alone: %.2f x (medians %.2f x)   goal <= 2: %s\n", ratio,
              Percentile(crowd.LatencyMs, 50) / std::max(Percentile(alone.LatencyMs, 50), 1e-9),
              ratio <= 2 ? "met" : "MISSED");
  if (alone.Skipped + crowd.Skipped)
    std::printf("  places left early (closed, or too little gold): %d alone, %d at once\n", alone.Skipped,
                crowd.Skipped);

  const LockFigures a = ReadLockStats(aloneStats), c = ReadLockStats(crowdStats);
  if (a.Processes + c.Processes == 0) {
    std::printf("  lock holds: no process wrote VRREALM_TEST_LOCK_STATS   goal <= 1 ms: UNKNOWN\n");
  } else {
    for (const auto& [what, f] : {std::pair{"alone", a}, std::pair{"at once", c}})
      std::printf(
          "  lock holds, %-8s %3d processes: write %5ld holds, max %.3f ms (%d processes over 1 ms); read %5ld "
          "holds, max %.3f ms\n",
          what, f.Processes, f.WriteHolds, f.MaxWriteNs / 1e6, f.WritesOverGoal, f.ReadHolds, f.MaxReadNs / 1e6);
    const long maxWrite = std::max(a.MaxWriteNs, c.MaxWriteNs);
    std::printf("  longest write lock held: %.3f ms   goal <= 1 ms: %s\n", maxWrite / 1e6,
                maxWrite <= 1000000 ? "met" : "MISSED");
  }
  fs::remove_all(Scratch);
  return 0;
}
