#pragma once
// Shared by the hardening tests: the scale of their loops, an installation
// made by vredit, programs started together behind one gate, and the
// whole-realm check that every data file is whole and decodes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Process.h"
#include "TestSupport.h"
#include "files/Files.h"
#include "records/Records.h"

// Loops of the hardening tests run Scaled(n) times: n in the normal suite,
// n * VR_HARDENING_SCALE for a long run (VR_HARDENING_SCALE=20 ctest -R hardening).
inline int Scaled(int n) {
  const char* scale = std::getenv("VR_HARDENING_SCALE");
  int factor = scale ? std::atoi(scale) : 1;
  return n * (factor > 0 ? factor : 1);
}

// The seed of a test's random draws: VR_HARDENING_SEED when set (to replay a
// failure), else a fresh one, printed so that a failure can be replayed.
inline unsigned HardeningSeed() {
  const char* fixed = std::getenv("VR_HARDENING_SEED");
  unsigned seed = fixed ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
  std::printf("VR_HARDENING_SEED=%u\n", seed);
  return seed;
}

// A whole file in one read: the tests read files of megabytes after every
// kill, which byte-by-byte stream reading makes slow in a debug build.
inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline std::vector<std::uint8_t> TextBytes(const std::string& text) { return {text.begin(), text.end()}; }

// A gate for GatedProcess: each child blocks reading it until Open.
struct StartGate {
  StartGate() {
    if (::pipe2(Fds, O_CLOEXEC) != 0) Fds[0] = Fds[1] = -1;
  }
  ~StartGate() {
    for (int fd : Fds)
      if (fd >= 0) ::close(fd);
  }
  // Releases every child waiting on it at once.
  void Open() {
    if (Fds[1] >= 0) ::close(Fds[1]);
    Fds[1] = -1;
  }
  int Fds[2] = {-1, -1};
};

