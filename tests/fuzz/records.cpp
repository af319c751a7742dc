// Every record codec on arbitrary bytes: the record is taken from the input
// (padded with zeros to its size), decoded, encoded and decoded again. The
// second decoding must give the first: whatever a damaged record holds, the
// game writes back what it read.
#include <algorithm>
#include <cstdlib>

#include "FuzzSupport.h"
#include "records/Records.h"

namespace {

template <std::size_t Size, class Decode, class Encode>
void RoundTrip(const std::uint8_t* data, std::size_t size, Decode decode, Encode encode) {
  RecordBytes<Size> image{};
  std::copy_n(data, std::min(size, Size), image.begin());
  auto first = decode(std::span<const std::uint8_t, Size>(image));
  auto again = encode(first);
  auto second = decode(std::span<const std::uint8_t, Size>(again));
  if (!(first == second)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t which = data[0];
  ++data;
  --size;
  switch (which % 13) {
    case 0: RoundTrip<KnightRecordSize>(data, size, DecodeKnight, EncodeKnight); break;
    case 1: RoundTrip<WeaponRecordSize>(data, size, DecodeWeapon, EncodeWeapon); break;
    case 2: RoundTrip<ArmourRecordSize>(data, size, DecodeArmour, EncodeArmour); break;
    case 3: RoundTrip<MagicRecordSize>(data, size, DecodeMagic, EncodeMagic); break;
    case 4: RoundTrip<FoeRecordSize>(data, size, DecodeFoe, EncodeFoe); break;
    case 5: RoundTrip<GuildRecordSize>(data, size, DecodeGuild, EncodeGuild); break;
    case 6: RoundTrip<TaleRecordSize>(data, size, DecodeTale, EncodeTale); break;
    case 7: RoundTrip<NewsRecordSize>(data, size, DecodeNews, EncodeNews); break;
    case 8: RoundTrip<ChallengeRecordSize>(data, size, DecodeChallenge, EncodeChallenge); break;
    case 9: RoundTrip<ScrollIndexRecordSize>(data, size, DecodeScrollIndex, EncodeScrollIndex); break;
    case 10: RoundTrip<QuestIndexRecordSize>(data, size, DecodeQuestIndex, EncodeQuestIndex); break;
    case 11: RoundTrip<ConfigRecordSize>(data, size, DecodeConfig, EncodeConfig); break;
    default: {
      // The configuration's one rewrite: only the date may change.
      RecordBytes<ConfigRecordSize> image{};
      std::copy_n(data, std::min(size, ConfigRecordSize), image.begin());
      ConfigRecord before = DecodeConfig(image);
      std::string_view date = fuzz::AsText(data, std::min<std::size_t>(size, 300));
      EncodeConfigLastRunDate(date, image);
      ConfigRecord after = DecodeConfig(image);
      after.LastRunDate = before.LastRunDate;
      if (!(after == before)) std::abort();
      break;
    }
  }
  return 0;
}
