#include "challenge/Challenges.h"

#include "files/Files.h"
#include "files/RecordFile.h"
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

bool AnswerChallenges() {
  // Answering challenges comes with the challenge roster; until then a waiting
  // challenge is left for later and the knight passes.
  return false;
}
