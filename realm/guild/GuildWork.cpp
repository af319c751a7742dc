/*
 * Runs three guild hall activities against the shared Knight and Battle state. MercenaryWork and
 * BorderMarch both set the battle options and spend a turn on entry. Each asks JobOffered whether
 * work appears and ChooseWorkFoe for a foe of the foe kind at or below the knight's level, then
 * fights it with FightBattle and adds pay through GoldPlus only when the outcome earns it.
 * RestInGuild restores health, empties the day's turns, saves the knight and ends the session.
 * Employer lines reach the screen through WithPay, which puts the pay into the text.
 */
#include "guild/GuildWork.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "combat/Appraisal.h"
#include "combat/Battle.h"
#include "combat/Encounters.h"
#include "door/Door.h"
#include "knight/Death.h"
#include "prompts/Prompts.h"
#include "random/Random.h"
#include "screen/Colours.h"
#include "store/News.h"
#include "store/Store.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

// Who offers mercenary work: "{}" in an offer line stands for the pay.
struct Employer {
  const char* Approach;
  const char* Offer1;
  const char* Offer2;
  const char* Failure;
  const char* Payment;
};

// MercenaryWork picks an entry with Random(5) and indexes this array with it directly, so the
// array's size and that call must change together.
constexpr Employer Employers[5] = {
    {"A shriveled man of unkept graces approaches thee ... ",
     "\"For ridding my life of an enemy I offer {} gold.\"",
     "states the man shuffling his feet as you gaze at him...",
     "The man glares at thee from across the room as you enter..",
     "The shriveled man grimaces as he produces the gold.."},
    {"A shaven headed man in robes approaches thee ... ",
     "\"Alas, tis all that my friends and I can afford to rid ourselves",
     "of an unholy menace.  Wouldst thou take {} gold?\"",
     "The shaven headed man nods as you enter, sorrow in his eyes..",
     "The shaven headed man thanks thee graciously as he pays the gold.."},
    {"A fetching lass approaches thee from a corner of the room...",
     "\"Kind, gentle knight..  Wouldst thou save me from a terrible", "injustice for a mere {} gold?\"",
     "The woman glares as you enter and quickly turns away..",
     "Smiling, the woman removes the gold from her cleavage.."},
    {"A man of limitless age approaches thee..", "\"Even a wizard needs the help of a hero now and again.",
     "I will pay thee well with {} gold..\"",
     "The wizard nods, as though he had known previously the outcome..",
     "The wizard nods in approval as he offers the gold.."},
    {"An elderly woman approaches thee..", "\"I was never one to seek help in my problems..",
     "Mayhaps thou couldst help an old lady for {} gold?\"",
     "The old woman looks at you, ashamed, as she leaves..", "The old woman woman pays thee the gold.."},
};

// Only the first "{}" is replaced, and a line without one comes back unchanged; "take {} gold"
// with pay 40 becomes "take 40 gold".
std::string WithPay(std::string text, std::int32_t pay) {
  if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, IntToStr(pay));
  return text;
}

std::string Trimmed(std::string_view s) { return Strip(s, 'B', ' '); }

// A line of this place: centred in 70 columns, trailing blanks dropped.
void Centred(int fg, std::string_view text) { WriteColour(fg, 0, CentreLine(text)); }

// Written from the first column, not centred.
void NotEnoughTurns() {
  DoorClearScreen();
  WriteColour(White, 0, Trimmed("Thou hast not the turns remaining for battle..."));
  DoorNewLine();
  PressReturn();
}

// Foes of the foe kind in the narrow window, the knight striking first at
// close range, moving and fleeing allowed.
void WorkBattleOptions() {
  Battle.BattleVsKnight = 0;
  ResetBattleOptions();
  Battle.NarrowFoeLevels = 1;
  Battle.BattleMayMove = 1;
  Battle.BattleMayFlee = 1;
}

// A foe of kind 0 never fits, and a foe of exactly the knight's level does.
bool FitsWork(const FoeRecord& foe) { return foe.FoeKind != 0 && foe.Level <= Knight.Level; }

}  // namespace

