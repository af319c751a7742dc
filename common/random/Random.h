#pragma once
// The program-wide random generator. Tests fix its seed or script its draws
// so that every branch of a rule can be reached on purpose.

#include <cstdint>
#include <vector>

// A whole number 0..n-1; 0 when n is 0 or less.
int Random(int n);
// Seeds the generator from the clock; does nothing once a fixed seed was
// given, so that the games that reseed before each wager keep a test's draws.
void Randomize();
// Seeds the generator with a fixed value (tests and documented test hooks
// only); from then on the sequence stays the seed's.
void SeedRandom(std::uint64_t seed);
// Makes the next draws return these values (each taken modulo its n, so a
// script cannot give an out-of-range draw); the generator resumes after them.
void ScriptRandom(std::vector<int> draws);
// Draws still waiting in the script.
std::size_t ScriptedDrawsLeft();
