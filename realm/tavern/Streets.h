#pragma once
// The courtyard's streets: knights left to wander them.

// The courtyard's R: leave the knight to wander the streets and end the call.
void LeaveInCourtyard();
