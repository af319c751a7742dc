#pragma once
// The knight's entry at each visit: found by the caller's board name or
// created, given the day's turns, raised from the dead or begun anew.
//
// The knight's folder is part of the rules layer (with combat/ and quest/,
// which it calls on and which call on it): it may use the store, the prompts,
// the door layer and common/.

#include <string>

#include "records/Records.h"

// Ends with the current knight set, or ends the call.
void EnterRealm();
// The creation dialogue: rolls the traits, asks for a unique name and writes
// the new knight; ends the call when the caller quits or the realm is full.
void CreateKnight();
// A new knight's record with its traits rolled (name empty).
KnightRecord RollNewKnight(const std::string& userName);
