// The scrolls of the Library and the guilds: who sees which scroll, the
// writer, the reader's pages, burning and replying, and the body's limits.

#include "scrolls/Scrolls.h"

#include "RealmFixture.h"
#include "TestSupport.h"
#include "screen/LocalScreen.h"
#include "store/Store.h"

namespace {

constexpr std::uint16_t Today = 46366;  // 12 December 2026

// Sir Aldric of guild 1 is the knight at the keyboard in every test, Sir Bors shares his guild and
// Sir Cedric is in guild 2, so a guild-1 room accepts Bors as an addressee and refuses Cedric.
class ScrollTest : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    // SetUp has to run its steps in this order: the scroll files must exist before any scroll is
    // stored, and the roster is loaded after PLAYERS.VR is written so that name lookups see these
    // three knights.
    Door.DisplayMode = 0;
    EnsureScrollFiles();
    KnightRecord aldric = Someone("Sir Aldric", 1), bors = Someone("Sir Bors", 1),
                 cedric = Someone("Sir Cedric", 2);
    WriteRecords(Dir / "PLAYERS.VR", std::vector<KnightRecord>{aldric, bors, cedric}, EncodeKnight);
    LoadRoster();
    Knight = aldric;
  }
  // Every knight is stamped as last seen on Today; this is the day against which a scroll dated
  // Today - 1 is expected to fall out of the New filter.
  static KnightRecord Someone(const std::string& name, int guild) {
    KnightRecord k;
    k.Name = name;
    k.HitPoints = k.MaxHitPoints = 100;
    k.Guild = static_cast<std::uint8_t>(guild);
    k.LastPlayed = Today;
    return k;
  }
  // Stores a scroll with its body lines.
  void Scroll(ScrollIndexRecord scroll, const std::vector<std::string>& lines = {}) {
    std::string body;
    // Each body line gets ScrollLineEnd, so the lines {"x"} store x followed by one line-end byte;
    // an empty list stores an empty body.
    for (const std::string& l : lines) body += l + ScrollLineEnd;
    // Number counts from zero: the first scroll stored gets 0 and the next gets 1. ReadScrollIndex
    // counts from one, so ReadScrollIndex(2) returns the scroll numbered 1.
    scroll.Number = static_cast<std::uint16_t>(ScrollCount());
    // AppendBody runs before the index entry is added because it fills in where the body lies, and
    // the index entry then carries those offsets.
    AppendBody(body, scroll);
    AppendScrollIndex(scroll);
  }
  static ScrollIndexRecord Made(const std::string& from, const std::string& to, const std::string& title,
                                bool isPrivate = false, int area = 0) {
    ScrollIndexRecord s;
    s.From = from;
    s.To = to;
    s.Title = title;
    s.Private = isPrivate ? 1 : 0;
    s.Area = static_cast<std::uint8_t>(area);
    s.WrittenOn = Today;
    return s;
  }
  static int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    // The search restarts one past each hit, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(ScrollTest, WhoSeesWhichScroll) {
  using F = ScrollFilter;
  // All, From, To and New hold the results expected from ScrollVisible under each filter for the
  // knight at the keyboard, given the case's area and game-operator flag.
  struct Case {
    const char* What;
    ScrollIndexRecord Scroll;
    bool GameOp;
    int Area;
    bool All, From, To, New;
  } cases[] = {
      {"his own private scroll", Made("Sir Aldric", "Sir Bors", "t", true), false, 0, true, true, false,
       true},
      {"a private scroll to him, names in other case and blanks", Made(" sir bors", "SIR ALDRIC ", "t", true),
       false, 0, true, false, true, true},
      {"a private scroll between two others", Made("Sir Bors", "Sir Cedric", "t", true), false, 0, false,
       false, false, false},
      {"the same to a game operator", Made("Sir Bors", "Sir Cedric", "t", true), true, 0, true, false, false,
       true},
      {"a public scroll between two others", Made("Sir Bors", "Sir Cedric", "t"), false, 0, true, false,
       false, true},
      {"to ALL Knights: not under To", Made("Sir Bors", AllKnights, "t"), false, 0, true, false, false, true},
      {"a burned scroll to him",
       [] {
         // A lambda builds the variant inline because Made has no parameter for the burned flag or
         // the date.
         ScrollIndexRecord s = Made("Sir Bors", "Sir Aldric", "t");
         s.Burned = 1;
         return s;
       }(),
       true, 0, false, false, false, false},
      {"a scroll of another area", Made("Sir Bors", "Sir Aldric", "t", false, 1), false, 0, false, false,
       false, false},
      {"the same in its own area", Made("Sir Bors", "Sir Aldric", "t", false, 1), false, 1, true, false, true,
       true},
      {"an old scroll is not new",
       [] {
         ScrollIndexRecord s = Made("Sir Bors", "Sir Aldric", "t");
         s.WrittenOn = Today - 1;
         return s;
       }(),
       false, 0, true, false, true, false},
  };
  for (const Case& c : cases) {
    // Knight persists from case to case, so the flag is set afresh each time.
    Knight.GameOp = c.GameOp;
    EXPECT_EQ(ScrollVisible(c.Area, F::All, c.Scroll), c.All) << c.What;
    EXPECT_EQ(ScrollVisible(c.Area, F::From, c.Scroll), c.From) << c.What;
    EXPECT_EQ(ScrollVisible(c.Area, F::To, c.Scroll), c.To) << c.What;
    EXPECT_EQ(ScrollVisible(c.Area, F::New, c.Scroll), c.New) << c.What;
  }
}

