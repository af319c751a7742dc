// Hostile bytes typed at every prompt whose text is stored and shown to
// other callers (a knight's name, a scroll's title and lines, a tavern
// tale's lines), by a telnet caller: escape sequences, every control
// character, bytes 255 and 159, telnet commands inside a line, over-long
// lines, a name of blanks. None of it may reach another caller's screen as
// anything but plain characters, and every record keeps its fixed lengths.

#include "Hardening.h"
#include "VTermScreen.h"

namespace {

// Each hostile line is wrapped in "<<" and ">>", so that wherever the game
// shows it the bytes between can be checked. Each fits its field once the
// game has dropped what it does not take.
std::vector<std::string> HostileLines() {
  // Telnet commands inside a line: negotiation, a window size, IP, NOP.
  static constexpr char Telnet[] =
      "<<iac\xff\xfb\x01\xff\xfd\x03\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0\xff\xf4\xff\xf1" "end>>";
  std::string controls = "<<abcdef";
  for (int c = 0; c < 32; ++c)
    if (c != 10 && c != 13) controls += static_cast<char>(c);  // LF and CR end a line
  controls += "\x7f>>";
  return {
      "<<\x1b[2Jcleared>>",
      "<<\x1b]0;a new title\x07t>>",
      "<<\x1b]8;;http://x\x1b\\link>>",
      "<<\x1bP1$r\x1b\\dcs>>",
      "<<\x1b[999999999;999999999H\x1b[99999999999999999999m>>",
      "<<\x1b" "c\x1b[?1049h\x1b[6n>>",
      controls,
      "<<\xff\xff\xff\xff" "b255>>",        // an escaped IAC is byte 255
      "<<\x9f" "b159\x9b" "2J\x9d" "0;x>>",  // 8-bit CSI/OSC bytes, and 159
      std::string(Telnet, sizeof Telnet - 1),
  };
}

// A caller's line, step by step: types each answer once its prompt has
// come (after the previous one), answering a street attack meanwhile.
class Line {
 public:
  explicit Line(GatedProcess& call) : call_(call) {}
  ::testing::AssertionResult Step(const std::string& prompt, const std::string& answer, int ms = 15000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const std::string& out = call_.Output();
      std::size_t at = out.find(prompt, seen_);
      if (at != std::string::npos) {
        seen_ = at + prompt.size();
        call_.Type(answer);
        return ::testing::AssertionSuccess();
      }
      for (const char* interruption : {"Thy Battle Choice?", "Press RETURN to Continue"}) {
        std::size_t i = out.find(interruption, seen_);
        if (i != std::string::npos) {
          seen_ = i + std::strlen(interruption);
          call_.Type(interruption[0] == 'T' ? "p" : "\r");
        }
      }
      if (std::chrono::steady_clock::now() > deadline || call_.Wait(0) != -2)
        return ::testing::AssertionFailure() << "never saw: " << prompt << "\n" << out.substr(seen_);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  GatedProcess& call_;
  std::size_t seen_ = 0;
};

// Every "<<" in bytes is closed by ">>" with only printable characters
// between (no control, no escape, no byte 255); the first fault, or empty.
std::string ForeignControl(const std::string& bytes, const std::string& where) {
  for (std::size_t at = bytes.find("<<"); at != std::string::npos; at = bytes.find("<<", at + 2)) {
    std::size_t end = bytes.find(">>", at);
    std::string span = bytes.substr(at, end == std::string::npos ? 80 : end + 2 - at);
    if (end == std::string::npos || end - at > 80) return where + ": a marked text is cut or spread: " + span;
    for (unsigned char c : span)
      if (c < 32 || c == 127 || c == 255) return where + ": byte " + std::to_string(c) + " in " + span;
  }
  return {};
}

bool AllPrintable(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c >= 32 && c != 127 && c != 255;
  });
}

