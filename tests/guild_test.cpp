// The guilds: the leader tally, the voting booth, the change of allegiance,
// the lists and the hall, and the guild's work with every draw and key
// scripted, in a scratch realm.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RealmFixture.h"
#include "TestSupport.h"
#include "combat/Battle.h"
#include "guild/GuildWork.h"
#include "guild/Guilds.h"
#include "random/Random.h"
#include "screen/LocalScreen.h"
#include "store/Store.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

// Reserved[0] gets a marker, so tests can check that rewriting a guild record keeps bytes that the
// code does not edit. LeaderPay is always 100.
GuildRecord Guild(const std::string& name, int levelNeeded, int fee, int members) {
  GuildRecord g;
  g.GuildName = name;
  g.LevelNeeded = static_cast<std::uint8_t>(levelNeeded);
  g.MembershipFee = static_cast<std::int16_t>(fee);
  g.LeaderPay = 100;
  g.MemberCount = static_cast<std::int16_t>(members);
  g.Reserved[0] = 0xAB;  // kept as read
  return g;
}

// A level-1 knight of the given guild who votes for votedFor, where empty means no vote. His user
// name equals his knight name, and his HP, turns, fatigue and attributes are fixed small values.
KnightRecord Member(const std::string& name, int guild, const std::string& votedFor = "") {
  KnightRecord k;
  k.Name = name;
  k.UserName = name;
  k.Guild = static_cast<std::uint8_t>(guild);
  k.VotedFor = votedFor;
  k.Level = 1;
  k.HitPoints = k.MaxHitPoints = 100;
  k.TurnsLeft = 20;
  k.Fatigue = 10;
  for (AttributeTriple* a : {&k.Strength, &k.Dexterity, &k.Wisdom, &k.Constitution}) *a = {10, 0, 0};
  k.Charisma = {1, 0, 0};  // work is nearly always offered
  return k;
}

// Random is seeded with 1, so any draws the scripts do not fix are the same on every run.
class GuildTest : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    Door.DisplayMode = 0;
    SeedRandom(1);
  }
  // A realm of these guilds and knights; the first knight is the caller's.
  void Realm(const std::vector<GuildRecord>& guilds, const std::vector<KnightRecord>& knights) {
    WriteRecords(Dir / "GUILDED.VR", guilds, EncodeGuild);
    WriteRecords(Dir / "PLAYERS.VR", knights, EncodeKnight);
    // The news file is removed, so News() sees only the lines of the current case.
    std::remove((Dir / "VRPLAYS.VR").c_str());
    // The guilds and roster are loaded after both files are written; the caller's knight is read
    // back as record 0.
    LoadGuilds();
    LoadRoster();
    Knight = ReadKnight(0);
  }
};

// ---------------------------------------------------------------- tally --

TEST_F(GuildTest, TheTallyNamesTheMemberWithMostVotesOrNoLeader) {
  // The leader field is a fixed 35 characters, and the text for no leader ends in a space before
  // the padding.
  const std::string noLeader = PadRight("No Leader ", 35);
  struct Case {
    const char* What;
    std::vector<KnightRecord> Knights;
    std::string Leader;
    bool Tie;
  };
  // A tie is any shared top count, including every member at zero votes. A vote matches a name
  // regardless of case ("ann" counts for Ann). Only votes from members of the tallied guild for
  // members of it count; in the last case guild 2's votes for Bert are ignored, so it stays 1 to
  // 1.
  const Case cases[] = {
      {"one vote each is a tie", {Member("Ann", 1, "Bert"), Member("Bert", 1, "Ann")}, noLeader, true},
      {"no votes at all: every member ties at 0", {Member("Ann", 1), Member("Bert", 1)}, noLeader, true},
      {"a lone member without a vote ties at 0", {Member("Ann", 1)}, noLeader, true},
      {"a single member voting for himself leads", {Member("Ann", 1, "ann")}, PadRight("Ann", 35), false},
      {"A and B vote C, C votes A: C leads 2 to 1",
       {Member("Ann", 1, "Cole"), Member("Bert", 1, "Cole"), Member("Cole", 1, "Ann")},
       PadRight("Cole", 35),
       false},
      {"votes from another guild's members do not count",
       {Member("Ann", 1, "Bert"), Member("Bert", 1, "Ann"), Member("Dirk", 2, "Bert"),
        Member("Eda", 2, "Bert")},
       noLeader,
       true},
  };
  // The realm is rebuilt for every case, so no leader or vote carries over between cases.
  for (const Case& c : cases) {
    Realm({Guild("Hearth", 0, 0, 0), Guild("Long Road", 0, 0, 0)}, c.Knights);
    // TallyLeader returns true on a tie, and writes the resulting leader into guild 1's record
    // either way.
    EXPECT_EQ(TallyLeader(1), c.Tie) << c.What;
    GuildRecord g = ReadGuild(1);
    EXPECT_EQ(g.Leader, c.Leader) << c.What;
    EXPECT_EQ(g.Reserved[0], 0xAB) << c.What << ": the rest of the record is kept";
  }
}

