/*
 * Implements the byte streams the codecs use: TStream builds fixed-size little-endian reads and
 * writes on top of the virtual Read, Write and Seek, and ReadBuffer and WriteBuffer turn a short
 * transfer into an exception. TFileStream wraps a C FILE that uses a 1 MiB buffer the object owns.
 * It keeps the errno of the last failed write or seek in error_, so that FailureMessage, and with
 * it WriteBuffer and Seek, can name the file and the system's reason. Close is the one place where
 * flush and close errors are reported. TMemoryStream keeps a vector and a cursor: writes grow the
 * vector, reads past the end give 0 bytes, and a seek may go beyond the end.
 */
#include "imageio/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace korvane {

namespace {

// Large enough that row-sized reads and writes go straight to the kernel.
// Codecs move a row or less at a time; a large buffer turns that into few system calls. The C
// library ignores a size given without a buffer, so the stream owns one.
constexpr std::size_t kFileBuffer = std::size_t{1} << 20;

// Wraps the path in double quotes for error messages, so that a name with spaces still reads as
// one item.
std::string Quoted(const std::filesystem::path& path) {
  std::string text = "\"";
  text += path.string();
  text += '"';
  return text;
}

// Reads errno at the moment of the call, so it must be evaluated before any other library call can
// overwrite errno.
std::string Reason() { return std::strerror(errno); }

}  // namespace

// Both calls go through Seek, and a file stream's Size also seeks to the end and back. Example:
// position 10 in an 8-byte stream gives 0 rather than -2.
std::int64_t TStream::Remaining() {
  const std::int64_t position = Position();
  const std::int64_t size = Size();
  return size > position ? size - position : 0;
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  // A short count, including plain end of data, throws. The caller never learns how many bytes did
  // arrive, and it gets a fixed message with no file name.
  if (Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
  // Goes through the virtual FailureMessage, so a file stream whose Write recorded an errno can
  // report the path and the reason instead of the generic text.
  if (Write(buffer, count) != count) throw EWriteError(FailureMessage("write"));
}

std::string TStream::FailureMessage(const char* operation) const {
  std::string message = "Stream ";
  message += operation;
  message += " error";
  return message;
}

std::uint8_t TStream::ReadU8() {
  std::uint8_t b = 0;
  ReadBuffer(&b, 1);
  return b;
}

std::uint16_t TStream::ReadU16() {
  std::uint8_t b[2];
  ReadBuffer(b, 2);
  // Low byte first. Example: bytes 0x34, 0x12 give 0x1234.
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t TStream::ReadU32() {
  std::uint8_t b[4];
  ReadBuffer(b, 4);
  // Each byte is widened before it is shifted, so b[3] << 24 is computed as uint32_t and not as
  // int, where a top bit of 1 would overflow.
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void TStream::WriteU16(std::uint16_t v) {
  // Low byte first, the same order ReadU16 expects.
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  WriteBuffer(b, 2);
}

void TStream::WriteU32(std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 24)};
  WriteBuffer(b, 4);
}

TFileStream::TFileStream(const std::filesystem::path& path, TFileMode mode)
    : path_(path), mode_(mode) {
  // The buffer first: once the file is open, nothing may throw before the object owns it.
  buffer_ = std::make_unique_for_overwrite<char[]>(kFileBuffer);
  // "w+b" creates or truncates the file and still allows reading it back, while "rb" is read-only.
  file_ = std::fopen(path.c_str(), mode == TFileMode::fmOpenRead ? "rb" : "w+b");
  if (!file_) {
    if (mode == TFileMode::fmOpenRead)
      throw EFOpenError("Cannot open file " + Quoted(path) + ". " + Reason());
    throw EFCreateError("Cannot create file " + Quoted(path) + ". " + Reason());
  }
  // A folder opens for reading here, and would only fail as a malformed picture.
  struct stat info {};
  // An fstat failure is not treated as an error here. Only a descriptor that is confirmed to be a
  // directory is refused.
  if (mode == TFileMode::fmOpenRead && ::fstat(::fileno(file_), &info) == 0 &&
      S_ISDIR(info.st_mode)) {
    // The destructor does not run for an object whose constructor throws, so the FILE is closed
    // here by hand.
    std::fclose(file_);
    file_ = nullptr;
    throw EFOpenError("Cannot open file " + Quoted(path) + ". " + std::strerror(EISDIR));
  }
  // setvbuf must come before any I/O on the FILE, which is why it is called as soon as the FILE is
  // open.
  std::setvbuf(file_, buffer_.get(), _IOFBF, kFileBuffer);
}

TFileStream::TFileStream(int fd, const std::filesystem::path& path, TFileMode mode)
    : path_(path), mode_(mode) {
  try {
    buffer_ = std::make_unique_for_overwrite<char[]>(kFileBuffer);
  } catch (...) {
    ::close(fd);  // the descriptor is ours whatever happens
    throw;
  }
  // fdopen does not close the descriptor when it fails, so it is closed below. After a successful
  // fdopen, fclose in the destructor or in Close closes it.
  file_ = ::fdopen(fd, mode == TFileMode::fmOpenRead ? "rb" : "w+b");
  if (!file_) {
    ::close(fd);
    if (mode == TFileMode::fmOpenRead)
      throw EFOpenError("Cannot open file " + Quoted(path) + ". " + Reason());
    throw EFCreateError("Cannot create file " + Quoted(path) + ". " + Reason());
  }
  std::setvbuf(file_, buffer_.get(), _IOFBF, kFileBuffer);
}

// Any error from the final flush is lost here. Close is the only way to learn whether buffered
// data reached the file.
TFileStream::~TFileStream() {
  if (file_) std::fclose(file_);
}

void TFileStream::Close() {
  if (!file_) return;
  // file_ is cleared before anything can fail, so a second Close, or the destructor after a throw,
  // does not touch the closed FILE again.
  std::FILE* f = file_;
  file_ = nullptr;
  bool written = std::fflush(f) == 0;
  // On the disk before anyone renames it over an older file: a power cut must not leave an
  // empty one.
  if (written && mode_ == TFileMode::fmCreate) written = ::fsync(::fileno(f)) == 0;
  // fclose may overwrite errno. When the flush or fsync failed, the message reports that first
  // failure and not the close's.
  const int reason = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written) errno = reason;
  if (!written || !closed) throw EWriteError("Cannot write file " + Quoted(path_) + ". " + Reason());
}

