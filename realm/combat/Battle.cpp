/*
 * Runs one battle between the current Knight and a FoeRecord, and holds the dice rules the battle
 * reads. FightBattle builds a Fight from the caller's foe, loads both sides' items, shows the
 * Spirits of Battle, then plays PlayRound until Ended. Each round the knight acts (KnightAction),
 * then the foe (FoeTurn), unless a turn state, stun, shake or non-fighting choice takes that turn
 * away. A win leads to Victory for experience, skill marks and loot. The global Battle carries the
 * battle's options in, and the outcome, final turn state and distance back out.
 */
#include "combat/Battle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "combat/Appraisal.h"
#include "door/Door.h"
#include "knight/Death.h"
#include "knight/Equipment.h"
#include "knight/KnightMenu.h"
#include "prompts/Prompts.h"
#include "random/Random.h"
#include "screen/Colours.h"
#include "store/Store.h"
#include "text/Text.h"

// Shared with callers: they set BattleVsKnight, BattleNonLethal, BattleMayFlee, BattleMayMove,
// BattleFirstStrike, BattleRange and BattleFoeMaxHitPoints before FightBattle, and read BattleWon,
// BattleKnightFled and BattleFoeEscaped after it.
BattleState Battle;

namespace {

// The catalogue's name for a free slot, compared after Strip so padding does not matter.
constexpr std::string_view UnusedName = ".... Unused ....";
// IsBareHands compares names only, so a catalogue weapon carrying this name also counts as bare
// hands.
constexpr std::string_view BareHandsName = "BARE HANDS";

// An integer quotient by a stance; a stance outside 1..3 divides by 1.
int ByStance(int n, int stance) { return n / std::max(stance, 1); }

// Keeps sums inside the signed 16-bit record fields rather than letting them wrap: 32000 + 1000
// gives 32767, and -30000 - 5000 gives -32768.
std::int16_t ClampToInt16(int n) { return static_cast<std::int16_t>(std::clamp(n, -32768, 32767)); }

}  // namespace

// ------------------------------------------------------------ battle rules --

WeaponRecord BareHands() {
  // Built in code rather than read from the catalogue. Range 1 matches only the distance value 1.
  // MaxUses 255 makes WearItem never wear it out. Enchantment 1 lets a magical foe deflect it
  // (KnightBlow deflects any Enchantment of 1 or less).
  WeaponRecord w;
  w.Name = std::string(BareHandsName);
  w.Enchantment = 1;
  w.Reserved38 = 2;
  w.Damage = 5;
  w.Level = 0;
  w.Range = 1;
  w.MaxUses = 255;
  return w;
}

// Matches on the stripped name alone, so the item's other fields play no part.
bool IsBareHands(const WeaponRecord& weapon) { return Strip(weapon.Name) == BareHandsName; }

bool KnightBlowLands(int offense, int stance, int foeDefense) {
  // Each side rolls its score plus a random extra; the stance divides only the knight's extra. For
  // example, offense 30 at stance 2 rolls 30 + Random(15) against defense 20 + Random(20). A tie
  // misses, but the sure roll lands the blow whatever the scores.
  bool sure = Random(300) > SureHitAbove;
  std::int32_t ours = offense + Random(ByStance(offense, stance));
  std::int32_t theirs = foeDefense + Random(foeDefense);
  return ours > theirs || sure;
}

// Mirrors KnightBlowLands from the knight's side: the foe lands when the knight's defense roll
// falls below its offense roll. Here a tie favours the knight, and the sure roll favours the foe.
bool FoeBlowLands(int defense, int stance, int foeOffense) {
  bool sure = Random(300) > SureHitAbove;
  std::int32_t ours = defense + Random(ByStance(defense, stance));
  std::int32_t theirs = foeOffense + Random(foeOffense);
  return ours < theirs || sure;
}

// The stance is always the knight's. A foe whose defense is at least the roll's whole range is
// never shaken.
bool ShakesFoe(int offense, int stance, int foeDefense) {
  return foeDefense < Random(ByStance(offense, stance));
}

// The foe's offense is divided by the knight's stance, so the knight's current stance changes how
// often he is stunned.
bool StunsKnight(int defense, int stance, int foeOffense) {
  return defense < Random(ByStance(foeOffense, stance));
}

// The armour takes away a random share of its absorb value. For example, damage 5 against absorb
// 12 glances whenever that roll comes to 5 or more.
bool GlancesOff(int damage, int absorb) { return damage - Random(absorb) <= 0; }

// The offense skill is added, while the foe's damage below has the knight's defense skill taken
// away. A high defense skill therefore turns many landed foe blows into results of 0 or less,
// which FoeBlow reports as avoided.
int KnightBlowDamage(int weaponDamage, int stance, int offenseSkill) {
  return Random(ByStance(weaponDamage, stance)) + offenseSkill;
}

int FoeBlowDamage(int weaponDamage, int stance, int defenseSkill) {
  return Random(ByStance(weaponDamage, stance)) - defenseSkill;
}

// Returns true only on the use that brings the per-slot counter to 0, which is when the caller
// destroys the item.
bool WearItem(std::uint8_t& counter, int maxUses) {
  if (maxUses == 255) return false;
  counter = static_cast<std::uint8_t>(counter - 1);  // a byte: 0 wraps to 255
  return counter == 0;
}

// The skill arrays are read from index 1: slot 2 at a distance and slot 1 close in. Mark and
// Victory rely on this numbering.
int SkillSlot(int distance) { return distance == DistanceFar ? 2 : 1; }

// For example, a blow landed from a distance gives mark 2, and a blow avoided close in gives mark
// 6.
int ImprovementMark(SkillEvent event, int distance) {
  // Each event earns the skill the damage rules read at that distance: a
  // landed blow the offense skill (marks 1-2), an avoided blow the defense
  // skill (marks 6-7), so that a rise shows in the next fight.
  return event == SkillEvent::LandedBlow ? SkillSlot(distance) : 5 + SkillSlot(distance);
}

