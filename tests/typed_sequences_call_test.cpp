// Control sequences typed into a tavern tale, through a whole call: vrrealm
// as a process on a pseudo-terminal, once as a stdio door whose caller types
// code page 437 bytes and once at a local terminal that types UTF-8 (there
// the C1 controls come as code points). The tale's line arrives in several
// reads with sequences split between them; it is stored and shown without
// anything of the sequences, and the letters around them stay. A tale from
// an older version of the realm, which holds raw sequences in its file, is
// shown without them too.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Process.h"
#include "SessionDriver.h"
#include "TestSupport.h"
#include "records/Records.h"
#include "text/Text.h"

namespace {

struct TypedTale {
  const char* What;
  Channel Line;
  std::vector<std::string> Reads;  // the tale's first line, as it arrives
};
void PrintTo(const TypedTale& tale, std::ostream* os) { *os << tale.What; }

// Both lines type the same tale: "Sung of old: François paid 5¢".
const std::string StoredLine = "Sung of old: Fran\x87ois paid 5\x9b";
const std::string ShownLine = "Sung of old: Fran\xC3\xA7ois paid 5\xC2\xA2";

const TypedTale Tales[] = {
    {"code page 437 door",
     Channel::PtyDoor,
     {"Sung of ", "\x1b]2;PW", "NED\x07old: \x1b[1;31mFran",
      "\x87ois\x1bP1$r0m\x1b\\ paid \x1bNx5\x9b\x1b]8;;http://x\x1b", "\\\r"}},
    {"UTF-8 terminal",
     Channel::Local,
     {"Sung of \xc2\x9d" "2;PW", "NED\x07old: \xc2\x9b" "1;31mFran\xc3\xa7ois\x1b_apc", "\x1b\\ paid ",
      "\xc2\x8fx5\xc2\xa2\x1b]0;t\xc2", "\x9c\r"}},
};

class TypedSequencesCall : public ::testing::TestWithParam<TypedTale> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeInstallation(Game));
    KnightRecord k;
    k.Name = "Sir Wren";
    k.UserName = "Wren Ashby";
    k.HitPoints = k.MaxHitPoints = 30000;
    k.LastPlayed = 40000;
    k.Guild = 1;
    k.Weapons[1] = 1;
    k.WeaponUses[1] = 200;
    k.LeftHand = 1;
    for (AttributeTriple* a : {&k.Strength, &k.Dexterity, &k.Wisdom, &k.Constitution, &k.Charisma}) *a = {20, 0, 0};
    WriteBytes(Game + "PLAYERS.VR", EncodeKnight(k));
    // A tale an older version stored as it was typed.
    std::vector<std::uint8_t> tales = ReadBytes(Game + "VRTALES.VR");
    ASSERT_EQ(tales.size(), TalesInFile * TaleRecordSize);
    TaleRecord old;
    old.Free = 0;
    old.Teller = "Sir \x1b]2;PWNED\x07Mallory";
    old.Lines[1] = "\x1b[2J\x1b]0;x\x07" "An old \x1b(0tale";
    old.ToldOn = 40000;
    const auto image = EncodeTale(old);
    std::copy(image.begin(), image.end(), tales.begin());
    WriteBytes(Game + "VRTALES.VR", tales);
  }

  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
};

TEST_P(TypedSequencesCall, ATaleIsStoredAndShownWithoutTheSequencesTypedInIt) {
  const TypedTale& tale = GetParam();
  SessionOptions options;
  options.Line = tale.Line;
  options.Environment = {{"VRREALM_TEST_SEED", "3"}};
  SessionDriver call(Game, options);
  ASSERT_TRUE(call.WaitForPrompt("Press ENTER/RETURN to Enter the Realm")) << call.ScreenText();
  call.Answer("\r");
  ASSERT_TRUE(call.PlayUntil("Thy Knightly Command?"));
  call.Answer("t");
  ASSERT_TRUE(call.PlayUntil("Thy Choice?"));
  call.Answer("t");
  ASSERT_TRUE(call.WaitForPrompt("01:")) << call.ScreenText();
  // Each piece a read of its own: the game is given time to take it before
  // the next comes, well within its wait for the rest of a sequence.
  for (const std::string& read : tale.Reads) {
    call.Type(read);
    call.Pump(30);
  }
  ASSERT_TRUE(call.Step("02:", "\r"));
  ASSERT_TRUE(call.Step("Save this Tale? (Y/n)", "y"));
  ASSERT_TRUE(call.Step("Attach thy name? (Y/n)", "y"));

  ASSERT_TRUE(call.PlayUntil("Thy Choice?"));
  call.Answer("l");
  ASSERT_TRUE(call.WaitFor("A Tale from Sir Mallory")) << call.ScreenText();
  EXPECT_TRUE(call.Shows("An old tale")) << call.ScreenText();
  ASSERT_TRUE(call.Step("[S]top ?", "n"));
  ASSERT_TRUE(call.WaitFor("A Tale from Sir Wren")) << call.ScreenText();
  EXPECT_TRUE(call.Shows(ShownLine)) << call.ScreenText();
  ASSERT_TRUE(call.Step("[S]top ?", "s"));
  ASSERT_TRUE(call.PlayUntil("Thy Choice?"));
  call.Answer("q");
  ASSERT_TRUE(call.PlayUntil("Thy Knightly Command?"));
  call.Answer("r");
  ASSERT_TRUE(call.Step("Dost thou leave thy Knight in the Courtyard? (y/N)", "y"));
  EXPECT_EQ(call.Wait(10000), 0);

  // Nothing of any sequence reached the screen: neither what was typed nor
  // what the old tale held.
  for (const char* inside : {"PWNED", "]2;", "]0;", "http", "1$r", "apc"})
    EXPECT_EQ(call.Transcript().find(inside), std::string::npos) << inside;

  bool found = false;
  const std::vector<std::uint8_t> tales = ReadBytes(Game + "VRTALES.VR");
  for (std::size_t at = 0; at + TaleRecordSize <= tales.size(); at += TaleRecordSize) {
    const TaleRecord stored =
        DecodeTale(std::span<const std::uint8_t, TaleRecordSize>(tales.data() + at, TaleRecordSize));
    if (stored.Free != 0 || stored.Teller != "Sir Wren") continue;
    found = true;
    EXPECT_EQ(stored.Lines[1], StoredLine);
  }
  EXPECT_TRUE(found) << "the tale was stored";
}

INSTANTIATE_TEST_SUITE_P(Lines, TypedSequencesCall, ::testing::ValuesIn(Tales),
                         [](const ::testing::TestParamInfo<TypedTale>& info) {
                           return std::string(NameOf(info.param.Line));
                         });

}  // namespace
