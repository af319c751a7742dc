#include "Simulation.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "Install.h"
#include "challenge/Challenges.h"
#include "commerce/Shops.h"
#include "combat/Battle.h"
#include "courtyard/Realm.h"
#include "door/Door.h"
#include "files/Files.h"
#include "files/RunError.h"
#include "maintain/Maintain.h"
#include "quest/Compiler.h"
#include "quest/QuestFiles.h"
#include "random/Random.h"
#include "screen/LocalScreen.h"
#include "scrolls/Scrolls.h"
#include "start/Call.h"
#include "store/CallState.h"
#include "store/Store.h"
#include "tavern/Tavern.h"
#include "text/Dates.h"

namespace {

// ------------------------------------------------------------ the player --

// The script's clock: it moves only while the door waits, so that the
// game's pauses take no real time.
std::int64_t SimNowMs = 0;
// Everything the callers saw and typed, when asked for.
std::string* Transcript = nullptr;
std::int64_t SimClockMs() { return SimNowMs; }

// A key the player means to type once the screen shows expect (empty: at
// the next key wait whatever it shows).
struct Step {
  std::string Expect;
  std::string Keys;
};

// Keys the player tries in turn when the screen asks something it does not
// know (a quest's question): any one the game refuses is followed by the next.
constexpr const char* AnyAnswer = "123ABYNQ\r";

// The turns a quest needs to be taken.
constexpr int QuestTurns = 5;
// Gold the player keeps in hand for the tavern's food, and the least he
// troubles the bank with.
constexpr std::int64_t PurseKept = 60, MinDeposit = 100;

// The keys of a door call: what the caller sees is read as plain text, and
// each key wait is answered from what was sent since the last key.
class PlayerChannel : public CallerChannel {
 public:
  PlayerChannel(std::string name, int questLevels) : name_(std::move(name)), questLevels_(questLevels) {}

  bool Send(std::string_view bytes) override {
    if (Transcript) Transcript->append(bytes);
    seen_.append(bytes);
    if (seen_.size() > 8192) seen_.erase(0, seen_.size() - 4096);
    return true;
  }

  bool Receive(std::string& out, int timeoutMs, bool keyWait) override {
    if (!keyWait) {
      SimNowMs += timeoutMs;
      return true;
    }
    if (++keys_ > 6000) {
      stalled_ = true;
      return false;  // a call that never ends: the line drops and the knight is saved
    }
    if (seen_.empty()) {
      // The game refused the last key (or wants more): the next candidate.
      if (++refused_ > 30) {
        stalled_ = true;
        return false;
      }
      if (candidates_.empty()) candidates_ = Shuffled(AnyAnswer);
    } else {
      refused_ = 0;
      candidates_ = Decide(seen_);
      seen_.clear();
    }
    out += candidates_.front();
    if (Transcript) Transcript->append("<<" + candidates_.front() + ">>");
    candidates_.pop_front();
    SimNowMs += 200;
    return true;
  }

  bool Stalled() const { return stalled_; }

 private:
  static bool Has(const std::string& text, std::string_view what) {
    return text.find(what) != std::string::npos;
  }
  static std::deque<std::string> Shuffled(std::string_view keys) {
    std::deque<std::string> all;
    for (char c : keys) all.emplace_back(1, c);
    for (std::size_t i = all.size(); i > 1; --i) std::swap(all[i - 1], all[static_cast<std::size_t>(Random(static_cast<int>(i)))]);
    return all;
  }
  static std::deque<std::string> Keys(std::initializer_list<const char*> keys) {
    std::deque<std::string> all;
    for (const char* k : keys) all.emplace_back(k);
    return all;
  }
  bool Hurt(int percent) const { return Knight.HitPoints * 100 < Knight.MaxHitPoints * percent; }