// Ann's vote for Dirk, who belongs to guild 2, is not counted, so Bert leads 1 to 0 with his own
// vote. The tally empties Ann's VotedFor in her stored record only; the roster entry and the
// in-memory Knight keep "Dirk".
TEST_F(GuildTest, AStaleVoteIsEmptiedInTheVotersStoredRecordOnly) {
  Realm({Guild("Hearth", 0, 0, 0), Guild("Long Road", 0, 0, 0)},
        {Member("Ann", 1, "Dirk"), Member("Bert", 1, "Bert"), Member("Dirk", 2)});
  EXPECT_FALSE(TallyLeader(1));
  EXPECT_EQ(ReadGuild(1).Leader, PadRight("Bert", 35))
      << "Ann's vote for Dirk of another guild is not counted";
  EXPECT_EQ(ReadKnight(0).VotedFor, "");
  EXPECT_EQ(Strip(RosterEntry(1).VotedFor), "Dirk") << "the roster is not touched";
  EXPECT_EQ(Knight.VotedFor, "Dirk") << "nor the knight in memory";
  EXPECT_EQ(ReadKnight(1).VotedFor, "Bert");
}

TEST_F(GuildTest, AGuildWithoutMembersIsLeftAsItIs) {
  // Guild 2's stored count says 7 but no knight belongs to it. The tally returns false and leaves
  // GUILDED.VR byte-equal.
  Realm({Guild("Hearth", 0, 0, 0), Guild("Long Road", 0, 0, 7)}, {Member("Ann", 1, "Ann")});
  auto before = ReadBytes(Dir / "GUILDED.VR");
  EXPECT_FALSE(TallyLeader(2));
  EXPECT_EQ(ReadBytes(Dir / "GUILDED.VR"), before);
}

TEST_F(GuildTest, TheTallyCountsEveryMemberOfALargeGuild) {
  // 150 members: the first 60 vote for the first, the other 90 for the last.
  std::vector<KnightRecord> knights;
  // 150 members split 60 for K1 and 90 for K150, so K150 must win. Every record is counted, and
  // the last voter's valid vote is kept as it was.
  for (int i = 1; i <= 150; ++i)
    knights.push_back(Member("K" + std::to_string(i), 1, i <= 60 ? "K1" : "K150"));
  Realm({Guild("Hearth", 0, 0, 0), Guild("Long Road", 0, 0, 0)}, knights);
  EXPECT_FALSE(TallyLeader(1));
  EXPECT_EQ(ReadGuild(1).Leader, PadRight("K150", 35));
  EXPECT_EQ(ReadKnight(149).VotedFor, "K150") << "no vote was taken for stale";
}

// --------------------------------------------------------------- voting --

TEST_F(GuildTest, ALoneMemberVotesForHimself) {
  Realm({Guild("Hearth", 0, 0, 0)}, {Member("Ann", 1)});
  // Keys: e casts a vote, "ann" names the knight, RETURN passes the result and q leaves the booth.
  // The name is stored padded to 35, both as leader and in the voter's VotedFor, while the news
  // line is unpadded.
  Type({"e", "ann\r", "\r", "q"});
  VoteForLeader();
  std::string shown = Sent();
  EXPECT_NE(shown.find("Tallying Votes... DONE!"), std::string::npos);
  EXPECT_NE(shown.find(PadLeft("RESULTS:", 35) + " SUCCESS!! "), std::string::npos);
  EXPECT_NE(shown.find("       New Leader: " + PadRight("Ann", 35)), std::string::npos);
  EXPECT_EQ(ReadGuild(1).Leader, PadRight("Ann", 35));
  EXPECT_EQ(ReadKnight(0).VotedFor, PadRight("Ann", 35)) << "the vote is saved";
  EXPECT_EQ(News(),
            (std::vector<std::string>{"A VOTE is tallied for the Hearth", "     The resulting leader: Ann"}));
}

TEST_F(GuildTest, TwoMembersVotingForEachOtherTie) {
  // Ann votes for Bert and Bert had already voted for Ann, so it is 1 to 1. The record gets the
  // padded "No Leader ", and the news line drops the padding.
  Realm({Guild("Hearth", 0, 0, 0)}, {Member("Ann", 1), Member("Bert", 1, "Ann")});
  Type({"e", "Bert\r", "\r", "q"});
  VoteForLeader();
  std::string shown = Sent();
  EXPECT_NE(shown.find(PadLeft("RESULTS:", 35) + " TIE! "), std::string::npos);
  EXPECT_EQ(ReadGuild(1).Leader, PadRight("No Leader ", 35));
  EXPECT_EQ(News().back(), "     The resulting leader: No Leader");
}

TEST_F(GuildTest, TheBoothRefusesStrangersAndAKnightOfAnotherGuild) {
  // An unknown name and a knight of guild 2 are refused, each with its own message. No knight is
  // written, and the leader stays the empty value the Guild helper gave it.
  Realm({Guild("Hearth", 0, 0, 0), Guild("Long Road", 0, 0, 0)}, {Member("Ann", 1), Member("Dirk", 2)});
  auto before = ReadBytes(Dir / "PLAYERS.VR");
  Type({"e", "Nobody\r", "\r", "e", "dirk\r", "\r", "q"});
  VoteForLeader();
  std::string shown = Sent();
  EXPECT_NE(shown.find(" That Knight is not within this kingdom!! "), std::string::npos);
  EXPECT_NE(shown.find(" That Knight is not a member of thy guild!!"), std::string::npos);
  EXPECT_EQ(ReadBytes(Dir / "PLAYERS.VR"), before);
  EXPECT_EQ(ReadGuild(1).Leader, "");
}

