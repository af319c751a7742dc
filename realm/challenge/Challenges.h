#pragma once
// Challenges between knights (VRCHALL.VR).
//
// A place of the realm: it may use the rules, the store, the prompts, the door
// layer and common/, and the other places.

#include <vector>

#include "records/Records.h"

// The courtyard's C: the roster of challenges (rules, list, issue or revoke).
void ChallengeRoster();
void ShowCombatRules();
void ListChallenges();
void IssueChallenge();

// Creates an empty VRCHALL.VR when missing.
void EnsureChallengeFile();
// True when an outstanding challenge names the current knight as defender.
bool IsChallenged();
// The "Thou art Challenged By:" menu at entry; answers true when a challenge
// was fought (so that asking again makes sense). Only the challenges it lists
// can be chosen.
bool AnswerChallenges();
// Fights challenge n, its challenger's stored knight as the foe; answers false
// when no fight took place (the challenger gone from the roster, or dead: the
// challenge then stays outstanding).
bool EngageChallenge(int n);

// The number of records in VRCHALL.VR (0 when the file is missing).
int ChallengeCount();
// Record n (1-based) of VRCHALL.VR.
ChallengeRecord ReadChallenge(int n);
// Stores a challenge: over the first record of the same Challenger (compared
// exactly as stored), else over the first closed record, else appended.
void SaveChallenge(const ChallengeRecord& record);
// Closes challenge n with the outcome of fought, when the record still holds
// that challenge, open (its challenger may have revoked it, or issued another
// over it, on his own node while it was fought).
void CloseChallenge(int n, const ChallengeRecord& fought);
// Record numbers (1-based) of the outstanding challenges, in file order.
std::vector<int> OutstandingChallenges();
