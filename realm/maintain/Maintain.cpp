#include "maintain/Maintain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "challenge/Challenges.h"
#include "files/Files.h"
#include "files/RecordFile.h"
#include "screen/LocalScreen.h"
#include "store/Gates.h"
#include "store/Store.h"
#include "text/Dates.h"
#include "text/Text.h"

namespace {

constexpr int OldAfterDays = 10;
constexpr const char* NoLeader = "No Leader";

constexpr std::array<const char*, 6> StepTitles = {
    "Killing Old/Deleted Knights.. ", "Retotalling Guild Memberships.. ",
    "Removing Old Challenges.. ",     "Removing Old Tales.. ",
    "Removing Old News... ",          "Paying Guild Leaders.. ",
};

std::int32_t ClampGold(std::int64_t gold) {
  constexpr std::int64_t Low = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t High = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(gold < Low ? Low : gold > High ? High : gold);
}

// ------------------------------------------------------------------ screen --

struct Display {
  Progress Mode;
  TerminalRenderer Renderer;

  void Show() {
    if (Mode != Progress::Terminal) return;
    std::string frame = RenderScreen(Renderer, LocalScreen);
    std::fwrite(frame.data(), 1, frame.size(), stdout);
    std::fflush(stdout);
  }
  void Line(const std::string& text) {
    if (Mode != Progress::PlainLines) return;
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
  }
  void Begin() {
    LocalWriteCentred(5, 11, 0, "Cleaning out the Barracks...");
    LocalWriteCentred(6, 7, 0, std::string(27, '-'));
    Line("Cleaning out the Barracks...");
    Show();
  }
  void StepStarts(int k) {
    const int row = 7 + k;
    LocalWriteAt(13, row, 14, 0, "\xFE ");
    LocalWriteAt(15, row, 15, 0, StepTitles[static_cast<std::size_t>(k)]);
    LocalWriteAt(60, row, 13, 0, "(Working)");
    // The local writes have no blink: set its bit on the nine cells.
    for (int col = 60; col < 69; ++col)
      LocalScreen.Cells[static_cast<std::size_t>((row - 1) * ScreenColumns + col - 1)].Attr =
          Attr(13, 0, true);
    Show();
  }
  void StepEnds(int k, const std::string& what) {
    LocalWriteAt(60, 7 + k, 10, 0, "DONE!    ");
    Line(Strip(StepTitles[static_cast<std::size_t>(k)], 'R', ' ') + " DONE!" +
         (what.empty() ? "" : "  " + what));
    Show();
  }
  void End() {
    ScreenGotoXY(15, 1);
    Show();
  }
};

// ------------------------------------------------------------------- files --

// Every record file the run reads must hold whole records: checked before the
// first change, so that a damaged file stops the run with nothing changed.
void CheckWholeRecords() {
  const std::pair<const char*, std::size_t> files[] = {
      {"PLAYERS.VR", KnightRecordSize}, {"GUILDED.VR", GuildRecordSize}, {"VRCHALL.VR", ChallengeRecordSize},
      {"VRTALES.VR", TaleRecordSize},   {"VRPLAYS.VR", NewsRecordSize},
  };
  for (const auto& [name, size] : files)
    if (FileExists(DataFile(name))) RecordFile(DataFile(name), size, RecordFileMode::Read).Count();
}

// An open file descriptor, closed when it goes out of scope.
struct Descriptor {
  int Fd;
  explicit Descriptor(int fd) : Fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (Fd >= 0) ::close(Fd);
  }
};

// Records are read and written a block at a time: the run's memory is one
// block whatever the size of the file.
constexpr std::size_t BlockBytes = 64 * 1024;

struct Rewritten {
  std::size_t Read = 0;
  std::size_t Kept = 0;
};

// Reads up to count bytes; fewer only at the end of the file.
std::size_t ReadSome(int fd, std::uint8_t* into, std::size_t count, const std::string& path) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, into + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw RunError(ErrorCode::ReadPastEnd, path + ": " + std::strerror(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void WriteAll(int fd, const std::uint8_t* from, std::size_t count, const std::string& path) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, from + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw RunError(ErrorCode::WriteFailed, path + ": " + std::strerror(n < 0 ? errno : ENOSPC));
    done += static_cast<std::size_t>(n);
  }
}

