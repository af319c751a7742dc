// VRCHALL.VR and PLAYERS.VR, then a caller's keys (three parts of one input):
// the challenges read, listed and answered at entry, and a challenge saved.
#include "FuzzSupport.h"
#include "challenge/Challenges.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = fuzz::SplitParts(fuzz::AsText(data, size), 3);
  fuzz::ClearFiles();
  if (!parts[0].empty()) fuzz::WriteFile("VRCHALL.VR", parts[0]);
  if (!parts[1].empty()) fuzz::WriteFile("PLAYERS.VR", parts[1]);
  fuzz::Realm realm(fuzz::Keys(parts[2]));
  fuzz::PlainKnight();
  fuzz::Realm::Run([] { LoadRoster(); });
  fuzz::Realm::Run([] {
    for (int n = 1; n <= ChallengeCount(); ++n) (void)ReadChallenge(n);
    (void)OutstandingChallenges();
    (void)IsChallenged();
  });
  fuzz::Realm::Run([] { ListChallenges(); });
  fuzz::Realm::Run([] { AnswerChallenges(); });
  fuzz::Realm::Run([] {
    ChallengeRecord c;
    c.Challenger = "Sir Fuzz";
    c.Defender = "Sir Other";
    SaveChallenge(c);
  });
  return 0;
}
