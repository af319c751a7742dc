// Eight callers in the realm at once, each vrrealm a process of its own on a
// node of its own (odd nodes a stdio door on a pseudo-terminal, even nodes a
// door handed the caller's socket), each caller a seeded random player that
// walks the courtyard's places for a bounded time: the bank, the magic shop,
// the tavern's tales and food, scrolls to each other, guild changes and
// votes, challenges, street fights against knights idling in the courtyard
// and attempts against knights in play. Lines drop and nodes are killed at
// random moments; the caller comes back on the same node.
//
// Each player keeps a ledger of what it saw the game accept, and afterwards
// the realm's files must agree with every ledger: the scrolls and tales with
// their unique texts, the news of every accepted deed, the votes, the
// challenges, and at each ordinary leaving the gold and magic the game last
// showed. Meanwhile VRUSERON.VR is sampled: no knight is ever in play on two
// nodes, and a caller whose knight plays on another node is turned away.
//
// VR_CROWD_SCALE multiplies the playing time (VR_CROWD_SCALE=10 for a long
// run); VR_HARDENING_SEED replays a seed's choices (the timing of eight
// processes is not replayed).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Hardening.h"
#include "SessionDriver.h"
#include "TestSupport.h"
#include "records/Records.h"
#include "text/Dates.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizerBuild = true;
#else
constexpr bool SanitizerBuild = false;
#endif

using Clock = std::chrono::steady_clock;

constexpr int Players = 8;
constexpr int Idlers = 12;

// The seconds the players play: 30, times VR_CROWD_SCALE; a sanitizer build
// plays as long with a slower game (fewer actions, the same checks).
int PlaySeconds() {
  const char* scale = std::getenv("VR_CROWD_SCALE");
  const int factor = scale ? std::max(1, std::atoi(scale)) : 1;
  return 30 * factor;
}
// Waits for the game's answers: longer in a sanitizer build, on two busy cores.
int Patience(int ms) { return SanitizerBuild ? ms * 3 : ms; }

std::string PlayerKnight(int i) { return "Sir Crowd " + std::to_string(i + 1); }
std::string PlayerUser(int i) { return "Crowd Caller " + std::to_string(i + 1); }
std::string IdlerKnight(int i) { return "Idler " + std::to_string(i + 1); }

const std::vector<std::string> JoinableGuilds = {"Order of the Hearth", "Brotherhood of the Long Road",
                                                 "Company of the Iron Gate", "Knights of the Silver Fen",
                                                 "Wardens of the High March"};

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The game stopped answering as the script expected: the message names the
// step and holds the screen.
struct Stuck {
  std::string What;
};
// The player's fate struck (its node killed or its line dropped) in the
// middle of an action.
struct Interrupted {};
// The player's knight died (of poison): his call ended by the game's rules.
struct Died {};

// What a player saw the game accept.
struct Ledger {
  struct Scroll {
    std::string From, To, Title, Line;
  };
  struct Tale {
    std::string Teller, Line;
  };
  std::vector<Scroll> Scrolls;
  std::vector<Tale> Tales, MaybeTales;  // Maybe: typed and answered when the fate struck
  std::map<std::string, int> News;      // news lines and how many the deeds accepted wrote
  std::vector<std::pair<std::string, std::string>> Challenges;  // challenger, defender
  std::string Vote;       // the last accepted vote ("" after a change of guild)
  bool VoteKnown = true;  // false while a vote or a guild change was cut short
  std::string Guild;      // the knight's guild after the last accepted change
  bool GuildKnown = true;

  // Figures.
  int Actions = 0, Sessions = 0, Kills = 0, Drops = 0, Quits = 0, StreetFights = 0, InPlayRefusals = 0,
      DuplicateRefusals = 0, Purchases = 0, Sales = 0, BankDeals = 0, Votes = 0, GuildChanges = 0,
      Meals = 0, Deaths = 0;
  int ActionsAfterFirstKill = 0;
  std::vector<std::string> Faults;  // what the game did wrong, with the screen
};

// When the first node was killed; the epoch while none was.
std::atomic<Clock::rep> FirstKill{0};

struct Crowd;

class Player {
 public:
  Player(Crowd& crowd, int index, unsigned seed) : crowd_(crowd), index_(index), random_(seed) {}

  void Play(Clock::time_point until);
  Ledger Book;
  // Held shared by another player whose attempt needs this knight in play;
  // held alone while this knight leaves the realm.
  std::shared_mutex Presence;
  bool InPlay = false;  // in the courtyard or a place; guarded by Presence
  // The guild the ledger knows, as other players may read it (a guess at
  // whom the game will take as a fellow member).
  std::atomic<int> GuildNow{0};
  int Index() const { return index_; }