TEST_F(GuildTest, AVoteAlreadyCastIsKeptUnlessTheKnightIsSure) {
  // Ann already voted for Bert, so the booth first asks whether she is sure. "n" returns at once
  // with the vote kept; "y" in the second call lets her vote again.
  Realm({Guild("Hearth", 0, 0, 0)}, {Member("Ann", 1, "Bert"), Member("Bert", 1)});
  Type({"n"});
  VoteForLeader();
  EXPECT_NE(Sent().find("   Thou hast already cast thy vote for Bert"), std::string::npos);
  EXPECT_EQ(Knight.VotedFor, "Bert");

  Type({"y", "e", "Ann\r", "\r", "q"});
  VoteForLeader();
  EXPECT_EQ(Strip(Knight.VotedFor), "Ann");
  EXPECT_EQ(ReadGuild(1).Leader, PadRight("Ann", 35)) << "Ann 1, Bert 0";
}

TEST_F(GuildTest, AfterAVoteTheBoothAsksAgainUntilQ) {
  // The first vote, Ann for herself, makes 1 to 1 against Bert's own vote. The second vote, for
  // Bert, makes Bert lead 2 to 0. Each tally writes two news lines, so two votes give four.
  Realm({Guild("Hearth", 0, 0, 0)}, {Member("Ann", 1), Member("Bert", 1, "Bert")});
  // From the guild hall: a vote for Ann (a tie), the booth again, a vote for
  // Bert, the booth again, then Q back to the hall and Q out of it.
  Play({"v", "e", "ann\r", "\r", "e", "bert\r", "\r", "q", "q"}, GuildHall);
  const std::string shown = Sent();
  const std::size_t tie = shown.find(" TIE! ");
  const std::size_t success = shown.find(" SUCCESS!! ");
  ASSERT_NE(tie, std::string::npos);
  ASSERT_NE(success, std::string::npos);
  EXPECT_LT(tie, success);
  EXPECT_EQ(Count(shown, "Ye Guild's Voting Booth"), 3) << "the booth before each vote and after the last";
  const std::string afterLastVote = shown.substr(success);
  const std::size_t booth = afterLastVote.find("Ye Guild's Voting Booth");
  const std::size_t hall = afterLastVote.find("LEADER:   Bert");
  ASSERT_NE(booth, std::string::npos) << "the booth's menu comes again after a vote";
  ASSERT_NE(hall, std::string::npos) << "the hall shows the new leader";
  EXPECT_LT(booth, hall);
  EXPECT_EQ(ReadGuild(1).Leader, PadRight("Bert", 35));
  EXPECT_EQ(News().size(), 4u) << "two votes tallied";
}

// ------------------------------------------------------- changing guild --

TEST_F(GuildTest, TheChecksOfAChangeOfGuild) {
  // Names match without regard to case or surrounding spaces. The guilds give one reason to refuse
  // each: Iron Gate is full at 100 members, Silver Fen needs level 3, Long Road charges 200 gold
  // and has 99 members, so one more fills it. A refused case scripts y, e, name, RETURN, q; an
  // admitted case answers y to the fee and then RETURN.
  struct Case {
    const char* What;
    std::string Typed;
    int Level;
    std::int32_t Gold;
    const char* Refusal;  // nullptr: admitted
    int NewGuild;
  };
  const Case cases[] = {
      {"no such guild", "Nowhere", 2, 500, " That Guild is not within this kingdom!! ", 0},
      {"level too low", "silver fen", 2, 500, " Thou hast not the Level Status to join this guild! ", 0},
      {"100 members is full", "Iron Gate", 2, 500, " The guild chosen is filled to capacity with Knights..",
       0},
      {"too little gold", "long road", 2, 199, "Thou hast not the 200 gold for membership..", 0},
      {"99 members and the level needed exactly admit", "  long ROAD  ", 2, 500, nullptr, 2},
      {"the hidden guild by name, at level 255", "Hidden Rose", 255, 500, nullptr, 5},
      {"the hidden guild needs level 255", "Hidden Rose", 254, 500,
       " Thou hast not the Level Status to join this guild! ", 0},
      {"the last guild by name", "last guild", 0, 500, nullptr, 6},
  };
  for (const Case& c : cases) {
    KnightRecord me = Member("Ann", 1, "Ann");
    me.Level = static_cast<std::uint8_t>(c.Level);
    me.GoldInHand = c.Gold;
    // Hearth's stored count says 3, but only Ann and Bert belong to it, and Bert votes for Ann.
    Realm({Guild("Hearth", 0, 5, 3), Guild("Long Road", 2, 200, 99), Guild("Iron Gate", 2, 200, 100),
           Guild("Silver Fen", 3, 0, 0), Guild("Hidden Rose", 255, 0, 0), Guild("Last Guild", 0, 10, 0)},
          {me, Member("Bert", 1, "Ann")});
    auto guildsBefore = ReadBytes(Dir / "GUILDED.VR");
    auto knightsBefore = ReadBytes(Dir / "PLAYERS.VR");
    if (c.Refusal)
      Type({"y", "e", c.Typed + "\r", "\r", "q"});
    else
      Type({"y", "e", c.Typed + "\r", "y", "\r"});
    ChangeGuild();
    std::string shown = Sent();
    if (c.Refusal) {
      EXPECT_NE(shown.find(c.Refusal), std::string::npos) << c.What;
      EXPECT_EQ(ReadBytes(Dir / "GUILDED.VR"), guildsBefore) << c.What << ": nothing changed";
      EXPECT_EQ(ReadBytes(Dir / "PLAYERS.VR"), knightsBefore) << c.What;
      EXPECT_EQ(Knight.Guild, 1) << c.What;
      continue;
    }
    GuildRecord joined = ReadGuild(c.NewGuild);
    EXPECT_NE(shown.find("Yea!"), std::string::npos) << c.What;
    EXPECT_NE(shown.find(CentreLine("Thou dost hire a knave to move thy belongings...") + " DONE! \r\n"),
              std::string::npos)
        << c.What << ": the move is DONE! on the knave's line";
    // The old guild is recounted to its 2 members with Ann still among them, and Ann leads it on
    // Bert's vote and her own. The joined guild goes from 99 to 100, or from 0 to 1, and the fee
    // is taken from her gold.
    KnightRecord saved = ReadKnight(0);
    EXPECT_EQ(saved.Guild, c.NewGuild) << c.What;
    EXPECT_EQ(saved.VotedFor, "") << c.What << ": changing guild empties the vote";
    EXPECT_EQ(saved.GoldInHand, c.Gold - joined.MembershipFee) << c.What;
    EXPECT_EQ(joined.MemberCount, c.NewGuild == 2 ? 100 : 1) << c.What;
    GuildRecord left = ReadGuild(1);
    EXPECT_EQ(left.MemberCount, 2) << c.What;
    EXPECT_EQ(left.Leader, PadRight("Ann", 35)) << c.What << ": tallied while Ann still counted there";
    EXPECT_EQ(News(), (std::vector<std::string>{"Ann changes Guild Allegiance",
                                                "     and joins the " + Strip(joined.GuildName)}))
        << c.What;
  }
}

