// Where a save lands: whatever the destination is (a device, a pipe, a hard-linked or foreign
// file, a loop of links, a file in a folder that takes no new file, a very long name), the
// picture reaches it or the save is refused, the destination stays what it was, and no
// temporary file is left; nor when the save is ended by a signal or a file-size limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "CliRun.h"
#include "ImageTestUtil.h"
#include "imageio/FileReplace.h"
#include "imageio/Vistelio.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::Cli;
using test::CliOptions;
using test::CliProcess;
using test::CliRun;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The user id the save runs under when a root-run test needs permissions to apply.
constexpr uid_t kNobody = 65534;

// Only root can make device nodes, give files to other owners, and ignore folder permissions.
bool IsRoot() { return ::geteuid() == 0; }

// Whether a user who is neither owner nor in the group can get to `path` through every folder
// above it (a clone under a private mktemp folder keeps the command-line program from nobody).
bool OthersCanReach(const std::filesystem::path& path) {
  // The walk starts at the parent of the absolute path and climbs until it reaches the root. Each
  // folder must exist and carry the others-execute bit; a failed stat counts as unreachable. The
  // path itself is not checked.
  for (std::filesystem::path p = std::filesystem::absolute(path).parent_path();;
       p = p.parent_path()) {
    struct stat info {};
    if (::stat(p.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return false;
    if (p == p.root_path()) return true;
  }
}

void WritePicture(const std::filesystem::path& file, int width, int height) {
  TDib bmp = test::MakeBitmap(width, height, [](int x, int y) {
    // The multiply is done in unsigned arithmetic, so it wraps modulo 2^32; the top three bytes of
    // the result become the pixel's colour.
    const unsigned v = static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u;
    return test::Rgb{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                     static_cast<std::uint8_t>(v >> 8)};
  });
  TVistelIO io;
  io.SetAttachedBitmap(&bmp);
  // Each picture is saved through the component itself, so its bytes are whatever that writer
  // produces for the extension.
  ASSERT_TRUE(io.SaveToFile(file));
}

// Temporary files of saves left in `dir`.
std::vector<std::string> Temporaries(const std::filesystem::path& dir) {
  // Only the folder's direct entries are listed. Any name starting with "." and ending with ".tmp"
  // counts as a leftover, whatever lies between.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".") && name.ends_with(".tmp")) found.push_back(name);
  }
  return found;
}

// lstat does not follow links, so a symlink, device, FIFO or socket is seen as itself. A failed
// call records a test failure and returns a zeroed struct.
struct stat Lstat(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// What a case works with: the folder, the picture's bytes as a regular file gets them, and the
// old bytes the destination holds where it is a file.
struct Scene {
  // Held by reference, so a Scene must not outlive the TempDir it was built from.
  const TempDir& dir;
  Bytes expected;
  Bytes old;
  // The picture every case converts from.
  std::filesystem::path in() const { return dir / "in.bmp"; }
};

// One row of the destination table. make builds the destination in the scene's folder, options
// shape how the command runs, and check judges the run afterwards.
struct DestinationCase {
  const char* name;
  bool needsRoot;
  // Makes the destination; returns the name to save to, or "" to skip with the message in `why`.
  std::function<std::filesystem::path(Scene&, std::string& why)> make;
  // Passed straight to Cli. The first field is a user to run as, the second a file-size limit, as
  // the other cases show.
  CliOptions options;
  // Checks the run and the destination afterwards.
  std::function<void(Scene&, const std::filesystem::path&, const CliRun&)> check;
};

void PrintTo(const DestinationCase& c, std::ostream* os) { *os << c.name; }

// What the reader of a pipe destination got.
std::future<Bytes> gPipeReader;

// The table is built once when the suite is instantiated. Each lambda gets the scene only when its
// own case runs.
std::vector<DestinationCase> DestinationCases() {
  // The check shared by destinations that are ordinary files: the command succeeds, and the file
  // then holds the bytes a plain conversion gives.
  const auto written = [](Scene& s, const std::filesystem::path& dest, const CliRun& run) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(dest), s.expected);
  };
  return {
      {"CharacterDevice", true,
       [](Scene& s, std::string& why) {
         const auto dev = s.dir / "null.bmp";
         // Making a character node needs root, which this case's needsRoot flag requires.
         EXPECT_EQ(::mknod(dev.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
         // If the node cannot be opened for writing on this file system, why is set and the case
         // is skipped instead of failed.
         const int fd = ::open(dev.c_str(), O_WRONLY);
         if (fd < 0) why = "the test folder's file system opens no device";
         else ::close(fd);
         return dev;
       },
       {},
       [](Scene&, const std::filesystem::path& dest, const CliRun& run) {
         EXPECT_EQ(run.status, 0) << run.err;
         const struct stat info = Lstat(dest);
         EXPECT_TRUE(S_ISCHR(info.st_mode));
         // The node is still a character device with the same numbers, so the save wrote through
         // it instead of replacing it.
         EXPECT_EQ(info.st_rdev, makedev(1, 3));
       }},
      {"Fifo", false,
       [](Scene& s, std::string&) {
         // The Fifo case's make and check are separate lambdas, so the reader's result is handed
         // between them through gPipeReader.
         const auto fifo = s.dir / "pipe.bmp";
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
         // Opening a FIFO for reading blocks until a writer opens it, so the reader has to run on
         // its own thread while the command writes.
         gPipeReader = std::async(std::launch::async, [fifo] { return ReadBytes(fifo); });
         return fifo;
       },
       {},
       [](Scene& s, const std::filesystem::path& dest, const CliRun& run) {
         // A reader still waiting for a writer is let go.
         const int release = ::open(dest.c_str(), O_WRONLY | O_NONBLOCK);
         // A non-blocking write open of a FIFO succeeds only while a reader is waiting. If the
         // command never opened the pipe, this ends the reader's wait; otherwise it fails and
         // nothing happens.
         if (release >= 0) ::close(release);
         EXPECT_EQ(run.status, 0) << run.err;
         // get() waits for the reader thread, which ends when the last writer closes the pipe.
         EXPECT_EQ(gPipeReader.get(), s.expected);
         EXPECT_TRUE(S_ISFIFO(Lstat(dest).st_mode));
       }},
      {"Socket", false,
       [](Scene& s, std::string& why) {
         const auto path = s.dir / "sock.bmp";
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // sun_path must hold the path and its terminating zero, so a path exactly as long as the
         // array is already too long.
         if (path.native().size() >= sizeof address.sun_path) {
           why = "the folder's path is too long for a socket";
           return std::filesystem::path();
         }
         std::strcpy(address.sun_path, path.c_str());
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         // bind leaves a socket file at the path, and it stays after the descriptor is closed;
         // that file is the destination.
         EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
         return path;
       },
       {},
       [](Scene&, const std::filesystem::path& dest, const CliRun& run) {
         // A socket cannot take the picture, so the save is refused with status 1, a message that
         // quotes the path, and the socket left in place.
         EXPECT_EQ(run.status, 1);
         EXPECT_NE(run.err.find("\"" + dest.string() + "\""), std::string::npos) << run.err;
         EXPECT_TRUE(S_ISSOCK(Lstat(dest).st_mode));
       }},
      {"HardLink", false,
       [](Scene& s, std::string&) {
         WriteBytes(s.dir / "a.bmp", s.old);
         // Both names now point to one inode holding the old bytes.
         std::filesystem::create_hard_link(s.dir / "a.bmp", s.dir / "b.bmp");
         return s.dir / "a.bmp";
       },
       {},
       [written](Scene& s, const std::filesystem::path& dest, const CliRun& run) {
         written(s, dest, run);
         EXPECT_EQ(ReadBytes(s.dir / "b.bmp"), s.expected) << "the other name sees the picture";
         // Both names still share an inode, so the save rewrote the file in place; a rename over
         // a.bmp would have given it a new inode.
         EXPECT_EQ(Lstat(dest).st_ino, Lstat(s.dir / "b.bmp").st_ino);
       }},
      {"ForeignOwnerAndSpecialBits", true,
       [](Scene& s, std::string&) {
         const auto file = s.dir / "theirs.bmp";
         WriteBytes(file, s.old);
         EXPECT_EQ(::chown(file.c_str(), 1234, 5678), 0);
         // Mode 06754 sets both set-user-id and set-group-id, on top of rwxr-xr--.
         EXPECT_EQ(::chmod(file.c_str(), 06754), 0);
         return file;
       },
       {},
       [written](Scene& s, const std::filesystem::path& dest, const CliRun& run) {
         written(s, dest, run);
         const struct stat info = Lstat(dest);
         EXPECT_EQ(info.st_uid, 1234u);
         EXPECT_EQ(info.st_gid, 5678u);
         // The owner and group survive, as do the rwxr-xr-- bits; only the two set-id bits are
         // cleared: 06754 & 07777 keeps 0754.
         EXPECT_EQ(info.st_mode & 07777, 0754u) << "set-user and set-group bits are dropped";
       }},
      {"SymlinkLoop", false,
       [](Scene& s, std::string&) {
         // Two relative links that name each other, so resolving either one fails with ELOOP.
         std::filesystem::create_symlink("loop2.bmp", s.dir / "loop1.bmp");
         std::filesystem::create_symlink("loop1.bmp", s.dir / "loop2.bmp");
         return s.dir / "loop1.bmp";
       },
       {},
       [](Scene& s, const std::filesystem::path& dest, const CliRun& run) {
         EXPECT_EQ(run.status, 1);
         EXPECT_NE(run.err.find(std::strerror(ELOOP)), std::string::npos) << run.err;
         EXPECT_TRUE(S_ISLNK(Lstat(dest).st_mode));
         // Neither link is replaced or removed by the refused save.
         EXPECT_TRUE(S_ISLNK(Lstat(s.dir / "loop2.bmp").st_mode));
       }},
      {"ReadOnlyFolderWritableFile", false,
       [](Scene& s, std::string& why) {
         const auto folder = s.dir / "locked";
         std::filesystem::create_directory(folder);
         const auto file = folder / "pic.bmp";
         WriteBytes(file, s.old);
         EXPECT_EQ(::chmod(file.c_str(), 0666), 0);
         // Mode 0555 on the folder forbids new entries, so no temporary file can be made beside
         // the destination. The file itself stays writable.
         EXPECT_EQ(::chmod(folder.c_str(), 0555), 0);
         // Root may make files anywhere: the save runs as nobody, which needs a way in.
         if (IsRoot() && (::chmod(s.dir.path().c_str(), 0755) != 0 || !OthersCanReach(folder)))
           why = "the test folder cannot be opened to another user";
         else if (IsRoot() && !OthersCanReach(KORVANE_CLI))
           why = "another user cannot get to the command-line program";
         return file;
       },
       IsRoot() ? CliOptions{kNobody, std::nullopt} : CliOptions{},
       [written](Scene& s, const std::filesystem::path& dest, const CliRun& run) {
         written(s, dest, run);
         // Exactly one entry means no temporary file was made, or none was left, beside the
         // picture.
         EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dest.parent_path()),
                                 std::filesystem::directory_iterator()),
                   1);
         ::chmod(dest.parent_path().c_str(), 0755);
       }},
      {"NameOf250Bytes", false,
       [](Scene& s, std::string&) {
         // 246 + 4 = 250 bytes. A temporary name adds 14 bytes (a leading dot plus a 13-byte
         // suffix) and would reach 264, past the 255-byte limit, so it has to be shortened.
         const auto file = s.dir / (std::string(246, 'n') + ".bmp");
         WriteBytes(file, s.old);
         return file;
       },
       {},
       written},
      {"ThroughDevStdout", false,
       [](Scene&, std::string& why) {
         if (!std::filesystem::exists("/dev/stdout")) why = "there is no /dev/stdout";
         return std::filesystem::path("/dev/stdout");
       },
       {},
       [](Scene& s, const std::filesystem::path&, const CliRun& run) {
         EXPECT_EQ(run.status, 0) << run.err;
         // The picture must arrive on the command's captured standard output, and nothing may be
         // left in the test folder.
         EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), s.expected);
         EXPECT_TRUE(Temporaries(s.dir.path()).empty());
       }},
  };
}

