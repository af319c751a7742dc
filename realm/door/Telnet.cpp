#include "door/Telnet.h"  // first: it brings in size_t, which libtelnet.h uses unannounced

#include <libtelnet.h>

#include <new>

namespace {

// What we answer when the peer asks (us: may we do it; him: may the peer).
const telnet_telopt_t Options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

// Longest subnegotiation passed on to libtelnet. NAWS needs 4 bytes; a longer
// one is cut off here, well below libtelnet's own buffer limit, so that both
// sides always agree on where a subnegotiation ends.
constexpr std::size_t MaxSubnegotiation = 64;

constexpr std::uint8_t Iac = TELNET_IAC, Sb = TELNET_SB, Se = TELNET_SE;
constexpr std::uint8_t Cr = 13, Lf = 10, Nul = 0;

void Put(std::string& out, std::uint8_t b) { out += static_cast<char>(b); }

}  // namespace

TelnetLink::TelnetLink(std::function<void(std::string_view)> sendToSocket)
    : sendToSocket_(std::move(sendToSocket)) {
  telnet_ = telnet_init(Options, &TelnetLink::OnEvent, 0, this);
  if (!telnet_) throw std::bad_alloc();
}

TelnetLink::~TelnetLink() { telnet_free(telnet_); }

// libtelnet parses everything it is given, and parses some subnegotiations
// itself: a peer's SB COMPRESS2 would switch on decompression of the rest of
// the input, and TERMINAL-TYPE, ENVIRON, MSSP and ZMP payloads go through
// its own decoders. None of those were agreed, so this pass hands libtelnet
// only NAWS subnegotiations, cut to MaxSubnegotiation, and every other byte
// of the stream as it came. It follows the same framing as libtelnet: a
// subnegotiation ends at IAC SE, or at IAC and any command but IAC.
std::string TelnetLink::Receive(std::string_view raw) {
  std::string forLibtelnet;
  forLibtelnet.reserve(raw.size() + 4);
  for (char c : raw) Frame(static_cast<std::uint8_t>(c), forLibtelnet);
  received_.clear();
  if (!forLibtelnet.empty()) telnet_recv(telnet_, forLibtelnet.data(), forLibtelnet.size());
  if (sendFailure_) std::rethrow_exception(std::exchange(sendFailure_, nullptr));
  return std::move(received_);
}

void TelnetLink::Send(std::string_view data) {
  if (!data.empty()) telnet_send(telnet_, data.data(), data.size());
  if (sendFailure_) std::rethrow_exception(std::exchange(sendFailure_, nullptr));
}

void TelnetLink::Frame(std::uint8_t b, std::string& out) {
  switch (framing_) {
    case Framing::Data:
      if (b == Iac)
        framing_ = Framing::Iac;  // held back until the command is known
      else
        Put(out, b);
      break;
    case Framing::Iac:
      StartCommand(b, out);
      break;
    case Framing::Option:  // the option byte of WILL, WONT, DO or DONT
      Put(out, b);
      framing_ = Framing::Data;
      break;
    case Framing::SbOption:
      keepSubnegotiation_ = b == TELNET_TELOPT_NAWS;
      subnegotiationLength_ = 0;
      if (keepSubnegotiation_) out += {static_cast<char>(Iac), static_cast<char>(Sb), static_cast<char>(b)};
      framing_ = Framing::SbData;
      break;
    case Framing::SbData:
      if (b == Iac)
        framing_ = Framing::SbDataIac;
      else
        AddSubnegotiationByte(b, out);
      break;
    case Framing::SbDataIac:
      if (b == Iac) {  // an escaped 255 in the payload
        framing_ = Framing::SbData;
        AddSubnegotiationByte(b, out);
        break;
      }
      if (keepSubnegotiation_) out += {static_cast<char>(Iac), static_cast<char>(Se)};
      keepSubnegotiation_ = false;
      if (b == Se)
        framing_ = Framing::Data;
      else
        StartCommand(b, out);  // a broken subnegotiation: the command after IAC still counts
      break;
  }
}

void TelnetLink::StartCommand(std::uint8_t command, std::string& out) {
  if (command == Iac) {  // IAC IAC: the data byte 255
    out += {static_cast<char>(Iac), static_cast<char>(Iac)};
    framing_ = Framing::Data;
    return;
  }
  speaksTelnet_ = true;
  if (command == Sb) {
    framing_ = Framing::SbOption;
    return;
  }
  out += {static_cast<char>(Iac), static_cast<char>(command)};
  framing_ = command >= TELNET_WILL && command <= TELNET_DONT ? Framing::Option : Framing::Data;
}

void TelnetLink::AddSubnegotiationByte(std::uint8_t b, std::string& out) {
  if (!keepSubnegotiation_) return;
  if (subnegotiationLength_ == MaxSubnegotiation) {  // end it here; the rest is dropped
    out += {static_cast<char>(Iac), static_cast<char>(Se)};
    keepSubnegotiation_ = false;
    return;
  }
  ++subnegotiationLength_;
  Put(out, b);
  if (b == Iac) Put(out, Iac);
}

// Return arrives as CR LF or CR NUL (binary mode, which could change that,
// is never agreed here); both become one CR, also when the pair straddles two
// reads. The CR is passed on at once, so Return is never held back. The fold
// is done here: the libtelnet of Debian 12 passes both pairs through, and the
// later TELNET_FLAG_NVT_EOL would turn CR LF into LF.
void TelnetLink::AddData(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (lastWasCr_ && (b == Lf || b == Nul)) {
      lastWasCr_ = false;
      continue;
    }
    lastWasCr_ = b == Cr;
    Put(received_, b);
  }
}

void TelnetLink::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto& link = *static_cast<TelnetLink*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      link.AddData(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      if (link.sendFailure_) break;  // the socket already failed during this call
      // An exception must not unwind through libtelnet's C frames; Receive
      // and Send rethrow it.
      try {
        link.sendToSocket_(std::string_view(event->data.buffer, event->data.size));
      } catch (...) {
        link.sendFailure_ = std::current_exception();
      }
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event->sub.telopt == TELNET_TELOPT_NAWS && event->sub.size == 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(event->sub.buffer);
        link.windowSize_ = {p[0] << 8 | p[1], p[2] << 8 | p[3]};
      }
      break;
    default:  // commands, negotiation results and warnings need nothing more
      break;
  }
}