TEST_F(ScrollTest, TheEntryGreetingCountsOnlyScrollsTheKnightMaySee) {
  // Area 0 holds a private scroll between two other knights, a scroll to all knights and a burned
  // one. None of these counts for Aldric, while the guild scroll to him makes area 1 true.
  EXPECT_FALSE(HasScrollsFor(0));
  Scroll(Made("Sir Bors", "Sir Cedric", "secret", true));
  Scroll(Made("Sir Bors", AllKnights, "to all"));
  ScrollIndexRecord burned = Made("Sir Bors", "Sir Aldric", "burned");
  burned.Burned = 1;
  Scroll(burned);
  Scroll(Made("Sir Bors", "Sir Aldric", "guild", true, 1));
  EXPECT_FALSE(HasScrollsFor(0));
  EXPECT_TRUE(HasScrollsFor(1));
  Knight = Someone("Sir Cedric", 2);
  // Cedric counts the private scroll because it is addressed to him.
  EXPECT_TRUE(HasScrollsFor(0));
  Knight = Someone("Sir Dunstan", 0);
  Knight.GameOp = 1;
  EXPECT_FALSE(HasScrollsFor(0)) << "only scrolls addressed to him count, even for a game operator";
}

TEST_F(ScrollTest, AScrollToAllKnightsIsNeverPrivate) {
  // A bare Return at the first prompt addresses ALL Knights. The \x9F bytes are dropped from typed
  // lines, the empty line ends the editor, and S saves.
  Type({"\r", "Hail\x9F to all\r", "First line\r", "Sec\x9Fond\r", "\r", "S", "\r"});
  WriteScroll(0);
  std::string shown = Sent();
  EXPECT_EQ(shown.find("Is this scroll PRIVATE?"), std::string::npos);
  ASSERT_EQ(ScrollCount(), 1);
  ScrollIndexRecord s = ReadScrollIndex(1);
  EXPECT_EQ(s.From, "Sir Aldric");
  EXPECT_EQ(s.To, "ALL Knights");
  EXPECT_EQ(s.Private, 0);
  EXPECT_EQ(s.Title, "Hail to all") << "the line-end byte never enters a typed line";
  EXPECT_EQ(s.WrittenOn, Today);
  EXPECT_EQ(s.Number, 0);
  EXPECT_EQ(ReadBody(s),
            "First line\x9F"
            "Second\x9F");
  EXPECT_EQ(s.BodyStart, 0);
  // 18 bytes: "First line" is 10, "Second" is 6, plus one line-end byte after each.
  EXPECT_EQ(s.BodyEnd, 18);
}