 private:
  // -- the script's steps --
  SessionDriver& Line() { return *call_; }
  void Start();
  void Enter();
  void Key(std::string_view keys);
  void At(std::string_view prompt, std::string_view screenText = "", int ms = 10000);
  int WaitForAny(const std::vector<std::string>& texts, int ms = 10000);
  void Home(int ms = 40000);
  void Leave();
  void Strike();
  void Gone();
  int Draw(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string Marker(const char* kind) {
    return std::string(kind) + " " + std::to_string(index_ + 1) + "-" + std::to_string(++markers_) + "-" +
           std::to_string(crowdSeed_);
  }

  // -- the places --
  void Bank();
  void Magic(bool buy);
  void Tale();
  void Food();
  void Scroll();
  void ChangeGuild();
  void Vote();
  void Challenge();
  void StreetFight();
  void AttackInPlay();
  void EnterTwice();
  void Action();

  Crowd& crowd_;
  int index_;
  std::mt19937 random_;
  unsigned crowdSeed_ = 0;
  std::unique_ptr<SessionDriver> call_;
  int fate_ = -1;          // answers left until the node is killed or the line dropped
  bool fateKills_ = false;
  int markers_ = 0;
  int sessionSeed_ = 0;
  int magicBase_ = 0;      // the knight's stored magic items at the start of the call
  int magicChange_ = 0;    // bought less sold in this call
  friend struct Crowd;
};

struct Crowd {
  std::string Game;
  unsigned Seed = 0;
  std::vector<std::unique_ptr<Player>> All;
  std::mutex Lock;  // the shared figures below
  std::vector<std::string> Doubles;  // VRUSERON.VR samples with a knight twice
  int Samples = 0;
  std::atomic<int> NextSpareNode{20};