TEST_F(GuildTest, RejoiningOnesOwnGuildChargesTheFeeAgain) {
  // Rejoining Hearth costs its fee of 5, so 20 gold leaves 15. Hearth's stored count of 3 is not
  // changed by leaving and rejoining it.
  KnightRecord me = Member("Ann", 1);
  me.GoldInHand = 20;
  Realm({Guild("Hearth", 0, 5, 3), Guild("Long Road", 0, 0, 0)}, {me, Member("Bert", 1)});
  Type({"y", "e", "hearth\r", "y", "\r"});
  ChangeGuild();
  EXPECT_EQ(ReadKnight(0).GoldInHand, 15);
  EXPECT_EQ(ReadKnight(0).Guild, 1);
  EXPECT_EQ(ReadGuild(1).MemberCount, 3) << "he left and joined the same guild: the count stands";
}

TEST_F(GuildTest, ADeclinedFeeOrAnUnsureKnightChangesNothing) {
  KnightRecord me = Member("Ann", 1);
  me.GoldInHand = 500;
  Realm({Guild("Hearth", 0, 0, 2), Guild("Long Road", 0, 200, 0)}, {me});
  auto guilds = ReadBytes(Dir / "GUILDED.VR");
  auto knights = ReadBytes(Dir / "PLAYERS.VR");
  // RETURN takes the default No at the question of whether she is sure, so the first call changes
  // nothing. In the second, l and d come on the change menu before the name, then n declines the
  // 200 gold fee and q leaves.
  Type({"\r"});
  ChangeGuild();
  Type({"y", "l", "d", "e", "Long Road\r", "n", "q"});
  ChangeGuild();
  std::string shown = Sent();
  EXPECT_NE(shown.find("   Thou art already a member of the guild: Hearth"), std::string::npos);
  EXPECT_NE(shown.find("The Membership Fee to join the guild is 200 gold.."), std::string::npos);
  EXPECT_NE(shown.find("Dost thou pay the fee? (y/N) Nay!"), std::string::npos);
  EXPECT_EQ(ReadBytes(Dir / "GUILDED.VR"), guilds);
  EXPECT_EQ(ReadBytes(Dir / "PLAYERS.VR"), knights);
  EXPECT_EQ(Knight.GoldInHand, 500);
}

// ---------------------------------------------------------------- lists --

TEST_F(GuildTest, TheGuildListPagesNineAtATimeAndNeverShowsTheLastGuild) {
  // Twelve guilds, with Guild 05 hidden at level 255 and Guild 12 last in the file. The first page
  // lists nine: 1 to 4 and 6 to 10. The second page holds only 11, N at the end stays on it, and P
  // goes back.
  std::vector<GuildRecord> guilds;
  for (int i = 1; i <= 12; ++i)
    guilds.push_back(Guild("Guild " + PadLeft(std::to_string(i), 2, '0'), i, 0, 0));
  guilds[4].LevelNeeded = 255;  // Guild 05 is hidden
  Realm(guilds, {Member("Ann", 1)});
  Type({"n", "n", "p", "d"});
  ListGuilds();
  std::string shown = Sent();
  std::vector<std::string> pages;
  std::size_t from = 0;
  // Each page is the text up to the echoed key word; adding 4 skips that four-letter echo.
  for (const char* echo : {"NEXT", "NEXT", "PREV", "DONE"}) {
    std::size_t at = shown.find(echo, from);
    ASSERT_NE(at, std::string::npos) << echo;
    pages.push_back(shown.substr(from, at - from));
    from = at + 4;
  }
  auto lists = [](const std::string& page, int guild) {
    return page.find("Guild " + PadLeft(std::to_string(guild), 2, '0')) != std::string::npos;
  };
  for (int g : {1, 2, 3, 4, 6, 7, 8, 9, 10}) EXPECT_TRUE(lists(pages[0], g)) << g;
  for (int g : {5, 11, 12}) EXPECT_FALSE(lists(pages[0], g)) << g;
  EXPECT_NE(pages[0].find("  " + PadRight("Guild 10", 40) + "LEVEL:  10  "), std::string::npos);
  EXPECT_NE(pages[0].find("  [N]ext  [P]revious     [D]one" + std::string(23, ' ')), std::string::npos);
  EXPECT_TRUE(lists(pages[1], 11));
  EXPECT_FALSE(lists(pages[1], 10));
  EXPECT_FALSE(lists(pages[1], 12)) << "the last guild of the file";
  EXPECT_TRUE(lists(pages[2], 11)) << "at the end of the list the page stays";
  for (int g : {1, 2, 3, 4, 6, 7, 8, 9, 10}) EXPECT_TRUE(lists(pages[3], g)) << "back past ten listed guilds";
}