  std::deque<std::string> Decide(const std::string& text) {
    // Battles and the questions every place may ask come first.
    if (Has(text, "Thy Battle Choice?")) {
      // Attack while not too tired, parry to get the breath back, flee when
      // nearly dead.
      // A fight that drags on is one his blows cannot win (a foe his weapons
      // cannot touch): he flees it when he may.
      const std::string offered = text.substr(text.rfind("Thy Battle Choice?"));
      if ((Hurt(15) || ++battleRounds_ > 30) && Has(offered, "F,")) return Keys({"F", "P"});
      // A foe that keeps its distance is out of reach of a close weapon:
      // after it, when the battle allows.
      if (Has(text, "at this distance") && Has(offered, "M,")) return Keys({"M", "P"});
      return Keys({Has(offered, "(A,") ? "A" : "P", "P", "D"});
    }
    battleRounds_ = 0;
    if (Has(text, "Enter thy Knights Name")) return Keys({(name_ + "\r").c_str()});
    if (Has(text, "Are these traits acceptable")) return Keys({"Y"});
    if (Has(text, "Be this thy chosen name")) return Keys({"Y"});
    if (Has(text, "Thy Choice, Spirit")) return Keys({"1"});
    if (Has(text, "Read now? (Y/n)")) return Keys({"N"});
    if (Has(text, "Dost thou Accept the offer?")) return Keys({Hurt(70) ? "N" : "Y"});
    if (Has(text, "continue thy search for work?")) return Keys({Hurt(70) || Knight.TurnsLeft < 3 ? "N" : "Y"});
    if (Has(text, "remain in thy guild overnight?")) return Keys({"Y"});
    if (Has(text, "Dost thou search for treasure")) return Keys({"Y"});
    // Loot would fill the pack, which the shops need room in; but a knight
    // whose weapon or armour broke with no gold for another takes what his
    // foe leaves.
    if (Has(text, "Dost thou take thy foe's"))
      return Keys({HandItem(Knight.RightHand) && WornArmour() ? "N" : "Y"});
    if (!plan_.empty() && (plan_.front().Expect.empty() || Has(text, plan_.front().Expect))) {
      std::string keys = plan_.front().Keys;
      plan_.pop_front();
      return Keys({keys.c_str()});
    }
    if (Has(text, "Press RETURN to Continue") || Has(text, "Press Thy ENTER/RETURN key")) return Keys({"\r"});
    // The tavern's games and brawls are no errand of his: out, whatever
    // brought him there.
    if (Has(text, "Ye GAMBLER'S CORNER") || Has(text, "Ye Ol' TAVERN")) {
      plan_.clear();
      return Keys({"Q"});
    }
    if (Has(text, "Thy Knightly Command?")) {
      plan_.clear();
      inQuests_ = false;
      return Keys({Errand().c_str()});
    }
    if (inQuests_ && Has(text, "Ye Unfinished Quests")) {
      // A quest is refused with fewer turns left than it needs: leave then.
      if (Knight.TurnsLeft < QuestTurns) return Keys({"Q"});
      std::deque<std::string> keys;
      for (int n = 1; n <= 9; ++n)
        if (Knight.QuestsDone[n] == 0) keys.emplace_back(1, static_cast<char>('0' + n));
      keys.emplace_back("Q");
      return keys;
    }
    if (!plan_.empty()) {
      std::string keys = plan_.front().Keys;
      plan_.pop_front();
      return Keys({keys.c_str()});
    }
    if (Has(text, "(Y/n)") || Has(text, "(y/N)")) return Keys({"Y", "N"});
    // A quest's question: one of the answers in brackets on its last lines,
    // chosen at random, else any key the game takes.
    std::string offered;
    const std::size_t tail = text.size() > 400 ? text.size() - 400 : 0;
    for (std::size_t at = text.find('[', tail); at != std::string::npos && at + 2 < text.size();
         at = text.find('[', at + 1))
      if (text[at + 2] == ']' && std::isalnum(static_cast<unsigned char>(text[at + 1])) &&
          offered.find(text[at + 1]) == std::string::npos)
        offered += text[at + 1];
    if (!offered.empty()) return Shuffled(offered);
    return Shuffled(AnyAnswer);
  }

