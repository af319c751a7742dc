#include "challenge/Challenges.h"

#include <optional>

#include "files/Files.h"
#include "files/RecordFile.h"
#include "files/RunError.h"
#include "store/Store.h"
#include "text/Text.h"

void EnsureChallengeFile() {
  if (!FileExists(DataFile("VRCHALL.VR"))) WriteWholeFile(DataFile("VRCHALL.VR"), "");
}

bool IsChallenged() {
  std::string path = DataFile("VRCHALL.VR");
  if (!FileExists(path)) return false;
  RecordFile file(path, ChallengeRecordSize, RecordFileMode::Read);
  std::string me = Strip(Knight.Name, 'B', ' ');
  RecordBytes<ChallengeRecordSize> bytes;
  for (std::size_t i = 0, count = file.Count(); i < count; ++i) {
    file.Read(i, bytes);
    ChallengeRecord c = DecodeChallenge(bytes);
    if (c.Closed == 0 && Strip(c.Defender, 'B', ' ') == me) return true;
  }
  return false;
}

int ChallengeCount() {
  std::string path = DataFile("VRCHALL.VR");
  if (!FileExists(path)) return 0;
  RecordFile file(path, ChallengeRecordSize, RecordFileMode::Read);
  return static_cast<int>(file.Count());
}

ChallengeRecord ReadChallenge(int n) {
  if (n < 1) throw RunError(ErrorCode::RangeCheck, "challenge " + std::to_string(n));
  RecordFile file(DataFile("VRCHALL.VR"), ChallengeRecordSize, RecordFileMode::Read);
  RecordBytes<ChallengeRecordSize> bytes;
  file.Read(static_cast<std::size_t>(n - 1), bytes);
  return DecodeChallenge(bytes);
}

void SaveChallenge(const ChallengeRecord& record) {
  std::string path = DataFile("VRCHALL.VR");
  RecordFile file(path, ChallengeRecordSize,
                  FileExists(path) ? RecordFileMode::Update : RecordFileMode::Create);
  const std::size_t count = file.Count();
  std::optional<std::size_t> sameChallenger, firstClosed;
  RecordBytes<ChallengeRecordSize> bytes;
  for (std::size_t i = 0; i < count && !sameChallenger; ++i) {
    file.Read(i, bytes);
    ChallengeRecord c = DecodeChallenge(bytes);
    if (c.Challenger == record.Challenger)
      sameChallenger = i;
    else if (c.Closed != 0 && !firstClosed)
      firstClosed = i;
  }
  file.Write(sameChallenger.value_or(firstClosed.value_or(count)), EncodeChallenge(record));
}

bool AnswerChallenges() {
  // Answering challenges comes with the challenge roster; until then a waiting
  // challenge is left for later and the knight passes.
  return false;
}
