// How a finished picture reaches its file without losing the old one or changing what it is.
//
// A regular file is replaced through a hidden temporary file beside it (".NAME.xxxxxxxx.tmp",
// shortened so that it fits the folder's name limit) that takes the old file's owner, group and
// permission bits (set-user and set-group bits dropped) and is renamed over it only when
// complete. A file with other hard links, or one in a folder that cannot take a new file, is
// written in place instead, its old content kept in memory and written back if the new content
// cannot be. A device, pipe or socket is written directly, as `cp` would, never replaced.
//
// While a save runs, SIGINT, SIGTERM and SIGHUP (where nobody else handles them) remove its
// temporary file or put the old content back, then end the program as the signal would have;
// SIGXFSZ is ignored, so an exceeded file-size limit is a write error like a full disk.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "imageio/Stream.h"

namespace korvane {

// Writes the stream `encode` fills (false: stopped, nothing is written) to the file `name`
// names; true when written. Messages name `name` as given. Throws EFCreateError when the file
// cannot be made or opened, EWriteError when it cannot be written.
bool ReplaceFile(const std::filesystem::path& name, const std::function<bool(TStream&)>& encode);

// The same to an open descriptor (standard output, a pipe), the whole content encoded first;
// `shown` names it in messages.
bool WriteToDescriptor(int fd, std::string_view shown, const std::function<bool(TStream&)>& encode);

// The temporary name a save of `target` uses, its random part given; within `nameMax` bytes.
std::string TemporaryName(std::string_view target, unsigned random, std::size_t nameMax);
// Whether `entry` has the form of a temporary name of a save of `target`.
bool IsTemporaryNameOf(std::string_view entry, std::string_view target, std::size_t nameMax);

}  // namespace korvane
