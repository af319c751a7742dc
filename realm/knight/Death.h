#pragma once
// Spending turns (with poison and magic wearing off), the damage and words
// of poison, and the death of the knight.

#include "records/Records.h"

#include <string>

// Takes n turns and lets poison and magic run on; fatigue back to 10.
void SpendTurns(int n);
// HitPoints -= (Level + 1) x the damage of the poison level.
void PoisonDamage(int poisonLevel);
// The word for a poison level measured against the knight's maximum health.
std::string PoisonWord(int poisonLevel);
// Counts an attribute's bonus down by n turns; true when magic was in force.
bool WearOff(AttributeTriple& attribute, int n);
// Returns when the knight lives; otherwise shows the death and ends the call.
void DeathCheck();