// Gives no chance against a weaker foe. Otherwise the foe's lead in levels is added to the small
// roll, so the chance shrinks as that lead grows, and equal levels give the best odds.
bool SkillChance(int foeLevel, int knightLevel) {
  if (foeLevel < knightLevel) return false;
  int b = Random(100);
  int c = Random(10);
  return c + foeLevel - knightLevel < b;
}

// Rounded to the nearest percent: 7 of 30 hit points is 23.33, which gives 23. ShowStatus and
// FoeTurn both read the foe's health through this.
int HealthPercent(int hitPoints, int fullHitPoints) {
  if (fullHitPoints <= 0) return 0;  // nothing to measure against: as good as fallen
  return static_cast<int>(std::round(hitPoints * 100.0 / fullHitPoints));
}

// A foe at 20 percent or more never retreats. Below that, close in it may back away if moving is
// allowed, and at a distance it may escape if fleeing is allowed, each on the same Random(7) > 2
// roll.
FoeRetreat FoeRetreats(int healthPercent, int distance, bool mayMove, bool mayFlee) {
  if (healthPercent >= 20) return FoeRetreat::Stays;
  if (distance == DistanceClose) {
    if (mayMove && Random(7) > 2) return FoeRetreat::BacksAway;
  } else if (mayFlee && Random(7) > 2) {
    return FoeRetreat::Escapes;
  }
  return FoeRetreat::Stays;
}

// A range-1 weapon at a distance pulls the foe closer, and a range-2 weapon close in makes it back
// away. The first weapon is tried before the second, each try rolls on its own, and the first
// success ends the search. Range 0 and empty weapons never match.
FoeMove FoeRepositions(int firstRange, int secondRange, int distance, bool mayMove) {
  struct Try {
    int Range;   // the weapon's range
    int Weapon;  // 0 first, 1 second
    int From;    // the distance it moves from
    FoeMove Move;
  };
  static constexpr Try Tries[] = {
      {1, 0, DistanceFar, FoeMove::FirstCloser},
      {2, 0, DistanceClose, FoeMove::FirstAway},
      {1, 1, DistanceFar, FoeMove::SecondCloser},
      {2, 1, DistanceClose, FoeMove::SecondAway},
  };
  for (const Try& t : Tries) {
    int range = t.Weapon == 0 ? firstRange : secondRange;
    if (range == t.Range && distance == t.From && mayMove && Random(7) > 2) return t.Move;
  }
  return FoeMove::Stays;
}

// Only a move changes the distance; Stays keeps the one passed in.
int DistanceAfter(FoeMove move, int distance) {
  switch (move) {
    case FoeMove::FirstCloser:
    case FoeMove::SecondCloser:
      return DistanceClose;
    case FoeMove::FirstAway:
    case FoeMove::SecondAway:
      return DistanceFar;
    case FoeMove::Stays:
      break;
  }
  return distance;
}

// The lucky roll escapes even close in. Without it, fleeing at a distance depends only on mayFlee,
// and close in it is always TooClose.
FleeResult Flee(int distance, bool mayFlee) {
  bool lucky = Random(300) > SureHitAbove;
  if (lucky) return FleeResult::Fled;
  if (distance == DistanceFar) return mayFlee ? FleeResult::Fled : FleeResult::Failed;
  return FleeResult::TooClose;
}

// Returns true whenever PoisonLevel was raised. A knight just poisoned has a PoisonLevel of 0, so
// he always gets a level on that same blow even if the worsening roll fails. The level rises by
// Random(foeLevel) + 1 and stops at 10: level 3 against a level-4 foe becomes 3 + roll + 1.
bool PoisonFromBlow(KnightRecord& knight, bool poisonous, int foeLevel) {
  const int dexterity = knight.Dexterity.Value + knight.Dexterity.Bonus;
  // Only a poisonous foe starts the poison; once in the blood, every blow
  // that hurts may worsen it.
  if (poisonous && !knight.Poisoned) {
    int dodge = Random(dexterity);
    if (dodge < Random(3 * foeLevel)) knight.Poisoned = 1;
  }
  if (!knight.Poisoned) return false;
  int dodge = Random(dexterity);
  bool worsens = dodge < Random(3 * foeLevel);
  if (!worsens && knight.PoisonLevel != 0) return false;
  knight.PoisonLevel = static_cast<std::uint8_t>(std::min(knight.PoisonLevel + Random(foeLevel) + 1, 10));
  return true;
}

// Zero against a weaker foe, a small roll against an equal one, and a roll plus a random share of
// the level gap against a stronger one.
int ExperienceFor(int foeLevel, int knightLevel) {
  if (foeLevel < knightLevel) return 0;
  if (foeLevel == knightLevel) return Random(5);
  int points = Random(10);
  return points + Random(foeLevel - knightLevel);
}

// Experience above 20 is spent all at once: a random one of the five attributes rises, experience
// returns to 0, and HitPoints and MaxHitPoints rise by the same Random(18) roll.
bool GainExperience(KnightRecord& knight, int points) {
  // Experience is a signed 16-bit field that never goes below 0.
  int experience = std::clamp(std::max<int>(knight.Experience, 0) + points, 0, 32767);
  knight.Experience = static_cast<std::int16_t>(experience);
  if (experience <= 20) return false;
  AttributeTriple* const attributes[] = {&knight.Strength, &knight.Dexterity, &knight.Wisdom,
                                         &knight.Constitution, &knight.Charisma};
  AttributeTriple& gains = *attributes[Random(5)];
  int gain = Random(2) + 1;
  gains.Value = static_cast<std::uint8_t>(std::min(gains.Value + gain, 255));  // a byte: it stops at 255
  knight.Experience = 0;
  int health = Random(18);
  knight.HitPoints = ClampToInt16(knight.HitPoints + health);
  knight.MaxHitPoints = ClampToInt16(knight.MaxHitPoints + health);
  return true;
}

