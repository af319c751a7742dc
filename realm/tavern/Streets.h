#pragma once
// The courtyard's streets: knights left to wander them.
//
// A place of the realm: it may use the rules, the store, the prompts, the door
// layer and common/, and the other places.

// The courtyard's R: leave the knight to wander the streets and end the call.
void LeaveInCourtyard();