std::string TFileStream::FailureMessage(const char* operation) const {
  // With no recorded errno, as after a refused write on a read-only stream, the generic "Stream
  // ... error" text is used.
  if (error_ == 0) return TStream::FailureMessage(operation);
  return std::string(mode_ == TFileMode::fmCreate ? "Cannot write file " : "Cannot read file ") +
         Quoted(path_) + ". " + std::strerror(error_);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  // A null file after Close, or an empty request, returns 0 without calling fread.
  if (!file_ || count == 0) return 0;
  return std::fread(buffer, 1, count, file_);
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  // A read-only stream refuses every write by returning 0, so WriteBuffer throws with the generic
  // message because error_ stays 0.
  if (!file_ || mode_ == TFileMode::fmOpenRead || count == 0) return 0;
  const std::size_t written = std::fwrite(buffer, 1, count, file_);
  // errno is captured right away; later calls, such as building the message, could change it.
  if (written != count) error_ = errno;
  return written;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (!file_) throw EReadError(FailureMessage("seek"));
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  // A seek writes out what is buffered, so a full disk shows here too.
  const auto fail = [this]() -> std::int64_t {
    error_ = errno;
    if (mode_ == TFileMode::fmCreate) throw EWriteError(FailureMessage("seek"));
    throw EReadError(FailureMessage("seek"));
  };
  // Seek(0, soCurrent) skips fseeko and only asks ftello. Position is therefore cheap and does not
  // flush the write buffer or drop read-ahead.
  if (!(origin == TSeekOrigin::soCurrent && offset == 0) &&
      ::fseeko(file_, static_cast<off_t>(offset), whence) != 0)
    return fail();
  const off_t position = ::ftello(file_);
  // An ftello failure is reported like a failed seek, through the same lambda.
  if (position < 0) return fail();
  return static_cast<std::int64_t>(position);
}

std::int64_t TFileStream::Size() {
  // Size moves to the end and then back to the old position. If either seek fails, Seek throws and
  // the position may be left at the end.
  const std::int64_t here = Position();
  const std::int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(here, TSeekOrigin::soBeginning);
  return end;
}

// Copies count bytes into the stream's own vector; the position starts at 0.
TMemoryStream::TMemoryStream(const void* bytes, std::size_t count)
    : data_(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + count) {}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  // The position can lie beyond the data after a seek past the end; reading there gives 0 bytes.
  if (position_ >= data_.size()) return 0;
  const std::size_t n = std::min(count, data_.size() - position_);
  if (n) std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  // Writing beyond the end grows the vector, and resize zero-fills any gap. Example: size 4,
  // position 10, writing 2 bytes gives size 12 with bytes 4 to 9 set to zero.
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  std::memcpy(data_.data() + position_, buffer, count);
  position_ += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                            : origin == TSeekOrigin::soCurrent
                                ? static_cast<std::int64_t>(position_)
                                : static_cast<std::int64_t>(data_.size());
  // Refuses a sum that would overflow int64 or land before 0. Example: base 5 with offset -6
  // throws, while base 5 with offset 100 is accepted and leaves the position past the end.
  if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) ||
      base + offset < 0)
    throw EReadError("Stream seek error");
  position_ = static_cast<std::size_t>(base + offset);
  return base + offset;
}

}  // namespace korvane