// A process started by the test with its standard input and output on pipes;
// it waits behind a gate (a pipe) until Release, so that several start at the
// same moment.
class GatedProcess {
 public:
  // socketAs: the caller's line is a socket the child finds as that
  // descriptor (a telnet door); its standard input and output then go nowhere.
  GatedProcess(const std::vector<std::string>& argv, const std::string& cwd, StartGate* gate,
               const std::vector<std::pair<std::string, std::string>>& environment = {},
               const std::function<void()>& inChild = {}, int socketAs = -1) {
    int in[2], out[2];
    if (socketAs >= 0 ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0
                      : ::pipe2(in, O_CLOEXEC) != 0)
      return;
    if (socketAs >= 0) {
      out[0] = ::dup(in[1]);  // the test's end, read and written
      out[1] = in[0];         // the child's end
      ::fcntl(out[0], F_SETFD, FD_CLOEXEC);
    } else if (::pipe2(out, O_CLOEXEC) != 0) {
      return;
    }
    program_ = std::filesystem::path(argv[0]).filename();
    pid_ = ::fork();
    if (pid_ == 0) {
      if (socketAs >= 0) {
        ::dup2(in[0], socketAs);
        int nothing = ::open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2}) ::dup2(nothing, fd);
      } else {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
      }
      for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
      if (inChild) inChild();
      if (gate) {
        if (gate->Fds[1] >= 0) ::close(gate->Fds[1]);
        char c;
        while (::read(gate->Fds[0], &c, 1) > 0) {
        }
      }
      process_detail::ExecChild(argv, cwd);
    }
    ::close(in[0]);
    if (socketAs < 0) ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~GatedProcess() {
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_})
      if (fd >= 0) ::close(fd);
  }
  GatedProcess(const GatedProcess&) = delete;
  GatedProcess& operator=(const GatedProcess&) = delete;

  // The most memory the program has held so far (VmHWM, KiB), sampled at
  // every look at its output and every wait. wait4's ru_maxrss would count
  // the test's own memory too, which the child holds until it starts the game.
  long PeakKiB() {
    if (done_) return peakKiB_;
    // Until the child has started the program it is a copy of the test.
    std::error_code error;
    auto image = std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error);
    if (error || image.filename() != program_) return peakKiB_;
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) peakKiB_ = std::max(peakKiB_, std::atol(line.c_str() + 6));
    return peakKiB_;
  }

  // Collects what the program wrote so far.
  const std::string& Output() {
    PeakKiB();
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<std::size_t>(n));
    return output_;
  }
  // Waits until the output since the last keys typed holds one of texts:
  // its index, or -1 when ms passed.
  int WaitForAny(const std::vector<std::string>& texts, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      for (std::size_t i = 0; i < texts.size(); ++i)
        if (Output().find(texts[i], typedAt_) != std::string::npos) return static_cast<int>(i);
      if (std::chrono::steady_clock::now() > deadline) return -1;
      pollfd p{out_, POLLIN, 0};
      ::poll(&p, 1, 20);
    }
  }
  bool WaitForOutput(const std::string& text, int ms) { return WaitForAny({text}, ms) == 0; }
  void Type(std::string_view keys) {
    typedAt_ = Output().size();
    ssize_t ignored = ::write(in_, keys.data(), keys.size());
    (void)ignored;
  }
  void HangUp() {
    if (in_ >= 0) {
      ::shutdown(in_, SHUT_RDWR);  // a socket's line drops for the child too
      ::close(in_);
    }
    in_ = -1;
  }
  // The exit code (-1 for a signal; -2 when still running at the end of ms),
  // with the child's resource use.
  int Wait(int ms, rusage* usage = nullptr) {
    if (done_) {
      if (usage) *usage = usage_;
      return exit_;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    for (;;) {
      Output();
      rusage ru{};
      pid_t r = ::wait4(pid_, &status, WNOHANG, &ru);
      if (r == pid_) {
        done_ = true;
        usage_ = ru;
        if (usage) *usage = ru;
        Output();
        exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exit_;
      }
      if (std::chrono::steady_clock::now() > deadline) return -2;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool done_ = false;
  int exit_ = -2;
  long peakKiB_ = 0;
  std::filesystem::path program_;
  std::size_t typedAt_ = 0;  // the output's size when keys were last typed
  rusage usage_{};
  std::string output_;
};

// A fresh installation made by vredit; its files are checked by CheckRealmWhole.
class HardeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = RunProcess({VR_BIN_DIR "/vredit", "init", Game, "--sysop", "Edmund", "--board", "Lantern BBS"}, {});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
  }
  void WriteText(const std::string& name, const std::string& text) { WriteBytes(Game + name, TextBytes(text)); }

  // A door caller's drop file in a folder of its own node; answers the folder.
  std::string NodeFolder(int node, const std::string& user) {
    std::string folder = Dir.Path + "node" + std::to_string(node) + "/";
    std::filesystem::create_directories(folder);
    WriteBytes(folder + "door32.sys", TextBytes("1\r\n0\r\n38400\r\nA Host 1.0\r\n4\r\n" + user + "\r\n" + user +
                                                "\r\n10\r\n45\r\n1\r\n" + std::to_string(node) + "\r\n"));
    return folder;
  }

  std::vector<KnightRecord> Knights() {
    std::vector<KnightRecord> all;
    auto bytes = FileBytes(Game + "PLAYERS.VR");
    for (std::size_t at = 0; at + KnightRecordSize <= bytes.size(); at += KnightRecordSize)
      all.push_back(DecodeKnight(std::span<const std::uint8_t, KnightRecordSize>(bytes.data() + at, KnightRecordSize)));
    return all;
  }

  // Every data file of the realm is whole: a whole number of its records,
  // every knight named, the configuration one record. The text of the first
  // fault found, or empty.
  std::string RealmFault() {
    const std::map<std::string, std::size_t> sizes = {
        {"PLAYERS.VR", KnightRecordSize},       {"VRPLAYS.VR", NewsRecordSize},  {"VRCHALL.VR", ChallengeRecordSize},
        {"MSGSIDX.VR", ScrollIndexRecordSize},  {"VRTALES.VR", TaleRecordSize},  {"GUILDED.VR", GuildRecordSize},
        {"WEAPONS.VR", WeaponRecordSize},       {"ARMOURS.VR", ArmourRecordSize}, {"MAGICAL.VR", MagicRecordSize},
        {"ENEMIES.VR", FoeRecordSize},          {"VRREALM.CFG", ConfigRecordSize}};
    for (const auto& [name, size] : sizes) {
      if (!FileExists(Game + name)) {
        if (name == "PLAYERS.VR" || name == "VRREALM.CFG" || name == "GUILDED.VR") return name + " is gone";
        continue;
      }
      auto bytes = FileBytes(Game + name);
      if (bytes.size() % size != 0) return name + " has " + std::to_string(bytes.size()) + " bytes";
      if (name == "VRREALM.CFG" && bytes.size() != size) return "VRREALM.CFG is not one record";
    }
    auto bytes = FileBytes(Game + "PLAYERS.VR");
    for (std::size_t at = 0; at + KnightRecordSize <= bytes.size(); at += KnightRecordSize) {
      KnightRecord k =
          DecodeKnight(std::span<const std::uint8_t, KnightRecordSize>(bytes.data() + at, KnightRecordSize));
      if (k.Name.empty() || k.Name.size() > NameLength) return "a knight's name is broken: '" + k.Name + "'";
    }
    return {};
  }

  ScratchDir Dir;
  std::string Game = Dir.Path + "game/";
};