// Rewrites a file of Size-byte records through the named temporary file: each
// record in turn goes to change, which may alter it in place and answers
// whether it stays. The temporary file is flushed to the disk, then renamed
// over the old file in one step, so that at every moment (a crash included)
// the file is the old one or the new one. On any error the temporary file is
// removed and the old file is left as it was.
template <std::size_t Size, class Change>
Rewritten RewriteRecords(const std::string& path, const std::string& temp, Change change) {
  Descriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Fd < 0) throw RunError(OpenErrorCode(errno), path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(in.Fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw RunError(ErrorCode::AccessDenied, path + ": not a regular file");
  const auto bytes = static_cast<std::uint64_t>(st.st_size);
  if (bytes % Size != 0)
    throw RunError(ErrorCode::ReadPastEnd, path + ": " + std::to_string(bytes) +
                                               " bytes is not a whole number of " + std::to_string(Size) +
                                               "-byte records");
  const std::uint64_t count = bytes / Size;

  Rewritten result;
  {
    Descriptor out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.Fd < 0) throw RunError(OpenErrorCode(errno), temp + ": " + std::strerror(errno));
    try {
      constexpr std::size_t BlockRecords = BlockBytes / Size > 0 ? BlockBytes / Size : 1;
      std::vector<std::uint8_t> block(BlockRecords * Size);
      while (result.Read < count) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(BlockRecords, count - result.Read));
        if (ReadSome(in.Fd, block.data(), want * Size, path) != want * Size)
          throw RunError(ErrorCode::ReadPastEnd, path + ": the file shrank while it was read");
        // The kept records move down over the dropped ones within the block.
        std::size_t kept = 0;
        for (std::size_t r = 0; r < want; ++r) {
          std::span<std::uint8_t, Size> record(block.data() + r * Size, Size);
          if (!change(record)) continue;
          if (kept != r) std::memmove(block.data() + kept * Size, record.data(), Size);
          ++kept;
        }
        WriteAll(out.Fd, block.data(), kept * Size, path);
        result.Read += want;
        result.Kept += kept;
      }
      if (::fsync(out.Fd) != 0) throw RunError(ErrorCode::WriteFailed, path + ": " + std::strerror(errno));
    } catch (...) {
      ::unlink(temp.c_str());
      throw;
    }
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw RunError(ErrorCode::WriteFailed, path + ": " + std::strerror(err));
  }
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  Descriptor d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.Fd >= 0) ::fsync(d.Fd);
  return result;
}

// ------------------------------------------------------------------- steps --

std::string RemoveKnights(DayNumber today) {
  const std::string protectedList = DataFile("VRNOKILL.LST");
  Rewritten knights = RewriteRecords<KnightRecordSize>(
      DataFile("PLAYERS.VR"), DataFile("PLAYER.-@-"), [&](std::span<std::uint8_t, KnightRecordSize> bytes) {
        KnightRecord knight = DecodeKnight(bytes);
        std::optional<KnightRecord> after =
            KnightAfterRun(knight, NameInList(protectedList, knight.UserName), today);
        if (!after) return false;
        if (!(*after == knight)) {  // else kept as it was, to the byte
          auto image = EncodeKnight(*after);
          std::copy(image.begin(), image.end(), bytes.begin());
        }
        return true;
      });
  FreeRoster();
  LoadRoster();
  return std::to_string(knights.Read - knights.Kept) + " of " + std::to_string(knights.Read) + " removed";
}

void RecountGuilds() {
  for (int j = 1; j <= static_cast<int>(Lists.Guilds.size()); ++j) {
    GuildRecord guild = ReadGuild(j);
    int members = 0;
    for (const KnightEntry& entry : Lists.Roster)
      if (entry.Guild == j) ++members;
    guild.MemberCount = static_cast<std::int16_t>(members);
    WriteGuild(j, guild);
  }
}