class HardeningInjection : public HardeningTest {
 protected:
  void SetUp() override {
    HardeningTest::SetUp();
    // A sturdy knight who writes the scroll and tells the tale, and one who reads them.
    std::vector<KnightRecord> knights;
    for (const char* name : {"Sir Scribe", "Sir Reader"}) {
      KnightRecord k;
      k.Name = name;
      k.UserName = std::string(name).substr(4);
      k.HitPoints = k.MaxHitPoints = 30000;
      k.Guild = 1;
      k.LastPlayed = 40000;
      for (AttributeTriple* a : {&k.Strength, &k.Dexterity, &k.Wisdom, &k.Constitution, &k.Charisma}) *a = {15, 0, 0};
      k.Weapons[1] = 1;
      k.WeaponUses[1] = 100;
      k.LeftHand = 1;
      knights.push_back(k);
    }
    WriteRecords(Game + "PLAYERS.VR", knights, EncodeKnight);
  }
  // A telnet door call on node 1 of the board user.
  std::unique_ptr<GatedProcess> TelnetCall(const std::string& user) {
    WriteText("DOOR32.SYS", "2\r\n7\r\n38400\r\nA Host 1.0\r\n4\r\n" + user + "\r\n" + user + "\r\n10\r\n45\r\n1\r\n1\r\n");
    // A fixed seed: the same street encounters on every run.
    return std::make_unique<GatedProcess>(
        std::vector<std::string>{Game + "vrrealm"}, Game, nullptr,
        std::vector<std::pair<std::string, std::string>>{{"VRREALM_TEST_SEED", "3"}}, std::function<void()>{}, 7);
  }
};

