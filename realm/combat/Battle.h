#pragma once
// The battle engine: the current knight against one foe, round by round.
// The options every fight is set up with and its results are program-wide:
// set by the caller before a fight, read by the engine; the results are read
// back by the caller afterwards. The rules of a fight are plain functions
// below the engine; the engine only runs the rounds and writes the events.
//
// The combat folder is part of the rules layer (with knight/ and quest/): it
// may use the store, the prompts, the door layer and common/.

#include <cstdint>

#include "records/Records.h"

struct BattleState {
  // Options. The engine fights with BattleFirstStrike as its turn state and
  // BattleRange as its distance and leaves there the values the fight ended
  // with (a caller that fights again without resetting them starts there).
  std::uint8_t BattleFirstStrike = 0;      // 2: the foe acts first; 0 becomes 1 (the knight first)
  std::uint8_t BattleRange = 0;            // 1 close, 2 at a distance; 0 becomes 1
  std::uint8_t BattleMayFlee = 1;          // Flee offered; the knight's flight and the foe's escape possible
  std::uint8_t BattleMayMove = 1;          // Move offered; the knight and the foe may change the distance
  std::uint8_t BattleVsKnight = 0;         // the foe is another knight: no magic in this battle
  std::int16_t BattleFoeMaxHitPoints = 0;  // the foe's full hit points when BattleVsKnight
  std::uint8_t BattleNonLethal = 0;        // the knight's fall ends the battle, not the call; no loot
  // Choice of a random foe.
  std::uint8_t FoeKindWanted = 0;
  std::uint8_t MonsterWanted = 0;
  std::uint8_t NarrowFoeLevels = 0;
  // Results.
  std::uint8_t BattleWon = 0;
  std::uint8_t BattleKnightFled = 0;
  std::uint8_t BattleFoeEscaped = 0;
  // Set while a battle runs: armour cannot be changed then.
  bool InBattle = false;
};

extern BattleState Battle;

// Fights the current knight against foe until one falls, flees or escapes.
// The foe's HitPoints and taken items change in foe; BattleVsKnight and
// BattleNonLethal are cleared on return. Nothing is saved here: the caller
// saves, except that the knight's death in a lethal battle runs DeathCheck,
// which saves him and ends the call.
void FightBattle(FoeRecord& foe);

// Another knight as a foe, for fights between knights: his readied weapons,
// armour and shield (a two-handed weapon, or one item in two slots, once;
// items outside their slots or catalogues are none), the low 16 bits of his
// gold, his hit points, and his Offense and Defense as his attributes give
// them. Nothing of his may be taken unless the caller allows it.
FoeRecord KnightAsFoe(const KnightRecord& knight);

// ------------------------------------------------------------ battle rules --
// The rules that roll draw from Random in the order their comments give, so
// that a test can script every draw of a round.

inline constexpr int DistanceClose = 1;
inline constexpr int DistanceFar = 2;

// Stances: the divisor of the knight's own rolls, and of the foe's damage.
inline constexpr int StanceAttack = 1;
inline constexpr int StanceParry = 2;
inline constexpr int StanceDodge = 3;

// A Random(300) draw above this lands a blow whatever the other rolls.
inline constexpr int SureHitAbove = 290;

// The weapon of an empty hand: damage 5, close only, never wears.
WeaponRecord BareHands();
// True for an item the knight or a foe fights with as bare hands.
bool IsBareHands(const WeaponRecord& weapon);

// The knight's blow lands when offense + Random(offense div stance) >
// foeDefense + Random(foeDefense), or on a sure hit. Draws Random(300), then
// the two rolls (always all three; the sums are 32-bit).
bool KnightBlowLands(int offense, int stance, int foeDefense);
// The foe's blow lands when defense + Random(defense div stance) < foeOffense
// + Random(foeOffense), or on a sure hit. Draws as KnightBlowLands.
bool FoeBlowLands(int defense, int stance, int foeOffense);
// A landed blow shakes the foe when foeDefense < Random(offense div stance).
bool ShakesFoe(int offense, int stance, int foeDefense);
// A landed blow stuns the knight when defense < Random(foeOffense div stance).
bool StunsKnight(int defense, int stance, int foeOffense);
// A landed blow glances off when damage - Random(absorb) <= 0; absorb is the
// armour's and the shield's together (0 without either: Random(0) is 0).
bool GlancesOff(int damage, int absorb);
// The damage of a blow that got through: Random(damage div stance) plus the
// knight's offense skill, or minus his defense skill for the foe's blow.
// 0 or less: the blow is dodged or avoided.
int KnightBlowDamage(int weaponDamage, int stance, int offenseSkill);
int FoeBlowDamage(int weaponDamage, int stance, int defenseSkill);
// One use of a weapon or one blow taken by an armour: the counter byte falls
// by 1 (0 wraps to 255, so an item at 0 lasts 256 more) unless maxUses is 255.
// True when it reaches 0: the item breaks.
bool WearItem(std::uint8_t& counter, int maxUses);