// Rises only when Random(2) gives 1, and never past 250: a skill already at 250 stays there.
bool ImproveSkill(std::uint8_t& skill) {
  if (Random(2) != 1 || skill + 1 >= 251) return false;
  ++skill;
  return true;
}

// A MaxUses of 0 is refused without a message, while any other item needs its roll above 2 to be
// worth taking.
LootCondition LootConditionOf(int maxUses) {
  if (maxUses == 0) return LootCondition::Unusable;
  return Random(maxUses) > 2 ? LootCondition::Salvageable : LootCondition::TooDamaged;
}

// Only called after LootConditionOf found the item salvageable, and the result is cut to a byte.
std::uint8_t LootUses(int maxUses) { return static_cast<std::uint8_t>(Random(maxUses - 2) + 2); }

// Slots are numbered from 1, so 0 can mean that every slot is taken.
int FirstVacantSlot(const Slots<std::uint8_t, 10>& slots) {
  for (int slot = 1; slot <= slots.Count; ++slot)
    if (slots[slot] == 0) return slot;
  return 0;
}

// ------------------------------------------------------------------ engine --

namespace {

// Turn states: whose turn is lost in the coming round.
constexpr int TurnNormal = 0;
// Set when the knight shakes the foe or kills it, and at the start of a battle where the knight
// strikes first. PlayRound then skips the foe's turn once.
constexpr int FoeLosesTurn = 1;
// Set by a stun, or by BattleFirstStrike 2 at the start. PlayRound then skips the knight's action
// once.
constexpr int KnightLosesAction = 2;

// A weapon the knight fights with and the slot of Weapons it came from
// (0 for bare hands, which never wear).
struct HeldWeapon {
  WeaponRecord Record;
  int Slot = 0;
};
// Slot indexes Knight.Armours and Knight.ArmourRounds, so wearing and destroying a piece reach the
// knight's record.
struct WornArmour {
  ArmourRecord Record;
  int Slot = 0;
};

// Everything one battle keeps between its rounds.
struct Fight {
  // Holds a reference to the caller's foe, so hit points lost and loot taken (a Weapon or Armour
  // number set to 0) show in the caller's record after the battle.
  explicit Fight(FoeRecord& foe) : Foe(foe) {}
  FoeRecord& Foe;
  // Taken once in FightBattle, and the yardstick for every reading of the foe's health.
  int FoeFullHitPoints = 0;
  int Distance = DistanceClose;
  int TurnState = TurnNormal;
  // Before his first Attack, Parry or Dodge the knight stands on guard: the
  // foe that strikes first, or while he moves or flees, meets a parry.
  int Stance = StanceParry;

  // The right entry stays empty when both hands name the same slot, so a two-handed weapon strikes
  // once.
  std::array<std::optional<HeldWeapon>, 2> KnightWeapons;  // left, right
  std::optional<WornArmour> KnightArmour, KnightShield;
  // Kept as loaded, for the advice screen and for the loot.
  std::array<std::optional<WeaponRecord>, 2> FoeCarried;  // Weapon1, Weapon2 as in the catalogue
  // Starts as a copy of FoeCarried; ApplyBareHands may then put bare hands in the first entry.
  std::array<std::optional<WeaponRecord>, 2> FoeWeapons;  // what it strikes with (bare hands for none)
  std::optional<ArmourRecord> FoeArmour, FoeShield;

