#include "imageio/FileReplace.h"

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace korvane {

namespace {

constexpr std::size_t kSuffixBytes = 14;  // "." before the name, ".xxxxxxxx.tmp" after it

std::string Quoted(const std::filesystem::path& name) { return "\"" + name.string() + "\""; }

[[noreturn]] void CannotCreate(const std::filesystem::path& name, int reason) {
  throw EFCreateError("Cannot create file " + Quoted(name) + ". " + std::strerror(reason));
}

[[noreturn]] void CannotWrite(std::string_view shown, int reason) {
  throw EWriteError("Cannot write file \"" + std::string(shown) + "\". " + std::strerror(reason));
}

// ---------------------------------------------------------------------------------------------
// What a terminating signal must undo: temporary files to remove, files written in place to put
// back. Fixed slots, so that the handler reads them without allocating or locking.

enum SlotState : int { kFree, kFilling, kTemporary, kInPlace };

struct PendingSave {
  std::atomic<int> state{kFree};
  char path[PATH_MAX] = {};
  int fd = -1;
  const std::uint8_t* old = nullptr;
  std::size_t oldSize = 0;
};

std::array<PendingSave, 256> gPending;

bool WriteAllAt(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Puts the old content back: what a failed or interrupted in-place save ends with.
bool Restore(int fd, const std::uint8_t* old, std::size_t size) {
  const bool written = WriteAllAt(fd, old, size) && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  return ::fsync(fd) == 0 && written;
}

void OnTerminatingSignal(int signal) {
  const int saved = errno;
  for (PendingSave& p : gPending) {
    const int state = p.state.load();
    if (state == kTemporary) ::unlink(p.path);
    else if (state == kInPlace) (void)Restore(p.fd, p.old, p.oldSize);
  }
  errno = saved;
  // The handler was reset on entry: the signal ends the program once this returns.
  ::raise(signal);
}

void InstallSignalCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
          (current.sa_flags & SA_SIGINFO))
        continue;  // someone else's handler, or ignored: theirs to keep
      struct sigaction mine {};
      mine.sa_handler = OnTerminatingSignal;
      sigfillset(&mine.sa_mask);
      mine.sa_flags = SA_RESETHAND;
      ::sigaction(signal, &mine, nullptr);
    }
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        !(current.sa_flags & SA_SIGINFO))
      ::signal(SIGXFSZ, SIG_IGN);
  });
}

// A slot for the length of one save; none when all are taken (the save goes on unguarded).
class PendingScope {
 public:
  PendingScope() {
    for (PendingSave& p : gPending) {
      int expected = kFree;
      if (p.state.compare_exchange_strong(expected, kFilling)) {
        slot_ = &p;
        return;
      }
    }
  }
  ~PendingScope() {
    if (slot_) slot_->state.store(kFree);
  }
  PendingScope(const PendingScope&) = delete;
  PendingScope& operator=(const PendingScope&) = delete;

  void Temporary(const std::filesystem::path& path) {
    if (!slot_ || path.native().size() >= sizeof slot_->path) return;
    std::memcpy(slot_->path, path.c_str(), path.native().size() + 1);
    slot_->state.store(kTemporary);
  }
  void InPlace(int fd, const std::vector<std::uint8_t>& old) {
    if (!slot_) return;
    slot_->fd = fd;
    slot_->old = old.data();
    slot_->oldSize = old.size();
    slot_->state.store(kInPlace);
  }
  void Done() {
    if (slot_) slot_->state.store(kFilling);
  }

