// Runs the built korvane-cli as a separate program, its output caught in files of `dir`.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ImageTestUtil.h"

extern char** environ;

namespace korvane::test {

struct CliRun {
  int status = -1;     // the exit status, or -1 when the program did not exit
  int signal = 0;      // the signal that ended it, or 0
  long peakKiB = 0;    // its peak resident memory
  std::string out;
  std::string err;
};

// How the program is started, beyond its arguments.
struct CliOptions {
  std::optional<uid_t> user;        // run as this user (and its group of the same number)
  std::optional<rlim_t> fileLimit;  // the largest file it may write, in bytes
};

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A started korvane-cli, waited for by Wait.
class CliProcess {
 public:
  CliProcess(const TempDir& dir, const std::vector<std::string>& args, const CliOptions& options = {})
      : outPath_((dir / "stdout.txt").string()), errPath_((dir / "stderr.txt").string()) {
    std::vector<std::string> all = {KORVANE_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Only calls that are safe after a fork between fork and exec.
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
      if (options.fileLimit) {
        const rlimit limit{*options.fileLimit, *options.fileLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
      }
      if (options.user && (::setgid(*options.user) != 0 || ::setuid(*options.user) != 0))
        ::_exit(126);
      ::execve(KORVANE_CLI, argv.data(), environ);
      ::_exit(127);
    }
  }
  ~CliProcess() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      (void)Wait();
    }
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  pid_t Pid() const { return pid_; }

  CliRun Wait() {
    CliRun run;
    int status = 0;
    rusage usage{};
    if (pid_ > 0 && ::wait4(pid_, &status, 0, &usage) == pid_) {
      if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
      run.peakKiB = usage.ru_maxrss;
    }
    waited_ = true;
    run.out = Slurp(outPath_);
    run.err = Slurp(errPath_);
    std::filesystem::remove(outPath_);
    std::filesystem::remove(errPath_);
    return run;
  }

 private:
  std::string outPath_, errPath_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

inline CliRun Cli(const TempDir& dir, const std::vector<std::string>& args,
                  const CliOptions& options = {}) {
  CliProcess process(dir, args, options);
  return process.Wait();
}

// The arguments with "IN" and "OUT" standing for dir/in.bmp and dir/out.bmp.
inline std::vector<std::string> WithFiles(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (std::string a : args) {
    if (a == "IN") a = (dir / "in.bmp").string();
    if (a == "OUT") a = (dir / "out.bmp").string();
    out.push_back(a);
  }
  return out;
}

}  // namespace korvane::test
