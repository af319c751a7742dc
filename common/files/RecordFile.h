#pragma once
// A typed file of fixed-size records, opened around each access and closed by
// its destructor. Every failure is a RunError naming the file: a missing file
// (2), a record beyond the end or a file that is no whole number of records
// (100), a failed write (101).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum class RecordFileMode {
  Read,    // existing file, read only
  Update,  // existing file, read and write in place
  Create,  // new empty file (replacing any old one), read and write
};

class RecordFile {
 public:
  RecordFile(std::string path, std::size_t recordSize, RecordFileMode mode);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Number of records in the file; a file that is no whole number of records
  // is the run-time error 100.
  std::size_t Count() const;
  // Number of whole records, ignoring a partial record at the end.
  std::size_t WholeRecords() const;
  // Reads record n (0-based) into exactly recordSize bytes.
  void Read(std::size_t n, std::span<std::uint8_t> record) const;
  // Writes record n (0-based); n may be Count(), which appends.
  void Write(std::size_t n, std::span<const std::uint8_t> record);

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::size_t recordSize_;
  int fd_;
};