  // What the knight does next from the courtyard: the key that leads there,
  // with the steps that follow planned.
  std::string Errand() {
    // A cautious player: he rests when out of turns, cures poison (it harms
    // only as turns are spent) or waits for the morrow to buy a cure, heals
    // when hurt, and quests only at full strength.
    if (Knight.TurnsLeft <= 2) {
      Rest();
      return "G";
    }
    if (Knight.Poisoned || Knight.PoisonLevel > 0) {
      if (cures_ < 6) {
        ++cures_;
        if (const int slot = CarriedMagic(IsCure)) return UseMagic(slot);
        if (const std::string key = PlanMagicPurchase(IsCure); !key.empty()) return key;
      }
      // Rest does not draw the poison: only a knight who can pay for a cure
      // waits for the morrow to buy it. One who cannot rides on and takes
      // what comes (a death clears the poison).
      if (CureReserve() > 0) {
        Rest();
        return "G";
      }
    }
    if (Hurt(50)) {
      if (heals_ < 6) {
        ++heals_;
        if (const int slot = CarriedMagic(IsHeal)) return UseMagic(slot);
      }
      if (meals_ < 3 && Knight.GoldInHand >= GrubTable[0].Price) {
        ++meals_;
        return Eat();
      }
      Rest();
      return "G";
    }
    // Carried gear readied in an empty hand, outgrown gear sold, then better
    // gear, with gold from the bank when the purse is short; no quest in gear
    // below his level's.
    if (const std::string key = PlanReadyCarried(); !key.empty()) return key;
    if (const std::string key = PlanSale(); !key.empty()) return key;
    if (const std::string key = PlanPurchase(); !key.empty()) return key;
    // Gold in hand is lost with a fight lost: what the tavern's food does not
    // need goes to the bank before the knight rides out.
    if (Knight.GoldInHand - PurseKept >= MinDeposit && deposits_ < 3) {
      ++deposits_;
      return BankTransaction('D', Knight.GoldInHand - PurseKept);
    }
    if (FitForQuests() && !Hurt(90) && Knight.Level < questLevels_ && questVisits_ < 3 && Knight.TurnsLeft >= QuestTurns) {
      ++questVisits_;
      inQuests_ = true;
      return "Q";
    }
    plan_ = {{"uit to the Courtyard", "E"}, {"est overnight in thy Guild", "S"}, {"Knightly Command", "\r"}};
    Tail();
    return "G";
  }
  void Rest() {
    plan_ = {{"uit to the Courtyard", "E"}, {"est overnight in thy Guild", "R"}};
  }
  // After an errand in the guild hall: back to the courtyard.
  void Tail() {
    plan_.pop_back();
    plan_.push_back({"est overnight in thy Guild", "Q"});
    plan_.push_back({"uit to the Courtyard", "Q"});
  }

  // One deposit or withdrawal at the bank (a turn each).
  std::string BankTransaction(char key, std::int64_t amount) {
    const std::string typed = std::to_string(std::clamp<std::int64_t>(amount, 1, 9999999)) + "\r";
    plan_ = {{"Press RETURN", "\r"},
             {"Thy Choice?", std::string(1, key)},
             {key == 'D' ? "Amount to Deposit" : "Amount to Withdraw", typed},
             {"Press RETURN", "\r"},
             {"Thy Choice?", "Q"}};
    return "B";
  }
  // The tavern's dish that best mends what is missing: the cheapest whose
  // price (the mean it heals) covers the loss, else the dearest he can pay.
  std::string Eat() {
    const int missing = Knight.MaxHitPoints - Knight.HitPoints;
    int best = 0;
    for (int i = 0; i < 9; ++i) {
      const int price = GrubTable[i].Price;
      if (price > Knight.GoldInHand) continue;
      const int bestPrice = best ? GrubTable[best - 1].Price : 0;
      const bool covers = price >= missing, bestCovers = best && bestPrice >= missing;
      if (!best || (covers && (!bestCovers || price < bestPrice)) || (!covers && !bestCovers && price > bestPrice))
        best = i + 1;
    }
    plan_ = {{"Thy Choice?", "F"},
             {"Thy Choice?", std::to_string(best)},
             {"Press RETURN", "\r"},
             {"Thy Choice?", "Q"},
             {"Thy Choice?", "Q"}};
    return "T";
  }