TEST_F(ScrollTest, WritingToAKnight) {
  Scroll(Made("Sir Bors", AllKnights, "earlier"), {"x"});
  const auto bodyBefore = ReadBytes(Dir / "MESSAGE.VR");
  // The name is typed in lower case. The first Return answers the PRIVATE question and the second,
  // an empty line, ends the body at once.
  Type({"sir bors\r", "Of the tourney\r", "\r", "\r", "S", "\r"});
  WriteScroll(0);
  EXPECT_NE(Sent().find("(PRIVATE)"), std::string::npos);
  ASSERT_EQ(ScrollCount(), 2);
  ScrollIndexRecord s = ReadScrollIndex(2);
  EXPECT_EQ(s.To, "Sir Bors") << "the name as the roster has it";
  EXPECT_EQ(s.Private, 1) << "Return answers yes";
  EXPECT_EQ(s.Number, 1);
  // The new body is placed at the end of MESSAGE.VR, after the earlier scroll's bytes.
  EXPECT_EQ(s.BodyStart, static_cast<std::int32_t>(bodyBefore.size()));
  EXPECT_EQ(s.BodyEnd, s.BodyStart) << "an empty body";

  // N makes it public, and B at the end burns the draft instead of saving it.
  Type({"Sir Bors\r", "Public\r", "n", "a line\r", "\r", "B", "\r"});
  WriteScroll(0);
  EXPECT_NE(Sent().find("Thou dost set a torch upon the scroll.."), std::string::npos);
  EXPECT_EQ(ScrollCount(), 2) << "a burned draft stores nothing";

  Type({"Sir Nobody\r", "\r"});
  WriteScroll(0);
  EXPECT_NE(Sent().find(" That Knight was not found in the Barracks... "), std::string::npos);
  Type({"Sir Cedric\r", "\r"});
  // Cedric belongs to guild 2, so guild 1's room refuses him before any title is asked.
  WriteScroll(1);
  EXPECT_NE(Sent().find(" That Knight is not a member of this guild... "), std::string::npos);
  EXPECT_EQ(ScrollCount(), 2);
  EXPECT_EQ(ReadBytes(Dir / "MESSAGE.VR").size(), bodyBefore.size());
}

TEST_F(ScrollTest, EveryLineOfTheEditorEndsItsRow) {
  // A full line ended with Return, a line whose last word carries over, the
  // carried word ended with Return, and the empty line that ends the editor.
  const std::string full(70, 'f');
  // 75 characters are more than the 70 that fit a row, so the last word wraps to the next editor
  // line.
  const std::string wrapped = std::string(66, 'a') + " bbbbbbbb";  // 75 characters
  Type({"\r", "Rows\r", full + "\r", wrapped + "\r", "\r", "S", "\r"});
  WriteScroll(0);
  const std::string shown = Sent();
  EXPECT_NE(shown.find("01: " + full + "\r\n02: "), std::string::npos) << "02: starts a row of its own";

  int first = 1;
  while (first < 25 && ScreenRowText(first).rfind("01: ", 0) != 0) ++first;
  ASSERT_LT(first, 22) << "the editor's first line is on the screen";
  const std::string rows[] = {"01: " + full, "02: " + std::string(66, 'a'), "03: bbbbbbbb", "04:"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ScreenRowText(first + i), rows[i]) << "row " << first + i;

  ScrollIndexRecord s = ReadScrollIndex(1);
  // The carried word is stored as a line of its own, so the body holds three lines, each ending in
  // the line-end byte.
  EXPECT_EQ(ReadBody(s), full + "\x9F" + std::string(66, 'a') + "\x9F" + "bbbbbbbb\x9F");
}

TEST_F(ScrollTest, TheBodyNeverPassesItsLimit) {
  const std::string full(70, 'w');
  std::vector<std::string> keys = {"\r", "Long\r"};
  // Each full line costs 71 bytes with its line-end byte: 98 lines make 6958, while 99 would make
  // 7029 and pass the limit.
  for (int i = 0; i < 100; ++i) keys.push_back(full + "\r");
  keys.push_back("S");
  keys.push_back("\r");
  for (const std::string& k : keys) Type({k});
  WriteScroll(0);
  Sent();
  ScrollIndexRecord s = ReadScrollIndex(1);
  EXPECT_LE(s.BodyEnd - s.BodyStart, static_cast<std::int32_t>(MaxScrollBody));
  EXPECT_EQ(BodyLines(ReadBody(s)).size(), 98u) << "98 full lines fit in 7000 bytes, a 99th could not";
  // Keys the writer left unread are dropped so they do not feed the next call.
  Script.Input.clear();

  // Bodies that point outside MESSAGE.VR, or run longer than the limit.
  const std::string big(9000, 'z');
  ScrollIndexRecord longer = Made("Sir Bors", AllKnights, "long");
  AppendBody(big, longer);
  // The file holds all 9000 bytes, but ReadBody returns only MaxScrollBody of them.
  EXPECT_EQ(ReadBody(longer).size(), MaxScrollBody);
  const std::int32_t size = static_cast<std::int32_t>(ReadBytes(Dir / "MESSAGE.VR").size());
  for (auto [start, end] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {size - 5, size + 1}, {size + 10, size + 20}, {-4, 3}, {20, 10}}) {
    ScrollIndexRecord bad = longer;
    bad.BodyStart = start;
    bad.BodyEnd = end;
    EXPECT_EQ(ReadBody(bad), "") << start << ".." << end;
  }
}