class SaveDestination : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(SaveDestination, GetsThePictureOrARefusalAndStaysWhatItWas) {
  const DestinationCase& c = GetParam();
  // Cases that need root are skipped instead of failed when run as an ordinary user.
  if (c.needsRoot && !IsRoot()) GTEST_SKIP() << "only root can make this destination";
  TempDir dir;
  Scene scene{dir, {}, {}};
  WritePicture(scene.in(), 12, 7);
  // A smaller 3 by 2 picture supplies the old bytes the destination starts with. Its file is
  // removed so the folder holds only the input.
  WritePicture(dir / "old.bmp", 3, 2);
  scene.old = ReadBytes(dir / "old.bmp");
  std::filesystem::remove(dir / "old.bmp");
  ASSERT_EQ(::chmod(scene.in().c_str(), 0644), 0);
  // A conversion into a fresh ordinary file gives the expected bytes. That file is removed too, so
  // nothing extra is left in the folder.
  ASSERT_EQ(Cli(dir, {"convert", scene.in().string(), (dir / "plain.bmp").string()}).status, 0);
  scene.expected = ReadBytes(dir / "plain.bmp");
  std::filesystem::remove(dir / "plain.bmp");

  std::string why;
  const std::filesystem::path dest = c.make(scene, why);
  // A non-empty why means make could not build this destination here.
  if (!why.empty()) GTEST_SKIP() << why;
  const CliRun run = Cli(dir, {"convert", scene.in().string(), dest.string()}, c.options);
  c.check(scene, dest, run);
  // The scan is recursive, so a leftover in the locked subfolder is also caught.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Table, SaveDestination, ::testing::ValuesIn(DestinationCases()),
                         [](const ::testing::TestParamInfo<DestinationCase>& param) {
                           return std::string(param.param.name);
                         });