// The sum is formed in 64 bits before clamping, so it cannot wrap; gold 2147483600 plus a change
// of 100 gives 2147483647, the 32-bit maximum.
std::int32_t GoldPlus(std::int32_t gold, std::int64_t change) {
  const std::int64_t sum = std::clamp<std::int64_t>(static_cast<std::int64_t>(gold) + change,
                                                    std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(sum);
}

bool JobOffered() {
  const int charisma = Knight.Charisma.Value;
  // Higher charisma and bonus raise a and b and so make an offer less likely. For example, a = 3,
  // b = 7 and a level-20 knight with Random(255) = 50 give d = 30, and since 10 < 30 a job is
  // offered.
  const int a = Random(charisma);
  const int b = Random(charisma + Knight.Charisma.Bonus);
  const int d = Random(255) - Knight.Level;
  return a + b < d;
}

std::optional<int> ChooseWorkFoe() {
  const int count = static_cast<int>(Lists.Foes.size());
  // drawable matches the range of the draw below. A count of 0 gives 0, so fitting stays empty and
  // the result is nothing; a count of 1 gives 1; a count of 5 gives 4, which leaves foe 5 unread.
  const int drawable = std::min(count, std::max(count - 1, 1));
  std::vector<int> fitting;
  for (int n = 1; n <= drawable; ++n)
    if (FitsWork(ReadFoe(n))) fitting.push_back(n);
  // Draw until a fitting foe comes. Only the foes found fitting above are read
  // again, and one that no longer fits is dropped, so the draw always ends.
  for (;;) {
    if (fitting.empty()) return std::nullopt;
    // A number that is not in fitting is simply drawn again; only a listed foe that no longer fits
    // shrinks the list.
    const int n = Random(count - 1) + 1;
    auto at = std::find(fitting.begin(), fitting.end(), n);
    if (at == fitting.end()) continue;
    if (FitsWork(ReadFoe(n))) return n;
    fitting.erase(at);
  }
}

void MercenaryWork() {
  // Two turns are the minimum here: one is spent on signing up and one on the first accepted
  // fight.
  if (Knight.TurnsLeft <= 1) return NotEnoughTurns();
  WorkBattleOptions();
  SpendTurns(1);  // signing up costs a turn
  // Every pass of the loop uses up one attempt, whether no offer came, the offer was declined or
  // the job failed.
  const int attempts = Random(5) + 1;
  bool hired = false;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    DoorClearScreen();
    DoorNewLine();
    Centred(LightGrey, "Thou makest thy readiness for work known...");
    DoorDelay(Random(500) + 1000);
    if (!JobOffered()) continue;
    const std::optional<int> foeNumber = ChooseWorkFoe();
    if (!foeNumber) continue;  // no foe for a knight of his level: no offer

    hired = true;
    FoeRecord foe = ReadFoe(*foeNumber);
    const Employer& employer = Employers[Random(5)];
    // The pay is drawn from the foe's gold. A foe with no gold, or a draw of 0, falls back to the
    // small Random(9) + 1 pay.
    std::int32_t pay = Random(foe.Gold);
    if (pay <= 0) pay = Random(9) + 1;
    DoorNewLine();
    DoorNewLine();
    Centred(White, employer.Approach);
    DoorDelay(Random(500) + 1000);
    DoorNewLine();
    DoorNewLine();
    Centred(LightCyan, WithPay(employer.Offer1, pay));
    DoorNewLine();
    Centred(LightCyan, WithPay(employer.Offer2, pay));
    DoorNewLine();
    DoorNewLine();
    Centred(LightGreen, "Dost thou Accept the offer? (y/N) ");
    // Return counts as a refusal, because only 'Y' goes on to the fight.
    const char accepted = MenuKey("YN\r");
    DoorClearScreen();
    if (accepted != 'Y') continue;
    // The check is repeated because earlier jobs in this loop may have spent the turns that the
    // entry check counted.
    if (Knight.TurnsLeft == 0) return NotEnoughTurns();

    DoorNewLine();
    WriteColour(White, 0, "Thou dost ready thyself for battle... ");
    DoorNewLine();
    ShowFoeStatistics(foe, false);
    SpendTurns(1);
    DoorNewLine();
    PressReturn();
    FightBattle(foe);
    // Only a slain foe is paid for: fled, escaped or quit, the job failed.
    if (!Battle.BattleWon) {
      if (Battle.BattleKnightFled) AddNews(Trimmed(Knight.Name) + " cowardly flees from battle!");
      Centred(LightCyan, employer.Failure);
      DoorNewLine();
      PressReturn();
      continue;
    }
    // The pay is added through GoldPlus so that a large reward cannot overflow the 32-bit gold.
    Knight.GoldInHand = GoldPlus(Knight.GoldInHand, pay);
    DoorNewLine();
    Centred(LightCyan, employer.Payment);
    DoorNewLine();
    Centred(LightGreen, "Dost thou continue thy search for work? (Y/n)");
    // Any answer but N, Return included, goes on to the next attempt; the echo below prints
    // nothing for Return.
    const char more = MenuKey("YN\r");
    WriteColourLn(White, 0, more == '\r' ? std::string() : std::string(1, more));
    if (more == 'N') break;
  }
  // hired is set as soon as an offer is shown, so a knight who declined every offer still gets the
  // "No one else" line.
  if (hired) {
    DoorNewLine();
    Centred(LightCyan, "No one else approaches thee...");
  } else {
    DoorNewLine();
    DoorNewLine();
    Centred(White, "No one seems to be hiring today.");
    DoorNewLine();
    Centred(LightGreen, "Perhaps thou shouldst try again later...");
  }
  DoorNewLine();
  PressReturn();
}