TEST_F(GuildTest, TheMembersOfAGuildWithTheDead) {
  // A member with 0 HP is marked DEAD!, a living member gets blanks in the same place, and the
  // knight of guild 2 is not listed.
  KnightRecord dead = Member("Cole", 1);
  dead.HitPoints = 0;
  GuildRecord hearth = Guild("Hearth", 0, 0, 0);
  hearth.Leader = "Ann";
  Realm({hearth, Guild("Long Road", 0, 0, 0)}, {Member("Ann", 1), Member("Dirk", 2), dead});
  Type({"d"});
  ListGuildKnights(1);
  std::string shown = Sent();
  EXPECT_NE(shown.find("Knights of: " + PadRight("Hearth", 38)), std::string::npos);
  EXPECT_NE(shown.find("Leader:     " + PadRight("Ann", 38)), std::string::npos);
  EXPECT_NE(shown.find("  " + PadRight("Ann", 41) + "       "), std::string::npos);
  EXPECT_NE(shown.find("  " + PadRight("Cole", 41) + " DEAD! "), std::string::npos);
  EXPECT_EQ(shown.find("Dirk"), std::string::npos);
}

// ----------------------------------------------------------------- halls --

TEST_F(GuildTest, TheGuildHallRecountsItsMembersAndShowsItsLeader) {
  // The hall recounts the guild's members, so the stored 40 becomes 2 (Ann and Bert), and
  // Reserved[0] keeps its marker.
  GuildRecord hearth = Guild("Hearth", 0, 0, 40);
  hearth.Leader = "Bert";
  Realm({hearth, Guild("Long Road", 0, 0, 0)}, {Member("Ann", 1), Member("Bert", 1), Member("Dirk", 2)});
  Type({"q"});
  GuildHall();
  std::string shown = Sent();
  EXPECT_NE(shown.find("GUILD:    " + PadRight("Hearth", 40)), std::string::npos);
  EXPECT_NE(shown.find("LEADER:   " + PadRight("Bert", 40)), std::string::npos);
  EXPECT_NE(shown.find(" [R]" + PadRight("est overnight in thy Guild", 45)), std::string::npos);
  EXPECT_EQ(ReadGuild(1).MemberCount, 2);
  EXPECT_EQ(ReadGuild(1).Reserved[0], 0xAB);
}

TEST_F(GuildTest, TheHallOfKnightsLeadsToTheListsAndBack) {
  Realm({Guild("Hearth", 0, 0, 0), Guild("Long Road", 2, 200, 0), Guild("Last", 0, 0, 0)},
        {Member("Ann", 1)});
  // RETURN passes the opening text, v lists the guilds and d closes the list. After s and e, the
  // two q keys leave Hearth's hall and then the Hall of Knights.
  Type({"\r", "v", "d", "s", "e", "q", "q"});
  HallOfKnights();
  std::string shown = Sent();
  EXPECT_NE(shown.find("guilds to meet on equal footing."), std::string::npos);
  EXPECT_NE(shown.find(" [E]" + PadRight("nter Thy Guild's Hall", 35)), std::string::npos);
  EXPECT_NE(shown.find("Ye Kingdom Guilds"), std::string::npos);
  EXPECT_NE(shown.find("Long Road"), std::string::npos);
  EXPECT_NE(shown.find("GUILD:    Hearth"), std::string::npos);
}

// Both guild 0 and guild 2, which is past the one stored guild, raise a range check error.
TEST_F(GuildTest, AKnightOfNoGuildIsARunTimeError) {
  KnightRecord me = Member("Ann", 0);
  Realm({Guild("Hearth", 0, 0, 0)}, {me});
  EXPECT_EQ(ErrorCodeOf([] { GuildHall(); }), ErrorCode::RangeCheck);
  Knight.Guild = 2;
  EXPECT_EQ(ErrorCodeOf([] { GuildHall(); }), ErrorCode::RangeCheck);
}

// ------------------------------------------------------------- the work --

FoeRecord Foe(const std::string& name, int level, int kind, int gold) {
  // A foe of 1 hit point, so a single blow fells it; offense and defense are both 20.
  FoeRecord f;
  f.Name = name;
  f.Level = static_cast<std::uint8_t>(level);
  f.FoeKind = static_cast<std::uint8_t>(kind);
  f.Gold = static_cast<std::int16_t>(gold);
  f.HitPoints = 1;
  f.Offense = 20;
  f.Defense = 20;
  return f;
}

