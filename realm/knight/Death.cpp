/*
 * Spends a knight's turns, lets poison and temporary attribute bonuses run on, and ends the call
 * once the knight has died. SpendTurns lowers TurnsLeft and prints PoisonWord's word. It takes
 * PoisonDamage's hit points and hands a knight at zero or below to DeathCheck. It then counts each
 * of the five attributes down with WearOff and resets Fatigue to 10. DeathCheck saves the dead
 * knight, posts the news and exits the door.
 */
#include "knight/Death.h"

#include <array>
#include <cmath>

#include "door/Door.h"
#include "files/Files.h"
#include "knight/KnightMenu.h"
#include "prompts/Prompts.h"
#include "store/CallState.h"
#include "store/News.h"
#include "store/Store.h"
#include "text/Text.h"

namespace {

// Damage per spent turn at level 0, by poison level.
constexpr std::array<int, 11> PoisonTable = {0, 20, 50, 100, 200, 400, 500, 600, 700, 850, 950};
// Indexed by tenths of the poison level's share of maximum health, not by the poison level itself.
constexpr std::array<const char*, 11> PoisonWords = {"slightly poisoned.",
                                                     "mildly poisoned.",
                                                     "lightly poisoned.",
                                                     "lightly poisoned.",
                                                     "poisoned.",
                                                     "poisoned.",
                                                     "poisoned.",
                                                     "heavily poisoned.",
                                                     "dangerously poisoned",
                                                     "critically poisoned!",
                                                     "fatally poisoned!!"};

void CentredLn(int fg, std::string_view text) { WriteColourLn(fg, 0, CentreLine(text)); }

}  // namespace

void PoisonDamage(int poisonLevel) {
  int level = std::clamp(poisonLevel, 0, 10);  // the table's bounds: a damaged record holds any byte
  // For example, a level 3 knight at poison level 4 loses (3 + 1) x 200 = 800 hit points.
  auto damage = static_cast<std::uint16_t>((Knight.Level + 1) * PoisonTable[static_cast<std::size_t>(level)]);
  Knight.HitPoints = static_cast<std::int16_t>(Knight.HitPoints - damage);
}

std::string PoisonWord(int poisonLevel) {
  // The share of the knight's full health, rounded half away from zero, in
  // tenths; beyond the table (or without any full health) the last word.
  if (Knight.MaxHitPoints <= 0) return PoisonWords.back();
  // For example, poison level 45 against MaxHitPoints 200 gives 22.5, which rounds to 23 and gives
  // index 2, "lightly poisoned.". A share of 100 or more gives index 10 or above and gets the last
  // word.
  double percent = std::round(poisonLevel * 100.0 / Knight.MaxHitPoints);
  long index = static_cast<long>(percent) / 10;
  index = std::clamp<long>(index, 0, static_cast<long>(PoisonWords.size()) - 1);
  return PoisonWords[static_cast<std::size_t>(index)];
}

bool WearOff(AttributeTriple& attribute, int n) {
  if (attribute.BonusTurns == 0) return false;
  // With 3 bonus turns and n = 5, the count floors at 0 and the Bonus drops. With 8 and n = 5, 3
  // turns remain and the Bonus stays. Both cases return true.
  attribute.BonusTurns = attribute.BonusTurns <= n ? 0 : static_cast<std::uint8_t>(attribute.BonusTurns - n);
  if (attribute.BonusTurns == 0) attribute.Bonus = 0;
  return true;
}

void SpendTurns(int n) {
  Knight.TurnsLeft = Knight.TurnsLeft <= n ? 0 : static_cast<std::uint8_t>(Knight.TurnsLeft - n);
  if (Knight.Poisoned) {
    DoorNewLine();
    CentredLn(13, "Thou art " + PoisonWord(Knight.PoisonLevel));
    PoisonDamage(Knight.PoisonLevel);
    DoorNewLine();
    if (Knight.HitPoints > 0) {
      CentredLn(12, "Poison claims a part of thy health!!");
    } else {
      CentredLn(12, "Poison claims thy life!! ");
      DoorNewLine();
      PressReturn();
      DeathCheck();
    }
  }
  bool magicLeft = false;
  for (AttributeTriple* a :
       {&Knight.Strength, &Knight.Dexterity, &Knight.Wisdom, &Knight.Constitution, &Knight.Charisma})
    magicLeft |= WearOff(*a, n);
  // Shown whenever any attribute had a bonus counting, whether or not it ran out on these turns.
  if (magicLeft) {
    DoorNewLine();
    WriteColourLn(15, 0, "Some Magic has left thy body, just as magic seems to do in time.");
    DoorNewLine();
    PressReturn();
  }
  if (Door.StatusPage == 1) {
    FillKnightStatusPage();
    DoorStatusRedraw();
  }
  Knight.Fatigue = 10;
}

void DeathCheck() {
  if (Knight.HitPoints >= 1) return;
  DoorClearScreen();
  std::string screen = DataFile(Door.DisplayMode == 1 ? "VRDEATH.ANS" : "VRDEATH.ASC");
  if (FileExists(screen)) {
    DoorShowFile(screen);
  } else {
    DoorNewLine();
    DoorNewLine();
    Blink = true;
    WriteColourLn(15, 0, Centre("Thou hast died in the course of serving thy King!!", 70, ' '));
    Blink = false;
    DoorNewLine();
    WriteColourLn(14, 0,
                  Centre("Thou may be resurected tomorrow or thereafter as the spirits deem fit.", 70, ' '));
    DoorNewLine();
    WriteColourLn(15, 0, Centre(" RESURRECTION: ", 70, ' '));
    DoorNewLine();
    for (const char* line : {"Thou wilst be placed upon the time frame just before the event that",
                             "claimed thy life occured.  Thou shalt lose marginal health points upon ",
                             "thy reincarnation.  Thine abilities and items will remain intact, as will",
                             "any accounts at the bank."})
      WriteColourLn(11, 0, Centre(line, 70, ' '));
    DoorNewLine();
  }
  // Stored with hit points below 1, so on the next call EnterRealm finds the knight dead and turns
  // it away or offers resurrection.
  SaveKnight(Knight);
  PressReturn();
  WriteConfig();
  AddNews(Strip(Knight.Name, 'B', ' ') + " dies in battle!");
  DoorExit(EndReason::Normal);
}
