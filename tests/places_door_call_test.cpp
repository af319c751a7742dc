// The places' refusals and editors as a board's caller meets them: vrrealm a
// stdio door on a pseudo-terminal left cooked with echo on, started from its
// node's drop file, the caller's screen rendered by libvterm. A rich knight's
// deposit is refused because his account can hold no more, and a scroll line
// of exactly 70 characters ended with Return ends its row.

#include <gtest/gtest.h>

#include <string>

#include "SessionDriver.h"
#include "TestSupport.h"
#include "records/Records.h"

namespace {

class PlacesOnADoorLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeInstallation(Game));
    KnightRecord k;
    k.Name = "Sir Wren";
    k.UserName = "Wren Ashby";
    k.HitPoints = k.MaxHitPoints = 30000;
    k.LastPlayed = 40000;
    k.Guild = 1;
    k.GoldInHand = 1000;
    k.GoldInBank = 2147483000;  // 1000 more would pass the 32-bit limit
    WriteBytes(Game + "PLAYERS.VR", EncodeKnight(k));
  }

  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
};

TEST_F(PlacesOnADoorLine, ARichKnightsDepositAndAFullLineOfAScroll) {
  SessionOptions options;
  options.Line = Channel::PtyDoor;
  options.Environment = {{"VRREALM_TEST_SEED", "3"}};
  SessionDriver call(Game, options);
  ASSERT_TRUE(call.Step("Press ENTER/RETURN to Enter the Realm", "\r"));
  ASSERT_TRUE(call.PlayUntil("Thy Knightly Command?"));

  call.Answer("b");
  ASSERT_TRUE(call.PlayUntil("Thy Choice?"));
  call.Answer("d");
  ASSERT_TRUE(call.Step("Amount to Deposit in Bank?", "1000\r"));
  ASSERT_TRUE(call.WaitFor("Thy account can hold no more gold...")) << call.ScreenText();
  EXPECT_FALSE(call.Shows("Thou hast not the gold to deposit...")) << call.ScreenText();
  ASSERT_TRUE(call.PlayUntil("Thy Choice?"));
  call.Answer("q");

  const std::string full(70, 'f');
  ASSERT_TRUE(call.PlayUntil("Thy Knightly Command?"));
  call.Answer("l");
  ASSERT_TRUE(call.PlayUntil("Thy Choice?"));
  call.Answer("s");
  ASSERT_TRUE(call.Step("(RETURN for ALL KNIGHTS)", "\r"));
  ASSERT_TRUE(call.Step("TITLE of SCROLL:", "Rows\r"));
  ASSERT_TRUE(call.Step("01:", full + "\r"));
  ASSERT_TRUE(call.WaitForPrompt("02:")) << call.ScreenText();
  const auto first = call.Find("01: " + full), second = call.Find("02:");
  ASSERT_TRUE(first && second) << call.ScreenText();
  EXPECT_EQ(*second, std::make_pair(first->first, first->second + 1)) << "02: starts the next row\n"
                                                                       << call.ScreenText();
  call.Answer("\r");
  ASSERT_TRUE(call.Step("urn Scroll ?", "s"));
  ASSERT_TRUE(call.WaitFor("Thou dost place the scroll in the library...")) << call.ScreenText();
  ASSERT_TRUE(call.PlayUntil("Thy Choice?"));
  call.Answer("q");
  ASSERT_TRUE(call.PlayUntil("Thy Knightly Command?"));
  call.Answer("r");
  ASSERT_TRUE(call.Step("Dost thou leave thy Knight in the Courtyard? (y/N)", "y"));
  EXPECT_EQ(call.Wait(10000), 0);
}

}  // namespace