// The knight's bare-handed blow that fells a foe of 1 hit point, and the
// experience draw of a foe of his level.
const std::vector<int> KnightWins = {0, 0, 0, 0, 4, 0, 0, 0};
// The keys of that fight: the Spirits of Battle, attack, the victory, no search.
const std::vector<std::string> WinKeys = {"\r", "a", "\r", "n"};
// A lucky flight at close range, and the foe's parting blow that misses.
const std::vector<int> KnightFlees = {291, 0, 0, 0};
const std::vector<std::string> FleeKeys = {"\r", "f", "\r"};

// Ann of Hearth is the caller. The work's foes are a level-1 Bandit carrying 50 gold, plus a last
// foe that ChooseWorkFoe never draws.
class GuildWorkTest : public GuildTest {
 protected:
  void SetUp() override {
    GuildTest::SetUp();
    Realm({Guild("Hearth", 0, 0, 0)}, {Member("Ann", 1)});
    Foes({Foe("Bandit", 1, 1, 50), Foe("Never Drawn", 0, 1, 0)});
  }
  void Foes(const std::vector<FoeRecord>& foes) {
    WriteRecords(Dir / "ENEMIES.VR", foes, EncodeFoe);
    LoadFoes();
  }
  void Keys(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) Type({k});
  }
  // The random draws are scripted exactly, and the work must use every draw and every typed key,
  // no more and no fewer.
  std::string Run(void (*work)(), std::vector<int> draws) {
    ScriptExactly(std::move(draws));
    work();
    EXPECT_TRUE(DrewExactly()) << "other draws than scripted";
    EXPECT_TRUE(Script.Input.empty()) << "keys left over";
    return Sent();
  }
};

TEST_F(GuildWorkTest, TheJobRoll) {
  struct Case {
    int Charisma, Bonus, Level;
    std::vector<int> Draws;
    bool Offered;
  };
  // A knight with charisma 0 makes a single draw and is never offered work. In the other cases, a
  // last draw equal to the knight's level is no offer (level 3 with 3, level 254 with 254). In the
  // 10+5 cases, raising the last draw from 23 to 24 turns a refusal into an offer.
  const Case cases[] = {
      {1, 0, 0, {0, 0, 1}, true},      {1, 0, 0, {0, 0, 0}, false},  {10, 5, 0, {9, 14, 23}, false},
      {10, 5, 0, {9, 14, 24}, true},   {10, 5, 3, {0, 0, 3}, false}, {1, 0, 253, {0, 0, 254}, true},
      {1, 0, 254, {0, 0, 254}, false}, {0, 0, 254, {254}, false},    {1, 0, 255, {0, 0, 254}, false},
  };
  for (const Case& c : cases) {
    Knight.Charisma = {static_cast<std::uint8_t>(c.Charisma), static_cast<std::uint8_t>(c.Bonus), 0};
    Knight.Level = static_cast<std::uint8_t>(c.Level);
    ScriptExactly(c.Draws);
    EXPECT_EQ(JobOffered(), c.Offered) << c.Charisma << "+" << c.Bonus << " level " << c.Level;
    EXPECT_TRUE(DrewExactly()) << c.Charisma << "+" << c.Bonus << " level " << c.Level;
  }
}

TEST_F(GuildWorkTest, TheFoeOfAJob) {
  Foes({Foe("Too Strong", 5, 1, 0), Foe("A Monster", 0, 0, 0), Foe("Bandit", 1, 1, 0), Foe("Last", 0, 1, 0)});
  // Draw 0 gives Too Strong (level 5, above Ann's 1), draw 1 gives a foe of kind 0, and draw 2
  // gives the Bandit. The result is 3, numbered from 1.
  ScriptExactly({0, 1, 2});
  EXPECT_EQ(ChooseWorkFoe(), 3) << "drawn until a foe of the kind at or below his level comes";
  EXPECT_TRUE(DrewExactly());

  Foes({Foe("Too Strong", 5, 1, 0), Foe("A Monster", 0, 0, 0), Foe("Last", 0, 1, 0)});
  // No draw is scripted, so finding no fitting foe must happen before anything is drawn.
  ScriptExactly({});
  EXPECT_EQ(ChooseWorkFoe(), std::nullopt) << "the last of several foes is never drawn";
  EXPECT_TRUE(DrewExactly());

  Foes({Foe("Only", 1, 1, 0)});
  ScriptExactly({});
  EXPECT_EQ(ChooseWorkFoe(), 1) << "a single foe is drawn by Random(0) + 1";
  // With no foes at all the result is also no foe.
  Foes({});
  EXPECT_EQ(ChooseWorkFoe(), std::nullopt);
}