  static bool IsCure(const MagicRecord& m) { return m.Effect == 3; }
  static bool IsHeal(const MagicRecord& m) { return m.Effect == 1 || m.Effect == 2; }
  // The slot of a carried magic item that does what wanted asks, 0 for none.
  static int CarriedMagic(bool (*wanted)(const MagicRecord&)) {
    const int catalogue = static_cast<int>(Lists.Magics.size());
    for (int slot = 1; slot <= 10; ++slot) {
      const int item = Knight.Magics[slot];
      if (item >= 1 && item <= catalogue && Knight.MagicCount[slot] > 0 && wanted(ReadMagic(item))) return slot;
    }
    return 0;
  }
  std::string UseMagic(int slot) {
    plan_ = {{"Thy Choice?", "M"},
             {"Use Which Magic?", std::string(1, static_cast<char>('A' + slot - 1))},
             {"(y/N)", "Y"},
             {"Press RETURN", "\r"},
             {"Use Which Magic?", "Q"},
             {"Thy Choice?", "Q"}};
    return "S";
  }
  // The strongest magic item of the kind wanted that the knight may buy with
  // the gold in hand and in the bank: the withdrawal first when the purse is
  // short, else the purchase. Empty when there is none to buy.
  std::string PlanMagicPurchase(bool (*wanted)(const MagicRecord&)) {
    int best = 0, bestPower = 0;
    std::int32_t bestPrice = 0;
    const int last = std::min<int>(static_cast<int>(Lists.Magics.size()), 255);
    for (int n = 1; n <= last; ++n) {
      const MagicItem& e = Lists.Magics[static_cast<std::size_t>(n - 1)];
      if (e.Level > Knight.Level || e.Price > std::int64_t{Knight.GoldInHand} + Knight.GoldInBank) continue;
      const MagicRecord m = ReadMagic(n);
      if (!wanted(m) || m.Power <= bestPower) continue;
      best = n;
      bestPower = m.Power;
      bestPrice = e.Price;
    }
    if (best == 0 || MagicSlotFor(Knight, best) == 0) return {};
    if (bestPrice > Knight.GoldInHand) return Withdraw(bestPrice - Knight.GoldInHand);
    plan_ = {{"Press RETURN", "\r"},
             {"uit", "B"},
             {"Thy Choice?", "B"},
             {"Index Number", std::to_string(best) + "\r"},
             {"(y/N)", "Y"},
             {"Press RETURN", "\r"},
             {"Thy Choice?", "Q"},
             {"Thy Choice?", "Q"}};
    return "M";
  }
  // The gold a careful knight keeps back from gear for the strongest cure of
  // his level that he can pay for: poison kills a knight who cannot cure it.
  static std::int64_t CureReserve() {
    const std::int64_t wealth = std::int64_t{Knight.GoldInHand} + Knight.GoldInBank;
    std::int64_t reserve = 0;
    int bestPower = 0;
    const int last = std::min<int>(static_cast<int>(Lists.Magics.size()), 255);
    for (int n = 1; n <= last; ++n) {
      const MagicItem& e = Lists.Magics[static_cast<std::size_t>(n - 1)];
      if (e.Level > Knight.Level || e.Price > wealth) continue;
      const MagicRecord m = ReadMagic(n);
      if (!IsCure(m) || m.Power <= bestPower) continue;
      bestPower = m.Power;
      reserve = e.Price;
    }
    return reserve;
  }
  // Gold from the bank for a purchase; empty when the bank cannot give it or
  // the knight has gone there often enough today.
  std::string Withdraw(std::int64_t amount) {
    if (withdrawals_ >= 3 || amount > Knight.GoldInBank || Knight.TurnsLeft < 2) return {};
    ++withdrawals_;
    return BankTransaction('W', amount);
  }

  // The readied weapon of a hand (0: none) and its record.
  static int HandItem(int hand) { return hand >= 1 && hand <= 10 ? Knight.Weapons[hand] : 0; }
  static int WornArmour() {
    return Knight.ArmourWorn >= 1 && Knight.ArmourWorn <= 10 ? Knight.Armours[Knight.ArmourWorn] : 0;
  }
  static int Damage(int item) { return item ? ReadWeapon(item).Damage : 0; }
  static bool Enchanted(int item) { return item && ReadWeapon(item).Enchantment > 1; }

