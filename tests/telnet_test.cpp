#include "door/Telnet.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;  // literals below hold NUL bytes

// Telnet bytes, for building inputs readably.
const std::string IAC = "\xff", DONT = "\xfe", DO = "\xfd", WONT = "\xfc", WILL = "\xfb", SB = "\xfa",
                  SE = "\xf0";
const std::string BINARY(1, '\x00'), ECHO = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1f",
                                     COMPRESS2 = "\x56";

std::string Show(std::string_view s) {
  std::string out;
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 33 && b <= 126)
      out.append(1, c);
    else
      out.append("<").append(std::to_string(b)).append(">");
  }
  return out;
}

// A link whose socket is a string.
struct Peer {
  std::string Sent;
  TelnetLink Link{[this](std::string_view bytes) { Sent.append(bytes); }};

  // Feeds the chunks in turn and returns all the data they carried.
  std::string Receive(const std::vector<std::string>& chunks) {
    std::string data;
    for (const std::string& chunk : chunks) data += Link.Receive(chunk);
    return data;
  }
  std::string Receive(const std::string& raw) { return Receive(std::vector<std::string>{raw}); }
};

// The same input fed whole, byte by byte and split at every point must give
// the same data.
void ExpectDataAtEverySplit(const std::string& raw, const std::string& expected) {
  Peer whole;
  EXPECT_EQ(Show(whole.Receive(raw)), Show(expected)) << "whole " << Show(raw);
  Peer bytes;
  std::vector<std::string> singles;
  for (char c : raw) singles.emplace_back(1, c);
  EXPECT_EQ(Show(bytes.Receive(singles)), Show(expected)) << "byte by byte " << Show(raw);
  for (std::size_t at = 1; at < raw.size(); ++at) {
    Peer split;
    EXPECT_EQ(Show(split.Receive({raw.substr(0, at), raw.substr(at)})), Show(expected))
        << "split at " << at << " " << Show(raw);
  }
}

TEST(Telnet, EscapedIacIsByte255) {
  ExpectDataAtEverySplit("a" + IAC + IAC + "b" + IAC + IAC + IAC + IAC,
                         "a\xff"
                         "b\xff\xff");
  Peer peer;
  peer.Receive("x" + IAC + IAC);
  EXPECT_FALSE(peer.Link.PeerSpeaksTelnet());  // an escaped data byte is no command
}

TEST(Telnet, CommandsAreRemoved) {
  std::vector<std::string> commands;
  for (int cmd = 241; cmd <= 249; ++cmd) commands.push_back(IAC + static_cast<char>(cmd));  // NOP .. GA
  commands.push_back(IAC + "\xef");                                                         // EOR
  commands.push_back(IAC + SE);                                                             // a stray SE
  for (const std::string& opt : {ECHO, SGA, NAWS, TTYPE, BINARY, IAC})
    for (const std::string& verb : {WILL, WONT, DO, DONT}) commands.push_back(IAC + verb + opt);
  commands.push_back(IAC + SB + TTYPE + "\x00xterm"s + IAC + SE);
  commands.push_back(IAC + SB + NAWS + "\x00\x50\x00\x18"s + IAC + SE);
  commands.push_back(IAC + SB + "\x27" + "\x00\x00USER\x01joe"s + IAC + SE);  // NEW-ENVIRON IS
  commands.push_back(IAC + SB + SB + IAC + SE);
  for (const std::string& command : commands) {
    ExpectDataAtEverySplit("ab" + command + "cd", "abcd");
    Peer peer;
    peer.Receive("ab" + command + "cd");
    EXPECT_TRUE(peer.Link.PeerSpeaksTelnet()) << Show(command);
  }
}