std::string CloseChallenges(DayNumber today) {
  // Whether each name of the roster is gone, as FindKnightByName finds it
  // (the first entry with the name decides): made once, so a thousand
  // challenges do not each search the roster twice.
  std::unordered_map<std::string, bool> gone;
  for (const KnightEntry& entry : Lists.Roster)
    gone.emplace(NameKey(entry.Name), entry.Deleted != 0);
  auto partyGone = [&gone](const std::string& name) {
    auto found = gone.find(NameKey(name));
    return found == gone.end() || found->second;
  };
  // One pass over the file; a stale challenge is closed in its own record.
  RecordFile file(DataFile("VRCHALL.VR"), ChallengeRecordSize, RecordFileMode::Update);
  int closed = 0;
  RecordBytes<ChallengeRecordSize> bytes;
  for (std::size_t i = 0, count = file.Count(); i < count; ++i) {
    file.Read(i, bytes);
    ChallengeRecord c = DecodeChallenge(bytes);
    if (c.Closed != 0) continue;  // already closed: nothing to store
    if (partyGone(c.Challenger) || partyGone(c.Defender) || IsOldDay(c.IssuedOn, today)) {
      c.Closed = 1;
      file.Write(i, EncodeChallenge(c));
      ++closed;
    }
  }
  return std::to_string(closed) + " closed";
}

std::string FreeTales(DayNumber today) {
  RecordFile file(DataFile("VRTALES.VR"), TaleRecordSize, RecordFileMode::Update);
  int freed = 0;
  RecordBytes<TaleRecordSize> bytes;
  for (std::size_t i = 0, count = file.Count(); i < count; ++i) {
    file.Read(i, bytes);
    TaleRecord tale = DecodeTale(bytes);
    if (!IsOldDay(tale.ToldOn, today) || tale.Free == 1) continue;
    if (tale.Free == 0) ++freed;
    bytes[0] = 1;  // the Free byte; the rest of the record stays as it was
    file.Write(i, bytes);
  }
  return std::to_string(freed) + " freed";
}

std::string DropNews(DayNumber today) {
  NewsRecord item;
  Rewritten news = RewriteRecords<NewsRecordSize>(DataFile("VRPLAYS.VR"), DataFile("NEWS.-@-"),
                                                  [&](std::span<std::uint8_t, NewsRecordSize> bytes) {
                                                    DecodeNewsInto(bytes, item);
                                                    return item.Hidden == 0 && !IsOldDay(item.Day, today);
                                                  });
  return std::to_string(news.Read - news.Kept) + " of " + std::to_string(news.Read) + " dropped";
}

std::string PayLeaders() {
  int paid = 0;
  for (int j = 1; j <= static_cast<int>(Lists.Guilds.size()); ++j) {
    GuildRecord guild = ReadGuild(j);
    std::string leader = Strip(guild.Leader, 'B', ' ');
    if (leader.empty() || leader == NoLeader || RosterCount() == 0) continue;
    int ordinal = FindKnightByName(leader);
    if (ordinal < 1) continue;
    int recordNumber = RosterEntry(ordinal).RecordNumber;
    KnightRecord knight = ReadKnight(recordNumber);
    knight.GoldInHand = AddGold(knight.GoldInHand, guild.LeaderPay);
    WriteKnight(recordNumber, knight);
    ++paid;
  }
  return std::to_string(paid) + " paid";
}

}  // namespace

bool IsOldDay(DayNumber day, DayNumber today) {
  const int end = static_cast<int>(day) + OldAfterDays;
  return !(day <= today && today <= end);
}

std::int32_t LoanWithInterest(std::int32_t loan) {
  if (loan <= 0) return loan;
  const std::int64_t interest = (static_cast<std::int64_t>(loan) + 10) / 20;  // loan / 20, halves up
  return ClampGold(static_cast<std::int64_t>(loan) + interest);
}

std::int32_t AddGold(std::int32_t gold, std::int32_t amount) {
  return ClampGold(static_cast<std::int64_t>(gold) + amount);
}

std::optional<KnightRecord> KnightAfterRun(const KnightRecord& knight, bool listed, DayNumber today) {
  if (listed) return knight;
  if (knight.Deleted != 0 || (IsOldDay(knight.LastPlayed, today) && knight.GameOp != 1)) return std::nullopt;
  KnightRecord after = knight;
  after.Loan = LoanWithInterest(knight.Loan);
  return after;
}