// "-" sends the picture to standard output. With no file name to take a format from, --format must
// be given; without it the command exits with status 2, names the option, and writes nothing.
TEST(SaveDestination, StandardOutputTakesTheFormatGiven) {
  TempDir dir;
  WritePicture(dir / "in.bmp", 12, 7);
  ASSERT_EQ(Cli(dir, {"convert", (dir / "in.bmp").string(), (dir / "plain.png").string()}).status,
            0);
  CliRun run = Cli(dir, {"convert", (dir / "in.bmp").string(), "-", "--format", "png"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), ReadBytes(dir / "plain.png"));
  run = Cli(dir, {"convert", (dir / "in.bmp").string(), "-"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--format"), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty());
}

TEST(SaveDestination, TemporaryNamesFitTheNameLimitAndAreKnownAgain) {
  // A leading dot plus the 13-byte suffix adds 14 bytes, so a 241-byte name reaches exactly 255.
  // From 242 on, the name has to be shortened to fit.
  for (const std::size_t length : {5u, 200u, 241u, 242u, 250u, 255u}) {
    const std::string target = std::string(length - 4, 'x') + ".bmp";
    const std::string temp = TemporaryName(target, 0xdeadbeef, 255);
    EXPECT_LE(temp.size(), 255u) << length;
    EXPECT_TRUE(IsTemporaryNameOf(temp, target, 255)) << temp;
    // A temporary name must not be taken as belonging to a different target, even one that merely
    // starts with another letter.
    EXPECT_FALSE(IsTemporaryNameOf(temp, "y" + target, 255)) << temp;
  }
  // A shortened name never ends inside a character.
  const std::string wide = std::string(240, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9.bmp";
  const std::string temp = TemporaryName(wide, 1, 255);
  EXPECT_LE(temp.size(), 255u);
  // The last 13 bytes are the suffix, so the byte at size - 14 is the last one kept from the name.
  // Masking with 0xC0 shows it is not a UTF-8 continuation byte (10xxxxxx).
  EXPECT_NE(static_cast<unsigned char>(temp[temp.size() - 14]) & 0xC0, 0x80);
  // The suffix needs exactly eight hex digits: seven is refused, a non-hex 'g' is refused, and
  // eight lowercase hex digits are accepted.
  EXPECT_FALSE(IsTemporaryNameOf(".a.bmp.1234567.tmp", "a.bmp", 255));
  EXPECT_FALSE(IsTemporaryNameOf(".a.bmp.1234567g.tmp", "a.bmp", 255));
  EXPECT_TRUE(IsTemporaryNameOf(".a.bmp.0123abcd.tmp", "a.bmp", 255));
}

// A save removes stale leftovers that match its own target's pattern, and leaves fresh ones, other
// targets' ones and names off the pattern.
TEST(SaveDestination, LeftoversOfKilledSavesAreRemovedOthersKept) {
  TempDir dir;
  TDib bmp = test::MakeBitmap(4, 3, [](int x, int y) {
    return test::Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7};
  });
  TVistelIO io;
  io.SetAttachedBitmap(&bmp);
  const auto stale = [&](const std::string& name) {
    WriteBytes(dir / name, {1, 2, 3});
    // Both the access and modification times are set an hour back.
    const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
  };
  stale(".pic.bmp.0123abcd.tmp");            // ours, an hour old: removed
  WriteBytes(dir / ".pic.bmp.89abcdef.tmp", {1});  // ours but fresh: maybe a save under way
  stale(".other.bmp.0123abcd.tmp");          // another file's
  stale(".pic.bmp.notours.tmp");             // not of the pattern
  ASSERT_TRUE(io.SaveToFile(dir / "pic.bmp"));
  // Entries lists the folder's names in sorted order; only the stale temporary of pic.bmp is gone.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{".other.bmp.0123abcd.tmp",
                                                     ".pic.bmp.89abcdef.tmp",
                                                     ".pic.bmp.notours.tmp", "pic.bmp"}));
}

