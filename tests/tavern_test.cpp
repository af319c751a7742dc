// The tavern through a scripted caller in plain text, against small foe
// catalogues and tale files in a scratch directory: food and drink, the
// closing tavern, the drunken foe, the tales and their file, and the brawl.

#include "tavern/Tavern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RealmFixture.h"
#include "TestSupport.h"
#include "combat/Battle.h"
#include "random/Random.h"
#include "screen/LocalScreen.h"
#include "store/Store.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

// Builds a foe with fixed hit points 30, offense 0 and defense 10, so only the name, level and
// FoeKind vary between tests. FoeKind defaults to 1.
FoeRecord Foe(const std::string& name, int level, int kind = 1) {
  FoeRecord f;
  f.Name = name;
  f.Level = static_cast<std::uint8_t>(level);
  f.HitPoints = 30;
  f.Offense = 0;
  f.Defense = 10;
  f.FoeKind = static_cast<std::uint8_t>(kind);
  return f;
}

// Builds a told tale: Free 0 marks the slot as used, only Lines[1] is filled, and ToldOn is fixed
// at 46000.
TaleRecord Tale(const std::string& teller, const std::string& firstLine) {
  TaleRecord t;
  t.Free = 0;
  t.Teller = teller;
  t.Lines[1] = firstLine;
  t.ToldOn = 46000;
  return t;
}

class TavernTest : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    // With DisplayMode 0 the expected output below is matched byte for byte, using code page 437
    // box sides (\xB3).
    Door.DisplayMode = 0;
    ScriptRandom({});
    Knight.Name = "Sir Tobias";
    Knight.Level = 1;
    Knight.TurnsLeft = 5;
    Knight.GoldInHand = 100;
    Knight.HitPoints = Knight.MaxHitPoints = 100;
    Knight.Fatigue = 10;
    for (AttributeTriple* a : {&Knight.Strength, &Knight.Dexterity, &Knight.Wisdom, &Knight.Constitution})
      *a = {10, 0, 0};
    Knight.Charisma = {0, 0, 0};  // no drunken foe ever comes, and no draw is made for one
    // The catalogue always has one foe, so any foe roll in a test can only bring the sailor unless
    // the test rewrites the file.
    WriteFoes({Foe("Brawling Sailor", 1)});
  }
  // LoadFoes runs after the write so that the in-memory catalogue matches the file the test just
  // wrote.
  void WriteFoes(const std::vector<FoeRecord>& foes) {
    WriteRecords(Dir / "ENEMIES.VR", foes, EncodeFoe);
    LoadFoes();
  }
  void WriteTales(const std::vector<TaleRecord>& tales) {
    WriteRecords(Dir / "VRTALES.VR", tales, EncodeTale);
  }
  // Only whole records are decoded, and trailing bytes shorter than a record are ignored. For
  // example, ten records plus 20 bytes give ten tales.
  std::vector<TaleRecord> TalesOnDisk() {
    std::vector<std::uint8_t> bytes = ReadBytes(Dir / "VRTALES.VR");
    std::vector<TaleRecord> tales;
    for (std::size_t at = 0; at + TaleRecordSize <= bytes.size(); at += TaleRecordSize)
      tales.push_back(
          DecodeTale(std::span<const std::uint8_t, TaleRecordSize>(bytes.data() + at, TaleRecordSize)));
    return tales;
  }
  // Runs a screen with these keys; every key must be used.
  template <class Screen>
  std::string Play(Screen screen, std::initializer_list<std::string> keys) {
    DoorHarness::Play(keys, screen);
    return Sent();
  }
};

// ------------------------------------------------------- food and drink --