  bool FoeShaken = false;        // pending: the foe loses its coming turn
  bool KnightStunned = false;    // pending: the knight loses his coming action
  std::array<bool, 10> Marks{};  // improvement marks: OffenseSkill 1-5, DefenseSkill 1-5
  // Set by choices that do not fight (status, quit, the knight's menu, fleeing too close), and
  // cleared at the start of each round.
  bool SkipFoeTurn = false;
  // Lists the choices and the status again. A fighting choice clears it, and RETURN or ? sets it.
  bool ShowStatus = true;
  bool KnightFell = false;  // below 1 hit point in a non-lethal battle
  bool Ended = false;
};

void Write(int fg, std::string_view text) { WriteColour(fg, 0, text); }
void WriteLn(int fg, std::string_view text) { WriteColourLn(fg, 0, text); }

// ---------------------------------------------------------------- items --

std::optional<HeldWeapon> KnightWeaponIn(int slot) {
  // A result of 0 means the slot holds no usable item.
  int item = CarriedItem(Knight.Weapons, slot, Lists.Weapons.size());
  if (item == 0) return std::nullopt;
  return HeldWeapon{ReadWeapon(item), slot};
}

std::optional<WornArmour> KnightArmourIn(int slot) {
  int item = CarriedItem(Knight.Armours, slot, Lists.Armours.size());
  if (item == 0) return std::nullopt;
  return WornArmour{ReadArmour(item), slot};
}

// A foe's item: none for 0, for a number beyond the catalogue and for an
// editor's free slot.
std::optional<WeaponRecord> FoeWeapon(int item) {
  // Bounds are checked before ReadWeapon, so a damaged foe number gives no weapon rather than a
  // bad read.
  if (item < 1 || static_cast<std::size_t>(item) > Lists.Weapons.size()) return std::nullopt;
  WeaponRecord w = ReadWeapon(item);
  if (Strip(w.Name) == UnusedName) return std::nullopt;
  return w;
}

std::optional<ArmourRecord> FoeArmourPiece(int item) {
  if (item < 1 || static_cast<std::size_t>(item) > Lists.Armours.size()) return std::nullopt;
  ArmourRecord a = ReadArmour(item);
  if (Strip(a.Name) == UnusedName) return std::nullopt;
  return a;
}

void LoadKnightItems(Fight& f) {
  // Replaces every item, so it is called again after KnightMenu; bare hands are put back by
  // ApplyBareHands in the next round.
  f.KnightWeapons[0] = Knight.LeftHand > 0 ? KnightWeaponIn(Knight.LeftHand) : std::nullopt;
  // A two-handed weapon fills both hands and strikes once.
  f.KnightWeapons[1] = Knight.RightHand > 0 && Knight.RightHand != Knight.LeftHand
                           ? KnightWeaponIn(Knight.RightHand)
                           : std::nullopt;
  // Armour and shield are loaded the same way as the weapons, and each wears on its own slot.
  f.KnightArmour = Knight.ArmourWorn > 0 ? KnightArmourIn(Knight.ArmourWorn) : std::nullopt;
  f.KnightShield = Knight.ShieldHeld > 0 ? KnightArmourIn(Knight.ShieldHeld) : std::nullopt;
}

void LoadFoeItems(Fight& f) {
  // Free slots and out-of-range numbers come back empty, and SearchTheBody then offers nothing for
  // them.
  f.FoeCarried = {FoeWeapon(f.Foe.Weapon1), FoeWeapon(f.Foe.Weapon2)};
  f.FoeWeapons = f.FoeCarried;
  f.FoeArmour = FoeArmourPiece(f.Foe.Armour1);
  f.FoeShield = FoeArmourPiece(f.Foe.Armour2);
}

// Bare hands take the first weapon's place when there is no weapon at all
// or the first one is itself bare hands. True for the knight when he fights
// bare-handed.
bool ApplyBareHands(Fight& f) {
  // Runs every round, because weapons can break and KnightMenu reloads them. A knight holding a
  // weapon only in his right hand keeps the left empty, with no bare hands.
  auto& left = f.KnightWeapons[0];
  bool knightBare = (!left && !f.KnightWeapons[1]) || (left && IsBareHands(left->Record));
  // Slot 0 keeps bare hands out of WearItem and BreakKnightWeapon.
  if (knightBare) left = HeldWeapon{BareHands(), 0};
  auto& first = f.FoeWeapons[0];
  if ((!first && !f.FoeWeapons[1]) || (first && IsBareHands(*first))) first = BareHands();
  return knightBare;
}

int Absorb(const std::optional<ArmourRecord>& armour) { return armour ? armour->Absorb : 0; }
int Absorb(const std::optional<WornArmour>& armour) { return armour ? armour->Record.Absorb : 0; }

// The pointers point into f and are good only while f lives. It is called before the first round,
// so bare hands are counted for neither side.
BattleItems ItemsForTheSpirits(const Fight& f) {
  BattleItems items;
  for (std::size_t i = 0; i < 2; ++i) {
    if (f.KnightWeapons[i]) items.KnightWeapons[i] = &f.KnightWeapons[i]->Record;
    if (f.FoeCarried[i]) items.FoeWeapons[i] = &*f.FoeCarried[i];
  }
  if (f.KnightArmour) items.KnightArmour = &f.KnightArmour->Record;
  if (f.KnightShield) items.KnightShield = &f.KnightShield->Record;
  if (f.FoeArmour) items.FoeArmour = &*f.FoeArmour;
  if (f.FoeShield) items.FoeShield = &*f.FoeShield;
  return items;
}

// Marking is a flag rather than a count, so a skill can rise at most one step per mark in each
// battle.
void Mark(Fight& f, SkillEvent event) {
  if (SkillChance(f.Foe.Level, Knight.Level))
    f.Marks[static_cast<std::size_t>(ImprovementMark(event, f.Distance) - 1)] = true;
}

// ------------------------------------------------------------ the status --

void ShowStatus(const Fight& f) {
  // Written each time ShowStatus is set, before the knight's action.
  Write(LightCyan, "Thy foe ");
  Write(White, Strip(f.Foe.Name));
  WriteLn(LightCyan, f.Distance == DistanceFar ? " is some distance away..." : " is close to thee... ");
  Write(LightCyan, "Thou art " + HealthWord(Knight.HitPoints, Knight.MaxHitPoints));
  WriteLn(LightCyan, " Thou feelest " + FatigueWord(Knight.Fatigue));
  if (Knight.Poisoned) WriteLn(LightRed, "Thou art " + PoisonWord(Knight.PoisonLevel));
  // The foe's share is worked out first and then given with a maximum of 100, so HealthWord reads
  // it as a percentage.
  WriteLn(LightCyan, "Thy Foe is " + HealthWord(HealthPercent(f.Foe.HitPoints, f.FoeFullHitPoints), 100));
  DoorNewLine();
}

void Choice(char letter, std::string_view rest) {
  Write(LightBlue, "[");
  Write(White, std::string(1, letter));
  Write(LightBlue, "]");
  Write(LightCyan, rest);
}

void ListChoices() {
  // Attack is offered only above fatigue 1, matching Strike. Fatigue counts up to 10 when the
  // knight dodges and down when he strikes.
  if (Knight.Fatigue > 1) Choice('A', "ttack ");
  Choice('P', "arry ");
  Choice('D', "odge ");
  if (Battle.BattleMayFlee) Choice('F', "lee ");
  if (Battle.BattleMayMove) Choice('M', "ove ");
  if (Knight.GameOp) Choice('Q', "uit ");
  Choice('S', "tatitics");
  DoorNewLine();
  DoorNewLine();
}

void PromptForChoice() {
  // The prompt offers the same keys as ListChoices, built the same way.
  std::string offered = Knight.Fatigue > 1 ? "A," : "";
  offered += "P,D,";
  if (Battle.BattleMayFlee) offered += "F,";
  if (Battle.BattleMayMove) offered += "M,";
  if (Knight.GameOp) offered += "Q,";
  offered += "S,";
  Write(Yellow, " Thy Battle Choice? (");
  Write(Yellow, offered);
  Write(LightCyan, " ?/RETURN - Battle Stats");
  Write(Yellow, ") ");
}

// ------------------------------------------------------- the knight's blow --

void BreakKnightWeapon(Fight& f, std::size_t hand) {
  // Name and slot are copied before reset destroys the record they come from.
  const HeldWeapon& weapon = *f.KnightWeapons[hand];
  std::string name = weapon.Record.Name;
  int slot = weapon.Slot;
  // Clearing both uses and item frees the slot, so FirstVacantSlot can fill it from loot.
  Knight.WeaponUses[slot] = 0;
  Knight.Weapons[slot] = 0;
  // Every hand that held it is emptied: a two-handed weapon is in both.
  if (Knight.LeftHand == slot) Knight.LeftHand = 0;
  if (Knight.RightHand == slot) Knight.RightHand = 0;
  f.KnightWeapons[hand].reset();
  WriteLn(White, " Thine old " + name + " breaks from over use.");
}

// An empty hand does nothing. Misses, deflections and out-of-range attempts return before the wear
// step, so only a blow that lands uses up the weapon.
void KnightBlow(Fight& f, std::size_t hand) {
  if (!f.KnightWeapons[hand]) return;
  const WeaponRecord& weapon = f.KnightWeapons[hand]->Record;
  const std::string& name = weapon.Name;
  // Bare hands have Enchantment 1, so they never hurt a magical foe.
  if (f.Foe.Magical && weapon.Enchantment <= 1) {
    WriteLn(Yellow, " Thy " + name + " is magically defelected! ");
    return;
  }
  // Range 0 strikes at any distance, and any other range only at the distance equal to it.
  if (weapon.Range != 0 && weapon.Range != f.Distance) {
    WriteLn(Yellow, " Thou canst not use thy " + name + " at this distance. ");
    return;
  }
  if (!KnightBlowLands(Knight.Offense, f.Stance, f.Foe.Defense)) {
    WriteLn(Yellow, " Thou misses with thy " + name + "...");
    return;
  }
  // A pending shake is not rolled again; KnightAction uses it up after the action.
  if (!f.FoeShaken) f.FoeShaken = ShakesFoe(Knight.Offense, f.Stance, f.Foe.Defense);
  if (GlancesOff(weapon.Damage, Absorb(f.FoeArmour) + Absorb(f.FoeShield))) {
    // Names the body armour if there is one, otherwise the shield.
    std::string armour = f.FoeArmour ? f.FoeArmour->Name : f.FoeShield ? f.FoeShield->Name : "";
    WriteLn(Yellow, " Thy blow glances off thy foe's " + armour + "...");
  } else {
    int damage = KnightBlowDamage(weapon.Damage, f.Stance, Knight.OffenseSkill[SkillSlot(f.Distance)]);
    if (damage <= 0) {
      WriteLn(White, " Thy foe dodges thy blow... ");
    } else {
      Write(Yellow, " Thou dost strike thy foe for ");
      Write(White, IntToStr(damage));
      WriteLn(Yellow, " damage with thy " + name + "...");
      // Hit points may go below 1 here; PlayRound decides on victory after the foe's turn.
      f.Foe.HitPoints = ClampToInt16(f.Foe.HitPoints - damage);
      Mark(f, SkillEvent::LandedBlow);
    }
  }
  // Wear counts on a glancing blow as well as on a hit. Bare hands carry slot 0 and are skipped.
  int slot = f.KnightWeapons[hand]->Slot;
  if (slot > 0 && WearItem(Knight.WeaponUses[slot], weapon.MaxUses)) BreakKnightWeapon(f, hand);
}

// -------------------------------------------------------- the knight's turn --

void Strike(Fight& f, char key) {
  // Every key except A sets the parry stance. KnightAction calls this only for A and P.
  f.Stance = key == 'A' ? StanceAttack : StanceParry;
  // Parry always strikes, even when tired. Fatigue drops by 1 per strike but never below 1, so a
  // tired knight can go on parrying. The left hand strikes before the right, and if the left
  // weapon breaks the right still strikes.
  if (Knight.Fatigue > 1 || key == 'P') {
    KnightBlow(f, 0);
    KnightBlow(f, 1);
    Knight.Fatigue = Knight.Fatigue > 1 ? static_cast<std::uint8_t>(Knight.Fatigue - 1) : 1;
  } else {
    WriteLn(LightMagenta, " Thou dost struggle to attack but find thyself too tired... ");
  }
}

void TryToFlee(Fight& f) {
  // The F key is accepted even when not offered; then mayFlee is false and only the lucky roll
  // escapes.
  switch (Flee(f.Distance, Battle.BattleMayFlee != 0)) {
    case FleeResult::Fled:
      Battle.BattleKnightFled = 1;
      WriteLn(LightCyan, " Thou dost flee the battle, thy scabbard between thy legs.. ");
      break;
    case FleeResult::Failed:
      WriteLn(Yellow, " Thou dost attempt to flee but are unsuccessful.. ");
      break;
    case FleeResult::TooClose:
      WriteLn(Yellow, " Thou art too close to thine enemy to flee the battle... ");
      // A failed flee close in costs the foe its turn, while a failed flee at a distance does not.
      f.SkipFoeTurn = true;
      break;
  }
}

void Move(Fight& f) {
  // Moving toggles between the two distances; when moving is not allowed the foe still gets its
  // turn.
  const bool far = f.Distance == DistanceFar;
  if (Battle.BattleMayMove) {
    f.Distance = far ? DistanceClose : DistanceFar;
    WriteLn(Yellow,
            far ? " Thou dost move closer to thy foe.. " : " Thou dost move a distance from thy foe.. ");
  } else {
    WriteLn(Yellow, far ? " Thou dost attempt to move towards thy foe, but there is not enough room."
                        : " Thou dost attempt to move away from thy foe, but there is not enough room.");
  }
}

void KnightAction(Fight& f) {
  // The accepted keys do not depend on what was offered. A too-tired A reaches Strike, which
  // refuses it; F and M fall back to their own refusals; Q ends the battle only for a game
  // operator or at the local console.
  constexpr std::string_view keys = "\rADFMPQS";
  MenuStopKeys(keys);
  if (f.ShowStatus) ListChoices();
  PromptForChoice();
  bool local = false;
  // local is set by MenuKey and read only by Q.
  char key = MenuKey(keys, local);
  if (key == '\r' || key == '?') {
    f.ShowStatus = true;
    f.SkipFoeTurn = true;
    return;
  }
  f.ShowStatus = false;
  DoorClearScreen();
  DoorNewLine();
  switch (key) {
    case 'A':  // attack: both hands
    case 'P':  // parry: both hands, however tired
      Strike(f, key);
      break;
    case 'D':  // dodge: a breather
      WriteLn(Yellow, " Thou dost dodge thine enemy's attack... ");
      f.Stance = StanceDodge;
      if (Knight.Fatigue < 10) ++Knight.Fatigue;
      break;
    case 'F':  // flee
      TryToFlee(f);
      break;
    case 'M':  // move closer or away
      Move(f);
      break;
    case 'Q':  // quit: a game operator, or the sysop at the local console
      if (Knight.GameOp || local) f.Ended = true;
      f.SkipFoeTurn = true;
      break;
    case 'S':  // the knight's own menu: weapons may change, armour not
      KnightMenu();
      LoadKnightItems(f);
      f.SkipFoeTurn = true;
      DoorClearScreen();
      break;
  }
  // The starting turn state or a stun is used up here. Only a pending shake or a dead foe makes
  // the foe lose this round's turn.
  f.TurnState = TurnNormal;
  if (f.FoeShaken) {
    WriteLn(White, " Thy foe is shaken by thy blow! ");
    f.FoeShaken = false;
    f.TurnState = FoeLosesTurn;
  }
  if (f.Foe.HitPoints < 1) f.TurnState = FoeLosesTurn;
}

// --------------------------------------------------------- the foe's turn --

// One blow taken by the knight's armour or shield; held is the knight's
// ArmourWorn or ShieldHeld.
void WearKnightArmour(std::optional<WornArmour>& piece, std::int16_t& held) {
  // Runs after every foe blow that lands, whether deflected, avoided or hurting. When the piece
  // wears out, its slot, its round count and the knight's held number are cleared together.
  if (!piece || !WearItem(Knight.ArmourRounds[piece->Slot], piece->Record.Rounds)) return;
  std::string name = piece->Record.Name;
  Knight.ArmourRounds[piece->Slot] = 0;
  Knight.Armours[piece->Slot] = 0;
  held = 0;
  piece.reset();
  WriteLn(White, " Thy beaten " + name + " falls apart from the blow...");
}

void FoeBlow(Fight& f, std::size_t which) {
  // Once the knight has fallen in a non-lethal battle, the foe's second weapon does not strike.
  if (!f.FoeWeapons[which] || f.KnightFell) return;
  const WeaponRecord& weapon = *f.FoeWeapons[which];
  // A weapon that cannot reach this distance passes without a message.
  if (weapon.Range != 0 && weapon.Range != f.Distance) return;
  if (!FoeBlowLands(Knight.Defense, f.Stance, f.Foe.Offense)) {
    WriteLn(LightRed, " Thy foe's attack misses thee...");
    return;
  }
  // A stun already pending is not rolled again; PlayRound turns it into a lost action.
  if (!f.KnightStunned) f.KnightStunned = StunsKnight(Knight.Defense, f.Stance, f.Foe.Offense);
  if (GlancesOff(weapon.Damage, Absorb(f.KnightArmour) + Absorb(f.KnightShield))) {
    WriteLn(LightRed, " Thy foe's attack is deflected by thine armour... ");
  } else {
    int damage = FoeBlowDamage(weapon.Damage, f.Stance, Knight.DefenseSkill[SkillSlot(f.Distance)]);
    if (damage <= 0) {
      WriteLn(LightRed, " Thy defense skills prevail.  Thou dost avoid the blow... ");
      // Only a blow beaten by skill earns a mark; one stopped by armour does not.
      Mark(f, SkillEvent::AvoidedBlow);
    } else {
      Write(LightRed, " Thou art struck for ");
      Write(LightMagenta, IntToStr(damage));
      WriteLn(LightRed, " by thy foe's " + weapon.Name + "...");
      Knight.HitPoints = ClampToInt16(Knight.HitPoints - damage);
      // Poison is rolled only after real damage.
      if (PoisonFromBlow(Knight, f.Foe.Poisonous != 0, f.Foe.Level))
        WriteLn(LightMagenta, "The attack poisons thee!!!");
    }
  }
  WearKnightArmour(f.KnightArmour, Knight.ArmourWorn);
  WearKnightArmour(f.KnightShield, Knight.ShieldHeld);
  // In a lethal battle DeathCheck handles the death. In a non-lethal one the battle just ends, and
  // FightBattle reports the healer.
  if (Knight.HitPoints < 1) {
    if (Battle.BattleNonLethal) {
      f.KnightFell = true;
      f.Ended = true;
    } else {
      DeathCheck();
    }
  }
}

std::string_view FoeMoveText(FoeMove move) {
  switch (move) {
    case FoeMove::FirstCloser:
      return " Thy foe moves closer.. ";
    case FoeMove::SecondCloser:
      return " Thy Foe moves closer.. ";
    case FoeMove::FirstAway:
    case FoeMove::SecondAway:
      return " Thy foe backs away.. ";
    case FoeMove::Stays:
      break;
  }
  return "";
}

// -1 matches no range in FoeRepositions, so an empty slot never moves the foe.
int RangeOf(const std::optional<WeaponRecord>& weapon) { return weapon ? weapon->Range : -1; }

// A retreat or a change of distance uses up the foe's whole turn, and it strikes only when it
// stays where it is.
void FoeTurn(Fight& f) {
  switch (FoeRetreats(HealthPercent(f.Foe.HitPoints, f.FoeFullHitPoints), f.Distance,
                      Battle.BattleMayMove != 0, Battle.BattleMayFlee != 0)) {
    case FoeRetreat::BacksAway:
      f.Distance = DistanceFar;
      WriteLn(LightRed, " Thy foe backs away...");
      return;
    case FoeRetreat::Escapes:
      Battle.BattleFoeEscaped = 1;
      f.Ended = true;
      WriteLn(LightRed, " Thy foe escapes the battle...");
      return;
    case FoeRetreat::Stays:
      break;
  }
  // Bare hands in the first slot have range 1, so a bare-handed foe at a distance may close in.
  FoeMove move = FoeRepositions(RangeOf(f.FoeWeapons[0]), RangeOf(f.FoeWeapons[1]), f.Distance,
                                Battle.BattleMayMove != 0);
  if (move != FoeMove::Stays) {
    f.Distance = DistanceAfter(move, f.Distance);
    WriteLn(LightRed, FoeMoveText(move));
    return;
  }
  FoeBlow(f, 0);
  FoeBlow(f, 1);
}

// ----------------------------------------------------------- the victory --

bool AskYes(std::string_view question) {
  Write(LightGreen, question);
  // RETURN and Y both count as yes, and only N declines.
  if (MenuKey("\rNY") == 'N') {
    WriteLn(White, "No");
    return false;
  }
  WriteLn(White, "YES!");
  return true;
}

// Offers one of the foe's items; true when the knight took it.
template <class Record>
bool OfferLoot(const Record& item, int maxUses, Slots<std::uint8_t, 10>& carried,
               Slots<std::uint8_t, 10>& uses, std::uint8_t itemNumber) {
  // Room is checked first, so a full pack reports no room even for an item that would be refused
  // anyway.
  int slot = FirstVacantSlot(carried);
  if (slot == 0) {
    WriteLn(LightCyan, " Thou hast no room for thy foe's " + item.Name + "...");
    return false;
  }
  switch (LootConditionOf(maxUses)) {
    case LootCondition::Unusable:
      return false;
    case LootCondition::TooDamaged:
      WriteLn(LightCyan, " The damage to thy foe's " + item.Name + " is too great for repair... ");
      return false;
    case LootCondition::Salvageable:
      break;
  }
  if (!AskYes("  Dost thou take thy foe's " + item.Name + "? (Y/n) ")) return false;
  // Stores the catalogue number and a fresh use count in the same slot of the two arrays.
  carried[slot] = itemNumber;
  uses[slot] = LootUses(maxUses);
  return true;
}

void SearchTheBody(Fight& f) {
  // Gold goes to GoldInHand, capped at the largest 32-bit value.
  int gold = Random(f.Foe.Gold);
  if (gold > 0) {
    Write(LightCyan, " Thou dost find ");
    Write(Yellow, IntToStr(gold));
    Write(LightCyan, " gold on the body...");
    Knight.GoldInHand = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::int64_t{Knight.GoldInHand} + gold, std::numeric_limits<std::int32_t>::max()));
    DoorNewLine();
  }
  if (f.Foe.WeaponsTakeable) {
    // Taking an item sets the number in the caller's foe record to 0, so it cannot be taken twice.
    std::uint8_t* numbers[] = {&f.Foe.Weapon1, &f.Foe.Weapon2};
    for (std::size_t i = 0; i < 2; ++i)
      if (*numbers[i] != 0 && f.FoeCarried[i] &&
          OfferLoot(*f.FoeCarried[i], f.FoeCarried[i]->MaxUses, Knight.Weapons, Knight.WeaponUses,
                    *numbers[i]))
        *numbers[i] = 0;
  }
  if (f.Foe.ArmoursTakeable) {
    // Armour wears by Rounds, whereas weapons wear by MaxUses.
    std::pair<std::uint8_t*, const std::optional<ArmourRecord>*> pieces[] = {{&f.Foe.Armour1, &f.FoeArmour},
                                                                             {&f.Foe.Armour2, &f.FoeShield}};
    for (auto& [number, piece] : pieces)
      if (*number != 0 && *piece &&
          OfferLoot(**piece, (*piece)->Rounds, Knight.Armours, Knight.ArmourRounds, *number))
        *number = 0;
  }
  DoorNewLine();
  PressReturn();
}

