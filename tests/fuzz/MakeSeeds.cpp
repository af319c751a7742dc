// Writes the small hand-made part of the fuzz targets' seed corpora: records
// that `vredit init` does not make (knights, news, challenges, scrolls, told
// tales), drop files, keys and pictures, encoded with the game's own codecs. The catalogues,
// quest pairs and configuration of the seeds come from `vredit init`.
//   fuzz_make_seeds INSTALLATION OUT   (OUT is tests/fuzz)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Pages.h"
#include "prompts/Prompts.h"
#include "records/Records.h"
#include "text/Dates.h"

namespace {

// Returns the whole file as bytes; a file that cannot be opened yields an empty string.
std::string Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parent directories are created first, so a nested seed path can be written into a fresh tree. An
// existing seed is truncated.
void Save(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copies a fixed-size encoded record into a string, so that records can be concatenated into file
// images.
template <std::size_t N>
std::string Bytes(const RecordBytes<N>& image) {
  return std::string(reinterpret_cast<const char*>(image.data()), image.size());
}

// Must match the separator that fuzz::SplitParts cuts on, or a target would read each seed as a
// single part.
const std::string Cut = "\n--8<--\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_make_seeds INSTALLATION OUT\n");
    return 2;
  }
  const std::string inst = std::string(argv[1]) + "/";
  const std::filesystem::path out = argv[2];
  // The clock is fixed to the same moment the fuzz Realm uses, so every day stamped below is
  // measured from the same today the targets see.
  SetFixedNow({2026, 12, 12, 10, 0, 0, 0});
  const DayNumber today = TodayJulian();

  std::string players;
  const char* names[] = {"Sir Fuzz", "Dame Ysolde", "Old Brannoc"};
  // The three knights differ on purpose. The first is challenged and has Whereabouts 1. The second
  // is dead and a game op. The third is deleted, owes a 5000 loan and was last played 20 days ago.
  // Each knight votes for the next in the cycle.
  for (int i = 0; i < 3; ++i) {
    KnightRecord k;
    k.Name = names[i];
    k.UserName = std::string("Caller ") + char('A' + i);
    k.VotedFor = names[(i + 1) % 3];
    k.Level = static_cast<std::uint8_t>(1 + i);
    k.LastPlayed = static_cast<std::uint16_t>(today - (i == 2 ? 20 : i));
    k.HitPoints = static_cast<std::int16_t>(i == 1 ? 0 : 25);
    k.MaxHitPoints = 30;
    k.Guild = static_cast<std::uint8_t>(1 + i);
    k.Whereabouts = static_cast<std::uint8_t>(i == 0 ? 1 : 0);
    k.GoldInHand = 1200;
    k.Loan = i == 2 ? 5000 : 0;
    k.TurnsLeft = 20;
    k.Weapons[1] = 3;
    k.RightHand = 1;
    k.Armours[1] = 2;
    k.ArmourWorn = 1;
    k.QuestKeys[1] = 1;
    k.GameOp = static_cast<std::uint8_t>(i == 1);
    k.Deleted = static_cast<std::uint8_t>(i == 2);
    k.Challenged = i == 0 ? "Dame Ysolde" : "";
    players += Bytes(EncodeKnight(k));
  }

  std::string news;
  // Four deeds, dated 0, 6, 12 and 18 days back.
  for (int i = 0; i < 4; ++i) {
    NewsRecord n;
    n.Day = static_cast<std::uint16_t>(today - i * 6);
    n.Text = "Sir Fuzz hath slain a Grey Wolf " + std::to_string(i);
    news += Bytes(EncodeNews(n));
  }

  std::string challenges;
  // The first challenge is open and issued today, Sir Fuzz against Dame Ysolde. The second is
  // closed, 11 days old, with the roles reversed.
  for (int i = 0; i < 2; ++i) {
    ChallengeRecord c;
    c.Challenger = names[i];
    c.Defender = names[1 - i];
    c.IssuedOn = static_cast<std::uint16_t>(today - i * 11);
    c.Closed = static_cast<std::uint8_t>(i);
    challenges += Bytes(EncodeChallenge(c));
  }

  std::string index, bodies;
  // BodyStart is taken before the body is appended and BodyEnd after, so each index entry spans
  // exactly its own text in the bodies file.
  for (int i = 0; i < 3; ++i) {
    ScrollIndexRecord s;
    s.From = names[i];
    s.To = i == 2 ? "ALL Knights" : "Sir Fuzz";
    s.Area = static_cast<std::uint8_t>(i == 1 ? 2 : 0);
    s.Title = "Of wolves and wine " + std::to_string(i);
    s.WrittenOn = today;
    s.Number = static_cast<std::uint16_t>(i + 1);
    s.Private = static_cast<std::uint8_t>(i == 0);
    s.BodyStart = static_cast<std::int32_t>(bodies.size());
    bodies += "Well met, knight.\x9F" "The wolves are many this winter.\x9F";
    s.BodyEnd = static_cast<std::int32_t>(bodies.size());
    index += Bytes(EncodeScrollIndex(s));
  }

  // The third record, at offset 2 × TaleRecordSize, is overwritten with a told tale. If the loaded
  // file is shorter than two records, replace throws std::out_of_range.
  std::string tales = Load(inst + "VRTALES.VR");
  {
    TaleRecord t;
    t.Free = 0;
    t.Teller = "Dame Ysolde";
    t.Lines[1] = "Of a dragon in the Greyfell, and a shepherd's horn.";
    t.Lines[2] = "It ends well for the shepherd.";
    t.ToldOn = today;
    tales.replace(TaleRecordSize * 2, TaleRecordSize, Bytes(EncodeTale(t)));
  }

  const std::string guilds = Load(inst + "GUILDED.VR");
  const char* catalogues[] = {"WEAPONS.VR", "ARMOURS.VR", "MAGICAL.VR", "GUILDED.VR", "ENEMIES.VR"};

  // Multi-file targets: the files in the order each target cuts its input,
  // the caller's keys last.
  std::string all;
  // The catalogues are joined by Cut in the order that catalogues.cpp assigns its five parts.
  for (const char* c : catalogues) all += (all.empty() ? "" : Cut) + Load(inst + c);
  Save(out / "catalogues/world", all);
  Save(out / "catalogues/weapons-only", Load(inst + "WEAPONS.VR"));
  // Each multi-part seed lists its files in the order its target writes them, with the caller's
  // keys last.
  Save(out / "players/three-knights", players + Cut + guilds + Cut + "N\rQ\r");
  Save(out / "news/four-deeds", news + Cut + players + Cut + "N\rR\rQ");
  Save(out / "tales/one-tale", tales + Cut + "NNS");
  Save(out / "tales/init", Load(inst + "VRTALES.VR") + Cut + "\r");
  Save(out / "challenges/two", challenges + Cut + players + Cut + "ND\r1\r");
  Save(out / "scrolls/three", index + Cut + bodies + Cut + "A\r\r\rNQ");
  Save(out / "dailyrun/realm", players + Cut + guilds + Cut + challenges + Cut + tales + Cut + news + Cut +
                                   "Caller C\r\n");
  Save(out / "config/init", Load(inst + "VRREALM.CFG"));
  // Each quest seed is the index, the data, and then keys that start with the level as a raw byte,
  // so level 0 begins with a NUL.
  for (int level = 0; level <= 4; ++level) {
    char name[16];
    std::snprintf(name, sizeof name, "QUEST%03d", level);
    Save(out / "quest" / name,
         Load(inst + name + ".IDX") + Cut + Load(inst + name + ".DAT") + Cut + char(level) + "W1\r\r \r\r");
  }

  // Single records for the codecs: the selector byte, then the record.
  Save(out / "records/knight", std::string(1, '\0') + players.substr(0, KnightRecordSize));
  // Each single-record seed is its selector byte followed by one record cut to that record's size.
  Save(out / "records/weapon", std::string(1, '\1') + Load(inst + "WEAPONS.VR").substr(0, WeaponRecordSize));
  Save(out / "records/foe", std::string(1, '\4') + Load(inst + "ENEMIES.VR").substr(0, FoeRecordSize));
  Save(out / "records/guild", std::string(1, '\5') + guilds.substr(0, GuildRecordSize));
  // The tale record is taken from the third slot, where the told tale was written.
  Save(out / "records/tale", std::string(1, '\6') + tales.substr(TaleRecordSize * 2, TaleRecordSize));
  Save(out / "records/scroll", std::string(1, '\x09') + index.substr(0, ScrollIndexRecordSize));
  Save(out / "records/quest", std::string(1, '\x0a') + Load(inst + "QUEST001.IDX").substr(0, QuestIndexRecordSize));
  Save(out / "records/config", std::string(1, '\x0b') + Load(inst + "VRREALM.CFG"));

  // Drop files: the selector byte picks the parser (see dropfiles.cpp).
  Save(out / "dropfiles/door32", std::string(1, '\0') +
                                     "2\r\n5\r\n38400\r\nBoard v1\r\n1\r\nFuzz Caller\r\nFuzzy\r\n100\r\n45\r\n1\r\n1\r\n");
  // This drop file is used twice, under selectors 1 and 0x0a.
  std::string doorSys = "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nFuzz Caller\r\nTown\r\n"
                        "555\r\n555\r\npw\r\n100\r\n10\r\n01/01/26\r\n2700\r\n45\r\nGR\r\n";
  Save(out / "dropfiles/doorsys", std::string(1, '\1') + doorSys);
  Save(out / "dropfiles/dorinfo", std::string(1, '\2') +
                                      "Board\r\nSys\r\nOp\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nFUZZ\r\nCALLER\r\n"
                                      "Town\r\n1\r\n100\r\n45\r\n");
  Save(out / "dropfiles/vrlocal", std::string(1, '\3') + "Fuzz Caller\r\n45 1\r\n");
  Save(out / "dropfiles/named-doorsys", std::string(1, '\x0a') + doorSys);
  // This one uses bare line feeds, where the other drop files use CR LF.
  Save(out / "dropfiles/folder-door32", std::string(1, '\x05') + "0\n-1\n0\nB\n1\nFuzz\nFuzz\n100\n45\n1\n2\n");

  // Keys: the flag byte (1 UTF-8, 2 through telnet), then what a caller sends.
  Save(out / "keys/arrows", std::string(1, '\0') + "\x1b[A\x1b[1;5B\x1bOP\x1b[5~q\r");
  Save(out / "keys/telnet", std::string(1, '\x22') +
                                "\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0h\xff\xffi\r\n\x1b[24;80R");
  Save(out / "keys/utf8", std::string(1, '\x01') + "caf\xc3\xa9 \xe2\x96\x91\x1b" "c");

  // Pictures: the title and two documentation pages.
  Save(out / "picture/title", TitlePicture());
  // Pages 1 and 12 are seeded as two of the documentation pages.
  Save(out / "picture/doc-page-1", DocPage(1));
  Save(out / "picture/doc-page-12", DocPage(12));

  // Quest scripts: the realm's own, as they stand.
  for (int level = 0; level <= 4; ++level) {
    char name[16];
    std::snprintf(name, sizeof name, "QUEST%03d.RAW", level);
    // The scripts are copied from the source tree named by VR_SOURCE_DIR at build time. A script
    // that cannot be read leaves an empty seed.
    Save(out / "quiller" / name, Load(std::string(VR_SOURCE_DIR) + "/world/quests/" + name));
  }
  return 0;
}