TEST_F(HardeningInjection, HostileTextNeverReachesAnotherCallersScreen) {
  const std::vector<std::string> hostile = HostileLines();
  const std::string hostileName = "<<\x1b[2J\x1b]0;t\x07\x9f\xff\xff" "n>>";
  {  // A new knight: first a name of 35 blanks (asked again), then a hostile one.
    auto call = TelnetCall("Mallory Vane");
    Line line(*call);
    ASSERT_TRUE(line.Step("Press ENTER/RETURN to Enter the Realm", "\r"));
    ASSERT_TRUE(line.Step("Are these traits acceptable?", "y"));
    ASSERT_TRUE(line.Step("Enter thy Knights Name:", std::string(35, ' ') + "\r"));
    ASSERT_TRUE(line.Step("Enter thy Knights Name:", hostileName + "\r")) << "a name of blanks is asked again";
    ASSERT_TRUE(line.Step("Be this thy chosen name? (y/N)", "y"));
    ASSERT_TRUE(line.Step("Thy Knightly Command?", "r"));
    ASSERT_TRUE(line.Step("Dost thou leave thy Knight in the Courtyard? (y/N)", "y"));
    EXPECT_EQ(call->Wait(10000), 0);
  }
  {  // The scribe: a scroll to all whose title and lines are hostile, then a tale.
    auto call = TelnetCall("Scribe");
    Line line(*call);
    ASSERT_TRUE(line.Step("Press ENTER/RETURN to Enter the Realm", "\r"));
    ASSERT_TRUE(line.Step("Thy Knightly Command?", "l"));
    ASSERT_TRUE(line.Step("Ye Library of Scrolls", "s"));
    ASSERT_TRUE(line.Step("(RETURN for ALL KNIGHTS)", "\r"));
    ASSERT_TRUE(line.Step("TITLE of SCROLL:", hostile[1] + "\r"));
    for (std::size_t i = 0; i < hostile.size(); ++i) {
      const std::string number = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1) + ":";
      ASSERT_TRUE(line.Step(number, hostile[i] + "\r"));
    }
    // An over-long line wraps onto the next lines.
    const std::string number = std::to_string(hostile.size() + 1) + ":";
    ASSERT_TRUE(line.Step(number, std::string(300, 'W') + "\r"));
    ASSERT_TRUE(line.Step("15:", "\r"));
    ASSERT_TRUE(line.Step("urn Scroll ?", "s"));
    ASSERT_TRUE(line.Step("Thou dost place the scroll in the library...", ""));
    ASSERT_TRUE(line.Step("Ye Library of Scrolls", "q"));
    ASSERT_TRUE(line.Step("Thy Knightly Command?", "t"));
    ASSERT_TRUE(line.Step("Ye Ol' TAVERN", "t"));
    for (std::size_t i = 0; i < 8; ++i)
      ASSERT_TRUE(line.Step("0" + std::to_string(i + 1) + ": ", hostile[i + 2] + "\r"));
    ASSERT_TRUE(line.Step("09: ", std::string(200, 'L') + "\r"));
    ASSERT_TRUE(line.Step("Save this Tale? (Y/n)", "y"));
    ASSERT_TRUE(line.Step("Attach thy name? (Y/n)", "y"));
    ASSERT_TRUE(line.Step("Ye Ol' TAVERN", "q"));
    ASSERT_TRUE(line.Step("Thy Knightly Command?", "r"));
    ASSERT_TRUE(line.Step("Dost thou leave thy Knight in the Courtyard? (y/N)", "y"));
    EXPECT_EQ(call->Wait(10000), 0);
  }
  // The reader, on a pseudo-terminal's worth of bytes: the news, the
  // scrolls and the tales.
  auto call = TelnetCall("Reader");
  Line line(*call);
  ASSERT_TRUE(line.Step("Press ENTER/RETURN to Enter the Realm", "\r"));
  ASSERT_TRUE(line.Step("Thy Knightly Command?", "l"));
  ASSERT_TRUE(line.Step("Ye Library of Scrolls", "r"));
  ASSERT_TRUE(line.Step("Thou art Reading Scrolls", "a"));
  ASSERT_TRUE(line.Step("top?", "s"));
  ASSERT_TRUE(line.Step("Ye Library of Scrolls", "q"));
  ASSERT_TRUE(line.Step("Thy Knightly Command?", "t"));
  ASSERT_TRUE(line.Step("Ye Ol' TAVERN", "l"));
  ASSERT_TRUE(line.Step("top ? ", "s"));
  ASSERT_TRUE(line.Step("Ye Ol' TAVERN", "q"));
  ASSERT_TRUE(line.Step("Thy Knightly Command?", "v"));
  ASSERT_TRUE(line.Step("Ye Scrolls of Events", "q"));
  ASSERT_TRUE(line.Step("Thy Knightly Command?", "r"));
  ASSERT_TRUE(line.Step("Dost thou leave thy Knight in the Courtyard? (y/N)", "y"));
  EXPECT_EQ(call->Wait(10000), 0);
  const std::string& seen = call->Output();

  // What the reader was sent holds every marked text, each plain: every
  // control sequence went whole, nothing of its inside is left.
  for (const char* shown : {"<<cleared>>", "<<t>>", "<<link>>", "<<dcs>>", "<<iacend>>", "<<b255>>"})
    EXPECT_NE(seen.find(shown), std::string::npos) << shown;
  for (const char* inside : {"a new title", "http://x", "1$r", "?1049h", "999999999", "[6n"})
    EXPECT_EQ(seen.find(inside), std::string::npos) << inside;
  EXPECT_EQ(ForeignControl(seen, "the reader's line"), "");
  EXPECT_EQ(seen.find("\x1b]"), std::string::npos) << "no operating system command";
  EXPECT_EQ(seen.find("\x1bP"), std::string::npos) << "no device control string";
  EXPECT_EQ(seen.find("\x1b[2J" "c"), std::string::npos);
  for (const char* bulletin : {"VRNEWS.ASC", "VRNEWS.ANS", "VRRANK.ASC", "VRRANK.ANS"}) {
    EXPECT_NE(ReadText(Game + bulletin).find("<<\x9fn>>"), std::string::npos) << bulletin << " names the new knight";
    EXPECT_EQ(ForeignControl(ReadText(Game + bulletin), bulletin), "");
  }
  // The reader's screen, rendered: his own screen of the realm, never cleared
  // or retitled by the scribe's bytes.
  EmulatedTerminal screen;
  screen.Feed(seen);
  bool home = false;
  for (int row = 1; row <= 25; ++row) home = home || screen.RowText(row).find("Returning to") != std::string::npos;
  EXPECT_TRUE(home) << "the reader's last screen is the game's own";

  // Every record keeps its fields within their lengths, all printable.
  EXPECT_EQ(RealmFault(), "");
  for (const KnightRecord& k : Knights()) EXPECT_TRUE(AllPrintable(k.Name) && k.Name.size() <= NameLength) << k.Name;
  auto index = FileBytes(Game + "MSGSIDX.VR");
  ASSERT_EQ(index.size(), ScrollIndexRecordSize);
  ScrollIndexRecord scroll = DecodeScrollIndex(std::span<const std::uint8_t, ScrollIndexRecordSize>(index));
  EXPECT_TRUE(AllPrintable(scroll.Title) && scroll.Title.size() <= ScrollTitleLength) << scroll.Title;
  const std::string body = ReadText(Game + "MESSAGE.VR");
  EXPECT_TRUE(AllPrintable(body)) << "lines end in byte 159, and nothing else is a control";
  auto tales = FileBytes(Game + "VRTALES.VR");
  ASSERT_EQ(tales.size() % TaleRecordSize, 0u);
  for (std::size_t at = 0; at < tales.size(); at += TaleRecordSize) {
    TaleRecord tale = DecodeTale(std::span<const std::uint8_t, TaleRecordSize>(tales.data() + at, TaleRecordSize));
    for (const std::string& text : tale.Lines.Items)
      EXPECT_TRUE(AllPrintable(text) && text.size() <= TaleLineLength) << text;
  }
}

}  // namespace
