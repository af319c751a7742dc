#include "maintain/Maintain.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "store/Gates.h"
#include "challenge/Challenges.h"
#include "files/Files.h"
#include "files/RecordFile.h"
#include "screen/LocalScreen.h"
#include "store/Store.h"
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

// The records of a whole file, each size bytes.
std::vector<std::uint8_t> ReadRecords(const std::string& path, std::size_t size) {
  std::vector<std::uint8_t> bytes = ReadWholeFile(path, size * 65536);
  if (bytes.size() % size != 0)
    throw RunError(ErrorCode::ReadPastEnd, path + ": " + std::to_string(bytes.size()) +
                                               " bytes is not a whole number of " + std::to_string(size) +
                                               "-byte records");
  return bytes;
}

void FailWrite(const std::string& temp, const std::string& path, int err) {
  ::unlink(temp.c_str());
  throw RunError(ErrorCode::WriteFailed, path + ": " + std::strerror(err));
}

// Replaces a whole file through the named temporary file: written, flushed to
// the disk, then renamed over the old file in one step, so that at every
// moment (a crash included) the file is the old one or the new one.
void ReplaceThrough(const std::string& path, const std::string& temp,
                    const std::vector<std::uint8_t>& bytes) {
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw RunError(OpenErrorCode(errno), temp + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      FailWrite(temp, path, err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    FailWrite(temp, path, err);
  }
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) FailWrite(temp, path, errno);
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
}

// ------------------------------------------------------------------- steps --

std::string RemoveKnights(DayNumber today) {
  std::string path = DataFile("PLAYERS.VR");
  std::vector<std::uint8_t> old = ReadRecords(path, KnightRecordSize);
  std::vector<std::uint8_t> kept;
  kept.reserve(old.size());
  const std::string protectedList = DataFile("VRNOKILL.LST");
  std::size_t count = old.size() / KnightRecordSize;
  for (std::size_t i = 0; i < count; ++i) {
    std::span<const std::uint8_t, KnightRecordSize> bytes(old.data() + i * KnightRecordSize,
                                                          KnightRecordSize);
    KnightRecord knight = DecodeKnight(bytes);
    std::optional<KnightRecord> after =
        KnightAfterRun(knight, NameInList(protectedList, knight.UserName), today);
    if (!after) continue;
    if (*after == knight) {
      kept.insert(kept.end(), bytes.begin(), bytes.end());  // as it was, to the byte
    } else {
      auto image = EncodeKnight(*after);
      kept.insert(kept.end(), image.begin(), image.end());
    }
  }
  ReplaceThrough(path, DataFile("PLAYER.-@-"), kept);
  FreeRoster();
  LoadRoster();
  return std::to_string(count - kept.size() / KnightRecordSize) + " of " + std::to_string(count) +
         " knights removed";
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

bool PartyGone(const std::string& name) {
  int ordinal = FindKnightByName(name);
  return ordinal < 1 || RosterEntry(ordinal).Deleted != 0;
}

std::string CloseChallenges(DayNumber today) {
  int closed = 0;
  for (int i = 1, count = ChallengeCount(); i <= count; ++i) {
    ChallengeRecord c = ReadChallenge(i);
    if (c.Closed != 0) continue;  // already closed: nothing to store
    if (PartyGone(c.Challenger) || PartyGone(c.Defender) || IsOldDay(c.IssuedOn, today)) {
      c.Closed = 1;
      SaveChallenge(c);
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
  std::string path = DataFile("VRPLAYS.VR");
  std::vector<std::uint8_t> old = ReadRecords(path, NewsRecordSize);
  std::vector<std::uint8_t> kept;
  kept.reserve(old.size());
  for (std::size_t at = 0; at < old.size(); at += NewsRecordSize) {
    std::span<const std::uint8_t, NewsRecordSize> bytes(old.data() + at, NewsRecordSize);
    NewsRecord news = DecodeNews(bytes);
    if (news.Hidden == 0 && !IsOldDay(news.Day, today)) kept.insert(kept.end(), bytes.begin(), bytes.end());
  }
  ReplaceThrough(path, DataFile("NEWS.-@-"), kept);
  return std::to_string((old.size() - kept.size()) / NewsRecordSize) + " of " +
         std::to_string(old.size() / NewsRecordSize) + " dropped";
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

void CleanBarracks(Progress progress) {
  CheckWholeRecords();
  const DayNumber today = TodayJulian();
  Display display{progress, {}};
  display.Begin();
  auto step = [&](int k, const char* file, bool needsRoster, auto work) {
    display.StepStarts(k);
    std::string what = "skipped";
    if (FileExists(DataFile(file)) && (!needsRoster || RosterCount() > 0)) what = work();
    display.StepEnds(k, what);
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
}