// A picture that takes the writer a while: the signal comes while its temporary file exists.
class InterruptedSave : public ::testing::TestWithParam<int> {};

// The test polls for a temporary file before sending the signal, so the signal always arrives
// while the save is under way.
TEST_P(InterruptedSave, RemovesTheTemporaryAndEndsAsTheSignalSays) {
  TempDir dir;
  // A 2400 by 2400 noise picture at the highest PNG compression keeps the writer busy long enough
  // to be interrupted.
  WritePicture(dir / "big.bmp", 2400, 2400);
  WritePicture(dir / "out.png", 3, 2);
  const Bytes old = ReadBytes(dir / "out.png");
  CliProcess process(dir, {"convert", (dir / "big.bmp").string(), (dir / "out.png").string(),
                           "--set", "PNG_Compression=9"});
  // The loop waits up to 120 seconds, checking every millisecond for the temporary file to appear.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Temporaries(dir.path()).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(Temporaries(dir.path()).empty()) << "the save never began";
  ASSERT_EQ(::kill(process.Pid(), GetParam()), 0);
  const CliRun run = process.Wait();
  // A zero status means the save had already finished, so the test cannot check the interrupt.
  if (run.status == 0) GTEST_SKIP() << "the save finished before the signal came";
  // The process must end by the signal itself, not by an ordinary exit status.
  EXPECT_EQ(run.signal, GetParam()) << run.err;
  EXPECT_TRUE(Temporaries(dir.path()).empty());
  // Any old destination is left exactly as it was.
  EXPECT_EQ(ReadBytes(dir / "out.png"), old);
}

// sigabbrev_np gives the short signal name, so the instances are named INT, TERM and HUP.
INSTANTIATE_TEST_SUITE_P(Signals, InterruptedSave, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return std::string(sigabbrev_np(param.param));
                         });

// By POSIX, a write past the file-size limit raises SIGXFSZ, and fails with EFBIG only if that
// signal does not end the process. The test expects the failed write and an ordinary error exit.
TEST(SaveDestination, AFileSizeLimitIsAWriteErrorNotAKill) {
  TempDir dir;
  WritePicture(dir / "in.bmp", 300, 200);
  WritePicture(dir / "out.png", 3, 2);
  const Bytes old = ReadBytes(dir / "out.png");
  const CliRun run = Cli(dir, {"convert", (dir / "in.bmp").string(), (dir / "out.png").string()},
                         CliOptions{std::nullopt, 4096});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(std::strerror(EFBIG)), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(dir / "out.png"), old);
  EXPECT_TRUE(Temporaries(dir.path()).empty());
}

}  // namespace
}  // namespace korvane