  KnightRecord Stored(const std::string& name) {
    for (const KnightRecord& k : StoredKnights(Game))
      if (Trim(k.Name) == name) return k;
    return {};
  }
};

int MagicItems(const KnightRecord& k) {
  int n = 0;
  for (int slot = 1; slot <= 10; ++slot)
    if (k.Magics[slot] != 0) n += k.MagicCount[slot];
  return n;
}

// The number after label on the screen (the gold screen's rows).
std::optional<long long> NumberAfter(const SessionDriver& call, const std::string& label) {
  for (const std::string& row : call.Screen()) {
    const auto at = row.find(label);
    if (at == std::string::npos) continue;
    std::string digits;
    for (std::size_t i = at + label.size(); i < row.size(); ++i) {
      const char c = row[i];
      if ((c >= '0' && c <= '9') || (c == '-' && digits.empty())) digits += c;
      else if (!digits.empty() && digits != "-") break;
    }
    if (!digits.empty() && digits != "-") return std::stoll(digits);
  }
  return std::nullopt;
}

// ------------------------------------------------------------------ steps --

void Player::Start() {
  SessionOptions options;
  options.Line = index_ % 2 == 0 ? Channel::PtyDoor : Channel::Telnet;
  options.Caller = PlayerUser(index_);
  options.Node = index_ + 1;
  options.Environment = {{"VRREALM_TEST_SEED", std::to_string(crowdSeed_ % 100000 + 1000 * index_ + ++sessionSeed_)}};
  magicBase_ = MagicItems(crowd_.Stored(PlayerKnight(index_)));
  magicChange_ = 0;
  call_ = std::make_unique<SessionDriver>(crowd_.Game);
  call_->Watched = {"Thou art challenged in the street!!", "Thy Battle Choice?"};
  call_->Start(options);
  ++Book.Sessions;
}

// From the title to the courtyard, answering the greetings (scrolls unread,
// challenges declined).
void Player::Enter() {
  const auto end = Clock::now() + std::chrono::milliseconds(Patience(30000));
  while (Clock::now() < end) {
    Line().Pump(50);
    if (Line().Shows("already within the Realm on another node"))
      throw Stuck{"the caller's own knight was held after his node's end"};
    const std::string line = Line().CursorLine();
    if (line.find("Thy Knightly Command?") != std::string::npos) {
      std::unique_lock hold(Presence);
      InPlay = true;
      return;
    }
    if (line.find("Press ENTER/RETURN to Enter the Realm") != std::string::npos) Key("\r");
    else if (line.find("(N,P,A,D,?)") != std::string::npos) Key("d");
    else if (line.find("Thy Battle Choice?") != std::string::npos) Key("p");
    else if (line.find("Press RETURN to Continue") != std::string::npos) Key("\r");
    else if (line.find("(Y/n)") != std::string::npos || line.find("(y/N)") != std::string::npos) Key("n");
    else if (line.find("Enter the Challenge Index Number") != std::string::npos) Key("\r");
    if (Line().LineClosed()) throw Stuck{"the call ended on entry"};
  }
  throw Stuck{"never reached the courtyard"};
}

// Answers a prompt. The fate may strike instead: before the keys, or just
// after them, while the game is busy with what they asked.
void Player::Key(std::string_view keys) {
  if (fate_ >= 0 && fate_-- == 0) {
    if (Draw(2) == 0) Line().Type(keys);
    Strike();
  }
  Line().Answer(keys);
}

// Plays on to prompt (on a screen showing screenText): pauses are passed
// and fights on the way (a street attack, a drunken foe) parried.
void Player::At(std::string_view prompt, std::string_view screenText, int ms) {
  for (const auto end = Clock::now() + std::chrono::milliseconds(Patience(ms)); Clock::now() < end;) {
    Line().Pump(50);
    const std::string line = Line().CursorLine();
    if (line.find(prompt) != std::string::npos && (screenText.empty() || Line().Shows(screenText))) return;
    if (Line().LineClosed()) break;
    if (line.find("Press RETURN to Continue") != std::string::npos) Key("\r");
    else if (line.find("Thy Battle Choice?") != std::string::npos) Key("p");
    else if (line.find("Dost thou search for treasure") != std::string::npos) Key("n");  // nothing unledgered
  }
  throw Stuck{"never asked: " + std::string(prompt) + " / " + std::string(screenText)};
}

// Plays on (pauses passed) until one of texts shows; its index, or -1.
int Player::WaitForAny(const std::vector<std::string>& texts, int ms) {
  for (const auto end = Clock::now() + std::chrono::milliseconds(Patience(ms)); Clock::now() < end;) {
    Line().Pump(50);
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (Line().Shows(texts[i])) return static_cast<int>(i);
    if (Line().LineClosed()) break;
    if (Line().CursorLine().find("Press RETURN to Continue") != std::string::npos) Key("\r");
  }
  return -1;
}

// Back to the courtyard from wherever the player stands: fights parried,
// pauses passed, questions declined, menus quit.
void Player::Home(int ms) {
  std::string last;
  int repeats = 0;
  for (const auto end = Clock::now() + std::chrono::milliseconds(Patience(ms)); Clock::now() < end;) {
    Line().Pump(50);
    if (Line().LineClosed()) {
      // Poison from the courtyard's street attacks builds up over a long
      // run: a knight may die of it, which ends his call by the game's rules.
      // The installation's death screen says so, or the game's own lines without it.
      const std::string& all = Line().Transcript();
      if (all.find("Thou hast fallen in the service of thy King!") != std::string::npos ||
          all.find("Thou hast died in the course of serving thy King!!") != std::string::npos)
        throw Died{};
      throw Stuck{"the call ended"};
    }
    const std::string line = Line().CursorLine();
    auto has = [&](const char* text) { return line.find(text) != std::string::npos; };
    if (has("Thy Knightly Command?")) return;
    repeats = line == last ? repeats + 1 : 0;
    last = line;
    if (has("Thy Battle Choice?")) Key("p");
    else if (has("Press RETURN") || has("Press ENTER")) Key("\r");
    else if (has("(y/N)") || has("(Y/n)") || has("(Y/N)")) Key("n");
    else if (has("(N,P,")) Key("d");
    else if (has("top ?")) Key("s");
    else if (has("urn Scroll ?")) Key("b");
    else if (has("Thy Choice?") || has("Which")) Key(repeats % 2 == 0 ? "q" : "d");
    else if (has(":") && repeats > 2) Key("\r");  // a line being typed
  }
  throw Stuck{"never back in the courtyard"};
}

// The fate: the node killed, or the line dropped; the caller comes back.
void Player::Strike() {
  fate_ = -1;
  {
    std::unique_lock hold(Presence);
    InPlay = false;
    if (fateKills_) {
      ::kill(Line().Pid(), SIGKILL);
      ++Book.Kills;
      Clock::rep none = 0;
      FirstKill.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    } else {
      Line().HangUp();
      ++Book.Drops;
    }
  }
  if (!Line().Ended(Patience(15000))) {
    const std::string proc = "/proc/" + std::to_string(Line().Pid());
    Book.Faults.push_back("the call did not end when its line dropped (" + Line().Transcript().substr(
                              Line().Transcript().size() > 300 ? Line().Transcript().size() - 300 : 0) +
                          ")\nstat: " + ReadText(proc + "/stat") + "\nwchan: " + ReadText(proc + "/wchan") +
                          "\nstack: " + ReadText(proc + "/stack"));
  }
  throw Interrupted{};
}

// The call is over (or broken): the knight is not in play.
void Player::Gone() {
  std::unique_lock hold(Presence);
  InPlay = false;
}

// Leaves the realm in the ordinary way, after reading the gold screen; the
// stored knight must then hold what the game last showed.
void Player::Leave() {
  std::optional<long long> hand, bank;
  for (int tries = 0; tries < 6; ++tries) {
    Key("s");
    At("Thy Choice?", "Thy Mind, Body, and Sword");
    Key("g");
    At("Thy Choice?", "Thy KNIGHT'S GOLD");
    hand = NumberAfter(Line(), "GOLD in Hand:");
    bank = NumberAfter(Line(), "GOLD in Bank:");
    Line().Seen.clear();
    Key("q");
    Home();
    // Each pass of the courtyard may bring a street fight, which may bring
    // gold: the figures hold only when none came.
    if (!Line().Saw("Thou art challenged in the street!!") && !Line().Saw("Thy Battle Choice?")) break;
    hand.reset();
  }
  if (!hand || !bank) throw Stuck{"no gold figures before leaving"};
  {
    // No fate strikes the leaving itself: its figures are checked.
    std::unique_lock hold(Presence);
    InPlay = false;
    fate_ = -1;
    Key("r");
    At("Dost thou leave thy Knight in the Courtyard? (y/N)");
    Key("y");
  }
  if (!Line().Ended(Patience(10000)) || Line().ExitCode() != 0) {
    Book.Faults.push_back("leaving did not end the call with 0");
    return;
  }
  ++Book.Quits;
  const KnightRecord stored = crowd_.Stored(PlayerKnight(index_));
  if (stored.GoldInHand != *hand || stored.GoldInBank != *bank)
    Book.Faults.push_back("gold shown " + std::to_string(*hand) + "/" + std::to_string(*bank) + ", stored " +
                          std::to_string(stored.GoldInHand) + "/" + std::to_string(stored.GoldInBank));
  if (MagicItems(stored) != magicBase_ + magicChange_)
    Book.Faults.push_back("magic items: " + std::to_string(magicBase_) + " + " + std::to_string(magicChange_) +
                          " bought, stored " + std::to_string(MagicItems(stored)));
  if (stored.Whereabouts != 255) Book.Faults.push_back("a knight left in the courtyard is not there");
}

// ----------------------------------------------------------------- places --

void Player::Bank() {
  Key("b");
  const int at = WaitForAny({"The Bank is closed", "Press RETURN to Continue"});
  if (at != 1) return Home();
  Key("\r");
  At("Thy Choice?", "eposit Gold");
  const bool deposit = Draw(2) == 0;
  Key(deposit ? "d" : "w");
  At(deposit ? "Amount to Deposit in Bank?" : "Amount to Withdraw from Bank?");
  Key(std::to_string(1 + Draw(3000)) + "\r");
  if (WaitForAny({"Thanks to Thee for this transaction!", "Thou hast not the gold"}) == 0) ++Book.BankDeals;
  Home();
}

// The magic shop: one bought (item 1-3, levels 0) or the first slot's sold.
void Player::Magic(bool buy) {
  Key("m");
  At("Press RETURN to Continue");
  Key("\r");
  At("Thy Choice?", "uy Magic");
  if (buy) {
    Key("b");
    At("Thy Choice?", "Gold in hand...");
    Key("b");
    At("Enter the Index Number:");
    Key(std::to_string(1 + Draw(3)) + "\r");
    if (WaitForAny({"Do you purchase the magic? (y/N)", "not the room"}, 5000) == 0) {
      Key("y");
      const int got = WaitForAny({"in your pack..", "Thou hast not the Gold"});
      if (got == 0) ++magicChange_, ++Book.Purchases;
      else if (got < 0) throw Stuck{"no answer to a purchase"};
    }
  } else {
    Key("s");
    At("Sell Which Magic?");
    Key("a");
    if (WaitForAny({"Dost thou sell thy"}, 3000) == 0) {
      Key("y");
      const int sold = WaitForAny({"You take the offer and receive the gold...", "Thy purse can hold no more"});
      if (sold == 0) --magicChange_, ++Book.Sales;
      else if (sold < 0) throw Stuck{"no answer to a sale"};
    }
  }
  Home();
}

void Player::Tale() {
  Key("t");
  At("Thy Choice?", "Ye Ol' TAVERN");
  Key("t");
  At("01:");
  const Ledger::Tale tale{PlayerKnight(index_), Marker("Tale")};
  Key(tale.Line + "\r");
  At("02:");
  Key("\r");
  At("Save this Tale? (Y/n)");
  Key("y");
  At("Attach thy name? (Y/n)");
  Book.MaybeTales.push_back(tale);
  Key("y");
  At("Thy Choice?", "Ye Ol' TAVERN", 20000);
  Book.MaybeTales.pop_back();
  Book.Tales.push_back(tale);
  Home();
}

void Player::Food() {
  Key("t");
  At("Thy Choice?", "Ye Ol' TAVERN");
  Key("f");
  At("Thy Choice?", "Ye Tavern's Grub");
  Key(std::to_string(1 + Draw(3)));
  if (WaitForAny({"Thou dost pay the gold and consume thy", "Thou hast not the gold"}) == 0) ++Book.Meals;
  Home();
}

// A scroll in the library, to all knights or to another player's knight.
void Player::Scroll() {
  Key("l");
  At("Thy Choice?", "Ye Library of Scrolls");
  Key("s");
  At("(RETURN for ALL KNIGHTS)");
  Ledger::Scroll scroll;
  scroll.From = PlayerKnight(index_);
  const int to = Draw(Players + 1);
  scroll.To = to == Players || to == index_ ? "" : PlayerKnight(to);
  Key(scroll.To + "\r");
  At("TITLE of SCROLL:");
  scroll.Title = Marker("Scroll");
  Key(scroll.Title + "\r");
  if (!scroll.To.empty()) {
    At("Is this scroll PRIVATE? (Y/n)");
    Key(Draw(2) ? "y" : "n");
  }
  At("01:");
  scroll.Line = "Unto " + (scroll.To.empty() ? std::string("all") : scroll.To) + ", " + Marker("word");
  Key(scroll.Line + "\r");
  At("02:");
  Key("\r");
  At("urn Scroll ?");
  Key("s");
  if (WaitForAny({"Thou dost place the scroll in the library..."}) != 0) throw Stuck{"the scroll was not placed"};
  Book.Scrolls.push_back(scroll);
  Home();
}

// Into the hall of the knight's guild and its menu.
void Player::ChangeGuild() {
  Key("g");
  At("Thy Choice?", "HALL of KNIGHTS");
  Key("a");
  At("(y/N)");
  Key("y");
  At("Thy Choice?", "Changing Guilds?");
  Key("e");
  At("ENTER the NAME of the Guild:");
  const std::string guild = JoinableGuilds[static_cast<std::size_t>(Draw(5))];
  Key(guild + "\r");
  const int at = WaitForAny({"Dost thou pay the fee? (y/N)", "Press RETURN to Continue"});
  if (at == 0) {
    Book.GuildKnown = Book.VoteKnown = false;
    Key("y");
    if (WaitForAny({"DONE!"}) != 0) throw Stuck{"the guild change did not end"};
    Book.Guild = guild;
    GuildNow = static_cast<int>(std::find(JoinableGuilds.begin(), JoinableGuilds.end(), guild) - JoinableGuilds.begin());
    Book.Vote.clear();
    Book.GuildKnown = Book.VoteKnown = true;
    ++Book.GuildChanges;
    ++Book.News[PlayerKnight(index_) + " changes Guild Allegiance"];
    ++Book.News["     and joins the " + guild];
  }
  Home();
}

void Player::Vote() {
  // A candidate of the knight's own guild: himself, or a player the ledger
  // places there (which the game refuses if he has moved meanwhile).
  std::vector<std::string> candidates = {PlayerKnight(index_)};
  for (const auto& other : crowd_.All)
    if (other.get() != this && Book.GuildKnown && other->GuildNow == GuildNow)
      candidates.push_back(PlayerKnight(other->Index()));
  const std::string candidate = candidates[static_cast<std::size_t>(Draw(static_cast<int>(candidates.size())))];
  Key("g");
  At("Thy Choice?", "HALL of KNIGHTS");
  Key("e");
  At("Thy Choice?", "LEADER:");
  Key("v");
  if (WaitForAny({"change thy vote? (y/N)", "Voting Booth"}) == 0) Key("y");
  At("Thy Choice?", "Voting Booth");
  Key("e");
  At("ENTER the NAME of the Knight:");
  Book.VoteKnown = false;
  Key(candidate + "\r");
  const int at = WaitForAny({"Thy Vote:", "not a member of thy guild"});
  if (at == 0) {
    Book.Vote = candidate;
    ++Book.Votes;
    if (Book.GuildKnown) ++Book.News["A VOTE is tallied for the " + Book.Guild];
  } else if (at < 0) {
    throw Stuck{"the vote was neither cast nor refused"};
  }
  Book.VoteKnown = true;
  Home();
}

// A challenge to another player's knight, by his index on the roster; one
// at a time (a second visit declines to revoke the first).
void Player::Challenge() {
  const int target = Draw(Players - 1);
  const int other = target >= index_ ? target + 1 : target;
  Key("c");
  At("(R,L,C,Q,?)");
  Key("c");
  const int at = WaitForAny({"Dost thou wish to revoke thy previous challenge? (y/N)", "(N,P,E,D,?)"});
  if (at != 1) return Home();
  Key("e");
  At("Enter the Knight's Index Number");
  Key(std::to_string(other + 1) + "\r");  // the players are the roster's first knights
  At("(R,L,C,Q,?)");
  Book.Challenges.emplace_back(PlayerKnight(index_), PlayerKnight(other));
  ++Book.News[PlayerKnight(index_) + " CHALLENGES " + PlayerKnight(other) + "!!"];
  Home();
}

// A street fight against a knight idling in the courtyard.
void Player::StreetFight() {
  const std::string idler = IdlerKnight(Draw(Idlers));
  Key("f");
  At("Thy Choice?", "Fighting Knights in the Courtyard");
  Key("e");
  At("ENTER the NAME of the Knight:");
  Key(idler + "\r");
  const int at = WaitForAny({"not among the living", "Thy Battle Choice?", "Fighting Knights in the Courtyard",
                             "not in the Courtyard", "within the Realm right now", "already battling another"});
  // A slain idler has left the courtyard: "not in the Courtyard". One that
  // another player fights right now is refused as "already battling another".
  if (at == 4) Book.Faults.push_back("an idler was refused as in play:\n" + Line().ScreenText());
  if (at == 1 || at == 2) {
    ++Book.StreetFights;
    ++Book.News[PlayerKnight(index_) + " engages in street battle!!"];
    ++Book.News["    Against: " + idler];
  }
  Home();
}

// A street fight against a player's knight who is in play: refused.
void Player::AttackInPlay() {
  const int target = Draw(Players - 1);
  Player& other = *crowd_.All[static_cast<std::size_t>(target >= index_ ? target + 1 : target)];
  std::shared_lock hold(other.Presence, std::try_to_lock);
  if (!hold.owns_lock() || !other.InPlay) return;
  const int fate = fate_;
  fate_ = -1;  // the other knight waits on this attempt to leave
  Key("f");
  At("Thy Choice?", "Fighting Knights in the Courtyard");
  Key("e");
  At("ENTER the NAME of the Knight:");
  Key(PlayerKnight(other.Index()) + "\r");
  const int at = WaitForAny({"is within the Realm right now", "Thy Battle Choice?"});
  if (at == 0) ++Book.InPlayRefusals;
  else Book.Faults.push_back("a street fight against " + PlayerKnight(other.Index()) +
                             ", in play, was not refused:\n" + Line().ScreenText());
  Home();
  fate_ = fate;
}

// A caller whose knight plays on another node tries to enter: turned away.
void Player::EnterTwice() {
  const int target = Draw(Players - 1);
  Player& other = *crowd_.All[static_cast<std::size_t>(target >= index_ ? target + 1 : target)];
  std::shared_lock hold(other.Presence, std::try_to_lock);
  if (!hold.owns_lock() || !other.InPlay) return;
  SessionOptions options;
  options.Line = Channel::PtyDoor;
  options.Caller = PlayerUser(other.Index());
  options.Node = crowd_.NextSpareNode++;
  SessionDriver twin(crowd_.Game, options);
  const auto end = Clock::now() + std::chrono::milliseconds(Patience(20000));
  bool refused = false;
  while (Clock::now() < end && !refused) {
    twin.Pump(50);
    refused = twin.Shows("already within the Realm on another node");
    if (twin.CursorLine().find("Press ENTER/RETURN to Enter the Realm") != std::string::npos) twin.Answer("\r");
    else if (twin.CursorLine().find("Press RETURN to Continue") != std::string::npos) twin.Answer("\r");
    if (twin.CursorLine().find("Thy Knightly Command?") != std::string::npos) break;
  }
  if (refused) ++Book.DuplicateRefusals;
  else Book.Faults.push_back(PlayerUser(other.Index()) + " entered on a second node:\n" + twin.ScreenText());
  if (!twin.Ended(Patience(15000))) Book.Faults.push_back("the refused caller's call did not end");
}

void Player::Action() {
  int pick = Draw(16);
  if (Players < 2 && (pick == 11 || pick == 13 || pick == 14)) pick = 15;  // no other knight to meet
  switch (pick) {
    case 0:
    case 1: return Bank();
    case 2: return Magic(true);
    case 3: return Magic(false);
    case 4:
    case 5: return Tale();
    case 6: return Food();
    case 7:
    case 8: return Scroll();
    case 9: return ChangeGuild();
    case 10: return Vote();
    case 11: return Challenge();
    case 12: return StreetFight();
    case 13: return AttackInPlay();
    case 14: return EnterTwice();
    default: return Leave();
  }
}

void Player::Play(Clock::time_point until) {
  crowdSeed_ = crowd_.Seed;
  Book.Guild = JoinableGuilds[static_cast<std::size_t>(index_ % 3)];
  GuildNow = index_ % 3;
  bool inCall = false;
  while (Clock::now() < until) {
    try {
      if (!inCall || Line().ExitCode() != SessionDriver::Running) {
        // One call in four meets its fate at a random answer.
        fate_ = Draw(4) == 0 ? 2 + Draw(40) : -1;
        fateKills_ = Draw(2) == 0;
        Start();
        inCall = true;
        Enter();
      }
      Action();
      ++Book.Actions;
      if (FirstKill != 0) ++Book.ActionsAfterFirstKill;
      if (Line().ExitCode() != SessionDriver::Running) inCall = false;
    } catch (const Interrupted&) {
      inCall = false;
      // What was typed when the fate struck may or may not have been kept.
    } catch (const Died&) {
      // A dead knight plays no more this day: the player is done.
      ++Book.Deaths;
      Gone();
      call_.reset();
      return;
    } catch (const Stuck& stuck) {
      Gone();
      std::string seen;
      if (call_) {
        const std::string& all = Line().Transcript();
        seen = Line().ScreenText() + "\nthe line's last bytes: " + all.substr(all.size() > 1500 ? all.size() - 1500 : 0);
      }
      Book.Faults.push_back(stuck.What + "\n" + seen);
      call_.reset();
      return;
    }
  }
  // The last call ends in the ordinary way.
  fate_ = -1;
  try {
    if (!inCall || Line().ExitCode() != SessionDriver::Running) {
      Start();
      Enter();
    }
    Home();
    Leave();
  } catch (const Stuck& stuck) {
    Book.Faults.push_back("at the end: " + stuck.What + "\n" + (call_ ? Line().ScreenText() : std::string()));
  }
  Gone();
  call_.reset();
}

// ------------------------------------------------------------------- test --

class CrowdTest : public HardeningTest {
 protected:
  // The players' knights (the roster's first eight), then the idlers left
  // in the courtyard; every turn a knight may want for the run.
  void Populate() {
    const auto today = static_cast<std::uint16_t>(TodayJulian());
    std::vector<KnightRecord> knights;
    std::map<int, int> members;
    for (int i = 0; i < Players; ++i) {
      KnightRecord k;
      k.Name = PlayerKnight(i);
      k.UserName = PlayerUser(i);
      k.Level = 8;
      k.HitPoints = k.MaxHitPoints = 30000;
      k.GoldInHand = 20000;
      k.GoldInBank = 5000;
      k.TurnsLeft = 250;
      k.LastPlayed = today;
      k.Whereabouts = k.Whereabouts2 = 255;  // left in the courtyard yesterday
      k.Guild = static_cast<std::uint8_t>(1 + i % 3);
      k.Fatigue = 10;
      for (AttributeTriple* a : {&k.Strength, &k.Dexterity, &k.Wisdom, &k.Constitution, &k.Charisma})
        *a = {18, 0, 0};
      k.Weapons[1] = 43;  // the Starfall Glaive (enchanted): every foe falls at once
      k.WeaponUses[1] = 250;
      k.OffenseSkill[1] = k.OffenseSkill[2] = 100;
      k.LeftHand = 1;
      knights.push_back(k);
      ++members[k.Guild];
    }
    for (int i = 0; i < Idlers; ++i) {
      KnightRecord k;
      k.Name = IdlerKnight(i);
      k.UserName = "Idle Caller " + std::to_string(i + 1);
      k.Level = 1;
      k.HitPoints = k.MaxHitPoints = 5;
      k.GoldInHand = 100;
      k.LastPlayed = today;
      k.Whereabouts = k.Whereabouts2 = 255;
      k.Guild = 1;
      knights.push_back(k);
      ++members[1];
    }
    WriteRecords(Game + "PLAYERS.VR", knights, EncodeKnight);

    auto guilds = Records<GuildRecord, GuildRecordSize>("GUILDED.VR", DecodeGuild);
    for (std::size_t g = 0; g < guilds.size(); ++g) guilds[g].MemberCount = static_cast<std::int16_t>(members[int(g) + 1]);
    WriteRecords(Game + "GUILDED.VR", guilds, EncodeGuild);

    auto config = DecodeConfig(std::span<const std::uint8_t, ConfigRecordSize>(FileBytes(Game + "VRREALM.CFG")));
    config.TurnsPerDay = 250;
    WriteBytes(Game + "VRREALM.CFG", EncodeConfig(config));
  }