  // The best one-handed close weapon of the shops up to level whose price is
  // within wealth and that beats floor (enchanted ones only, when asked);
  // 0 for none.
  static int BestWeapon(int level, std::int64_t wealth, int floor, bool enchanted) {
    int best = 0, bestDamage = floor;
    const int shopLast = static_cast<int>(Lists.Weapons.size()) - 1;  // the shops never list the last
    for (int n = 1; n <= shopLast && n <= 255; ++n) {
      const WeaponItem& e = Lists.Weapons[static_cast<std::size_t>(n - 1)];
      if (e.Level > level || e.Price > wealth) continue;
      const WeaponRecord w = ReadWeapon(n);
      if (w.TwoHanded || w.Range == 2 || w.Damage <= bestDamage || (enchanted && w.Enchantment <= 1)) continue;
      best = n;
      bestDamage = w.Damage;
    }
    return best;
  }
  static int BestArmour(int level, std::int64_t wealth, int floor) {
    int best = 0, bestAbsorb = floor;
    const int armourLast = static_cast<int>(Lists.Armours.size()) - 1;
    for (int n = 1; n <= armourLast && n <= 255; ++n) {
      const ArmourItem& e = Lists.Armours[static_cast<std::size_t>(n - 1)];
      if (e.Level > level || e.Price > wealth) continue;
      const ArmourRecord a = ReadArmour(n);
      if (a.IsShield || a.Absorb <= bestAbsorb) continue;
      best = n;
      bestAbsorb = a.Absorb;
    }
    return best;
  }

  // A careful knight takes his level's quests only in the gear his level's
  // shops sell: the best plain weapon and armour of the level below his own
  // at least, and an enchanted weapon in the other hand once the shops have
  // one for him (the quests' magical foes shrug off any other).
  bool FitForQuests() const {
    const int below = std::max(0, Knight.Level - 1);
    constexpr std::int64_t any = std::numeric_limits<std::int64_t>::max();
    const int weapon = BestWeapon(below, any, 0, false), armour = BestArmour(below, any, 0);
    if (Damage(HandItem(Knight.RightHand)) < Damage(weapon)) return false;
    if (armour && (!WornArmour() || ReadArmour(WornArmour()).Absorb < ReadArmour(armour).Absorb)) return false;
    return !BestWeapon(Knight.Level, any, 0, true) || Enchanted(HandItem(Knight.LeftHand));
  }

  // An empty weapon hand or no armour worn, with a weapon or armour in the
  // pack (taken from a foe): he readies the best of it before anything else.
  std::string PlanReadyCarried() {
    int slot = 0, best = 0;
    const bool weapon = !HandItem(Knight.RightHand);
    if (weapon) {
      for (int s = 1; s <= 10; ++s)
        if (const int item = Knight.Weapons[s]; item && s != Knight.LeftHand) {
          const WeaponRecord w = ReadWeapon(item);
          if (!w.TwoHanded && w.Range != 2 && w.Damage > best) best = w.Damage, slot = s;
        }
    } else if (!WornArmour()) {
      for (int s = 1; s <= 10; ++s)
        if (const int item = Knight.Armours[s]; item && s != Knight.ShieldHeld) {
          const ArmourRecord a = ReadArmour(item);
          if (!a.IsShield && a.Absorb > best) best = a.Absorb, slot = s;
        }
    }
    if (slot == 0 || readies_ >= 3) return {};
    ++readies_;
    plan_ = EquipSteps(weapon ? 'R' : 'A', slot);
    return "S";
  }

  // From the knight's own screens (S in the courtyard): the equipment screen,
  // a hand readied (R or L) or armour worn (A) from the pack's slot, and back.
  static std::deque<Step> EquipSteps(char key, int slot) {
    return {{"Thy Choice?", "E"},
            {"Thy Choice?", std::string(1, key)},
            {key == 'A' ? "Wear Which Armour" : "Ready Which Weapon", std::string(1, static_cast<char>('A' + slot - 1))},
            {"Thy Choice?", "Q"},
            {"Thy Choice?", "Q"}};
  }

  // Gear he carries but uses no more goes back to the shops: it pays for the
  // next and frees the pack, which a purchase needs room in.
  std::string PlanSale() {
    for (const bool weapon : {true, false}) {
      for (int slot = 1; slot <= 10; ++slot) {
        const bool spare = weapon ? Knight.Weapons[slot] != 0 && slot != Knight.RightHand && slot != Knight.LeftHand
                                  : Knight.Armours[slot] != 0 && slot != Knight.ArmourWorn && slot != Knight.ShieldHeld;
        if (!spare || sales_ >= 6 || Knight.TurnsLeft < 2) continue;
        ++sales_;
        plan_ = {{"Press RETURN", "\r"},
                 {"uit to Streets", weapon ? "W" : "A"},
                 {"Press RETURN", "\r"},
                 {"uit", "S"},
                 {weapon ? "Sell Which Weapon" : "Sell Which Armour", std::string(1, static_cast<char>('A' + slot - 1))},
                 {"(y/N)", "Y"},
                 {"Press RETURN", "\r"},
                 {weapon ? "Sell Which Weapon" : "Sell Which Armour", "Q"},
                 {"Thy Choice?", "Q"},
                 {"uit to Streets", "Q"}};
        return "A";
      }
    }
    return {};
  }