void Victory(Fight& f) {
  // Set before any prompt, so the win stands whatever follows.
  Battle.BattleWon = 1;
  DoorNewLine();
  DoorWriteLn(0, White, true, CentreLine("*>> VICTORY! <<*"));
  WriteLn(Yellow, "");
  DoorNewLine();
  PressReturn();
  DoorClearScreen();
  DoorNewLine();
  WriteLn(LightCyan, "  The bloody corpse of a foe well-received lies at thy feet... ");

  // GainExperience is called even with 0 points, so experience already above 20 is spent here.
  int points = ExperienceFor(f.Foe.Level, Knight.Level);
  if (points > 0) {
    Write(LightCyan, " Thou dost gain ");
    Write(Yellow, IntToStr(points));
    WriteLn(LightCyan, " points of experience for the encounter...");
  }
  if (GainExperience(Knight, points))
    WriteCentredLn(LightGreen, "Thy Knight's status improves with the experience!");

  // Marks 1-5 raise OffenseSkill[mark] and marks 6-10 raise DefenseSkill[mark - 5];
  // ImprovementMark only ever sets 1, 2, 6 and 7.
  for (int mark = 1; mark <= 10; ++mark) {
    if (!f.Marks[static_cast<std::size_t>(mark - 1)]) continue;
    bool offense = mark <= 5;
    std::uint8_t& skill = offense ? Knight.OffenseSkill[mark] : Knight.DefenseSkill[mark - 5];
    if (ImproveSkill(skill))
      WriteCentredLn(LightGreen, offense ? "Thy Offense Skills Improve!" : "Thy Defense Skills Improve!");
  }

  DoorNewLine();
  // A non-lethal battle leaves no body to search.
  if (Battle.BattleNonLethal) return;
  if (AskYes("  Dost thou search for treasure and equipment? (Y/n) ")) SearchTheBody(f);
}