  template <class Record, std::size_t Size>
  std::vector<Record> Records(const std::string& name, Record (*decode)(std::span<const std::uint8_t, Size>)) {
    std::vector<Record> all;
    const auto bytes = FileBytes(Game + name);
    for (std::size_t at = 0; at + Size <= bytes.size(); at += Size)
      all.push_back(decode(std::span<const std::uint8_t, Size>(bytes.data() + at, Size)));
    return all;
  }

  // One look at VRUSERON.VR: node, process and caller, three lines an entry;
  // a caller twice among the living processes is a fault.
  void Sample(Crowd& crowd) {
    std::istringstream in(ReadText(Game + "VRUSERON.VR"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    std::map<std::string, int> living;
    for (std::size_t at = 0; at + 2 < lines.size(); at += 3) {
      const long pid = std::atol(lines[at + 1].c_str());
      if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) continue;
      // A killed process not yet collected is no longer playing.
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string word, state;
      stat >> word >> word >> state;
      if (state == "Z") continue;
      ++living[Trim(lines[at + 2])];
    }
    std::lock_guard hold(crowd.Lock);
    ++crowd.Samples;
    for (const auto& [name, count] : living)
      if (count > 1 && !name.empty()) crowd.Doubles.push_back(name + " on " + std::to_string(count) + " nodes");
  }
};

TEST_F(CrowdTest, EightCallersAtOnceKeepEveryLedger) {
  Populate();
  FirstKill = 0;
  Crowd crowd;
  crowd.Game = Game;
  crowd.Seed = HardeningSeed();
  for (int i = 0; i < Players; ++i) crowd.All.push_back(std::make_unique<Player>(crowd, i, crowd.Seed + 7919u * i));

  const auto started = Clock::now();
  const auto until = started + std::chrono::seconds(PlaySeconds());
  std::atomic<bool> playing{true};
  std::thread sampler([&] {
    while (playing) {
      Sample(crowd);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::vector<std::thread> threads;
  for (auto& p : crowd.All) threads.emplace_back([&p, until] { p->Play(until); });
  for (auto& t : threads) t.join();
  playing = false;
  sampler.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

  // The figures of the run.
  Ledger sum;
  for (const auto& p : crowd.All) {
    const Ledger& b = p->Book;
    for (int Ledger::*figure :
         {&Ledger::Actions, &Ledger::Sessions, &Ledger::Kills, &Ledger::Drops, &Ledger::Quits,
          &Ledger::StreetFights, &Ledger::InPlayRefusals, &Ledger::DuplicateRefusals, &Ledger::Purchases,
          &Ledger::Sales, &Ledger::BankDeals, &Ledger::Votes, &Ledger::GuildChanges, &Ledger::Meals,
          &Ledger::Deaths})
      sum.*figure += b.*figure;
    sum.Scrolls.insert(sum.Scrolls.end(), b.Scrolls.begin(), b.Scrolls.end());
    sum.Tales.insert(sum.Tales.end(), b.Tales.begin(), b.Tales.end());
    sum.MaybeTales.insert(sum.MaybeTales.end(), b.MaybeTales.begin(), b.MaybeTales.end());
    sum.Challenges.insert(sum.Challenges.end(), b.Challenges.begin(), b.Challenges.end());
    for (const auto& [line, n] : b.News) sum.News[line] += n;
  }
  std::printf(
      "crowd: %.0f s, %d players, %d actions (%d a player), %d calls, %d ordinary leavings, %d kills, %d drops, "
      "%zu scrolls, %zu tales, %d meals, %d bank deals, %d bought, %d sold, %d guild changes, %d votes, "
      "%zu challenges, %d street fights, %d attacks on knights in play refused, %d second entries refused, "
      "%d deaths, %d samples of VRUSERON.VR\n",
      seconds, Players, sum.Actions, sum.Actions / Players, sum.Sessions, sum.Quits, sum.Kills, sum.Drops,
      sum.Scrolls.size(), sum.Tales.size(), sum.Meals, sum.BankDeals, sum.Purchases, sum.Sales, sum.GuildChanges,
      sum.Votes, sum.Challenges.size(), sum.StreetFights, sum.InPlayRefusals, sum.DuplicateRefusals, sum.Deaths,
      crowd.Samples);

  for (const auto& p : crowd.All)
    for (const std::string& fault : p->Book.Faults) ADD_FAILURE() << PlayerKnight(p->Index()) << ": " << fault;
  for (const std::string& twice : crowd.Doubles) ADD_FAILURE() << "in play twice: " << twice;

  // Every file whole and decoding.
  EXPECT_EQ(RealmFault(), "");
  const std::string bodies = ReadText(Game + "MESSAGE.VR");
  const auto scrolls = Records<ScrollIndexRecord, ScrollIndexRecordSize>("MSGSIDX.VR", DecodeScrollIndex);
  for (const ScrollIndexRecord& s : scrolls)
    EXPECT_TRUE(s.BodyStart >= 0 && s.BodyStart <= s.BodyEnd && std::size_t(s.BodyEnd) <= bodies.size())
        << s.Title << " " << s.BodyStart << ".." << s.BodyEnd << " of " << bodies.size();

  // Every accepted scroll stored once, from its writer, to its reader, with its text.
  for (const Ledger::Scroll& mine : sum.Scrolls) {
    const auto found = std::find_if(scrolls.begin(), scrolls.end(),
                                    [&](const ScrollIndexRecord& s) { return Trim(s.Title) == mine.Title; });
    ASSERT_NE(found, scrolls.end()) << "scroll " << mine.Title << " is lost";
    EXPECT_EQ(std::count_if(scrolls.begin(), scrolls.end(),
                            [&](const ScrollIndexRecord& s) { return Trim(s.Title) == mine.Title; }),
              1);
    EXPECT_EQ(Trim(found->To), mine.To.empty() ? "ALL Knights" : mine.To) << mine.Title;
    EXPECT_EQ(Trim(found->From), mine.From) << mine.Title;
    EXPECT_EQ(found->Area, 0);
    EXPECT_TRUE(Has(bodies.substr(std::size_t(found->BodyStart), std::size_t(found->BodyEnd - found->BodyStart)),
                    mine.Line))
        << mine.Title << " lost its text";
  }

  // The tales: ten places, a new tale taking a free one while there is one.
  // Every stored tale was told; none told is lost while places were free.
  const auto tales = Records<TaleRecord, TaleRecordSize>("VRTALES.VR", DecodeTale);
  EXPECT_EQ(tales.size(), std::size_t(TalesInFile));
  int stored = 0;
  for (const TaleRecord& t : tales) {
    if (t.Free != 0) continue;
    ++stored;
    auto told = [&](const std::vector<Ledger::Tale>& list) {
      return std::any_of(list.begin(), list.end(),
                         [&](const Ledger::Tale& m) { return m.Line == t.Lines[1] && m.Teller == Trim(t.Teller); });
    };
    EXPECT_TRUE(told(sum.Tales) || told(sum.MaybeTales)) << "a tale nobody told: " << t.Lines[1];
  }
  EXPECT_GE(stored, std::min<int>(TalesInFile, static_cast<int>(sum.Tales.size())));

  // The news of every accepted deed.
  std::map<std::string, int> news;
  for (const NewsRecord& n : StoredNews(Game)) ++news[n.Text];
  for (const auto& [line, n] : sum.News) EXPECT_GE(news[line], n) << "news: " << line;
  // An idler is dead exactly when the news says he was slain.
  for (int i = 0; i < Idlers; ++i) {
    const KnightRecord idler = crowd.Stored(IdlerKnight(i));
    const int slain = news[IdlerKnight(i) + " is slain in combat!!!"];
    EXPECT_LE(slain, 1) << IdlerKnight(i);
    if (slain == 1) {
      EXPECT_LE(idler.HitPoints, 0) << IdlerKnight(i) << " was slain";
    }
  }

  // Votes, guilds and challenges.
  const auto knights = StoredKnights(Game);
  const auto guilds = Records<GuildRecord, GuildRecordSize>("GUILDED.VR", DecodeGuild);
  const auto challenges = Records<ChallengeRecord, ChallengeRecordSize>("VRCHALL.VR", DecodeChallenge);
  bool guildsKnown = true;
  for (const auto& p : crowd.All) {
    const Ledger& b = p->Book;
    const KnightRecord k = crowd.Stored(PlayerKnight(p->Index()));
    if (b.GuildKnown) {
      ASSERT_GE(k.Guild, 1);
      EXPECT_EQ(Trim(guilds.at(k.Guild - 1u).GuildName), b.Guild) << PlayerKnight(p->Index());
    }
    guildsKnown &= b.GuildKnown;
    // A vote for a knight who has left the voter's guild since is stale, and
    // the next tally of that guild empties it: a candidate who ever changed
    // guild may find it gone.
    bool candidateMoved = false;
    for (const auto& q : crowd.All)
      if (PlayerKnight(q->Index()) == b.Vote) candidateMoved = q->Book.GuildChanges > 0 || !q->Book.GuildKnown;
    if (b.VoteKnown && !(candidateMoved && Trim(k.VotedFor).empty())) {
      EXPECT_EQ(Trim(k.VotedFor), b.Vote) << PlayerKnight(p->Index());
    }
  }
  if (guildsKnown) {
    std::map<int, int> members;
    for (const KnightRecord& k : knights) ++members[k.Guild];
    for (std::size_t g = 0; g < guilds.size(); ++g)
      EXPECT_EQ(guilds[g].MemberCount, members[int(g) + 1]) << guilds[g].GuildName;
  }
  for (const auto& [challenger, defender] : sum.Challenges)
    EXPECT_TRUE(std::any_of(challenges.begin(), challenges.end(),
                            [&](const ChallengeRecord& c) {
                              return Trim(c.Challenger) == challenger && Trim(c.Defender) == defender;
                            }))
        << challenger << " challenged " << defender;

  // The realm was played: every player acted, and went on after a node was
  // killed; a kill or a drop did not keep its caller out.
  const bool killedEarly =
      FirstKill != 0 && Clock::time_point(Clock::duration(FirstKill.load())) < until - std::chrono::seconds(10);
  for (const auto& p : crowd.All) {
    EXPECT_GT(p->Book.Actions, 0) << PlayerKnight(p->Index());
    if (killedEarly) {
      EXPECT_GT(p->Book.ActionsAfterFirstKill, 0) << PlayerKnight(p->Index());
    }
  }
}

}  // namespace
