#pragma once
// Challenges between knights (VRCHALL.VR).

// Creates an empty VRCHALL.VR when missing.
void EnsureChallengeFile();
// True when an outstanding challenge names the current knight as defender.
bool IsChallenged();
// The "Thou art Challenged By:" menu at entry; answers true when a challenge
// was dealt with (so that asking again makes sense).
bool AnswerChallenges();