void BorderMarch() {
  // A march needs more than four turns: one is spent here and one for each patrol fought.
  if (Knight.TurnsLeft <= 4) return NotEnoughTurns();
  WorkBattleOptions();
  SpendTurns(1);
  // When patrols is 0, the pay below multiplies to 0 and falls back to the small pay, and the
  // patrol loop fights nothing, so the march succeeds at once.
  const int patrols = Random(5);
  DoorClearScreen();
  DoorNewLine();
  Centred(LightGrey, "Thou dost inquire of the Border Marches...");
  DoorDelay(Random(2000) + 1000);
  std::optional<int> foeNumber;
  if (JobOffered()) foeNumber = ChooseWorkFoe();
  if (!foeNumber) {
    DoorNewLine();
    DoorNewLine();
    Centred(White, "There is no current march scheduled.");
    DoorNewLine();
    Centred(LightGreen, "Perhaps thou shouldst try again later...");
    DoorNewLine();
    PressReturn();
    return;
  }

  const int gold = ReadFoe(*foeNumber).Gold;
  // The pay lies between half the foe's gold and its full gold, multiplied by the number of
  // patrols; gold 100, a draw of 20 and 3 patrols give (20 + 50) × 3 = 210.
  std::int32_t pay = (Random(gold / 2) + gold / 2) * patrols;
  // A foe with 0 or 1 gold yields 0 here, which is replaced by Random(9) + 1.
  if (pay <= 0) pay = Random(9) + 1;
  DoorClearScreen();
  DoorNewLine();
  Centred(White, "A Border Patrol is scheduled to leave immediately.. ");
  DoorNewLine();
  Centred(Yellow, "Thou art offered " + IntToStr(pay) + " gold to join the march.. ");
  DoorNewLine();
  DoorNewLine();
  Centred(LightGreen, "Dost thou Accept the offer? (y/N) ");
  const char accepted = MenuKey("YN\r");
  DoorClearScreen();
  // A refused march keeps only the one turn spent on inquiring.
  if (accepted != 'Y') return;

  // A flight from an earlier fight is no flight from this march.
  Battle.BattleKnightFled = 0;
  // The loop ends at the first flight, so the remaining patrols are never fought and the penalty
  // branch below runs instead of the payment.
  for (int patrol = 0; patrol < patrols && !Battle.BattleKnightFled; ++patrol) {
    FoeRecord foe = ReadFoe(*foeNumber);  // the same foe each time, at full strength
    DoorClearScreen();
    DoorNewLine();
    WriteColour(White, 0, "Thou dost patrol the Kingdom's Border... ");
    DoorDelay(Random(3000));
    DoorNewLine();
    DoorNewLine();
    SpendTurns(1);
    ShowFoeStatistics(foe, true);
    FightBattle(foe);
  }

  if (Battle.BattleKnightFled) {
    AddNews(Trimmed(Knight.Name) + " cowardly flees a Border March!");
    DoorClearScreen();
    // The five-turn penalty comes on top of the turns already spent on the patrols that were
    // fought.
    SpendTurns(5);
    DoorNewLine();
    Centred(White, "Thou art shunned as a coward for not completing thy border march.. ");
    DoorNewLine();
    Centred(Yellow, "The Royal Guard forwardly states to thee upon thy return: ");
    DoorNewLine();
    WriteColourLn(LightCyan, 0,
                  CentreLine("\"These marches are to protect the Kingdom.  Failure to complete"));
    WriteColourLn(LightCyan, 0, CentreLine("a patrol leaves us open to attack.  Thou shalt be placed in "));
    Centred(LightCyan, "custody that thou shalt remember thine error in the future marches..\"");
    DoorNewLine();
    Centred(White, "Thou art taken to the dungeons... ");
    DoorNewLine();
    PressReturn();
    DoorClearScreen();
    Centred(White, "Thou hast lost five turns for thy failure..");
    DoorNewLine();
    DoorDelay(Random(2000) + 1000);
    DoorNewLine();
    Centred(LightCyan, "Thou art released after a spell to return to the Kingdom...");
  } else {
    // Every patrol fought out; a foe that escaped counts as done.
    Knight.GoldInHand = GoldPlus(Knight.GoldInHand, pay);
    DoorClearScreen();
    DoorNewLine();
    Centred(White, "The Royal Guard congradulates you for the successful march! ");
    DoorNewLine();
    Centred(Yellow, "Thou art paid the " + IntToStr(pay) + " gold.. ");
    DoorNewLine();
  }
  DoorNewLine();
  PressReturn();
}