TEST_F(GuildWorkTest, AMercenaryJobAgainstAFoeWithoutGoldPaysOneToNine) {
  // With a foe carrying no gold, the pay is Random(9) + 1, so a draw of 6 offers 7 gold. Ten turns
  // become 8.
  Foes({Foe("Bandit", 1, 1, 0), Foe("Never Drawn", 0, 1, 0)});
  Knight.TurnsLeft = 10;
  Keys({"y", "\r"});
  Keys(WinKeys);
  Keys({"n", "\r"});
  std::string shown =
      Run(MercenaryWork, Join({{0, 0},        // one attempt; the wait
                               {0, 0, 200},   // a job is offered
                               {0, 0, 6, 0},  // the Bandit, employer 1, pay Random(9) + 1, the wait
                               KnightWins}));
  EXPECT_NE(shown.find("Thou makest thy readiness for work known..."), std::string::npos);
  EXPECT_NE(shown.find("A shriveled man of unkept graces approaches thee ..."), std::string::npos);
  EXPECT_NE(shown.find("\"For ridding my life of an enemy I offer 7 gold.\""), std::string::npos);
  EXPECT_NE(shown.find("Thou dost ready thyself for battle... "), std::string::npos);
  EXPECT_NE(shown.find("The shriveled man grimaces as he produces the gold.."), std::string::npos);
  EXPECT_NE(shown.find("Dost thou continue thy search for work? (Y/n)N"), std::string::npos);
  EXPECT_NE(shown.find("No one else approaches thee..."), std::string::npos);
  EXPECT_EQ(Knight.GoldInHand, 7);
  EXPECT_EQ(Knight.TurnsLeft, 8) << "one to sign up, one for the fight";
}

TEST_F(GuildWorkTest, AFledMercenaryJobPaysNothingAndMakesNews) {
  Knight.TurnsLeft = 10;
  // The first offer is declined with n, y continues the search, and the second offer is accepted.
  // The knight flees, so he is paid nothing and the flight makes news.
  Keys({"n", "y", "\r"});
  Keys(FleeKeys);
  Keys({"\r", "\r"});
  std::string shown = Run(MercenaryWork, Join({{1, 0, 0, 0, 200, 0, 1, 20, 0},  // declined: employer 2
                                               {0, 0, 0, 200, 0, 2, 20, 0},     // accepted: employer 3
                                               KnightFlees}));
  EXPECT_NE(shown.find("of an unholy menace.  Wouldst thou take 20 gold?\""), std::string::npos);
  EXPECT_NE(shown.find("The woman glares as you enter and quickly turns away.."), std::string::npos);
  EXPECT_NE(shown.find("No one else approaches thee..."), std::string::npos);
  EXPECT_EQ(Knight.GoldInHand, 0);
  EXPECT_EQ(Knight.TurnsLeft, 8);
  EXPECT_EQ(News(), std::vector<std::string>{"Ann cowardly flees from battle!"});
}

TEST_F(GuildWorkTest, AFightLeftByAGameOperatorsQuitIsNotPaid) {
  Knight.TurnsLeft = 10;
  // A game operator's q in the fight leaves it. The employer's line for a known outcome is shown,
  // the line for paying is not, no gold is paid, and no flight is reported.
  Knight.GameOp = 1;
  Keys({"y", "\r", "\r", "q", "\r", "\r"});
  std::string shown = Run(MercenaryWork, {0, 0, 0, 0, 200, 0, 3, 20, 0});
  EXPECT_NE(shown.find("The wizard nods, as though he had known previously the outcome.."),
            std::string::npos);
  EXPECT_EQ(shown.find("The wizard nods in approval as he offers the gold.."), std::string::npos);
  EXPECT_EQ(Knight.GoldInHand, 0);
  EXPECT_TRUE(News().empty()) << "no flight";
}

TEST_F(GuildWorkTest, NoWorkWithoutAnOfferOrAFoeToFight) {
  Knight.TurnsLeft = 10;
  Keys({"\r"});
  // The first run makes two attempts with no offer. The second gets an offer, but only Too Strong
  // and the last foe exist, so there is no work. The march then finds no fitting foe either.
  std::string shown = Run(MercenaryWork, {1, 0, 0, 0, 0, 0, 0, 0, 0});  // two attempts, no offer
  EXPECT_NE(shown.find("No one seems to be hiring today."), std::string::npos);
  EXPECT_NE(shown.find("Perhaps thou shouldst try again later..."), std::string::npos);

  Foes({Foe("Too Strong", 5, 1, 0), Foe("Last", 0, 1, 0)});
  Keys({"\r"});
  shown = Run(MercenaryWork, {0, 0, 0, 0, 200});  // offered, but no foe fits
  EXPECT_NE(shown.find("No one seems to be hiring today."), std::string::npos);
  Keys({"\r"});
  shown = Run(BorderMarch, {2, 0, 0, 0, 200});
  EXPECT_NE(shown.find("There is no current march scheduled."), std::string::npos);
  EXPECT_EQ(Knight.TurnsLeft, 7) << "only the turns of signing up";
  EXPECT_EQ(Knight.GoldInHand, 0);

  // At level 254, a job draw of 254 is no offer, so a march is not scheduled even with a fitting
  // Bandit.
  Knight.Level = 254;
  Foes({Foe("Bandit", 1, 1, 50), Foe("Last", 0, 1, 0)});
  Keys({"\r"});
  shown = Run(BorderMarch, {2, 0, 0, 0, 254});
  EXPECT_NE(shown.find("There is no current march scheduled."), std::string::npos) << "level 254";
}

TEST_F(GuildWorkTest, TooFewTurnsForWork) {
  // The refusal stands at the first column of the cleared screen, not centred.
  const std::pair<void (*)(), int> works[] = {{MercenaryWork, 1}, {BorderMarch, 4}};
  for (auto [work, turns] : works) {
    Knight.TurnsLeft = static_cast<std::uint8_t>(turns);
    Keys({"\r"});
    const std::string shown = Run(work, {});
    EXPECT_NE(shown.find("\fThou hast not the turns remaining for battle...\r\n"), std::string::npos)
        << turns;
    EXPECT_EQ(ScreenRowText(1), "Thou hast not the turns remaining for battle...") << turns;
    EXPECT_EQ(Knight.TurnsLeft, turns) << "nothing spent";
  }
}