std::string CleanBarracks(Progress progress) {
  CheckWholeRecords();
  const DayNumber today = TodayJulian();
  Display display{progress, {}};
  display.Begin();
  std::string summary;
  auto step = [&](int k, const char* file, bool needsRoster, auto work) {
    display.StepStarts(k);
    std::string what = "skipped";
    if (FileExists(DataFile(file)) && (!needsRoster || RosterCount() > 0)) what = work();
    display.StepEnds(k, what);
    static constexpr const char* Names[] = {"knights", "guilds", "challenges", "tales", "news", "leaders"};
    summary += std::string(summary.empty() ? "" : "; ") + Names[k] + ": " + (what.empty() ? "recounted" : what);
  };
  step(0, "PLAYERS.VR", true, [&] { return RemoveKnights(today); });
  step(1, "GUILDED.VR", false, [&] {
    RecountGuilds();
    return std::string();
  });
  step(2, "VRCHALL.VR", false, [&] { return CloseChallenges(today); });
  step(3, "VRTALES.VR", false, [&] { return FreeTales(today); });
  step(4, "VRPLAYS.VR", true, [&] { return DropNews(today); });
  step(5, "GUILDED.VR", false, [&] { return PayLeaders(); });
  display.End();
  return summary;
}

// ------------------------------------------------------------ daily log --

namespace {

// "YYYY-MM-DD" of a day number.
std::string IsoDate(DayNumber day) {
  const std::string us = JulianToDate(day, 2);  // mm/dd/yyyy
  return us.substr(6, 4) + "-" + us.substr(0, 2) + "-" + us.substr(3, 2);
}

// The day of a log line's "YYYY-MM-DD " start; nothing when it has none.
std::optional<DayNumber> LineDay(std::string_view line) {
  if (line.size() < 11 || line[4] != '-' || line[7] != '-' || line[10] != ' ') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (line[i] < '0' || line[i] > '9') return std::nullopt;
  const std::string us = std::string(line.substr(5, 2)) + "/" + std::string(line.substr(8, 2)) + "/" +
                         std::string(line.substr(0, 4));
  const DayNumber day = DateToJulian(us, 2);
  if (day == 0 || IsoDate(day) != line.substr(0, 10)) return std::nullopt;  // 02-30 and the like
  return day;
}

}  // namespace

void AppendDailyLog(const std::string& what) {
  const LocalTime t = Now();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                t.Second);
  const std::string line = stamp + what + "\r\n";
  // One write on a file opened for appending: runs at the same moment never
  // mix their lines.
  Descriptor log(::open(DataFile(DailyLogFile).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (log.Fd < 0) return;
  const ssize_t written = ::write(log.Fd, line.data(), line.size());
  (void)written;
}

std::optional<DayNumber> LastAgedDay() {
  constexpr off_t TailBytes = 1024 * 1024;
  Descriptor log(::open(DataFile(DailyLogFile).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (log.Fd < 0 || ::fstat(log.Fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const off_t from = st.st_size > TailBytes ? st.st_size - TailBytes : 0;
  std::string text(static_cast<std::size_t>(st.st_size - from), '\0');
  ssize_t got = ::pread(log.Fd, text.data(), text.size(), from);
  if (got <= 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
  std::optional<DayNumber> last;
  std::size_t start = 0;
  if (from > 0) start = text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1;  // a cut line
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    // "YYYY-MM-DD HH:MM:SS " then the mark.
    if (line.size() > 20 && line.substr(20).starts_with(AgedMark))
      if (std::optional<DayNumber> day = LineDay(line)) last = day;
  }
  return last;
}

std::optional<std::string> DailyRunRefusal(DayNumber today) {
  const std::optional<DayNumber> last = LastAgedDay();
  if (!last || *last < today) return std::nullopt;
  const std::string force = " Nothing was done; \"vrrealm MAINTAIN --force\" ages it again.";
  if (*last == today) return "The Realm was already aged today (" + std::string(DailyLogFile) + ")." + force;
  return "The Realm was last aged on " + IsoDate(*last) + ", after today: the clock has gone back (" +
         DailyLogFile + ")." + force;
}