// The skill slot the damage rules read at a distance (1 close, 2 far).
int SkillSlot(int distance);
// The events that may earn a skill rise after the victory.
enum class SkillEvent {
  LandedBlow,   // the knight struck the foe for damage
  AvoidedBlow,  // the knight's defense skills turned a landed blow aside
};
// Which of the ten improvement marks (1-5 OffenseSkill slots 1-5, 6-10
// DefenseSkill slots 1-5) an event at a distance earns.
int ImprovementMark(SkillEvent event, int distance);
// Whether an event earns its mark: never against a foe of lower level;
// otherwise b = Random(100), c = Random(10), and c + foeLevel - knightLevel < b.
bool SkillChance(int foeLevel, int knightLevel);

// The foe's health as a whole percentage of its full hit points, rounded
// half away from zero; 0 for a foe without full hit points.
int HealthPercent(int hitPoints, int fullHitPoints);

enum class FoeRetreat { Stays, BacksAway, Escapes };
// A foe below 20% health: close, it backs away when mayMove and Random(7) > 2;
// at a distance, it escapes when mayFlee and Random(7) > 2. The draw is made
// only when the option allows the move.
FoeRetreat FoeRetreats(int healthPercent, int distance, bool mayMove, bool mayFlee);

enum class FoeMove { Stays, FirstCloser, FirstAway, SecondCloser, SecondAway };
// The foe's repositioning for its weapons' ranges (-1: no such weapon): a
// close-only weapon at a distance moves it closer, a far-only weapon close
// moves it away; its first weapon is tried first. Each try whose weapon and
// distance fit draws Random(7) when mayMove, and succeeds above 2.
FoeMove FoeRepositions(int firstRange, int secondRange, int distance, bool mayMove);
// The distance after a move.
int DistanceAfter(FoeMove move, int distance);

enum class FleeResult {
  Fled,      // a lucky break, or at a distance with flight allowed
  Failed,    // at a distance without flight allowed
  TooClose,  // close, without luck
};
// One attempt to flee. Draws Random(300): above 290 is a lucky break.
FleeResult Flee(int distance, bool mayFlee);

// The poison of a blow that hurt the knight. A Poisonous foe poisons him when
// Random(dexterity) < Random(3 x foeLevel) (dexterity is Value + Bonus); a
// poisoned knight's poison then worsens when the same draws come out so
// again, or when its level is still 0: by Random(foeLevel) + 1, at most 10.
// True when it worsened ("The attack poisons thee!!!").
bool PoisonFromBlow(KnightRecord& knight, bool poisonous, int foeLevel);

// The experience a victory brings: 0 against a lower foe, Random(5) against
// an equal one, Random(10) + Random(foeLevel - knightLevel) against a higher.
int ExperienceFor(int foeLevel, int knightLevel);
// Adds points to Experience (16-bit, kept within 0..32767). Above 20 the
// knight's status improves: an attribute drawn by Random(5) (Strength,
// Dexterity, Wisdom, Constitution, Charisma) gains Random(2) + 1 (at most
// 255), Experience goes back to 0 and Random(18) is added to HitPoints and
// MaxHitPoints. True when the status improved.
bool GainExperience(KnightRecord& knight, int points);
// A marked skill rises by 1 on Random(2) = 1 while it stays below 251.
bool ImproveSkill(std::uint8_t& skill);

enum class LootCondition {
  Unusable,     // maxUses 0: nothing is said or offered
  TooDamaged,   // "too great for repair"
  Salvageable,  // offered to the knight
};
// A foe's item after the fight: with maxUses above 0, Random(maxUses) > 2
// makes it salvageable (so never for 1 to 3).
LootCondition LootConditionOf(int maxUses);
// The uses (or rounds) a taken item has left: Random(maxUses - 2) + 2.
std::uint8_t LootUses(int maxUses);
// The lowest vacant slot (1..10), or 0 when all are taken.
int FirstVacantSlot(const Slots<std::uint8_t, 10>& slots);