TEST_F(ScrollTest, TheReaderShowsAPrivateScrollToNoOtherKnight) {
  Scroll(Made("Sir Bors", "Sir Cedric", "A private matter", true), {"secret words"});
  Scroll(Made("Sir Bors", AllKnights, "Open news"), {"for all"});
  // Each filter: the one public scroll shown (Return for the next), or none.
  for (const auto& keys : std::vector<std::vector<std::string>>{
           {"a", "\r", "\r", "q"}, {"f", "\r", "q"}, {"t", "\r", "q"}, {"n", "\r", "\r", "q"}}) {
    for (const std::string& k : keys) Type({k});
    ReadScrolls(0);
    std::string shown = Sent();
    EXPECT_EQ(shown.find("A private matter"), std::string::npos) << keys[0];
    EXPECT_EQ(shown.find("secret words"), std::string::npos) << keys[0];
  }
  // Burning a scroll he did not write and that is not his: refused.
  Type({"a", "b", "\r", "\r", "q"});
  ReadScrolls(0);
  std::string shown = Sent();
  EXPECT_NE(shown.find("Open news"), std::string::npos);
  EXPECT_EQ(shown.find("[B]urn Scroll"), std::string::npos) << "not offered";
  EXPECT_NE(shown.find("   Thou has not the power to burn this scroll.. "), std::string::npos);
  EXPECT_EQ(ReadScrollIndex(2).Burned, 0);

  // Its addressee and a game operator see it.
  Knight = Someone("Sir Cedric", 2);
  // As addressee, Cedric finds the private scroll under T.
  Type({"t", "\r", "\r", "q"});
  ReadScrolls(0);
  EXPECT_NE(Sent().find("A private matter"), std::string::npos);
  Knight = Someone("Sir Dunstan", 0);
  Knight.GameOp = 1;
  Type({"a", "s", "q"});
  ReadScrolls(0);
  EXPECT_NE(Sent().find("        (PRIVATE)"), std::string::npos);
}

TEST_F(ScrollTest, BurningHidesTheScrollAndKeepsItsBody) {
  Scroll(Made("Sir Bors", "Sir Aldric", "Burn me", true), {"ashes"});
  const auto body = ReadBytes(Dir / "MESSAGE.VR");
  // The private scroll is burned under T. The reader is then left with Returns, and A reads all
  // again, where the burned scroll no longer shows.
  Type({"t", "b", "\r", "\r", "a", "\r", "q"});
  ReadScrolls(0);
  std::string shown = Sent();
  EXPECT_NE(shown.find("[B]urn Scroll"), std::string::npos) << "offered to the addressee";
  EXPECT_NE(shown.find("   Scroll burned.... "), std::string::npos);
  EXPECT_EQ(ReadScrollIndex(1).Burned, 1);
  EXPECT_EQ(Occurrences(shown, "Burn me"), 1) << "the second pass shows it no more";
  EXPECT_NE(shown.find("There be not one scroll here to read.."), std::string::npos);
  // Burning only sets the index flag, and the body bytes stay untouched.
  EXPECT_EQ(ReadBytes(Dir / "MESSAGE.VR"), body);
}

TEST_F(ScrollTest, AReplyKeepsTheTitleAndGoesToTheWriter) {
  Scroll(Made("Sir Bors", AllKnights, "Of dragons"), {"Who has seen one?"});
  Scroll(Made("Sir Bors", AllKnights, "Second"));
  // Reply to the first, then the reader goes on to the second.
  Type({"a", "r", "\r", "I have.\r", "\r", "S", "\r", "s"});
  ReadScrolls(0);
  std::string shown = Sent();
  EXPECT_NE(shown.find("Second"), std::string::npos) << "the reader went on after the reply";
  ASSERT_EQ(ScrollCount(), 3);
  ScrollIndexRecord reply = ReadScrollIndex(3);
  EXPECT_EQ(reply.To, "Sir Bors");
  EXPECT_EQ(reply.Title, "Of dragons");
  EXPECT_EQ(reply.Private, 1);
  EXPECT_EQ(ReadBody(reply), "I have.\x9F");
}

