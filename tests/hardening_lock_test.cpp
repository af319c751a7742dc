// The realm's gate under contention: several nodes' calls started at the
// same moment, round after round, with and without an entry left by a killed
// call. One caller at a time, never more than one of them may reach the
// title; with every node at once, they all do, but a caller started on two
// nodes at once enters on one of them only.

#include "Hardening.h"

namespace {

constexpr const char* Title = "Press S to Stop Title Screen Display...";
constexpr const char* Busy = "A Knight is already within the Realm";

// The id of a process that has just ended: a lock naming it is stale.
pid_t DeadProcess() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

class HardeningLock : public HardeningTest {};

TEST_F(HardeningLock, NodesStartedTogetherNeverShareTheRealm) {
  SetOneCallerAtATime(Game, true);
  constexpr int Nodes = 3;
  std::vector<std::string> folders;
  for (int node = 1; node <= Nodes; ++node) folders.push_back(NodeFolder(node, "Caller " + std::to_string(node)));
  const int rounds = Scaled(50);
  int staleRounds = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Every other round begins with the lock of a call killed outright, which
    // every node finds stale and tries to take over at once.
    const bool stale = round % 2 == 1;
    if (stale) {
      WriteText("VRUSERON.VR", "7\r\n" + std::to_string(DeadProcess()) + "\r\n");
      ++staleRounds;
    }
    StartGate gate;
    std::vector<std::unique_ptr<GatedProcess>> calls;
    for (int node = 1; node <= Nodes; ++node)
      calls.push_back(std::make_unique<GatedProcess>(
          std::vector<std::string>{Game + "vrrealm", folders[static_cast<std::size_t>(node - 1)]}, Game,
          &gate));
    gate.Open();

    int inRealm = 0;
    pid_t winner = -1;
    std::string winnerNode;
    for (int node = 1; node <= Nodes; ++node) {
      GatedProcess& call = *calls[static_cast<std::size_t>(node - 1)];
      const int seen = call.WaitForAny({Title, Busy}, 15000);
      ASSERT_NE(seen, -1) << "node " << node << " neither entered nor was refused: " << call.Output();
      const bool entered = seen == 0;
      if (entered) {
        ++inRealm;
        winner = call.Pid();
        winnerNode = std::to_string(node);
      }
    }
    EXPECT_EQ(inRealm, 1) << "one node, and only one, is in the realm";
    EXPECT_EQ(RealmList(Game + "VRUSERON.VR"), winnerNode + "\r\n" + std::to_string(winner) + "\r\n")
        << "the lock names the node that entered";
    for (auto& call : calls) call->HangUp();
    for (auto& call : calls) EXPECT_NE(call->Wait(10000), -2);
    EXPECT_FALSE(FileExists(Game + "VRUSERON.VR")) << "the winner freed the lock";
    if (HasFailure()) break;
  }
  std::printf("%d rounds of %d nodes started together, %d of them over a stale lock\n", rounds, Nodes,
              staleRounds);
  // Each takeover is noted once: one node took each stale lock over.
  std::string log = ReadText(Game + "VR_Error.LOG");
  int takeovers = 0;
  for (std::size_t at = 0; (at = log.find("no longer running) was taken over by", at)) != std::string::npos; ++at)
    ++takeovers;
  EXPECT_EQ(takeovers, staleRounds) << log;
}

TEST_F(HardeningLock, NodesStartedTogetherAllEnterButOneCallerOnlyOnce) {
  constexpr const char* SameCaller = "Thy Knight is already within the Realm on another node..";
  // Nodes 1 to 3 have callers of their own; node 4's caller is node 1's.
  std::vector<std::string> folders;
  for (int node = 1; node <= 3; ++node) folders.push_back(NodeFolder(node, "Caller " + std::to_string(node)));
  folders.push_back(NodeFolder(4, "Caller 1"));
  const int rounds = Scaled(20);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Every other round begins with node 1's caller's entry from a call
    // killed outright: he is no longer in the realm.
    if (round % 2 == 1)
      WriteText("VRUSERON.VR", "7\r\n" + std::to_string(DeadProcess()) + "\r\nCaller 1\r\n");
    StartGate gate;
    std::vector<std::unique_ptr<GatedProcess>> calls;
    for (const std::string& folder : folders)
      calls.push_back(std::make_unique<GatedProcess>(std::vector<std::string>{Game + "vrrealm", folder}, Game, &gate));
    gate.Open();

    std::vector<bool> entered;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const int seen = calls[i]->WaitForAny({Title, SameCaller, Busy}, 15000);
      ASSERT_NE(seen, -1) << "node " << i + 1 << ": " << calls[i]->Output();
      EXPECT_NE(seen, 2) << "node " << i + 1 << " was turned away as if the realm took one caller";
      entered.push_back(seen == 0);
    }
    EXPECT_TRUE(entered[1] && entered[2]) << "callers of their own all enter";
    EXPECT_NE(entered[0], entered[3]) << "Caller 1 enters on one node of the two";
    const std::string list = ReadText(Game + "VRUSERON.VR");
    for (std::size_t i = 0; i < calls.size(); ++i)
      EXPECT_EQ(Has(list, "\r\n" + std::to_string(calls[i]->Pid()) + "\r\n"), entered[i]) << list;
    EXPECT_EQ(Count(list, "Caller 1\r\n"), 1) << list;
    for (auto& call : calls) call->HangUp();
    for (auto& call : calls) EXPECT_NE(call->Wait(10000), -2);
    EXPECT_FALSE(FileExists(Game + "VRUSERON.VR")) << "every caller took his entry out";
    if (HasFailure()) break;
  }
}

// The daily run started together with callers: either it runs and no caller
// enters until it is done, or it finds the realm taken and changes nothing.
TEST_F(HardeningLock, TheDailyRunAndCallersStartedTogether) {
  SetOneCallerAtATime(Game, true);
  const std::string node1 = NodeFolder(1, "Caller One"), node2 = NodeFolder(2, "Caller Two");
  const int rounds = Scaled(15);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    StartGate gate;
    // A run every round, all on one day: forced.
    GatedProcess run({Game + "vrrealm", "MAINTAIN", "--force"}, Game, &gate, {{"VRREALM_TEST_LOCK_WAIT_MS", "0"}});
    GatedProcess one({Game + "vrrealm", node1}, Game, &gate);
    GatedProcess two({Game + "vrrealm", node2}, Game, &gate);
    gate.Open();
    const int runExit = run.Wait(20000);
    ASSERT_TRUE(runExit == 0 || runExit == 50) << run.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int inRealm = 0;
    for (GatedProcess* call : {&one, &two}) {
      const int seen = call->WaitForAny({Title, Busy}, 15000);
      ASSERT_NE(seen, -1) << call->Output();
      if (seen == 0) ++inRealm;
    }
    EXPECT_LE(inRealm, 1);
    if (runExit == 50) {
      EXPECT_EQ(inRealm, 1) << "the run gave way to a caller";
    }
    for (GatedProcess* call : {&one, &two}) call->HangUp();
    for (GatedProcess* call : {&one, &two}) EXPECT_NE(call->Wait(10000), -2);
    EXPECT_FALSE(FileExists(Game + "VRUSERON.VR"));
    EXPECT_EQ(RealmFault(), "");
    if (HasFailure()) break;
  }
}

}  // namespace
