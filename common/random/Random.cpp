/*
 * Keeps the generator's state in one function-local static. Random takes scripted draws first and
 * the engine after them. The engine starts at seed 1 until Randomize or SeedRandom reseeds it.
 */
#include "random/Random.h"

#include <chrono>
#include <deque>
#include <random>

namespace {

struct RandomState {
  std::mt19937_64 Engine{1};
  std::deque<int> Script;
  bool Fixed = false;  // a fixed seed was given: clock seeds are ignored
};

RandomState& State() {
  static RandomState state;
  return state;
}

}  // namespace

int Random(int n) {
  if (n <= 0) return 0;
  RandomState& s = State();
  if (!s.Script.empty()) {
    int draw = s.Script.front();
    s.Script.pop_front();
    // The second modulo keeps a negative scripted draw in range: -1 with n = 6 gives (-1 + 6) % 6
    // = 5.
    return ((draw % n) + n) % n;
  }
  return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(s.Engine));
}

void Randomize() {
  if (State().Fixed) return;
  // XOR mixes the wall clock with the steady clock into one seed.
  State().Engine.seed(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

void SeedRandom(std::uint64_t seed) {
  State().Engine.seed(seed);
  State().Fixed = true;
}

void ScriptRandom(std::vector<int> draws) { State().Script.assign(draws.begin(), draws.end()); }

std::size_t ScriptedDrawsLeft() { return State().Script.size(); }