TEST_F(TavernTest, FoodAndDrinkCostTheirPriceAndHealUpToTheMaximum) {
  // Draws is the exact script of random values a purchase must use. The After fields are the
  // knight's state once the purchase is done.
  struct Case {
    const char* What;
    bool Drink;
    const char* Key;
    int Gold, HitPoints, Fatigue;
    std::vector<int> Draws;
    int GoldAfter, HitPointsAfter, FatigueAfter;
    const char* Says;
  };
  // Each heal is the draw plus one, capped at MaxHitPoints. Soup's 59 heals 60 (10 to 70), water's
  // 1 heals 2 (50 to 52), and the steak's 399 would heal 400 but stops at 100. At full health, or
  // without the price, no draw is made.
  const Case cases[] = {
      {"bread at full health", false, "1", 100, 100, 5, {}, 90, 100, 5, "consume thy Bread"},
      {"dragon steak with just its price, one below the maximum",
       false,
       "9",
       200,
       99,
       5,
       {399},
       0,
       100,
       5,
       "consume thy Dragon Steak"},
      {"soup heals up to twice its price", false, "5", 35, 10, 5, {59}, 5, 70, 5, "consume thy Soup"},
      {"beef with one gold too few",
       false,
       "8",
       49,
       10,
       5,
       {},
       49,
       10,
       5,
       " Thou hast not the gold to buy the food with... "},
      {"ale for a tired knight at full health", true, "6", 10, 100, 2, {}, 0, 100, 10, "down thy Ale"},
      {"water heals up to its price", true, "1", 3, 50, 4, {1}, 1, 52, 10, "down thy Water"},
      {"dragon milk with one gold too few",
       true,
       "9",
       99,
       50,
       4,
       {},
       99,
       50,
       4,
       " Thou hast not the gold to buy the drink with... "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Knight.GoldInHand = c.Gold;
    Knight.HitPoints = static_cast<std::int16_t>(c.HitPoints);
    Knight.Fatigue = static_cast<std::uint8_t>(c.Fatigue);
    // Each case starts from its own exact script, and DrewExactly checks afterwards that the
    // purchase drew just those values.
    ScriptExactly(c.Draws, 0);
    // The keys are the item, return at the pause, and q to leave the price list.
    std::string shown = Play(c.Drink ? OrderDrink : EatGrub, {c.Key, "\r", "q"});
    EXPECT_TRUE(DrewExactly());
    EXPECT_EQ(Knight.GoldInHand, c.GoldAfter);
    EXPECT_EQ(Knight.HitPoints, c.HitPointsAfter);
    EXPECT_EQ(Knight.Fatigue, c.FatigueAfter);
    EXPECT_EQ(Knight.TurnsLeft, 5) << "buying takes no turn";
    EXPECT_NE(shown.find(c.Says), std::string::npos) << shown;
    // "Feel healthier" must appear exactly when the knight was hurt and gold was actually spent.
    EXPECT_EQ(shown.find(" Thou dost feel healthier! ") != std::string::npos,
              c.HitPoints < 100 && c.GoldAfter < c.Gold);
  }
}

TEST_F(TavernTest, ThePriceListsShowEachRowInTheBox) {
  std::string shown = Play(EatGrub, {"q"});
  // A row is the box side, two spaces, the key, the name padded to 20, the price right-aligned in
  // 10, then " Gold" and the other box side.
  EXPECT_NE(shown.find("\xB3  [9]" + PadRight("Dragon Steak", 20) + PadLeft("200", 10) + " Gold\xB3"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("\xB3  [Q]" + PadRight("uit to Courtyard", 35) + "\xB3"), std::string::npos);
  shown = Play(OrderDrink, {"\r", "q"});
  // A bare return draws the list a second time, so the title appears twice before q leaves.
  EXPECT_EQ(Count(shown, "Ye Tavern's Juices"), 2) << "Return draws the list again";
  EXPECT_NE(shown.find("\xB3  [2]" + PadRight("Goat's Milk", 20) + PadLeft("5", 10) + " Gold\xB3"),
            std::string::npos);
}

// ------------------------------------------------------------ the menu --

TEST_F(TavernTest, TheClosingTavernTakesTheKeysAndDoesNothing) {
  // No turns left makes the tavern a closing one. The charisma and script below show that even so,
  // no foe is rolled for.
  Knight.TurnsLeft = 0;
  Knight.HitPoints = 50;
  Knight.Charisma = {10, 0, 0};
  ScriptRandom({0, 9, 0, 0, 0});  // would bring the sailor at once, were he rolled for
  std::string shown = Play(TavernMenu, {"g", "f", "o", "s", "l", "\r", "q"});
  // All five scripted draws must remain unused.
  EXPECT_EQ(ScriptedDrawsLeft(), 5u) << "no drunken foe is rolled for";
  EXPECT_EQ(Count(shown, "The Tavern is closing for the night..."), 6) << "the closing line on every drawing";
  EXPECT_NE(shown.find(CentreLine("The Tavern is closing for the night... ", 42) + "\r\n"),
            std::string::npos);
  // The searched fragments omit each choice's first letter, so they match whatever bracketed key
  // comes before it.
  for (const char* closed : {"amble Some Gold", "eed thy Knight", "rder a Drink", "tart a Fight",
                             "Ye Tavern's Grub", "Ye GAMBLER'S CORNER", "Tavern Brawl", "Drunken Foe"})
    EXPECT_EQ(shown.find(closed), std::string::npos) << closed;
  EXPECT_NE(shown.find("isten to Tales"), std::string::npos);
  EXPECT_NE(shown.find("ell a Tale"), std::string::npos);
  EXPECT_NE(shown.find(" There are no tales to be heard . . . "), std::string::npos) << "L still works";
  EXPECT_EQ(Knight.GoldInHand, 100);
  EXPECT_EQ(Knight.HitPoints, 50);
}

TEST_F(TavernTest, TheOpenTavernListsEveryChoice) {
  std::string shown = Play(TavernMenu, {"q"});
  EXPECT_EQ(shown.find("closing"), std::string::npos);
  for (const char* row :
       {"[L]isten to Tales", "[G]amble Some Gold", "[S]tart a Fight", "[Q]uit to Courtyard"})
    EXPECT_NE(shown.find("\xB3  " + PadRight(row, 38) + "\xB3"), std::string::npos) << row;
  // The menu echoes the pressed key after the prompt.
  EXPECT_NE(shown.find("   Thy Choice? Q"), std::string::npos) << "the key is echoed";
}

TEST_F(TavernTest, TheDrunkenFoeIsRolledForFromTheSecondDrawingOn) {
  Knight.Charisma = {10, 0, 0};
  // Each roll: avoid = 9 + 5 against a chance of 0, so nobody comes.
  ScriptRandom({9, 0, 9, 0, 9, 0});
  Play(TavernMenu, {"q"});
  // The first drawing must use none of the six draws.
  EXPECT_EQ(ScriptedDrawsLeft(), 6u) << "the first drawing brings no roll";
  // The two ? keys cause two redrawings. Each rolls once with two draws, leaving 6 − 4 = 2.
  Play(TavernMenu, {"?", "?", "q"});
  EXPECT_EQ(ScriptedDrawsLeft(), 2u) << "the second and third drawings roll";
}

TEST_F(TavernTest, TheDrunkenFoeMayBeFledNotEscapedAndCostsNoTurn) {
  Knight.Charisma = {10, 0, 0};
  Knight.GameOp = 1;        // quits the fight
  ScriptRandom({0, 9, 0});  // avoid 0 + 5 < 9: the sailor (the only foe) comes
  // The keys are ? to redraw and roll, returns through the fight's pauses, then q and q.
  std::string shown = Play(TavernMenu, {"?", "\r", "\r", "q", "q"});
  EXPECT_EQ(Count(shown, "A Drunken Foe Challenges Thee!!!"), 1);
  EXPECT_NE(shown.find("Brawling Sailor"), std::string::npos);
  EXPECT_NE(shown.find(" Thy Battle Choice? (A,P,D,F,Q,S,"), std::string::npos) << "flight, but no moving";
  // The fight with the drunken foe leaves TurnsLeft unchanged.
  EXPECT_EQ(Knight.TurnsLeft, 5) << "the drunken foe costs no turn";
}

// ------------------------------------------------------------ the tales --

TEST_F(TavernTest, ATaleOfTenLinesEndsByItselfAndCarriesItsTeller) {
  for (int i = 1; i <= 10; ++i) Type({"Line " + std::to_string(i) + "\r"});
  std::string shown = Play(TellTale, {"\r", "\r"});
  EXPECT_EQ(shown.find("11: "), std::string::npos);
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(ScreenRowText(3 + i), PadLeft(IntToStr(i), 2, '0') + ": Line " + std::to_string(i))
        << "each on its own row";
  // Return takes the default and echoes Yes on row 14, just below the tenth line.
  EXPECT_EQ(ScreenRowText(14), "  Save this Tale? (Y/n) Yes");

  std::vector<TaleRecord> tales = TalesOnDisk();
  ASSERT_EQ(tales.size(), 10u) << "the missing file was made";
  EXPECT_EQ(tales[0].Free, 0);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(tales[0].Lines[i], "Line " + std::to_string(i));
  EXPECT_EQ(tales[0].Teller, "Sir Tobias");
  EXPECT_EQ(tales[0].ToldOn, TodayJulian());
  // A tale file that was missing is made with ten records, and only the first holds the new tale.
  for (std::size_t i = 1; i < tales.size(); ++i) EXPECT_NE(tales[i].Free, 0) << i;
}

TEST_F(TavernTest, AFullLinePassesItsLastWordOnAndAnEmptyLineEndsTheTale) {
  const std::string first = std::string(66, 'a') + " bbbbbbbb";  // 75 characters
  std::string shown = Play(TellTale, {first + "\r", "\r", "\r", "n"});
  EXPECT_EQ(ScreenRowText(4), "01: " + std::string(66, 'a'));
  EXPECT_EQ(ScreenRowText(5), "02: bbbbbbbb");
  EXPECT_EQ(ScreenRowText(6), "03:");
  TaleRecord tale = TalesOnDisk().at(0);
  EXPECT_EQ(tale.Lines[1], std::string(66, 'a'));
  EXPECT_EQ(tale.Lines[2], "bbbbbbbb");
  for (int i = 3; i <= 10; ++i) EXPECT_EQ(tale.Lines[i], "") << i;
  EXPECT_EQ(tale.Teller, " An Anonymous Knight ");
}

TEST_F(TavernTest, EveryLineOfATaleEndsItsRowThoughTheSysopHidesTheCallersScreen) {
  // The sysop's Alt+D in a door call stops mirroring the caller's screen on
  // the local one: the caller's rows must not depend on it.
  Door.MirrorOn = false;
  const std::string full(70, 'f');
  // The keys are line one, a 70-character line, an empty line ending the tale, y to save, and y to
  // attach the name.
  const std::string shown = Play(TellTale, {"Line one\r", full + "\r", "\r", "y", "y"});
  // Each row must end with its own \r\n even with mirroring off.
  EXPECT_NE(shown.find("01: Line one\r\n02: " + full + "\r\n03: \r\n  Save this Tale? (Y/n) Yes"),
            std::string::npos)
      << shown;
  TaleRecord tale = TalesOnDisk().at(0);
  EXPECT_EQ(tale.Lines[1], "Line one");
  EXPECT_EQ(tale.Lines[2], full);
}

TEST_F(TavernTest, AnEmptyTaleToldAnonymouslyIsKeptAndHeard) {
  // An empty first line ends the tale at once. It is saved anyway, with no name attached.
  Play(TellTale, {"\r", "y", "n"});
  TaleRecord tale = TalesOnDisk().at(0);
  EXPECT_EQ(tale.Free, 0);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(tale.Lines[i], "");
  std::string shown = Play(ListenToTales, {"n"});
  std::string emptyLines;
  for (int i = 0; i < 12; ++i) emptyLines += "\r\n";  // ten empty lines, then two line ends
  EXPECT_NE(shown.find(" A Tale from  An Anonymous Knight \r\n" + emptyLines + " [N]ext"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find(" [N]ext    [S]top ? "), std::string::npos);
}

TEST_F(TavernTest, ATaleNotSavedLeavesTheFileAlone) {
  // The file holds only two records. Declining to save must leave it byte-identical rather than
  // padded to ten.
  WriteTales({Tale("Old Ned", "Once upon a time"), TaleRecord{}});
  const auto before = ReadBytes(Dir / "VRTALES.VR");
  std::string shown = Play(TellTale, {"A tale\r", "\r", "n"});
  EXPECT_NE(shown.find("  Save this Tale? (Y/n) No"), std::string::npos);
  EXPECT_EQ(ReadBytes(Dir / "VRTALES.VR"), before);
}

TEST(TaleSlots, TheFirstFreeRecordElseOneOfTheFirstNine) {
  std::array<TaleRecord, TalesInFile> tales;
  for (TaleRecord& t : tales) t.Free = 0;
  tales[6].Free = 1;
  tales[3].Free = 255;
  ScriptExactly({}, 0);
  // The lowest free index wins, whatever its non-zero Free value: 3 comes before 6, and no draw is
  // made.
  EXPECT_EQ(SlotForNewTale(tales), 3) << "any non-zero Free byte is free";
  EXPECT_TRUE(DrewExactly());
  tales[3].Free = tales[6].Free = 0;
  for (int draw = 0; draw < 30; ++draw) {
    ScriptRandom({draw});
    // With every slot used, the slot is the draw modulo 9: a draw of 9 gives 0 and 17 gives 8, so
    // index 9 is never chosen.
    EXPECT_EQ(SlotForNewTale(tales), draw % 9) << "the tenth is never overwritten";
  }
}

TEST_F(TavernTest, ANewTaleInAFullFileReplacesOneOfTheFirstNine) {
  std::vector<TaleRecord> full;
  for (int i = 0; i < 10; ++i)
    full.push_back(Tale("Teller " + std::to_string(i), "Tale " + std::to_string(i)));
  WriteTales(full);
  // A scripted draw of 8 picks slot 8 in the full file. The keys are the line, an empty line, and
  // returns for save and name.
  ScriptExactly({8}, 0);
  Play(TellTale, {"Newest\r", "\r", "\r", "\r"});
  EXPECT_TRUE(DrewExactly());
  std::vector<TaleRecord> tales = TalesOnDisk();
  ASSERT_EQ(tales.size(), 10u);
  EXPECT_EQ(tales[8].Lines[1], "Newest");
  EXPECT_EQ(tales[9], full[9]);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(tales[static_cast<std::size_t>(i)], full[static_cast<std::size_t>(i)]);
}

TEST_F(TavernTest, TheTaleFileIsMadeWholeWithoutLosingATale) {
  const auto free = EncodeTale(TaleRecord{});
  const auto told = EncodeTale(Tale("Old Ned", "Once upon a time"));
  std::vector<const RecordBytes<TaleRecordSize>*> ten(10, &told), twelve(12, &told);
  struct Case {
    const char* What;
    std::vector<std::uint8_t> Before;  // empty: no file
    bool Missing;
    std::vector<std::uint8_t> After;
  };
  // Concatenates the listed encoded records, then appends extra zero bytes to make a broken
  // trailing record.
  auto many = [&](const std::vector<const RecordBytes<TaleRecordSize>*>& list, std::size_t extra = 0) {
    std::vector<std::uint8_t> bytes;
    for (const auto* r : list) bytes.insert(bytes.end(), r->begin(), r->end());
    bytes.insert(bytes.end(), extra, 0);
    return bytes;
  };
  std::vector<const RecordBytes<TaleRecordSize>*> short3 = {&free, &told, &free};
  std::vector<const RecordBytes<TaleRecordSize>*> completed = short3;
  completed.resize(10, &free);
  // A missing or empty file becomes ten free records, and a short file is padded with free records
  // up to ten. A partial trailing record is cut off, while twelve whole records stay twelve.
  const Case cases[] = {
      {"missing", {}, true, many(std::vector<const RecordBytes<TaleRecordSize>*>(10, &free))},
      {"empty", {}, false, many(std::vector<const RecordBytes<TaleRecordSize>*>(10, &free))},
      {"three records", many(short3), false, many(completed)},
      {"three records and a broken fourth", many(short3, 300), false, many(completed)},
      {"ten tales and a broken eleventh", many(ten, 20), false, many(ten)},
      {"twelve whole records", many(twelve), false, many(twelve)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Removes the previous case's file so each case starts from its own Before bytes.
    std::remove((Dir / "VRTALES.VR").c_str());
    if (!c.Missing) WriteBytes(Dir / "VRTALES.VR", c.Before);
    EnsureTaleFile();
    EXPECT_EQ(ReadBytes(Dir / "VRTALES.VR"), c.After);
  }
}

TEST_F(TavernTest, TalesAreHeardInFileOrderWithOnlyPrintableCharacters) {
  // The free records around the two tales must be skipped, and the tales heard in file order. ESC
  // and BEL are dropped, the whole "[2J" sequence goes, and \x9b is kept as a code page 437
  // character.
  WriteTales({TaleRecord{}, Tale("Old Ned", "\x1b[2JThe \x07wolf\x9b"), TaleRecord{},
              Tale("Wren", "Second tale"), TaleRecord{}, TaleRecord{}, TaleRecord{}, TaleRecord{},
              TaleRecord{}, TaleRecord{}});
  std::string shown = Play(ListenToTales, {"\r", "n"});
  EXPECT_EQ(Count(shown, " A Tale from "), 2);
  EXPECT_LT(shown.find("Old Ned"), shown.find("Wren"));
  EXPECT_NE(shown.find("The wolf\x9b\r\n"), std::string::npos)
      << "control characters are dropped, code page 437 kept";
  EXPECT_EQ(shown.find("[2J"), std::string::npos) << "a control sequence goes whole";
  EXPECT_EQ(shown.find('\x1b'), std::string::npos);
  EXPECT_EQ(shown.find('\x07'), std::string::npos);

  shown = Play(ListenToTales, {"s"});
  EXPECT_EQ(Count(shown, " A Tale from "), 1) << "S stops the reading";

  // A file of ten free records counts as having no tales.
  WriteTales(std::vector<TaleRecord>(10));
  shown = Play(ListenToTales, {"\r"});
  EXPECT_NE(shown.find(" There are no tales to be heard . . .  Perhaps you should tell a tale . . . \r\n"),
            std::string::npos);
}

// ------------------------------------------------------------ the brawl --

TEST(BrawlInterest, TheRollOfCharisma) {
  struct Case {
    AttributeTriple Charisma;
    // A zero charisma triple needs no draws at all. Every other case consumes exactly its three
    // scripted values.
    std::vector<int> Draws;  // a, the draw halved, c
    bool Nobody;
  };
  const Case cases[] = {
      {{10, 0, 0}, {0, 0, 0}, true},  {{10, 0, 0}, {0, 0, 1}, false},  {{10, 0, 0}, {0, 1, 1}, true},
      {{10, 0, 0}, {0, 2, 2}, false}, {{10, 5, 0}, {0, 14, 9}, false}, {{10, 5, 0}, {2, 14, 9}, true},
      {{0, 0, 0}, {}, true},  // no charisma: nobody ever wants a brawl, and nothing is drawn
  };
  for (const Case& c : cases) {
    ScriptExactly(c.Draws, 0);
    // The draw count is printed to tell the failing case apart.
    EXPECT_EQ(NobodyWantsABrawl(c.Charisma), c.Nobody) << c.Draws.size();
    EXPECT_TRUE(DrewExactly());
  }
}

TEST_F(TavernTest, NobodyInterestedOrDecliningSpendsNoTurn) {
  Knight.Charisma = {10, 0, 0};
  // The draws 0, 0, 0 find nobody interested. The draws 0, 0, 1 bring someone, and with the single
  // catalogue foe no foe draw follows.
  ScriptExactly({0, 0, 0}, 0);
  std::string shown = Play(TavernBrawl, {"\r"});
  EXPECT_NE(shown.find(" None seem interested in a Tavern Brawl.. \r\n    Perhaps thou shouldst try again! "),
            std::string::npos);
  EXPECT_TRUE(DrewExactly());
  EXPECT_EQ(Knight.TurnsLeft, 5);

  ScriptExactly({0, 0, 1}, 0);
  shown = Play(TavernBrawl, {"n"});
  EXPECT_TRUE(DrewExactly()) << "the only foe is not drawn for";
  EXPECT_NE(shown.find("Thou spies a likely adversary . . ."), std::string::npos);
  EXPECT_NE(shown.find(" Dost thou join in battle? (Y/n) "), std::string::npos);
  EXPECT_EQ(Knight.TurnsLeft, 5);
}

TEST_F(TavernTest, TheBrawlsFoeIsDrawnAmongAllButTheLast) {
  struct Case {
    const char* What;
    std::vector<FoeRecord> Foes;
    std::vector<int> FoeDraws;
    const char* Met;  // nullptr: nobody fits
  };
  // In the first case, draw 0 lands on the monster (kind 0) and draw 2 on the level-5 ogre, so
  // both are passed over before draw 1 meets the Cutpurse. The last foe, Drunk, is never a
  // candidate unless it is the only foe.
  const Case cases[] = {
      {"a monster and a foe too strong are passed over",
       {Foe("Marsh Hag", 0, 0), Foe("Cutpurse", 1), Foe("Ogre", 5), Foe("Drunk", 0)},
       {0, 2, 1},
       "Cutpurse"},
      {"only the last fits", {Foe("Ogre", 5), Foe("Drunk", 0)}, {}, nullptr},
      {"no foes at all", {}, {}, nullptr},
      {"a single foe is the one", {Foe("Drunk", 0)}, {}, "Drunk"},
  };
  Knight.Charisma = {10, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFoes(c.Foes);
    std::vector<int> draws = {0, 0, 1};  // somebody is interested
    draws.insert(draws.end(), c.FoeDraws.begin(), c.FoeDraws.end());
    ScriptExactly(draws, 0);
    // When a foe is shown, n declines the fight. Otherwise return passes the pause after the
    // no-match message.
    std::string shown = Play(TavernBrawl, {c.Met ? "n" : "\r"});
    EXPECT_TRUE(DrewExactly());
    if (c.Met) {
      EXPECT_NE(shown.find("NAME:   " + PadRight(c.Met, 35)), std::string::npos) << shown;
    } else {
      EXPECT_NE(shown.find(" Not one soul in the Tavern is a fit match for thee this night.. "),
                std::string::npos);
      EXPECT_EQ(shown.find("Thou spies"), std::string::npos);
    }
    EXPECT_EQ(Knight.TurnsLeft, 5);
  }
}

TEST_F(TavernTest, JoiningTheBrawlSpendsATurnAndFleeingMakesNews) {
  Knight.Charisma = {10, 0, 0};
  ScriptRandom({0, 0, 1, 295});  // interested; the sailor; a lucky break to flee
  // The keys are y to join, a return, f to flee, and a return.
  std::string shown = Play(TavernBrawl, {"y", "\r", "f", "\r"});
  // Joining costs one turn, unlike declining or the drunken foe.
  EXPECT_EQ(Knight.TurnsLeft, 4);
  EXPECT_NE(shown.find(" Thy Battle Choice? (A,P,D,S,"), std::string::npos)
      << "neither flight nor moving offered";
  EXPECT_EQ(Battle.BattleKnightFled, 1);
  // The flight writes exactly one news record to VRPLAYS.VR, naming the knight.
  std::vector<std::uint8_t> news = ReadBytes(Dir / "VRPLAYS.VR");
  ASSERT_EQ(news.size(), NewsRecordSize);
  EXPECT_EQ(DecodeNews(std::span<const std::uint8_t, NewsRecordSize>(news.data(), NewsRecordSize)).Text,
            "Sir Tobias cowardly flees from battle!");
}

}  // namespace