  // The best item the knight can buy (with the gold in the bank too) and
  // would be better off with: a plain weapon for the right hand, armour, and
  // an enchanted weapon for the left, in that order. The key of the errand,
  // the bank's when the purse is short; empty when there is nothing to buy.
  std::string PlanPurchase() {
    const int right = HandItem(Knight.RightHand), left = HandItem(Knight.LeftHand);
    const int worn = WornArmour();
    // The cure's price is kept back from better gear, never from a weapon or
    // armour in place of one broken: a knight without them earns nothing.
    const std::int64_t wealth =
        std::int64_t{Knight.GoldInHand} + Knight.GoldInBank - (right && worn ? CureReserve() : 0);
    enum class Buy { None, Right, Armour, Left } buy = Buy::None;
    int item = BestWeapon(Knight.Level, wealth, Damage(right), false);
    if (item) buy = Buy::Right;
    if (!item && (item = BestArmour(Knight.Level, wealth, worn ? ReadArmour(worn).Absorb : 0))) buy = Buy::Armour;
    if (!item && (item = BestWeapon(Knight.Level, wealth, Enchanted(left) ? Damage(left) : 0, true))) buy = Buy::Left;
    if (buy == Buy::None) return {};
    const bool weapon = buy != Buy::Armour;
    const int vacant = FirstVacantSlot(weapon ? Knight.Weapons : Knight.Armours);
    if (vacant == 0) return {};
    const std::int32_t price = weapon ? Lists.Weapons[static_cast<std::size_t>(item - 1)].Price
                                      : Lists.Armours[static_cast<std::size_t>(item - 1)].Price;
    if (price > Knight.GoldInHand) return Withdraw(price - Knight.GoldInHand);
    plan_ = {{"Press RETURN", "\r"},
             {"uit to Streets", weapon ? "W" : "A"},
             {"Press RETURN", "\r"},
             {"uit", "B"},
             {"Thy Choice?", "B"},
             {"Index Number", std::to_string(item) + "\r"},
             {"(y/N)", "Y"},
             {"Press RETURN", "\r"},
             {"Thy Choice?", "Q"},
             {"Thy Choice?", "Q"},
             {"uit to Streets", "Q"},
             {"Knightly Command", "S"}};
    for (Step& step : EquipSteps(buy == Buy::Right ? 'R' : buy == Buy::Left ? 'L' : 'A', vacant))
      plan_.push_back(std::move(step));
    return "A";
  }

  std::string name_;
  int questLevels_;
  std::string seen_;
  std::deque<std::string> candidates_;
  std::deque<Step> plan_;
  bool inQuests_ = false;
  int questVisits_ = 0;
  int battleRounds_ = 0;  // rounds of the current battle
  int cures_ = 0, heals_ = 0, meals_ = 0, deposits_ = 0, withdrawals_ = 0, sales_ = 0, readies_ = 0;
  int keys_ = 0;
  int refused_ = 0;
  bool stalled_ = false;
};

// The highest level with quests installed, + 1: the level the quests lead to.
int QuestTop() {
  int top = 0;
  for (int level = 0; level < 255; ++level)
    if (std::filesystem::exists(DataFile(QuestFileName(level, ".DAT")))) top = level + 1;
  return top;
}

LocalTime DayTime(int day) {
  using namespace std::chrono;
  const year_month_day date{sys_days{year{2027} / January / 1} + days{day}};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())), 10, 0, 0, 0};
}

struct ScratchFolder {
  std::filesystem::path Path;
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vrbalance.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
    Path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
};