void RestInGuild() {
  DoorClearScreen();
  DoorNewLine();
  Centred(White, "Resting in thy Guild??");
  DoorNewLine();
  WriteColourLn(LightCyan, 0, CentreLine("Seeking refuge in thy guild overnight will protect thee"));
  Centred(LightCyan, "from attacks and heal thy Knight for the next day's adventuring.");
  DoorNewLine();
  Centred(Yellow, "It will also end thy remaining turns for this day!");
  DoorNewLine();
  Centred(LightGreen, "Dost thou remain in thy guild overnight? (y/N) ");
  if (MenuKey("YN\r") != 'Y') {
    WriteColourLn(White, 0, "NO");
    return;
  }
  WriteColourLn(White, 0, "YES");
  // Setting LastPlayed to today and clearing both whereabouts fields marks the knight as done for
  // the day and out of reach in the courtyard.
  Knight.LastPlayed = TodayJulian();
  Knight.Whereabouts = 0;  // out of the courtyard: no street fight reaches him
  Knight.Whereabouts2 = 0;
  Knight.TurnsLeft = 0;
  Knight.HitPoints = Knight.MaxHitPoints;
  // The knight is saved before DoorExit, because DoorExit ends the session and the changes above
  // would otherwise be lost.
  SaveKnight(Knight);
  WriteColour(LightCyan, 0, "  You leave your Knight in the guild and let him rest...");
  AddNews(Trimmed(Knight.Name) + " seeks refuge within his guild...");
  DoorNewLine();
  DoorExit(EndReason::Normal);
}