TEST(Telnet, SubnegotiationWithEscapedIacGivesWindowSize) {
  // 255 columns (escaped inside the payload), 24 rows.
  const std::string naws = IAC + SB + NAWS + "\x00"s + IAC + IAC + "\x00\x18"s + IAC + SE;
  ExpectDataAtEverySplit("a" + naws + "b", "ab");
  for (std::size_t at = 0; at <= naws.size(); ++at) {
    Peer peer;
    std::string first = "a";
    peer.Receive({first.append(naws, 0, at), naws.substr(at) + "b"});
    EXPECT_EQ(peer.Link.WindowSize(), (std::pair<int, int>{255, 24})) << "split at " << at;
  }
  // A later report replaces the size; a malformed one leaves it.
  Peer peer;
  EXPECT_EQ(peer.Link.WindowSize(), (std::pair<int, int>{0, 0}));
  peer.Receive(IAC + SB + NAWS + "\x01\x04\x00\x32"s + IAC + SE);
  EXPECT_EQ(peer.Link.WindowSize(), (std::pair<int, int>{260, 50}));
  peer.Receive(IAC + SB + NAWS + "\x00\x50\x00"s + IAC + SE);
  EXPECT_EQ(peer.Link.WindowSize(), (std::pair<int, int>{260, 50}));
  EXPECT_TRUE(peer.Sent.empty()) << Show(peer.Sent);  // a report needs no answer
}

TEST(Telnet, MalformedSubnegotiationsEndCleanly) {
  // IAC followed by a command inside a subnegotiation ends it; the command counts.
  Peer broken;
  EXPECT_EQ(broken.Receive("a" + IAC + SB + NAWS + "\x00\x50"s + IAC + DO + ECHO + "b"), "ab");
  EXPECT_EQ(broken.Sent, IAC + WILL + ECHO);
  // An endless subnegotiation swallows its payload but not what follows its end.
  Peer endless;
  std::string junk(100000, 'x');
  EXPECT_EQ(endless.Receive({"a" + IAC + SB + NAWS + junk, junk + IAC + SE + "b"}), "ab");
  EXPECT_EQ(endless.Receive("c" + IAC + SB + NAWS + "\x00\x50\x00\x19"s + IAC + SE + "d"), "cd");
  EXPECT_EQ(endless.Link.WindowSize(), (std::pair<int, int>{80, 25}));
}

TEST(Telnet, PeerCannotSwitchOnCompression) {
  // A peer's COMPRESS2 start would make libtelnet inflate all further input.
  ExpectDataAtEverySplit("a" + IAC + SB + COMPRESS2 + IAC + SE + "plain text", "aplain text");
}

TEST(Telnet, ReturnIsOneCr) {
  ExpectDataAtEverySplit("a\r\nb\r", "a\rb\r");
  ExpectDataAtEverySplit("a\r\0b"s, "a\rb");
  ExpectDataAtEverySplit("\r\r\n\n", "\r\r\n");
  ExpectDataAtEverySplit("a\nb", "a\nb");  // a lone LF stays
  ExpectDataAtEverySplit("\r" + IAC + IAC + "\n", "\r\xff\n");
  ExpectDataAtEverySplit("\r"s + IAC + "\xf1" + "\0"s, "\r");  // NOP between
  // The CR is handed out at once, not held back for what may follow.
  Peer peer;
  EXPECT_EQ(peer.Link.Receive("x\r"), "x\r");
  EXPECT_EQ(peer.Link.Receive("\ny"), "y");
  EXPECT_EQ(peer.Link.Receive("\r\0\0"s), "\r\0"s);
}

