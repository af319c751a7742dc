// A caller's raw bytes: through the telnet layer (in two arrivals, cut where
// the first byte says), then decoded into keys as the door does, waiting for
// nothing more after the last byte. Every step must consume input, so that the
// door can never spin on the same bytes.
#include <cstdlib>
#include <span>
#include <string>

#include "FuzzSupport.h"
#include "door/KeyDecoder.h"
#include "door/Telnet.h"

namespace {

void DecodeAll(std::string_view text, bool utf8) {
  while (!text.empty()) {
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    DecodeResult r = DecodeKey(bytes, utf8);
    if (r.Status == DecodeStatus::Partial) {
      if (r.Length != 0) std::abort();
      r = DecodeLoneEscape(bytes, utf8);
      if (r.Status == DecodeStatus::Partial) std::abort();
    }
    if (r.Length == 0 || r.Length > text.size()) std::abort();
    if (r.Status == DecodeStatus::Key) (void)KeyName(r.Key);
    text.remove_prefix(r.Length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  std::string_view raw = fuzz::AsText(data + 1, size - 1);

  std::string replies;
  TelnetLink link([&](std::string_view bytes) { replies.append(bytes); });
  std::size_t cut = raw.empty() ? 0 : (flags >> 2) % (raw.size() + 1);
  std::string text = link.Receive(raw.substr(0, cut));
  text += link.Receive(raw.substr(cut));
  link.Send(text);
  (void)link.WindowSize();

  const bool utf8 = flags & 1;
  DecodeAll((flags & 2) ? std::string_view(text) : raw, utf8);
  return 0;
}
