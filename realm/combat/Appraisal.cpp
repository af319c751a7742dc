#include "combat/Appraisal.h"

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "door/Door.h"
#include "prompts/Prompts.h"
#include "screen/Colours.h"
#include "store/Store.h"
#include "text/Text.h"

namespace {

constexpr std::array<std::string_view, 11> HealthWords = {
    "fatally wounded!!",  "critically wounded!", "staggering...",
    "seriously wounded.", "heavily wounded.",    "stricken.",
    "wounded.",           "lightly wounded.",    "bruised.",
    "healthy.",           "unscathed."};

constexpr std::array<std::string_view, 11> FatigueWords = {
    "ready to drop!!", "exhausted!",    "sluggish...", "weary.",   "tired.",   "ready.",
    "ready.",          "battle ready.", "energetic.",  "anxious.", "vigorous."};

// The name a foe's item is shown by: a single blank for no item, for an
// editor's free slot, and for a number beyond the catalogue (a damaged foe
// record must not end the call).
std::string ShownName(const std::string& catalogueName) {
  return Strip(catalogueName) == ".... Unused ...." ? " " : catalogueName;
}
std::string FoeWeaponName(int n) {
  if (n < 1 || n > static_cast<int>(Lists.Weapons.size())) return " ";
  return ShownName(WeaponEntry(n).Name);
}
std::string FoeArmourName(int n) {
  if (n < 1 || n > static_cast<int>(Lists.Armours.size())) return " ";
  return ShownName(ArmourEntry(n).Name);
}

// The advice rows by quotient (2, 3, 4 and above); both sides of a row share its quotient.
struct Advice {
  std::string_view Attack, Defence;
};
constexpr Advice Overpowering[] = {
    {"inflict damage upon thy foe", "spill little of thine own blood"},  // ours div theirs = 2
    {"cause much damage to thy foe", "get but minor scratches"},         // = 3
    {"greatly overpower thy foe", "return virtually unscathed"},         // >= 4
};
constexpr Advice Overpowered[] = {
    {"only occasionally strike thy foe", "suffer great wounds"},  // theirs div ours = 2
    {"barely scratch thy foe", "lose most of thine own blood"},   // = 3
    {"be lucky to touch thy foe", "die quickly before thy foe"},  // >= 4
};
constexpr Advice FairlyMatched = {"be fairly matched against thy foe", "be fairly matched against thy foe"};

// Integer quotient of the two sides. A divisor of 0 has no quotient: a
// positive side against nothing counts as an overwhelming quotient (4), and
// nothing or less against nothing as 0, so that a foe with no defence at all
// is greatly overpowered and two empty sides are fairly matched.
int Quotient(int dividend, int divisor) {
  if (divisor == 0) return dividend > 0 ? 4 : 0;
  return dividend / divisor;
}

const Advice& AdviceFor(int ours, int theirs) {
  if (int q = Quotient(ours, theirs); q >= 2) return Overpowering[q >= 4 ? 2 : q - 2];
  if (int q = Quotient(theirs, ours); q >= 2) return Overpowered[q >= 4 ? 2 : q - 2];
  return FairlyMatched;
}

int WeaponDamage(const WeaponRecord* weapon) { return weapon ? weapon->Damage : 0; }
int ArmourAbsorb(const ArmourRecord* armour) { return armour ? armour->Absorb : 0; }

void WriteAdvice(std::string_view spirit, std::string_view phrase) {
  WriteColour(LightGreen, 0, spirit);
  WriteColourLn(Yellow, 0, " \"Thou shalt " + std::string(phrase) + ".\" ");
}

}  // namespace

void ShowFoeStatistics(const FoeRecord& foe, bool wait) {
  const std::string blanks(11, ' ');
  BoxedMenu(60, " Thine Foe's Statistics ",
            {MenuRow{{{Yellow, "  "},
                      {White, "NAME:   "},
                      {LightCyan, PadRight(foe.Name, 35)},
                      {White, "LEVEL:  "},
                      {LightCyan, PadRight(IntToStr(foe.Level), 7)}}},
             MenuRow{{{White, "  WEAPONS: "}, {White, PadRight(FoeWeaponName(foe.Weapon1), 49)}}},
             MenuRow{{{White, PadRight(blanks + FoeWeaponName(foe.Weapon2), 60)}}},
             MenuRow{{{White, "  ARMOURS: "}, {White, PadRight(FoeArmourName(foe.Armour1), 49)}}},
             MenuRow{{{White, PadRight(blanks + FoeArmourName(foe.Armour2), 60)}}}});
  DoorNewLine();
  if (wait) PressReturn();
}

void SpiritsOfBattle(const FoeRecord& foe, const BattleItems& items) {
  int oursAttack =
      Knight.Offense + WeaponDamage(items.KnightWeapons[0]) + WeaponDamage(items.KnightWeapons[1]);
  int theirsAttack = foe.Defense + ArmourAbsorb(items.FoeArmour) + ArmourAbsorb(items.FoeShield);
  int oursDefence = Knight.Defense + ArmourAbsorb(items.KnightArmour) + ArmourAbsorb(items.KnightShield);
  int theirsDefence = foe.Offense + WeaponDamage(items.FoeWeapons[0]) + WeaponDamage(items.FoeWeapons[1]);

  DoorClearScreen();
  DoorNewLine();
  WriteColourLn(White, 0, "  The Spirits of Battle, Kings and Warriors of vanished realms,");
  WriteColourLn(White, 0, "advise you of the battle in which you are faced... ");
  DoorNewLine();
  WriteAdvice(" Swords Master:  ", AdviceFor(oursAttack, theirsAttack).Attack);
  WriteAdvice(" Ancient Healer: ", AdviceFor(oursDefence, theirsDefence).Defence);
  if (foe.Poisonous) {
    DoorNewLine();
    WriteColour(LightCyan, 0, "The scent of Poison is in the air...");
  }
  if (foe.Magical) {
    DoorNewLine();
    WriteColour(LightCyan, 0, "An eerie shimmer surrounding thy foe...");
  }
  DoorNewLine();
  DoorNewLine();
  PressReturn();
}

std::string HealthWord(int value, int maximum) {
  // Without a maximum there is no share of health to tell: a foe still
  // standing reads unscathed, one at 0 or below fatally wounded.
  if (maximum <= 0) return std::string(value > 0 ? HealthWords.back() : HealthWords.front());
  long long percent = std::llround(static_cast<double>(value) * 100.0 / maximum);
  long long tenth = percent / 10;
  // Below 0 (never shown by a battle, which ends first) reads fatally wounded.
  if (tenth < 0) tenth = 0;
  if (tenth > 10) tenth = 10;
  return std::string(HealthWords[static_cast<std::size_t>(tenth)]);
}

std::string FatigueWord(int fatigue) {
  // Fatigue is a byte; a negative value can only come from a caller's error
  // and reads as the lowest word.
  if (fatigue < 0) fatigue = 0;
  if (fatigue > 10) fatigue = 10;
  return std::string(FatigueWords[static_cast<std::size_t>(fatigue)]);
}
