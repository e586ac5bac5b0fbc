/*
 * Reads, writes and lists the small user filter and look-up-table files with plain POSIX calls. A
 * write checks the payload size against the extension's kind and the trimmed name before it opens
 * anything, then sends the framed description and the payload in one buffer. A read opens by plain
 * name or absolute path, takes the description up to its first zero byte, and replaces the
 * caller's payload only when the whole payload arrives. Listing filters a directory by extension
 * without regard to case and sorts the names.
 */
#include "engine/UserFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace korvane {
namespace {

// Blanks and control characters, as the dialogs' trimming treats them.
bool IsTrimmed(char c) {
  // Comparing as unsigned keeps bytes of 0x80 and above, as in UTF-8 text, from counting as
  // blanks; a plain char may be signed and read them as negative.
  return static_cast<unsigned char>(c) <= 0x20;
}

std::string Trim(const std::string& text) {
  const auto first = std::find_if_not(text.begin(), text.end(), IsTrimmed);
  // base() of the reverse iterator points one past the last kept character; for an all-blank text,
  // first reaches end() and last reaches begin(), so the test below gives an empty string.
  const auto last = std::find_if_not(text.rbegin(), text.rend(), IsTrimmed).base();
  return first < last ? std::string(first, last) : std::string();
}

// A single name inside the directory: nothing that names another directory.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The three-argument string keeps the zero byte in the set, where a literal alone would end; a
  // name with an embedded zero would otherwise open a shorter path through c_str().
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

char Lower(char c) {
  // Only ASCII letters are folded, without regard to locale; every other byte compares as it is.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (tail.size() > text.size()) return false;
  // Compares tail with the last tail.size() bytes of text; the size check above keeps that start
  // inside the string.
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return (std::filesystem::path(dir) / name).string();
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop advances past what went out and retries
    // an interrupted call; any other error stops it, leaving errno for the caller.
    const ssize_t done = ::write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

// Reads up to `size` bytes; a short count means the file ended or failed.
std::size_t ReadUpTo(int fd, std::uint8_t* data, std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    const ssize_t done = ::read(fd, data + total, size - total);
    // An interrupted read is retried; end of file or another error ends the loop with what was
    // read so far.
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    total += static_cast<std::size_t>(done);
  }
  return total;
}

}  // namespace

std::string UserFileExtension(int kind) {
  switch (kind) {
    case 33:
      return ".F33";
    case 44:
      return ".LUT";
    case 77:
      return ".F77";
    default:
      return {};
  }
}

std::size_t UserPayloadSize(const std::string& extension) {
  // Only four-character extensions are accepted, so a longer text that merely ends in one of them,
  // such as a whole file name, gives 0.
  if (extension.size() != 4) return 0;
  if (EndsWithNoCase(extension, ".F33") || EndsWithNoCase(extension, ".F77"))
    return kFilterRecordSize;
  if (EndsWithNoCase(extension, ".LUT")) return kLutTableSize;
  return 0;
}

std::string FrameDescription(const std::string& description) {
  // Example: for a 31-byte description whose bytes 29 and 30 form one two-byte character, length
  // starts at 30; byte 30 is a continuation byte, so length drops to 29 and the character is left
  // out whole, the padding filling the rest with blanks.
  std::size_t length = std::min(description.size(), kUserDescriptionSize);
  // Cutting inside a multi-byte character would leave a broken one at the end.
  if (length < description.size()) {
    const auto continuation = [&](std::size_t i) {
      return (static_cast<unsigned char>(description[i]) & 0xC0) == 0x80;
    };
    while (length > 0 && continuation(length)) --length;
  }
  std::string framed = description.substr(0, length);
  framed.resize(kUserDescriptionSize, ' ');
  return framed;
}

TStatus WriteUserFile(const std::string& dir, const std::string& name,
                      const std::string& description, const std::string& extension,
                      std::span<const std::uint8_t> payload) {
  const std::size_t payloadSize = UserPayloadSize(extension);
  // An unknown extension or a wrong payload size is refused before the file is opened, so no file
  // is created.
  if (payloadSize == 0 || payload.size() != payloadSize)
    return TStatus::Error("The data to keep is no \"" + extension + "\" file.");
  const std::string trimmed = Trim(name);
  if (!IsPlainName(trimmed))
    return TStatus::Error("\"" + name + "\" cannot be a file name here: give one without " +
                          "\"/\", \"\\\" or \"..\".");

  // The extension goes after the trimmed name, so blanks around the given name never reach the
  // file name.
  const std::string path = JoinPath(dir, trimmed + extension);
  const auto failed = [&path](int error) {
    return TStatus::Error("Cannot write \"" + path + "\": " + std::strerror(error) + ".");
  };
  // No O_TRUNC: an existing file is overwritten from its start and keeps its length.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return failed(errno);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kUserDescriptionSize + payloadSize);
  const std::string framed = FrameDescription(description);
  bytes.insert(bytes.end(), framed.begin(), framed.end());
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  const bool written = WriteAll(fd, bytes.data(), bytes.size());
  // errno is saved straight after the write, since close below can change it.
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  // A write failure is reported ahead of a close failure; the descriptor has been closed either
  // way.
  if (!written) return failed(writeError);
  if (!closed) return failed(errno);
  return TStatus::Ok();
}

std::string ReadUserFile(const std::string& dir, const std::string& entry,
                         const std::string& extension, bool withPayload,
                         std::vector<std::uint8_t>* payload) {
  const std::string trimmed = Trim(entry);
  // An absolute entry skips the plain-name check and is opened as given; a relative one must be a
  // single name inside dir.
  const bool elsewhere = std::filesystem::path(trimmed).is_absolute();
  if (!elsewhere && !IsPlainName(trimmed)) return "?";
  const std::string path = elsewhere ? trimmed : JoinPath(dir, trimmed);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "?";
  struct stat info {};
  // A directory or any other non-regular file answers "?" as well, after its descriptor is closed.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return "?";
  }
  std::uint8_t head[kUserDescriptionSize];
  const std::size_t got = ReadUpTo(fd, head, sizeof head);
  // A file shorter than 30 bytes gives what it has; trailing blanks stay in the description.
  const auto end = std::find(head, head + got, std::uint8_t{0});
  std::string description(head, end);

  const std::size_t payloadSize = UserPayloadSize(extension);
  // The payload is read only after a full 30-byte head, so it always starts right after the
  // description.
  if (withPayload && payload && payloadSize > 0 && got == kUserDescriptionSize) {
    std::vector<std::uint8_t> buffer(payloadSize);
    // A truncated file must not leave the caller's record half replaced.
    if (ReadUpTo(fd, buffer.data(), payloadSize) == payloadSize) *payload = std::move(buffer);
  }
  ::close(fd);
  return description;
}

std::vector<std::string> ListUserFiles(const std::string& dir, const std::string& extension) {
  std::vector<std::string> names;
  std::error_code error;
  // An empty dir lists the working directory; failing to open it leaves the loop before its first
  // pass and the result empty.
  std::filesystem::directory_iterator it(dir.empty() ? "." : dir, error);
  // increment with an error code ends the loop on a failed step instead of throwing.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code typeError;
    // An entry whose type cannot be determined is skipped like any non-regular file.
    if (!it->is_regular_file(typeError)) continue;
    std::string name = it->path().filename().string();
    if (EndsWithNoCase(name, extension)) names.push_back(std::move(name));
  }
  // std::string compares by char traits, which gives byte order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace korvane