// ------------------------------------------------------------ the rounds --

void PlayRound(Fight& f) {
  f.SkipFoeTurn = false;
  // Runs every round, because a weapon broke or KnightMenu may have emptied the hands.
  if (ApplyBareHands(f)) WriteLn(White, "  THOU HAST NO WEAPONS READIED!");
  if (!f.KnightArmour && !f.KnightShield) WriteLn(White, "  THOU ART BATTLING WITHOUT ARMOUR!");
  if (f.ShowStatus) ShowStatus(f);

  // A lost action skips the knight's turn entirely, including the status redraw and the choice.
  if (f.TurnState != KnightLosesAction) KnightAction(f);

  // FoeLosesTurn is used up here and cleared on the next line, so it never carries past one round.
  if (f.TurnState != FoeLosesTurn && !f.SkipFoeTurn) FoeTurn(f);
  f.TurnState = TurnNormal;
  // A stun from this round's foe blow makes the knight lose his next action.
  if (f.KnightStunned) {
    WriteLn(White, " THOU ART STUNNED BY THE BLOW! ");
    f.KnightStunned = false;
    f.TurnState = KnightLosesAction;
  }

  // A foe slain and a knight fallen in the same round count as no victory.
  if (f.Foe.HitPoints < 1 && !Battle.BattleFoeEscaped && !f.KnightFell) {
    Victory(f);
    f.Ended = true;
  } else if (Battle.BattleKnightFled || Battle.BattleFoeEscaped) {
    DoorNewLine();
    f.Ended = true;
    PressReturn();
  }
}

