#pragma once
// Challenges between knights (VRCHALL.VR).
//
// A place of the realm: it may use the rules, the store, the prompts, the door
// layer and common/, and the other places.

#include "records/Records.h"

// Creates an empty VRCHALL.VR when missing.
void EnsureChallengeFile();
// True when an outstanding challenge names the current knight as defender.
bool IsChallenged();
// The "Thou art Challenged By:" menu at entry; answers true when a challenge
// was dealt with (so that asking again makes sense).
bool AnswerChallenges();

// The number of records in VRCHALL.VR (0 when the file is missing).
int ChallengeCount();
// Record n (1-based) of VRCHALL.VR.
ChallengeRecord ReadChallenge(int n);
// Stores a challenge: over the first record of the same Challenger (compared
// exactly as stored), else over the first closed record, else appended.
void SaveChallenge(const ChallengeRecord& record);