// Runs the game in a folder for as long as it lives: an installation whose
// data path is empty keeps its files in the folder the game runs in.
struct InFolder {
  int Saved;
  explicit InFolder(const std::filesystem::path& path) : Saved(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (Saved < 0 || ::chdir(path.c_str()) != 0) {
      if (Saved >= 0) ::close(Saved);
      throw std::runtime_error("cannot work in " + path.string());
    }
  }
  ~InFolder() {
    if (::fchdir(Saved) != 0) {
      // The folder it came from is gone: nothing relative is used afterwards.
    }
    ::close(Saved);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
};

// The quest scripts of a folder (QUEST###.RAW, in any case) compiled into the
// installation in the current folder in place of the realm's own, as a sysop
// compiles them with quiller. Throws std::runtime_error for a folder without
// scripts or a script that does not compile.
void InstallQuestScripts(const std::filesystem::path& from) {
  namespace fs = std::filesystem;
  auto upper = [](std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
  };
  auto isQuestFile = [](const std::string& name, std::string_view extension) {
    return name.size() == 12 && name.rfind("QUEST", 0) == 0 && name.substr(8) == extension &&
           std::all_of(name.begin() + 5, name.begin() + 8, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  };
  std::vector<fs::path> scripts;
  std::error_code error;
  for (fs::directory_iterator at(from, error), end; !error && at != end; at.increment(error))
    if (isQuestFile(upper(at->path().filename().string()), ".RAW")) scripts.push_back(at->path());
  if (error) throw std::runtime_error(from.string() + ": " + error.message());
  if (scripts.empty()) throw std::runtime_error(from.string() + " holds no quest scripts (QUEST###.RAW)");
  std::sort(scripts.begin(), scripts.end());
  for (const auto& entry : fs::directory_iterator("."))
    if (const std::string name = upper(entry.path().filename().string());
        isQuestFile(name, ".IDX") || isQuestFile(name, ".DAT"))
      fs::remove(entry.path());
  for (const fs::path& script : scripts) {
    const std::vector<std::uint8_t> bytes = ReadWholeFile(script.string(), MaxQuestScriptBytes);
    const CompileResult compiled = CompileQuestScript(std::string(bytes.begin(), bytes.end()));
    if (!compiled.Errors.empty())
      throw std::runtime_error(CompileErrorText(script.string(), compiled.Errors.front()));
    const std::string pair = QuestPairName(script.string());
    WriteWholeFile(pair + ".DAT", compiled.Dat, Flush::No);
    WriteWholeFile(pair + ".IDX", EncodeQuestIndexFile(compiled.Index), Flush::No);
  }
}

// The turns a day the run asked for instead of the world's (0: the world's).
int TurnsWanted = 0;

std::string CallerOf(int k) { return "Sim Knight " + std::to_string(k + 1); }

// One knight's call on the current day; true when the player had to hang up.
bool PlayCall(int k, int questTop) {
  ResetLocalScreen();
  Call = CallState{};
  Call.ProgramDir = Config.DataPath;
  ReadConfig();
  if (TurnsWanted > 0) Config.TurnsPerDay = static_cast<std::uint16_t>(TurnsWanted & 0xFF);
  EnsureScrollFiles();
  EnsureChallengeFile();
  auto channel = std::make_unique<PlayerChannel>("Sir Sim " + std::to_string(k + 1), questTop);
  PlayerChannel* player = channel.get();
  DoorOpen(std::move(channel));
  Door.Clock = SimClockMs;
  Door.MirrorOn = false;
  Door.LocalMode = true;  // nobody to tell of a hang-up
  Door.EndOfCallHook = EndOfCall;
  Call.CallerName = CallerOf(k);
  Call.TimeLeft = 999;
  Call.DisplayMode = 0;
  Door.MinutesLeft = 999;
  Door.DisplayMode = 0;
  try {
    RealmEntrance();
  } catch (const ProgramExit&) {
  } catch (const RunError& e) {
    Door.Caller.reset();
    throw std::runtime_error(std::string("the game stopped with error ") + std::to_string(e.Code) + ": " +
                             e.what());
  }
  const bool stalled = player->Stalled();
  Door.Caller.reset();
  return stalled;
}

KnightDay Snapshot(const KnightRecord& k, bool died) {
  KnightDay day;
  day.Level = k.Level;
  day.Died = died;
  day.Gold = std::int64_t{k.GoldInHand} + k.GoldInBank;
  day.Bank = k.GoldInBank;
  auto weapon = [&](int hand) {
    return hand >= 1 && hand <= 10 && k.Weapons[hand] != 0 ? ReadWeapon(k.Weapons[hand]).Damage : 0;
  };
  auto armour = [&](int slot) {
    return slot >= 1 && slot <= 10 && k.Armours[slot] != 0 ? ReadArmour(k.Armours[slot]).Absorb : 0;
  };
  day.Gear = weapon(k.RightHand) + (k.LeftHand != k.RightHand ? weapon(k.LeftHand) : 0) + armour(k.ArmourWorn) +
             armour(k.ShieldHeld);
  return day;
}

}  // namespace

SimResult RunSimulation(const SimOptions& options, const SimProgress& progress, std::string* transcript) {
  Transcript = transcript;
  if (options.Knights < 1 || options.Knights > MaxKnightRecords - 1)
    throw std::runtime_error("the number of knights must be 1 to " + std::to_string(MaxKnightRecords - 1));
  if (options.Days < 1) throw std::runtime_error("the number of days must be at least 1");
  // A world named relative to where the run started, before it moves.
  const std::string world =
      options.WorldFile.empty() ? std::string() : std::filesystem::absolute(options.WorldFile).string();
  const std::string quests =
      options.QuestsDir.empty() ? std::string() : std::filesystem::absolute(options.QuestsDir).string();
  ScratchFolder folder;
  const InFolder inScratch(folder.Path);
  {
    InitOptions init;
    init.Dir = folder.Path.string();
    init.SysopName = "The Sysop";
    init.WorldFile = world;
    init.DataPath = "";  // the folder the game runs in: the scratch folder, however long its path
    std::ostringstream report, warnings;
    InitInstallation(init, report, warnings);
    if (!quests.empty()) InstallQuestScripts(quests);
  }
  ResetStore();
  Battle = BattleState{};
  Call = CallState{};
  Call.ProgramDir = "";
  SetFixedNow(DayTime(0));
  ReadConfig();
  TurnsWanted = options.TurnsPerDay;
  if (TurnsWanted > 0) Config.TurnsPerDay = static_cast<std::uint16_t>(TurnsWanted & 0xFF);
  SeedRandom(options.Seed);

  SimResult result;
  result.TurnsPerDay = Config.TurnsPerDay & 0xFF;
  result.TopLevel = QuestTop();
  const int total = options.Days * options.Knights;
  for (int day = 0; day < options.Days; ++day) {
    SetFixedNow(DayTime(day));
    if (day > 0) {
      LoadGuilds();
      LoadRoster();
      CleanBarracks(Progress::Screen);
      FreeGuilds();
      FreeRoster();
    }
    std::vector<KnightDay> today;
    for (int k = 0; k < options.Knights; ++k) {
      SimNowMs = 0;
      if (Transcript)
        Transcript->append("\r\n==== Day " + std::to_string(day + 1) + ", " + CallerOf(k) + " ====\r\n");
      if (PlayCall(k, result.TopLevel)) ++result.StalledCalls;
      // The knight as the call left him, read back from the roster.
      LoadWeapons();
      LoadArmours();
      LoadRoster();
      const int n = FindKnightByUser(CallerOf(k));
      KnightRecord knight = n <= RosterCount() ? ReadKnight(RosterEntry(n).RecordNumber) : KnightRecord{};
      today.push_back(Snapshot(knight, knight.HitPoints < 1));
      if (Transcript)
        Transcript->append("\r\n---- " + CallerOf(k) + " at the day's end: level " + std::to_string(knight.Level) +
                           ", hit points " + std::to_string(knight.HitPoints) + "/" +
                           std::to_string(knight.MaxHitPoints) + ", poison " + std::to_string(knight.PoisonLevel) +
                           ", gold " + std::to_string(knight.GoldInHand) + " in hand and " +
                           std::to_string(knight.GoldInBank) + " in the bank ----\r\n");
      FreeRoster();
      FreeWeapons();
      FreeArmours();
      if (progress) progress(day * options.Knights + k + 1, total);
    }
    result.Days.push_back(std::move(today));
  }
  ClearFixedNow();
  ResetStore();
  return result;
}