// Clears the flags that hold only for one battle, however it ends (a death
// leaves through DeathCheck).
struct BattleCleanup {
  // Runs on every way out of FightBattle, so these flags never carry into the next battle.
  ~BattleCleanup() {
    Battle.InBattle = false;
    Battle.BattleVsKnight = 0;
    Battle.BattleNonLethal = 0;
  }
};

}  // namespace

void FightBattle(FoeRecord& foe) {
  // Declared first so that it is destroyed last.
  BattleCleanup cleanup;
  Fight f(foe);
  // Outcome flags are cleared here, while the battle's options come from the caller.
  Battle.BattleWon = Battle.BattleKnightFled = Battle.BattleFoeEscaped = 0;
  Battle.InBattle = true;

  // A knight's stored hit points may be below his full amount, so the caller supplies the maximum
  // for BattleVsKnight.
  f.FoeFullHitPoints = Battle.BattleVsKnight ? Battle.BattleFoeMaxHitPoints : foe.HitPoints;
  // Called on Knight before any roll reads his Offense, Defense or skills.
  UpdateSkills(Knight);
  // First strike 2: the knight's first action is lost; anything else is 1,
  // the knight first (a turn state that the knight's action clears). Range
  // 2 is at a distance; anything else is close.
  f.TurnState = Battle.BattleFirstStrike == KnightLosesAction ? KnightLosesAction : FoeLosesTurn;
  // Any range other than DistanceFar starts close in.
  f.Distance = Battle.BattleRange == DistanceFar ? DistanceFar : DistanceClose;

  LoadKnightItems(f);
  LoadFoeItems(f);
  // Shown once, before the first round.
  SpiritsOfBattle(foe, ItemsForTheSpirits(f));
  DoorClearScreen();

  while (!f.Ended) PlayRound(f);

  // Only a non-lethal battle reaches here with the knight below 1 hit point; lethal deaths went
  // through DeathCheck.
  if (Knight.HitPoints < 1 && Battle.BattleNonLethal) {
    DoorNewLine();
    DoorNewLine();
    WriteCentredLn(White, "Thou Art SLAIN!!!");
    DoorNewLine();
    WriteCentredLn(LightCyan, "The Royal Healer Ressurrects thee...");
    DoorNewLine();
    DoorNewLine();
    PressReturn();
  }
  // The last round's turn state and distance are written back to Battle. For example, a stun in
  // the final round stores KnightLosesAction, which a later FightBattle reading the same Battle
  // would start with as a lost first action.
  Battle.BattleFirstStrike = static_cast<std::uint8_t>(f.TurnState);
  Battle.BattleRange = static_cast<std::uint8_t>(f.Distance);
}