TEST_F(GuildWorkTest, AMarchOfNoPatrolsPaysAtOnce) {
  Knight.TurnsLeft = 10;
  // A flight left over from an earlier fight must not be taken as a flight from this march.
  Battle.BattleKnightFled = 1;  // from a street fight before: not a flight from this march
  Keys({"y", "\r"});
  // A march of no patrols pays its 5 gold at once, spends one turn and makes no news.
  std::string shown = Run(BorderMarch, {0, 0, 0, 0, 200, 0, 3, 4});
  EXPECT_NE(shown.find("Thou art offered 5 gold to join the march.."), std::string::npos);
  EXPECT_EQ(shown.find("Thou dost patrol the Kingdom's Border... "), std::string::npos);
  EXPECT_NE(shown.find("The Royal Guard congradulates you for the successful march!"), std::string::npos);
  EXPECT_NE(shown.find("Thou art paid the 5 gold.."), std::string::npos);
  EXPECT_EQ(Knight.GoldInHand, 5);
  EXPECT_EQ(Knight.TurnsLeft, 9);
  EXPECT_TRUE(News().empty());
}

TEST_F(GuildWorkTest, FiveTurnsCarryAKnightThroughFourPatrols) {
  // Five turns give one turn to sign up and one to each of four patrols, all won, so the knight
  // ends with 0 turns.
  Knight.TurnsLeft = 5;
  Keys({"y"});
  std::vector<int> draws = {4, 0, 0, 0, 200, 0, 0};  // four patrols; (0 + 25) x 4 gold
  for (int patrol = 0; patrol < 4; ++patrol) {
    Keys({"\r"});  // the foe's statistics
    Keys(WinKeys);
    draws.push_back(0);  // the patrol's wait
    draws.insert(draws.end(), KnightWins.begin(), KnightWins.end());
  }
  Keys({"\r"});
  std::string shown = Run(BorderMarch, draws);
  EXPECT_EQ(Count(shown, "Thou dost patrol the Kingdom's Border... "), 4);
  EXPECT_NE(shown.find("Thou art paid the 100 gold.."), std::string::npos);
  EXPECT_EQ(Knight.GoldInHand, 100);
  EXPECT_EQ(Knight.TurnsLeft, 0);
}

TEST_F(GuildWorkTest, FleeingTheFirstPatrolCostsFiveTurnsAndThePay) {
  // The knight flees the first of three patrols, so he is paid nothing and loses five turns. The
  // last scripted draw is the spell in the dungeons, and the flight makes news.
  Knight.TurnsLeft = 6;
  Keys({"y", "\r"});
  Keys(FleeKeys);
  Keys({"\r", "\r"});
  std::string shown = Run(BorderMarch, Join({{3, 0, 0, 0, 200, 0, 0},  // three patrols
                                             {0},
                                             KnightFlees,
                                             {0}}));  // the spell in the dungeons
  EXPECT_EQ(Count(shown, "Thou dost patrol the Kingdom's Border... "), 1);
  EXPECT_NE(shown.find("Thou art shunned as a coward for not completing thy border march.."),
            std::string::npos);
  EXPECT_NE(shown.find("Thou hast lost five turns for thy failure.."), std::string::npos);
  EXPECT_NE(shown.find("Thou art released after a spell to return to the Kingdom..."), std::string::npos);
  EXPECT_EQ(shown.find("Thou art paid"), std::string::npos);
  EXPECT_EQ(Knight.GoldInHand, 0);
  EXPECT_EQ(Knight.TurnsLeft, 0) << "6 - 1 - 1 leaves 4; five more take it to 0, no lower";
  EXPECT_EQ(News(), std::vector<std::string>{"Ann cowardly flees a Border March!"});
}

TEST_F(GuildWorkTest, RestingOvernightSavesTheKnightAndEndsTheCall) {
  Knight.HitPoints = 12;
  Knight.Whereabouts = Knight.Whereabouts2 = 255;
  // Answering n saves nothing, so record 0 keeps the HP written by Realm.
  Type({"n"});
  RestInGuild();
  EXPECT_NE(Sent().find("Dost thou remain in thy guild overnight? (y/N)NO"), std::string::npos);
  EXPECT_EQ(ReadKnight(0).HitPoints, 100) << "nothing saved";

  Type({"y"});
  // Answering y saves full HP, no turns, both Whereabouts fields at 0 and today as LastPlayed,
  // writes news, and ends the call normally.
  EXPECT_EQ(EndReasonOf([] { RestInGuild(); }), EndReason::Normal);
  EXPECT_NE(Sent().find("  You leave your Knight in the guild and let him rest..."), std::string::npos);
  KnightRecord saved = ReadKnight(0);
  EXPECT_EQ(saved.HitPoints, 100);
  EXPECT_EQ(saved.TurnsLeft, 0);
  EXPECT_EQ(saved.Whereabouts, 0);
  EXPECT_EQ(saved.Whereabouts2, 0);
  EXPECT_EQ(saved.LastPlayed, TodayJulian());
  EXPECT_EQ(News(), std::vector<std::string>{"Ann seeks refuge within his guild..."});
}

}  // namespace
