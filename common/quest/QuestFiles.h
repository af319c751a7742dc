#pragma once
// The compiled quest pair of one knight level: QUEST###.IDX (nine index
// records, 5220 bytes) and QUEST###.DAT (the script's command lines, each
// ended by CR LF), and a reader of the DAT with byte-exact positions.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/Records.h"

inline constexpr int QuestsPerPair = 9;
inline constexpr std::size_t QuestIndexFileSize = QuestsPerPair * QuestIndexRecordSize;
static_assert(QuestIndexFileSize == 5220);

using QuestIndex = std::array<QuestIndexRecord, QuestsPerPair>;  // quest 1 first

// "QUEST" + the level in three digits + extension, e.g. QUEST001.IDX.
std::string QuestFileName(int level, const char* extension);

// The nine records of an IDX; nullopt when the file is missing or is not
// exactly 5220 bytes (a damaged index counts as no index).
std::optional<QuestIndex> ReadQuestIndex(const std::string& path);
std::string EncodeQuestIndexFile(const QuestIndex& index);

// A DAT read line by line. Positions are byte offsets; a line ends at CR LF
// (a lone CR or LF ends it too); a line longer than 255 characters is read as
// its first 255 and the rest is passed over. Any position may be asked for:
// one beyond the file is its end, a negative one its start.
class QuestText {
 public:
  // Reads the file (at most MaxQuestTextBytes of it); an unreadable file reads as empty.
  explicit QuestText(const std::string& path);
  // A DAT held in memory.
  static QuestText FromBytes(std::string bytes);
  // The offset of the next unread byte.
  std::int64_t Pos() const { return pos_; }
  void Seek(std::int64_t pos);
  bool AtEnd() const { return pos_ >= static_cast<std::int64_t>(bytes_.size()); }
  // The next line; false at the end of the file.
  bool ReadLine(std::string& line);

 private:
  QuestText() = default;
  std::string bytes_;
  std::int64_t pos_ = 0;
};

inline constexpr std::size_t MaxQuestTextBytes = 16 << 20;