FoeRecord KnightAsFoe(const KnightRecord& k) {
  const std::size_t weapons = Lists.Weapons.size(), armours = Lists.Armours.size();
  FoeRecord f;
  f.Name = k.Name;
  f.Level = k.Level;
  // CarriedItem gives the catalogue number held in that hand's slot, and 0 for none.
  f.Weapon1 = static_cast<std::uint8_t>(CarriedItem(k.Weapons, k.LeftHand, weapons));
  // A two-handed weapon fills both hands but is one weapon: it strikes, and
  // can be taken, once.
  if (k.RightHand != k.LeftHand)
    f.Weapon2 = static_cast<std::uint8_t>(CarriedItem(k.Weapons, k.RightHand, weapons));
  f.Armour1 = static_cast<std::uint8_t>(CarriedItem(k.Armours, k.ArmourWorn, armours));
  // Armour and shield are folded together the same way as the hands.
  if (k.ShieldHeld != k.ArmourWorn)
    f.Armour2 = static_cast<std::uint8_t>(CarriedItem(k.Armours, k.ShieldHeld, armours));
  // Only the low 16 bits of the gold are kept: 70000 gold becomes 4464.
  f.Gold = static_cast<std::int16_t>(static_cast<std::uint16_t>(k.GoldInHand & 0xFFFF));
  // Current hit points, not the maximum; FightBattle takes the maximum from BattleFoeMaxHitPoints.
  f.HitPoints = k.HitPoints;
  // UpdateSkills runs on a copy, so the stored knight passed in is left unchanged.
  KnightRecord skills = k;
  UpdateSkills(skills);
  f.Offense = skills.Offense;
  f.Defense = skills.Defense;
  return f;
}