TEST(Telnet, CleanedStreamPassesUnchanged) {
  std::string all;
  for (int b = 0; b < 255; ++b) all += static_cast<char>(b);  // CR is followed by byte 14
  Peer peer;
  EXPECT_EQ(Show(peer.Receive({all.substr(0, 100), all.substr(100)})), Show(all));
  EXPECT_EQ(peer.Receive("\033[A\xc4\xcd\xb0"), "\033[A\xc4\xcd\xb0");
  EXPECT_FALSE(peer.Link.PeerSpeaksTelnet());
  EXPECT_EQ(peer.Link.WindowSize(), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(peer.Sent.empty());
}

TEST(Telnet, AnswersRequestsOnceAndNeverAsks) {
  struct Exchange {
    std::string Request;
    std::string Reply;
  };
  const Exchange exchanges[] = {
      {IAC + DO + ECHO, IAC + WILL + ECHO},
      {IAC + DO + SGA, IAC + WILL + SGA},
      {IAC + WILL + SGA, IAC + DO + SGA},
      {IAC + WILL + NAWS, IAC + DO + NAWS},
      {IAC + DO + TTYPE, IAC + WONT + TTYPE},
      {IAC + WILL + TTYPE, IAC + DONT + TTYPE},
      {IAC + DO + BINARY, IAC + WONT + BINARY},
      {IAC + WILL + BINARY, IAC + DONT + BINARY},
      {IAC + WILL + ECHO, IAC + DONT + ECHO},
      {IAC + DO + NAWS, IAC + WONT + NAWS},
      {IAC + DO + COMPRESS2, IAC + WONT + COMPRESS2},
      // Nothing to answer: the option is off already.
      {IAC + DONT + ECHO, ""},
      {IAC + WONT + NAWS, ""},
  };
  for (const Exchange& e : exchanges) {
    Peer peer;
    EXPECT_TRUE(peer.Sent.empty());  // nothing initiated
    EXPECT_EQ(peer.Receive("a" + e.Request + "b"), "ab");
    EXPECT_EQ(Show(peer.Sent), Show(e.Reply)) << Show(e.Request);
  }

  // An agreed option is not agreed again when the peer repeats itself or
  // answers our answer; turning it off is acknowledged once.
  Peer peer;
  peer.Receive(IAC + DO + ECHO + IAC + DO + ECHO);
  peer.Receive(IAC + WILL + NAWS + IAC + WILL + NAWS);
  EXPECT_EQ(Show(peer.Sent), Show(IAC + WILL + ECHO + IAC + DO + NAWS));
  peer.Sent.clear();
  peer.Receive(IAC + DONT + ECHO + IAC + DONT + ECHO);
  EXPECT_EQ(Show(peer.Sent), Show(IAC + WONT + ECHO));
  // Refusals are repeated as often as the peer asks; each is a single answer.
  peer.Sent.clear();
  peer.Receive(IAC + DO + TTYPE + IAC + DO + TTYPE);
  EXPECT_EQ(Show(peer.Sent), Show(IAC + WONT + TTYPE + IAC + WONT + TTYPE));
}

TEST(Telnet, SendDoublesIac) {
  Peer peer;
  peer.Link.Send(
      "a\xff"
      "b\xff\xff\r\n");
  EXPECT_EQ(Show(peer.Sent), Show("a\xff\xff"
                                  "b\xff\xff\xff\xff\r\n"));
  peer.Sent.clear();
  peer.Link.Send("");
  EXPECT_TRUE(peer.Sent.empty());
}

TEST(Telnet, SocketErrorsComeOutOfSendAndReceive) {
  TelnetLink link([](std::string_view) { throw std::runtime_error("socket closed"); });
  EXPECT_THROW(link.Send("x"), std::runtime_error);
  EXPECT_THROW(link.Receive(IAC + DO + ECHO), std::runtime_error);
  EXPECT_EQ(link.Receive("ok"), "ok");  // the link still works afterwards
}

// Random line noise rich in telnet bytes: no crash, no runaway growth, and
// the data never holds more bytes than came in.
TEST(Telnet, RandomBytesAreSafe) {
  std::mt19937 random(4242);
  const std::string alphabet =
      IAC + IAC + IAC + DO + DONT + WILL + WONT + SB + SE + NAWS + ECHO + TTYPE + COMPRESS2 + "\r\n\0ab"s;
  for (int round = 0; round < 500; ++round) {
    Peer peer;
    std::size_t in = 0, out = 0;
    for (int chunk = 0; chunk < 8; ++chunk) {
      std::string raw;
      std::size_t length = random() % 40;
      for (std::size_t i = 0; i < length; ++i)
        raw += random() % 5 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
      in += raw.size();
      out += peer.Link.Receive(raw).size();
    }
    EXPECT_LE(out, in);
    EXPECT_LE(peer.Sent.size(), 3 * in);
  }
}

}  // namespace
