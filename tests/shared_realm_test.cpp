// The realm shared by every node: the gate's answers from VRUSERON.VR in
// both modes, the merge of a knight's record with what other nodes changed
// in it, a challenge closed only while it is still the one fought, and the
// store lock never held across a wait for the caller.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "RealmFixture.h"
#include "challenge/Challenges.h"
#include "door/Door.h"
#include "files/Files.h"
#include "store/Gates.h"
#include "store/StoreLock.h"

namespace {

// The id of a process that has just ended: an entry naming it is stale.
pid_t DeadProcess() {
  // The child leaves through _exit at once, so it runs none of the parent's handlers or test code;
  // waitpid reaps it, so the id no longer names any process, not even a zombie, when the gate
  // checks it.
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// Each test runs with the scratch folder as the current folder and leaves with the lock released
// and the old folder restored; the current folder is process-wide, so later tests depend on that
// restore.
class SharedRealm : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(Dir.Path);  // VRUSERON.VR lives in the current folder
  }
  void TearDown() override {
    // A test that stops at a failed assertion may still hold the lock. Releasing it before the
    // folder changes back takes the entry out of the scratch list rather than a file elsewhere.
    ReleaseLock();
    std::filesystem::current_path(home_);
    RealmTest::TearDown();
  }
  // The text goes in byte for byte, so each case spells out its CRLF line ends and any blanks
  // itself.
  void WriteList(const std::string& text) {
    WriteBytes(Dir / "VRUSERON.VR", std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  // A missing file reads as "(none)", which keeps it apart from a file that is there but holds no
  // entries.
  std::string List() { return FileExists(Dir / "VRUSERON.VR") ? RealmList(Dir / "VRUSERON.VR") : "(none)"; }

 private:
  std::filesystem::path home_;
};

TEST_F(SharedRealm, TheGateAnswersFromTheListInBothModes) {
  const std::string me = std::to_string(::getpid());
  const std::string other = std::to_string(::getppid());  // alive, and not this process
  const std::string dead = std::to_string(DeadProcess());
  // An entry is a node line, a process id line and, in shared mode only, a caller line: this
  // process entering as node 5 writes "5\r\n<pid>\r\nAda Fenn\r\n", or "5\r\n<pid>\r\n" one at a
  // time.
  struct Case {
    const char* What;
    std::string Before;
    bool Shared;
    GateAnswer Answer;
    std::string After;  // the list once the gate has answered
  };
  // Node 0 marks the daily run. The same caller is matched without regard to case or surrounding
  // blanks (" ada FENN" is Ada Fenn). An entry whose process is dead, or this node's own leftover
  // without an id, is replaced by this call's entry. Any other entry without a caller line still
  // keeps a shared caller out.
  const std::vector<Case> cases = {
      {"an empty realm, shared", "", true, GateAnswer::Entered, "5\r\n" + me + "\r\nAda Fenn\r\n"},
      {"an empty realm, one at a time", "", false, GateAnswer::Entered, "5\r\n" + me + "\r\n"},
      {"another caller plays, shared", "2\r\n" + other + "\r\nBo Lark\r\n", true, GateAnswer::Entered,
       "2\r\n" + other + "\r\nBo Lark\r\n5\r\n" + me + "\r\nAda Fenn\r\n"},
      {"another caller plays, one at a time", "2\r\n" + other + "\r\nBo Lark\r\n", false, GateAnswer::Busy,
       "2\r\n" + other + "\r\nBo Lark\r\n"},
      {"the same caller on another node", "2\r\n" + other + "\r\nBo Lark\r\n7\r\n" + other + "\r\n ada FENN\r\n", true,
       GateAnswer::SameCaller, "2\r\n" + other + "\r\nBo Lark\r\n7\r\n" + other + "\r\n ada FENN\r\n"},
      {"the same caller, his node killed", "7\r\n" + dead + "\r\nAda Fenn\r\n", true, GateAnswer::Entered,
       "5\r\n" + me + "\r\nAda Fenn\r\n"},
      {"the old gate's lock of a living call", "2\r\n" + other + "\r\n", true, GateAnswer::Busy,
       "2\r\n" + other + "\r\n"},
      {"another program's node, shared", "2\r\n", true, GateAnswer::Busy, "2\r\n"},
      {"this node's own leftover", "5\r\n", true, GateAnswer::Entered, "5\r\n" + me + "\r\nAda Fenn\r\n"},
      {"the daily run, shared", "0\r\n" + other + "\r\n", true, GateAnswer::Maintenance, "0\r\n" + other + "\r\n"},
      {"the daily run, one at a time", "0\r\n" + other + "\r\n", false, GateAnswer::Busy,
       "0\r\n" + other + "\r\n"},
      {"the daily run killed", "0\r\n" + dead + "\r\n", true, GateAnswer::Entered,
       "5\r\n" + me + "\r\nAda Fenn\r\n"},
  };
  for (const Case& c : cases) {
    // Each case starts from nothing, or from exactly its Before text; std::remove only reports an
    // error when the file is absent.
    std::remove((Dir / "VRUSERON.VR").c_str());
    if (!c.Before.empty()) WriteList(c.Before);
    EXPECT_EQ(PassGate("5", "Ada Fenn", c.Shared), c.Answer) << c.What;
    EXPECT_EQ(List(), c.After) << c.What;
    // The lock is held only when the answer is Entered; releasing it after any other answer must
    // leave the list as the gate left it.
    EXPECT_EQ(HoldsLock(), c.Answer == GateAnswer::Entered) << c.What;
    ReleaseLock();
    std::string left = c.After;
    if (c.Answer == GateAnswer::Entered) {
      // The entry to take out carries the caller line only in shared mode, matching what the gate
      // wrote.
      const std::string mine = "5\r\n" + me + "\r\n" + (c.Shared ? "Ada Fenn\r\n" : "");
      left.erase(left.find(mine), mine.size());
    }
    // An empty remainder means that leaving removed the file entirely.
    EXPECT_EQ(List(), left.empty() ? "(none)" : left) << c.What << ": leaving takes out this process's entry only";
  }
}

// The list is written over in place: a shorter list keeps the file's length
// with blanks that readers pass over, and the first line names a node in play.
TEST_F(SharedRealm, AShorterListIsPaddedWithBlanksThatReadersPassOver) {
  const std::string other = std::to_string(::getppid());
  const std::string first = "2\r\n" + other + "\r\nBo Lark\r\n";
  WriteList(first);
  // The long name makes this call's entry longer, so the file must grow while it is held.
  ASSERT_EQ(PassGate("5", "Ada Fenn with a long name", true), GateAnswer::Entered);
  const std::size_t size = ReadText(Dir / "VRUSERON.VR").size();
  ReleaseLock();
  const std::string raw = ReadText(Dir / "VRUSERON.VR");
  // With "2\r\n<id>\r\nBo Lark\r\n" left, the file keeps its held length: that first entry, then
  // size - first.size() spaces.
  EXPECT_EQ(raw, first + std::string(size - first.size(), ' '));
  const std::vector<LockHolder> entries = ReadRealmEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Caller, "Bo Lark");
  EXPECT_EQ(entries[0].ProcessId, ::getppid());
  // The lock reported is the first entry's node, 2, not a blank or the departed caller.
  EXPECT_EQ(ReadLock()->Node, "2");
  ASSERT_EQ(PassGate("5", "Ada Fenn", true), GateAnswer::Entered);
  // A later entry lands where the blanks were, and both entries then read back.
  EXPECT_EQ(ReadRealmEntries().size(), 2u) << "the blanks are written over";
}

TEST_F(SharedRealm, TheDailyRunGoesInBesideTheCallersAndWaitsForThem) {
  const std::string me = std::to_string(::getpid());
  const std::string other = std::to_string(::getppid());
  WriteList("2\r\n" + other + "\r\nBo Lark\r\n");
  // One at a time, the run is refused, and the entry that holds it off comes back.
  EXPECT_EQ(BeginMaintenance(false)->Node, "2") << "one at a time, a caller holds it off";
  EXPECT_FALSE(HoldsLock());
  EXPECT_FALSE(BeginMaintenance(true)) << "with every node at once, it goes in and waits";
  // In shared mode the run adds node 0 with this process's id and an empty caller line, and
  // BeginMaintenance answers nothing because it went in.
  EXPECT_EQ(List(), "2\r\n" + other + "\r\nBo Lark\r\n0\r\n" + me + "\r\n\r\n");
  ASSERT_EQ(OthersInRealm().size(), 1u);
  EXPECT_EQ(OthersInRealm()[0].Caller, "Bo Lark");
  // The lookup ignores case, and the run's own blank-named entry is not among the others.
  EXPECT_TRUE(CallerInRealm("BO LARK"));
  EXPECT_FALSE(CallerInRealm("Ada Fenn"));
  ReleaseLock();
  EXPECT_EQ(List(), "2\r\n" + other + "\r\nBo Lark\r\n");
}

// Every field the merges touch starts from a distinct nonzero value, so each side's change from it
// shows: 500 in hand, 1000 in the bank, 300 experience, 40 of 60 hit points.
KnightRecord Base() {
  KnightRecord k;
  k.Name = "Sir Hale";
  k.UserName = "Hale Moor";
  k.GoldInHand = 500;
  k.GoldInBank = 1000;
  k.Loan = 0;
  k.Experience = 300;
  k.HitPoints = 40;
  k.MaxHitPoints = 60;
  k.Whereabouts = 255;
  k.Challenged = "Sir Ivo";
  k.VotedFor = "Sir Ivo";
  return k;
}

// Sir Ivo in record 0 and Sir Hale (Base) in record 1, the knight of record
// inPlay loaded as this node's; answers Sir Ivo's record.
KnightRecord StoreIvoAndHale(const std::string& players, int inPlay) {
  KnightRecord ivo = Base();
  ivo.Name = "Sir Ivo";
  ivo.UserName = "Ivo Reed";
  WriteRecords(players, std::vector<KnightRecord>{ivo, Base()}, EncodeKnight);
  LoadRoster();
  // Knight is the record in play that SaveKnight and RefreshKnight later merge with the stored
  // one.
  Knight = ReadKnight(inPlay);
  KnightLoaded(inPlay);
  return ivo;
}

TEST(MergeKnight, EachSidesChangesAreKept) {
  struct Case {
    const char* What;
    std::function<void(KnightRecord&)> Mine, Theirs, Expect;
  };
  // Each side's change from Base is added up. Hit points: 40 + 20 - 10 = 50. Mine 5 and theirs 1
  // give 40 - 35 - 39 = -34, held at 1 because his own side left him alive. Mine 60 and theirs 55
  // give 75, capped at 60. Gold: 500 - 400 - 500 = -400, held at 0. The bank: 1000 + 2 ×
  // 1999999000 overflows 32 bits and stops at 2147483647. Experience: 300 + 50 + 7 = 357.
  const std::vector<Case> cases = {
      {"nobody else changed him", [](KnightRecord& k) { k.GoldInHand = 20, k.Level = 2; }, [](KnightRecord&) {},
       [](KnightRecord& k) { k.GoldInHand = 20, k.Level = 2; }},
      {"a challenge fought against him while he shopped",
       [](KnightRecord& k) { k.GoldInHand -= 300, k.Weapons[1] = 4; },
       [](KnightRecord& k) { k.HitPoints = 25, k.Whereabouts = 0, k.Challenged.clear(); },
       [](KnightRecord& k) { k.GoldInHand = 200, k.Weapons[1] = 4, k.HitPoints = 25, k.Whereabouts = 0, k.Challenged.clear(); }},
      {"both sides' hit point changes add up", [](KnightRecord& k) { k.HitPoints = 60; },
       [](KnightRecord& k) { k.HitPoints = 30; }, [](KnightRecord& k) { k.HitPoints = 50; }},
      {"another node's deed never kills a living knight", [](KnightRecord& k) { k.HitPoints = 5; },
       [](KnightRecord& k) { k.HitPoints = 1; }, [](KnightRecord& k) { k.HitPoints = 1; }},
      {"no more than his most", [](KnightRecord& k) { k.HitPoints = 60; }, [](KnightRecord& k) { k.HitPoints = 55; },
       [](KnightRecord& k) { k.HitPoints = 60; }},
      {"gold taken on both sides stops at none", [](KnightRecord& k) { k.GoldInHand = 100; },
       [](KnightRecord& k) { k.GoldInHand = 0; }, [](KnightRecord& k) { k.GoldInHand = 0; }},
      {"gold given on both sides stops at the 32-bit most",
       [](KnightRecord& k) { k.GoldInBank = 2000000000; }, [](KnightRecord& k) { k.GoldInBank = 2000000000; },
       [](KnightRecord& k) { k.GoldInBank = 2147483647; }},
      {"a vote cleared elsewhere while he kept his", [](KnightRecord&) {}, [](KnightRecord& k) { k.VotedFor.clear(); },
       [](KnightRecord& k) { k.VotedFor.clear(); }},
      {"his own new vote wins over a clearing", [](KnightRecord& k) { k.VotedFor = "Dame Una"; },
       [](KnightRecord& k) { k.VotedFor.clear(); }, [](KnightRecord& k) { k.VotedFor = "Dame Una"; }},
      {"experience from both", [](KnightRecord& k) { k.Experience += 50; },
       [](KnightRecord& k) { k.Experience += 7; }, [](KnightRecord& k) { k.Experience = 357; }},
  };
  for (const Case& c : cases) {
    KnightRecord mine = Base(), theirs = Base(), expected = Base();
    c.Mine(mine);
    c.Theirs(theirs);
    c.Expect(expected);
    // The first argument is the record both sides started from. A vote cleared on one side wins
    // only when the other side left it as it was.
    EXPECT_EQ(MergeKnight(Base(), mine, theirs), expected) << c.What;
  }
}

TEST_F(SharedRealm, TheKnightInPlaySavesOverNothingAnotherNodeWrote) {
  const KnightRecord other = StoreIvoAndHale(Dir / "PLAYERS.VR", 1);

  // Another node fights his challenge and clears his vote while he shops.
  UpdateKnight(1, [](KnightRecord& k) { k.HitPoints = 30, k.VotedFor.clear(); });
  // Hale is record 1 and in play; spending 100 here while the other node changed hit points and
  // the vote must keep both: 400 gold, 30 hit points, no vote.
  Knight.GoldInHand -= 100;
  SaveKnight(Knight);
  KnightRecord stored = ReadKnight(1);
  EXPECT_EQ(stored.GoldInHand, 400);
  EXPECT_EQ(stored.HitPoints, 30);
  EXPECT_EQ(stored.VotedFor, "");
  EXPECT_EQ(Knight, stored) << "the knight in play takes the other node's changes on";

  // Between saves the courtyard takes them on as well.
  UpdateKnight(1, [](KnightRecord& k) { k.Whereabouts = 0; });
  // RefreshKnight takes another node's change into the record in play between saves, so the save
  // that follows writes both that change and the turns.
  RefreshKnight();
  EXPECT_EQ(Knight.Whereabouts, 0);
  Knight.TurnsLeft = 3;
  SaveKnight(Knight);
  EXPECT_EQ(ReadKnight(1).Whereabouts, 0);
  EXPECT_EQ(ReadKnight(1).TurnsLeft, 3);
  EXPECT_EQ(ReadKnight(0), other) << "the other knight's record is untouched";
}

// Another knight changed across this caller's keys (a challenge fought
// against him, an operator's edit) is written merged with what his own node
// did meanwhile.
TEST_F(SharedRealm, AnotherKnightsChangesAreMergedWithHisOwnNodes) {
  // Ivo is in play this time, so Hale is the other knight whose record is saved over.
  StoreIvoAndHale(Dir / "PLAYERS.VR", 0);

  const KnightRecord before = ReadKnight(1);
  KnightRecord after = before;  // the challenge fought against him
  after.HitPoints = 12;
  after.Whereabouts = 0;
  after.Challenged.clear();
  UpdateKnight(1, [](KnightRecord& k) { k.GoldInHand += 250, k.Weapons[2] = 3; });  // his node, meanwhile
  // Only the difference from before to after is applied to what is stored now, so his node's gold
  // (500 + 250 = 750) and weapon survive beside the fight's hit points, whereabouts and cleared
  // challenge.
  SaveKnightOver(before, after);
  const KnightRecord stored = ReadKnight(1);
  EXPECT_EQ(stored.HitPoints, 12);
  EXPECT_EQ(stored.Whereabouts, 0);
  EXPECT_EQ(stored.Challenged, "");
  EXPECT_EQ(stored.GoldInHand, 750);
  EXPECT_EQ(stored.Weapons[2], 3);
  EXPECT_EQ(ReadKnight(0), Knight) << "the current knight is not touched";
}

TEST_F(SharedRealm, AChallengeIsClosedOnlyWhileItIsTheOneFought) {
  ChallengeRecord fought;
  fought.Challenger = "Sir Ivo";
  fought.Defender = "Sir Hale";
  fought.IssuedOn = 100;
  struct Case {
    const char* What;
    std::function<void(ChallengeRecord&)> Meanwhile;
    bool Closed;
  };
  const std::vector<Case> cases = {
      {"still open", [](ChallengeRecord&) {}, true},
      {"revoked by its challenger", [](ChallengeRecord& c) { c.Closed = 1; }, false},
      {"revoked and issued anew to another", [](ChallengeRecord& c) { c.Defender = "Dame Una"; }, false},
      {"issued anew on a later day", [](ChallengeRecord& c) { c.IssuedOn = 101; }, false},
  };
  for (const Case& c : cases) {
    ChallengeRecord now = fought;
    c.Meanwhile(now);
    // Record 1 is an empty challenge and record 2 the one fought, so the read of record 1 checks
    // that nothing else is written.
    WriteRecords(Dir / "VRCHALL.VR", std::vector<ChallengeRecord>{ChallengeRecord{}, now}, EncodeChallenge);
    ChallengeRecord outcome = fought;
    outcome.Outcome = 1;
    // The challenge is closed only while the stored record still has the same challenger, defender
    // and issue day and is still open; otherwise it stays exactly as stored.
    CloseChallenge(2, outcome);
    ChallengeRecord expected = now;
    if (c.Closed) expected.Closed = 1, expected.Outcome = 1;
    EXPECT_EQ(ReadChallenge(2), expected) << c.What;
    EXPECT_EQ(ReadChallenge(1), ChallengeRecord{}) << c.What;
  }
}

#ifndef NDEBUG
// The test is built only without NDEBUG. EXPECT_DEATH runs each block in a child process, so the
// lock taken there never reaches this process.
TEST_F(SharedRealm, AStoreLockHeldAcrossAWaitForTheCallerIsStopped) {
  EXPECT_DEATH(
      {
        StoreLock lock;
        DoorGetKey();
      },
      "a store lock is held across a wait for the caller");
  EXPECT_DEATH(
      {
        StoreLock lock;
        DoorDelay(10);
      },
      "a store lock is held across a wait for the caller");
}
#endif

// The inner lock adds to StoreLocksHeld, which counts 2, yet the figures grow by one exclusive
// hold for the nested pair and one shared hold for the lone reader.
TEST_F(SharedRealm, NestedLocksAreOneAndEachHoldIsCounted) {
  const StoreLockFigures before = StoreLockStatistics();
  {
    StoreLock outer;
    StoreLock inner(LockKind::Shared);
    EXPECT_EQ(Door.StoreLocksHeld, 2);
  }
  EXPECT_EQ(Door.StoreLocksHeld, 0);
  { StoreLock reading(LockKind::Shared); }
  const StoreLockFigures after = StoreLockStatistics();
  EXPECT_EQ(after.ExclusiveHolds, before.ExclusiveHolds + 1);
  EXPECT_EQ(after.SharedHolds, before.SharedHolds + 1);
  // The outer pair's hold took a measurable time, so the longest exclusive span is above zero.
  EXPECT_GT(after.LongestExclusiveNs, 0);
}

}  // namespace