TEST_F(ScrollTest, TheMorePromptAfterSeventeenLinesThenEveryTwentyTwo) {
  struct Case {
    int Lines;
    int Prompts;
  } cases[] = {{16, 0}, {17, 1}, {38, 1}, {39, 2}, {61, 3}};
  for (const Case& c : cases) {
    // Removing the index leaves each case with one scroll to read. MESSAGE.VR keeps growing, but
    // the new index entry points at the latest body.
    std::remove((Dir / "MSGSIDX.VR").c_str());
    EnsureScrollFiles();
    std::vector<std::string> lines;
    for (int i = 1; i <= c.Lines; ++i) lines.push_back("line " + std::to_string(i));
    Scroll(Made("Sir Bors", AllKnights, "Long"), lines);
    Type({"a"});
    for (int i = 0; i < c.Prompts; ++i) Type({"y"});
    Type({"s"});  // S leaves the reader at once
    ReadScrolls(0);
    std::string shown = Sent();
    EXPECT_EQ(Occurrences(shown, "MORE? (Y/n) "), c.Prompts) << c.Lines;
    // With every prompt answered Y, the last line is always shown.
    EXPECT_NE(shown.find("line " + std::to_string(c.Lines) + "\r\n"), std::string::npos) << c.Lines;
  }
  // N at the prompt stops the body.
  Type({"a", "n", "s"});
  ReadScrolls(0);
  std::string shown = Sent();
  EXPECT_NE(shown.find("line 17\r\n"), std::string::npos);
  EXPECT_EQ(shown.find("line 18\r\n"), std::string::npos);
}

TEST_F(ScrollTest, AGuildRoomShowsOnlyItsOwnScrolls) {
  Scroll(Made("Sir Bors", AllKnights, "Library scroll"));
  Scroll(Made("Sir Bors", "Sir Aldric", "Our guild", false, 1));
  Scroll(Made("Sir Cedric", "Sir Aldric", "Their guild", false, 2));
  // Even as a game operator, Aldric sees neither the Library's scroll nor guild 2's scroll from
  // guild 1's room.
  Knight.GameOp = 1;
  // Under A, T and N the guild's one scroll is shown; F finds none.
  for (const auto& keys : std::vector<std::vector<std::string>>{
           {"a", "\r", "\r", "q"}, {"t", "\r", "\r", "q"}, {"n", "\r", "\r", "q"}, {"f", "\r", "q"}}) {
    for (const std::string& k : keys) Type({k});
    ReadScrolls(1);
    std::string shown = Sent();
    EXPECT_EQ(shown.find("Library scroll"), std::string::npos) << keys[0];
    EXPECT_EQ(shown.find("Their guild"), std::string::npos) << keys[0];
  }
  Type({"a", "\r", "\r", "q"});
  ReadScrolls(1);
  EXPECT_NE(Sent().find("Our guild"), std::string::npos);
}

TEST_F(ScrollTest, TheReaderMenu) {
  // The one Return finds an empty board and returns without waiting for Q.
  Type({"\r"});
  ReadScrolls(0);
  EXPECT_NE(Sent().find("There be not one scroll here to read.."), std::string::npos) << "no scrolls at all";

  Scroll(Made("Sir Bors", AllKnights, "Hello"));
  Type({"\r", "q"});
  ReadScrolls(0);
  std::string shown = Sent();
  EXPECT_EQ(Occurrences(shown, "Thou art Reading Scrolls"), 2)
      << "Return as the first choice draws the menu again";
  EXPECT_EQ(shown.find("Hello"), std::string::npos);

  // After the first reading, each further Return at the menu repeats A, so Hello is shown twice
  // before Q.
  Type({"a", "\r", "\r", "\r", "\r", "\r", "q"});
  ReadScrolls(0);
  EXPECT_EQ(Occurrences(Sent(), "Hello"), 2) << "Return reads again with the filter chosen last";
}

TEST_F(ScrollTest, TheLibraryAndAGuildsRoomWriteToTheirOwnArea) {
  // In the Library, S writes and a bare Return addresses all knights. The guild room's writer
  // below asks for a name and the PRIVATE answer N.
  Type({"s", "\r", "To the realm\r", "\r", "S", "\r", "q"});
  LibraryMenu();
  EXPECT_NE(Sent().find("Ye Library of Scrolls"), std::string::npos);
  Type({"s", "Sir Bors\r", "For the order\r", "n", "\r", "S", "\r", "q"});
  GuildScrollMenu(1);
  EXPECT_NE(Sent().find("The Scrolls of Thy Guild"), std::string::npos);
  ASSERT_EQ(ScrollCount(), 2);
  EXPECT_EQ(ReadScrollIndex(1).Area, 0);
  EXPECT_EQ(ReadScrollIndex(2).Area, 1);
  EXPECT_EQ(ReadScrollIndex(2).To, "Sir Bors");
}

}  // namespace