 private:
  PendingSave* slot_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Names

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

std::size_t NameMax(const std::filesystem::path& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > static_cast<long>(kSuffixBytes) ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// The part of the target's name a temporary name keeps: all of it, or as much as fits, cut
// where no character of UTF-8 is split.
std::string_view KeptPart(std::string_view target, std::size_t nameMax) {
  std::size_t keep = nameMax > kSuffixBytes ? nameMax - kSuffixBytes : 0;
  if (keep >= target.size()) return target;
  while (keep > 0 && (static_cast<unsigned char>(target[keep]) & 0xC0) == 0x80) --keep;
  return target.substr(0, keep);
}

// The file a name stands for: a symbolic link is followed, so that a save writes the file it
// points at and the link stays; a link to nowhere gives the file it names. Nothing when the way
// leads through the process folder (/dev/stdout and its like): its links name descriptors, not
// places where a file could be made.
std::optional<std::filesystem::path> LinkTarget(const std::filesystem::path& name) {
  std::filesystem::path target = name;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink(target, error);
    if (error) return target;
    target = link.is_absolute() ? link : target.parent_path() / link;
    if (target.lexically_normal().string().starts_with("/proc/")) return std::nullopt;
  }
  CannotCreate(name, ELOOP);
}

// Puts a rename on the disk. The new file is complete by then, so a failure here is not the
// save's: the picture is written, only its durability is as the system gives it.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Leftovers of saves that were killed outright: temporary files of this target's name that no
// save holds locked and that nothing has written to for a while.
void RemoveLeftovers(const std::filesystem::path& target) {
  constexpr time_t kQuietSeconds = 10;
  const std::filesystem::path folder = FolderOf(target);
  const std::size_t nameMax = NameMax(folder);
  const std::string name = target.filename().string();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int dirFd = ::dirfd(dir);
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryNameOf(entry->d_name, name, nameMax)) continue;
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && now - info.st_mtime >= kQuietSeconds &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(dirFd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

// ---------------------------------------------------------------------------------------------
// The three ways

// A new temporary file beside `target`, locked while the save runs, with the old file's owner,
// group and permission bits; -1 with errno when the folder takes none.
int CreateTemporary(const std::filesystem::path& target, const struct stat* old,
                    std::filesystem::path& temp, PendingScope& pending) {
  const std::filesystem::path folder = FolderOf(target);
  const std::size_t nameMax = NameMax(folder);
  std::random_device random;
  for (int attempt = 0; attempt < 64; ++attempt) {
    temp = folder / TemporaryName(target.filename().string(), static_cast<unsigned>(random()),
                                  nameMax);
    // Known to the signal handler before it exists, so that it never outlives a signal.
    pending.Temporary(temp);
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) pending.Done();
    if (fd >= 0) {
      (void)::flock(fd, LOCK_EX | LOCK_NB);
      if (old) {
        // Ownership first: a change of owner would drop the mode's special bits anyway.
        if (::fchown(fd, old->st_uid, old->st_gid) != 0)
          (void)::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
        (void)::fchmod(fd, old->st_mode & 0777);
      }
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::vector<std::uint8_t>& bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return true;
}

// Devices, pipes and sockets: opened by the name given and written, the content made first.
bool WriteDirectly(const std::filesystem::path& name, const std::function<bool(TStream&)>& encode) {
  TMemoryStream content;
  if (!encode(content)) return false;
  const int fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) CannotCreate(name, errno);
  const bool written = WriteAll(fd, content.Bytes());
  const int reason = errno;
  ::close(fd);
  if (!written) CannotWrite(name.string(), reason);
  return true;
}

// The file keeps its identity (its other names, its folder's refusal of new files): the new
// content goes into it, the old one is kept in memory and put back when that fails.
bool WriteInPlace(const std::filesystem::path& name, const std::filesystem::path& target,
                  const std::function<bool(TStream&)>& encode) {
  TMemoryStream content;
  if (!encode(content)) return false;
  const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) CannotCreate(name, errno);
  std::vector<std::uint8_t> old;
  if (!ReadAll(fd, old)) {
    const int reason = errno;
    ::close(fd);
    CannotCreate(name, reason);
  }
  PendingScope pending;
  pending.InPlace(fd, old);
  const std::vector<std::uint8_t>& bytes = content.Bytes();
  const bool written = WriteAllAt(fd, bytes.data(), bytes.size()) &&
                       ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
  const int reason = errno;
  if (!written) (void)Restore(fd, old.data(), old.size());
  pending.Done();
  ::close(fd);
  if (!written) CannotWrite(name.string(), reason);
  return true;
}

}  // namespace

std::string TemporaryName(std::string_view target, unsigned random, std::size_t nameMax) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%08x.tmp", random);
  return "." + std::string(KeptPart(target, nameMax)) + suffix;
}

bool IsTemporaryNameOf(std::string_view entry, std::string_view target, std::size_t nameMax) {
  const std::string_view kept = KeptPart(target, nameMax);
  if (entry.size() != kept.size() + kSuffixBytes || entry[0] != '.' ||
      entry.substr(1, kept.size()) != kept || entry[kept.size() + 1] != '.' || !entry.ends_with(".tmp"))
    return false;
  for (const char c : entry.substr(kept.size() + 2, 8))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool ReplaceFile(const std::filesystem::path& name, const std::function<bool(TStream&)>& encode) {
  InstallSignalCleanup();
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) {
    if (errno != ENOENT) CannotCreate(name, errno);
  } else if (S_ISDIR(info.st_mode)) {
    CannotCreate(name, EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    return WriteDirectly(name, encode);
  }
  const std::optional<std::filesystem::path> resolved = LinkTarget(name);
  if (!resolved) return WriteDirectly(name, encode);
  const std::filesystem::path& target = *resolved;
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  if (exists && old.st_nlink > 1) return WriteInPlace(name, target, encode);

  std::filesystem::path temp;
  PendingScope pending;
  const int fd = CreateTemporary(target, exists ? &old : nullptr, temp, pending);
  if (fd < 0) {
    const int reason = errno;
    if (exists && (reason == EACCES || reason == EPERM || reason == EROFS) &&
        ::access(target.c_str(), W_OK) == 0)
      return WriteInPlace(name, target, encode);
    CannotCreate(name, reason);
  }
  // The descriptor kept here holds the lock until the rename; the stream closes its own copy.
  const auto discard = [&] {
    ::unlink(temp.c_str());
    pending.Done();
    ::close(fd);
  };
  try {
    const int copy = ::dup(fd);
    if (copy < 0) CannotCreate(name, errno);
    // Messages name the file asked for, never the hidden temporary one.
    TFileStream file(copy, name, TFileMode::fmCreate);
    if (!encode(file)) {
      discard();
      return false;
    }
    file.Close();
    if (::rename(temp.c_str(), target.c_str()) != 0) CannotCreate(name, errno);
  } catch (...) {
    discard();
    throw;
  }
  pending.Done();
  ::close(fd);
  SyncFolder(FolderOf(target));
  RemoveLeftovers(target);
  return true;
}

bool WriteToDescriptor(int fd, std::string_view shown, const std::function<bool(TStream&)>& encode) {
  TMemoryStream content;
  if (!encode(content)) return false;
  if (!WriteAll(fd, content.Bytes())) CannotWrite(shown, errno);
  return true;
}

}  // namespace korvane
