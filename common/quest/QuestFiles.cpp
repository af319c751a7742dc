/*
 * Builds the file names of a level's quest pair, reads and writes the nine-record IDX image, and
 * holds a whole DAT in memory for line reads. QuestText keeps only the bytes and a byte offset, so
 * Seek and ReadLine work together: a label's stored position can be sought and its line read from
 * there.
 */
#include "quest/QuestFiles.h"

#include <algorithm>
#include <cstdio>

#include "files/Files.h"
#include "files/RunError.h"

std::string QuestFileName(int level, const char* extension) {
  char name[32];
  // The clamp keeps the number to three digits: level 1000 names QUEST999 and level -3 names
  // QUEST000.
  std::snprintf(name, sizeof name, "QUEST%03d%s", std::clamp(level, 0, 999), extension);
  return name;
}

std::optional<QuestIndex> ReadQuestIndex(const std::string& path) {
  if (!FileExists(path)) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  try {
    // The limit is one byte past the expected size, so a file of 5221 bytes or more can never pass
    // the exact-size check below.
    bytes = ReadWholeFile(path, QuestIndexFileSize + 1);
  } catch (const RunError&) {
    return std::nullopt;
  }
  if (bytes.size() != QuestIndexFileSize) return std::nullopt;
  QuestIndex index;
  // Record i starts at byte i * 580, so the third quest's record starts at 1160.
  for (std::size_t i = 0; i < index.size(); ++i)
    index[i] = DecodeQuestIndex(std::span<const std::uint8_t, QuestIndexRecordSize>(
        bytes.data() + i * QuestIndexRecordSize, QuestIndexRecordSize));
  return index;
}

std::string EncodeQuestIndexFile(const QuestIndex& index) {
  std::string bytes;
  bytes.reserve(QuestIndexFileSize);
  for (const QuestIndexRecord& r : index) {
    auto image = EncodeQuestIndex(r);
    bytes.append(reinterpret_cast<const char*>(image.data()), image.size());
  }
  return bytes;
}

QuestText::QuestText(const std::string& path) {
  try {
    auto bytes = ReadWholeFile(path, MaxQuestTextBytes);
    bytes_.assign(bytes.begin(), bytes.end());
  } catch (const RunError&) {
    bytes_.clear();
  }
}

QuestText QuestText::FromBytes(std::string bytes) {
  QuestText text;
  text.bytes_ = std::move(bytes);
  return text;
}

void QuestText::Seek(std::int64_t pos) {
  pos_ = std::clamp<std::int64_t>(pos, 0, static_cast<std::int64_t>(bytes_.size()));
}

bool QuestText::ReadLine(std::string& line) {
  line.clear();
  if (AtEnd()) return false;
  auto size = static_cast<std::int64_t>(bytes_.size());
  std::int64_t end = pos_;
  while (end < size && bytes_[static_cast<std::size_t>(end)] != '\r' &&
         bytes_[static_cast<std::size_t>(end)] != '\n')
    ++end;
  // At most 255 characters are kept, but pos_ still moves to the true line end, so the rest of a
  // 300-character line is skipped.
  line.assign(bytes_, static_cast<std::size_t>(pos_),
              static_cast<std::size_t>(std::min<std::int64_t>(end - pos_, 255)));
  pos_ = end;
  // At most one CR and then one LF are taken, so CR LF, a lone CR or a lone LF each end exactly
  // one line.
  if (pos_ < size && bytes_[static_cast<std::size_t>(pos_)] == '\r') ++pos_;
  if (pos_ < size && bytes_[static_cast<std::size_t>(pos_)] == '\n') ++pos_;
  return true;
}
