// The telnet layer of a caller on a raw telnet socket: strips the protocol
// out of what arrives, escapes what goes out and answers the peer's option
// requests. The host negotiated the session before it started the door, so
// this side only answers, never asks:
//   ECHO, SUPPRESS-GO-AHEAD  we will (the door echoes what the caller types)
//   SUPPRESS-GO-AHEAD, NAWS  the peer may (its window size is recorded)
//   anything else            refused
// Answers follow RFC 1143 (libtelnet's Q method), so no request is answered
// twice and no negotiation loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

struct telnet_t;
union telnet_event_t;

class TelnetLink {
 public:
  // sendToSocket receives escaped output and negotiation replies.
  explicit TelnetLink(std::function<void(std::string_view)> sendToSocket);
  ~TelnetLink();
  TelnetLink(const TelnetLink&) = delete;
  TelnetLink& operator=(const TelnetLink&) = delete;

  // The data bytes in raw, read from the socket: IAC IAC is byte 255;
  // commands, negotiations and subnegotiations are removed (also when split
  // across calls); CR NUL and CR LF are one CR. Plain bytes without IAC pass
  // unchanged apart from CR NUL and CR LF, so a stream the host already
  // cleaned of telnet is safe here too.
  std::string Receive(std::string_view raw);
  // Sends data with byte 255 doubled.
  void Send(std::string_view data);

  // True once the peer sent any telnet command (IAC IAC does not count).
  bool PeerSpeaksTelnet() const { return speaksTelnet_; }
  // (columns, rows) from the peer's last NAWS report; {0, 0} before one.
  std::pair<int, int> WindowSize() const { return windowSize_; }

 private:
  // Where the raw stream stands between commands; see Frame().
  enum class Framing : std::uint8_t { Data, Iac, Option, SbOption, SbData, SbDataIac };

  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Frame(std::uint8_t b, std::string& out);
  void StartCommand(std::uint8_t command, std::string& out);
  void AddSubnegotiationByte(std::uint8_t b, std::string& out);
  void AddData(const char* bytes, std::size_t size);

  std::function<void(std::string_view)> sendToSocket_;
  telnet_t* telnet_ = nullptr;
  Framing framing_ = Framing::Data;
  bool keepSubnegotiation_ = false;  // the current SB goes on to libtelnet
  std::size_t subnegotiationLength_ = 0;
  bool lastWasCr_ = false;  // the last data byte was CR: a following LF or NUL belongs to it
  bool speaksTelnet_ = false;
  std::pair<int, int> windowSize_{0, 0};
  std::string received_;            // data collected during one Receive
  std::exception_ptr sendFailure_;  // thrown by sendToSocket inside libtelnet, rethrown outside it
};
