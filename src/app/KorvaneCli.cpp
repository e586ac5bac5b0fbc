// korvane-cli: the image I/O component and the whole-image operations without the editor, for
// scripts, batches and testing against real files. Exit status: 0 success, 1 a file could not be
// read, processed or written, 2 a usage error.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Operations.h"
#include "base/Dib.h"
#include "base/Parallel.h"
#include "base/Random.h"
#include "engine/ApplyOutcome.h"
#include "engine/Document.h"
#include "imageio/LzwHooks.h"
#include "imageio/Stdquant.h"
#include "imageio/Vistelio.h"

namespace {

using namespace korvane;

// Exit statuses: 0 for success, 1 for a file that could not be read, processed or written, and 2
// for wrong usage.
constexpr int kOk = 0;
constexpr int kFileError = 1;
constexpr int kUsageError = 2;
// The upper bound that --threads accepts.
constexpr int kMaxThreads = 256;
// Where the random operations start unless --seed says otherwise.
constexpr std::uint64_t kDefaultSeed = 0;
// OUT that stands for standard output.
constexpr std::string_view kStandardOutput = "-";

// Set by --seed in TakeCommonOptions and read by Convert and Batch when they seed each file's
// random stream.
std::uint64_t gSeed = kDefaultSeed;

constexpr const char* kHelp =
    "Usage:\n"
    "  korvane-cli info FILE [--set Name=Value]...\n"
    "  korvane-cli convert IN OUT [--format EXT] [--set Name=Value]...\n"
    "  korvane-cli apply IN OUT OPERATION [--param Name=Value]... [--set Name=Value]...\n"
    "  korvane-cli apply IN OUT --op OPERATION [--param Name=Value]... [--op ...]...\n"
    "  korvane-cli apply -o DIR [--format EXT] IN... --op OPERATION [--param Name=Value]...\n"
    "  korvane-cli list [OPERATION]\n"
    "  korvane-cli --help\n"
    "Options for every command:\n"
    "  --threads N   use N threads for whole-image work and batches (default: every core)\n"
    "  --seed N      start the random operations (Shift \"Random\", the random restriction,\n"
    "                PixelVary) from N, 0 to 2^64 - 1 (default 0): the same seed gives the same\n"
    "                bytes on every run and any thread count; each file of a batch draws from\n"
    "                a stream of its own, by its place in the list\n"
    "\n"
    "info     detects FILE's format by its content, loads it, and prints the format, the\n"
    "         file-type description and every parameter the load filled, one Name=Value a line.\n"
    "convert  loads IN and saves OUT in the format of its extension (.bmp, .gif, .jpg/.jpeg,\n"
    "         .pcx, .png, .tif/.tiff, .webp; any other extension writes BMP). HEIF and AVIF\n"
    "         (.heic, .heif, .avif) are read, not written. OUT \"-\" is standard output, in the\n"
    "         format --format names. An existing OUT that is a device, pipe or socket is\n"
    "         written as it is; a file keeps its owner, permissions and other links. A photo\n"
    "         opens upright and in sRGB (ApplyOrientation, KeepFileColors), and its metadata\n"
    "         goes into the saved file (KeepMetadata).\n"
    "apply    loads IN, runs the operations in turn as the editor's Apply does, and saves OUT.\n"
    "         With -o DIR every IN is done (several side by side) and written under DIR with\n"
    "         its own name, or with the extension EXT given by --format; inputs that would\n"
    "         write the same file are refused before any work.\n"
    "list     prints the operations with their parameters, ranges and defaults.\n"
    "\n"
    "OPERATION  a name from `list` (letter case and runs of spaces ignored): the 3x3 filters,\n"
    "         7x7 convolutions, library filters and twists by their captions, Adjust, Shift,\n"
    "         Exchange, Reduction, Histogram, Grayscale, Mirror, Flip, Negative, Resample,\n"
    "         Rotate, Canvas, Cut margins;\n"
    "         or the path of a user file: .F33 (3x3 filter), .F77 (7x7 convolution), .LUT (the\n"
    "         histogram's user curve). A user filter takes Wrap as the presets do; the file's\n"
    "         own wrap byte is not used.\n"
    "--param Name=Value  a parameter of the operation before it. Every operation also takes the\n"
    "         write-back and restriction settings: Transparency, CRed, CGreen, CBlue,\n"
    "         PixelVary, RestrictType, RestrictEpsilon, BumpMultiplier, and the colours\n"
    "         ForeColor, BackColor, LowColor, HighColor, DivColor, RestrictLow, RestrictHigh\n"
    "         as r,g,b. A value outside its range is refused, not clamped; so is a Rotate\n"
    "         centre off the picture (-1 is its middle). Canvas's Width and Height default to\n"
    "         the picture's own.\n"
    "--set Name=Value  a format parameter by its name, e.g. BMP_Compression=ioBMP_RLE,\n"
    "         BitsPerSample=8, JPEG_Quality=90, GIF_Interlaced=true. Enumerations take their\n"
    "         name or number, Booleans true/false/1/0, colours red,green,blue. Each is set\n"
    "         before the read (JPEG_Scale=ioJPEG_HALF decodes at half size, PNG_Background is\n"
    "         what transparent PNG pixels are laid over: black unless set) and again for the\n"
    "         write. Parameters of a format: BMP_*, GIF_*, JPEG_*, PCX_*, TIFF_*, PNG_*, WEBP_*;\n"
    "         general: BitsPerSample, SamplesPerPixel, DpiX, DpiY, ApplyOrientation,\n"
    "         KeepFileColors, KeepMetadata.\n"
    "\n"
    "Examples:\n"
    "  korvane-cli apply photo.jpg sharp.jpg Sharpen --set JPEG_Quality=90\n"
    "  korvane-cli apply in.png out.png Adjust --param Red=20 --param Transparency=50\n"
    "  korvane-cli apply in.bmp out.bmp --op \"Blur 7x7\" --op Histogram --param Mode=2\n"
    "  korvane-cli apply -o sharpened --format png photos/*.jpg --op Sharpen\n"
    "  korvane-cli --seed 7 apply in.png out.png Shift --param Operation=12\n"
    "  korvane-cli convert in.tif - --format png | display\n"
    "  korvane-cli apply in.bmp out.bmp ~/filters/edges.F33\n"
    "  korvane-cli list Shift\n"
    "\n"
    "Progress goes to standard error when it is a terminal.\n"
    "Exit status: 0 done, 1 a file could not be read, processed or written (the other files of a\n"
    "batch are still done), 2 wrong usage (also a value that does not fit a picture of the\n"
    "batch). No output is ever left half-written.\n";

using TSettings = std::vector<std::pair<std::string, std::string>>;

// Back to the start of a terminal's line, the line cleared.
constexpr const char* kLineStart = "\r\x1b[K";

// Returns kUsageError, so a caller can return Usage(...) directly.
int Usage(const std::string& message) {
  std::cerr << "korvane-cli: " << message << "\nTry 'korvane-cli --help'.\n";
  return kUsageError;
}

// Loads by content where it is recognised, else by extension; false when nothing could be loaded.
bool Load(TVistelIO& io, const std::filesystem::path& file) {
  switch (FindFileFormat(file)) {
    case ioBMP: return io.LoadFromFileBMP(file);
    case ioGIF: return io.LoadFromFileGif(file);
    case ioPCX: return io.LoadFromFilePCX(file);
    case ioTIFF: return io.LoadFromFileTIFF(file);
    case ioJPEG: return io.LoadFromFileJpeg(file);
    case ioPNG: return io.LoadFromFilePNG(file);
    case ioWEBP: return io.LoadFromFileWebP(file);
    case ioHEIF: return io.LoadFromFileHeif(file);
    default: return io.LoadFromFile(file);
  }
}

// Every setting is checked before a file is touched; a usage error's message, or "".
std::string CheckSettings(const TSettings& settings) {
  // A scratch record: the settings are parsed into it only to find the first name or value
  // SetIOParamText refuses, and it is then dropped.
  TIOParamsVals check;
  for (const auto& [name, value] : settings)
    if (TStatus s = SetIOParamText(check, name, value); !s) return s.message();
  return "";
}

void ApplySettings(TIOParamsVals& params, const TSettings& settings) {
  // Results are ignored because every path that reaches here has already passed the same settings
  // through CheckSettings.
  for (const auto& [name, value] : settings) (void)SetIOParamText(params, name, value);
}

// Reads `file` into the picture `io` is attached to, the settings applied to the read. A PNG
// without a background chunk is laid over PNG_Background (black unless set), not over the
// component's own background. Throws with the codec's or the system's message.
void Read(TVistelIO& io, const std::filesystem::path& file, const TSettings& settings) {
  ApplySettings(io.Params, settings);
  // Set after the settings are applied, so a --set PNG_Background takes effect for this read.
  io.SetBackground(ToColor(io.Params.PNG_Background));
  // Opening first gives a missing file its own message instead of the codec's.
  TFileStream probe(file, TFileMode::fmOpenRead);
  probe.Close();
  // FindFileFormat's own result is not checked here; a failed load of any kind becomes this one
  // message.
  if (!Load(io, file)) throw std::runtime_error("unrecognized file format");
  // A warning is printed, but the read still counts as a success.
  if (!io.Warning.empty())
    std::cerr << "korvane-cli: " << file.string() << ": " << io.Warning << "\n";
}

int Info(const std::string& file, const TSettings& settings) {
  // The settings are checked before any file is opened, so a bad --set gives exit status 2 even
  // when the file is missing.
  if (const std::string problem = CheckSettings(settings); !problem.empty()) return Usage(problem);
  TDib picture;
  TVistelIO io;
  InstallLzwCoders(io.Params);
  io.SetAttachedBitmap(&picture);
  try {
    // The format is detected on a separate stream before the read, so the Format line reports what
    // the content says.
    TFileStream probe(file, TFileMode::fmOpenRead);
    const TIOFileType detected = FindStreamFormat(probe);
    probe.Close();
    Read(io, file, settings);
    // Applied again after the read, which fills the record from the file, so the printed values
    // show the --set values where they were given.
    ApplySettings(io.Params, settings);
    std::cout << "Format=" << FileTypeName(detected) << "\n"
              << "Description=" << io.GetFileTypeStr() << "\n";
    // Lists only the parameter names belonging to the loaded file's type; a name without a text
    // value prints as empty.
    for (const std::string& name : IOParamNames(io.Params.FileType))
      std::cout << name << "=" << GetIOParamText(io.Params, name).value_or("") << "\n";
  } catch (const std::exception& e) {
    std::cerr << "korvane-cli: " << file << ": " << e.what() << "\n";
    return kFileError;
  }
  return kOk;
}

// What one file goes through: the read, the operations in turn, the write.
struct TJob {
  TSettings Settings;
  std::vector<TOperationStep> Steps;
};

// Progress of one file's operations on standard error, a line redrawn at most every 100 ms.
class TTerminalProgress final : public IProgress {
 public:
  explicit TTerminalProgress(std::string label) : label_(std::move(label)) {}
  void SetStep(std::string step) { step_ = std::move(step); }
  // Ends the line, when one was drawn.
  void End(bool ok) const {
    if (shown_) std::cerr << kLineStart << label_ << (ok ? ": done" : ": failed") << "\n";
  }
  bool ReportProgress(int row, int rows) override {
    const auto now = std::chrono::steady_clock::now();
    // Redraws are throttled to one every 100 ms, but the first call always draws and row == rows
    // always draws, so the final percentage is never skipped.
    if (shown_ && now - last_ < std::chrono::milliseconds(100) && row < rows) return false;
    last_ = now;
    shown_ = true;
    // The product is computed in 64 bits so large row counts cannot overflow; for example, row 150
    // of 600 gives 25. Zero rows count as 100.
    const int percent = rows > 0 ? static_cast<int>(100LL * row / rows) : 100;
    std::cerr << kLineStart << label_ << ": " << step_ << " " << percent << " %" << std::flush;
    return false;
  }

 private:
  std::string label_, step_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_;
};

// What became of one file: nothing failed (empty), or why, and whether that was the usage's fault.
struct TFailure {
  // An empty Message means the file went through; Usage makes Report return 2 instead of 1.
  std::string Message;
  bool Usage = false;
};

// Where a result goes: a file, or standard output in the format of `Format`'s extension.
struct TOutput {
  std::filesystem::path File;
  std::string Format;
  // Compares the whole path with "-", so "./-" names a file.
  bool ToStandardOutput() const { return File == kStandardOutput; }
  std::string Shown() const { return ToStandardOutput() ? "standard output" : File.string(); }
};

// Loads `in`, runs the job's operations, saves `out`.
TFailure Process(const std::filesystem::path& in, const TOutput& out, const TJob& job,
                 IProgress& progress, TTerminalProgress* shown) {
  TDib picture;
  TVistelIO io;
  InstallLzwCoders(io.Params);
  io.SetAttachedBitmap(&picture);
  try {
    Read(io, in, job.Settings);
  } catch (const std::exception& e) {
    // Nothing has been written yet, so a failed read leaves no output.
    return {in.string() + ": " + e.what()};
  }
  TDocument doc;
  if (!job.Steps.empty()) {
    // Black-and-white files are worked on as 24-bit pictures, as the editor opens them.
    if (picture.PixelFormat() == TPixelFormat::pf1bit) {
      TDib wide;
      if (const TStatus s = ConvertTo24Bit(picture, wide); !s) return {in.string() + ": " + s.message()};
      picture = std::move(wide);
      // Keeps the record consistent with the widened picture: 8 bits for each of 3 samples is 24
      // bits.
      io.Params.BitsPerSample = 8;
      io.Params.SamplesPerPixel = 3;
    }
    // No undo levels: each operation's undo copy is all it needs.
    doc.SetUndoLimits(1, 0);
    if (const TStatus s = doc.LoadOrCreate(std::move(picture)); !s)
      return {in.string() + ": " + s.message()};
    for (const TOperationStep& step : job.Steps) {
      if (shown) shown->SetStep(step.Op.Name);
      const TOperationResult result = RunOperation(step, doc, progress);
      // Stops at the first step that does not complete, before anything is saved. BadValue becomes
      // TFailure::Usage, so a value that does not fit this picture exits with 2.
      if (result.Outcome != TApplyOutcome::Completed)
        return {in.string() + ": \"" + step.Op.Name + "\" " +
                    (!result.Message.empty() ? "refused: " + result.Message
                                             : ApplyOutcomeText(result.Outcome)) +
                    "; nothing was written",
                result.BadValue};
    }
    // The save then takes the document's result; with no operations, io stays attached to the
    // picture as it was read.
    io.SetAttachedBitmap(&doc.CleanBitmap());
  }
  // The read fills the record from the file, so the settings are applied again for the write; for
  // example, JPEG_Quality=90 replaces whatever the load left there.
  ApplySettings(io.Params, job.Settings);
  try {
    // Standard output takes the format from out.Format, which ParseCommand requires for "-"; a
    // file takes it from its own extension.
    const bool written = out.ToStandardOutput()
                             ? io.SaveToDescriptor(STDOUT_FILENO, out.Format, out.Shown())
                             : io.SaveToFile(out.File);
    if (!written) return {out.Shown() + ": nothing was written"};
  } catch (const std::exception& e) {
    return {out.Shown() + ": " + e.what()};
  }
  return {};
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int Report(const TFailure& failure) {
  std::cerr << "korvane-cli: " << failure.Message << "\n";
  // Maps the failure's kind to the exit status.
  return failure.Usage ? kUsageError : kFileError;
}

int Convert(const std::string& in, const TOutput& out, const TJob& job) {
  if (const std::string problem = CheckSettings(job.Settings); !problem.empty())
    return Usage(problem);
  std::optional<TTerminalProgress> shown;
  TNoProgress quiet;
  // A progress line is drawn only when operations run and standard error is a terminal; a plain
  // convert stays silent.
  if (!job.Steps.empty() && StderrIsTerminal()) shown.emplace(in);
  IProgress& progress = shown ? static_cast<IProgress&>(*shown) : quiet;
  // One file draws as the first of a batch does.
  TRandomStream stream(gSeed, 0);
  // The scope lasts until Convert returns, so the whole Process call draws from this stream.
  const TRandomStreamScope scope(stream);
  const TFailure failure = Process(in, out, job, progress, shown ? &*shown : nullptr);
  if (shown) shown->End(failure.Message.empty());
  return failure.Message.empty() ? kOk : Report(failure);
}

// The file each input is written to, or the usage error of inputs that would write the same one.
std::string BatchOutputs(const std::vector<std::string>& inputs, const std::filesystem::path& dir,
                         const std::string& format, std::vector<std::filesystem::path>& outputs) {
  std::map<std::filesystem::path, std::vector<std::string>> byOutput;
  for (const std::string& in : inputs) {
    // The output is DIR plus the input's file name, and --format (always with a leading dot by
    // this point) replaces the extension. For example, a/x.jpg and b/x.png with --format png both
    // map to DIR/x.png.
    std::filesystem::path out = dir / std::filesystem::path(in).filename();
    if (!format.empty()) out.replace_extension(format);
    // Normalising makes "out/./x.png" and "out/x.png" the same map key, so they are caught as a
    // clash.
    out = out.lexically_normal();
    outputs.push_back(out);
    // outputs stays in input order; the index k in Batch relies on that.
    byOutput[out].push_back(in);
  }
  std::string clashes;
  for (const auto& [out, ins] : byOutput) {
    if (ins.size() < 2) continue;
    clashes += clashes.empty() ? "" : "; ";
    for (std::size_t i = 0; i < ins.size(); ++i)
      clashes += (i == 0 ? "\"" : i + 1 < ins.size() ? ", \"" : " and \"") + ins[i] + "\"";
    clashes += " would all be written to \"" + out.string() + "\"";
  }
  return clashes.empty() ? "" : clashes + "; nothing was done";
}

// Every input written under `dir`, several side by side; 1 when any failed, 2 when a value did
// not fit one of the pictures.
int Batch(const std::vector<std::string>& inputs, const std::filesystem::path& dir,
          const std::string& format, const TJob& job) {
  if (const std::string problem = CheckSettings(job.Settings); !problem.empty())
    return Usage(problem);
  std::vector<std::filesystem::path> outputs;
  if (const std::string clash = BatchOutputs(inputs, dir, format, outputs); !clash.empty())
    return Usage(clash);
  std::error_code ec;
  // The error_code overloads keep a filesystem error from throwing; a failed check falls through
  // to the is_directory test below.
  if (std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec))
    return Usage("-o needs a folder, and \"" + dir.string() + "\" is an existing file");
  std::filesystem::create_directories(dir, ec);
  // Checked after create_directories, so this accepts a folder that already existed as well as one
  // just made; ec's message is added only when the creation reported an error.
  if (!std::filesystem::is_directory(dir))
    return Usage("the output folder \"" + dir.string() + "\" cannot be made" +
                 (ec ? ": " + ec.message() : ""));
  const bool terminal = StderrIsTerminal();
  std::mutex report;
  // Atomic counters, although each change also happens under the report lock.
  std::atomic<int> done{0}, failed{0}, misused{0};
  const int count = static_cast<int>(inputs.size());
  ParallelBands(
      count,
      [&](int from, int to) {
        for (int k = from; k < to; ++k) {
          const std::filesystem::path in = inputs[static_cast<std::size_t>(k)];
          const TOutput out{outputs[static_cast<std::size_t>(k)], format};
          // Each file draws its random numbers from a stream of its own, whichever thread runs it.
          TRandomStream stream(gSeed, static_cast<std::uint64_t>(k));
          const TRandomStreamScope scope(stream);
          TNoProgress quiet;
          TFailure failure;
          // Catches an exception thrown outside Process's own try blocks, such as one from an
          // operation, so one bad file does not stop the others.
          try {
            failure = Process(in, out, job, quiet, nullptr);
          } catch (const std::exception& e) {
            failure = {in.string() + ": " + e.what()};
          }
          // The lock keeps each file's messages and progress line together and numbers the files
          // in the order they finish.
          const std::lock_guard lock(report);
          const int n = ++done;
          if (!failure.Message.empty()) {
            ++(failure.Usage ? misused : failed);
            // kLineStart clears the progress line first, so the message does not run into it.
            std::cerr << (terminal ? kLineStart : "") << "korvane-cli: " << failure.Message << "\n";
          }
          // Redraws a single "[n/count] file" line, and ends it only after the last file.
          if (terminal)
            std::cerr << kLineStart << "[" << n << "/" << count << "] " << out.Shown()
                      << (n == count ? "\n" : "") << std::flush;
        }
      },
      1);
  // A usage error outranks a file error when both happened in one batch.
  return misused > 0 ? kUsageError : failed > 0 ? kFileError : kOk;
}

std::string ColourText(TColor c) {
  return std::to_string(RedOf(c)) + "," + std::to_string(GreenOf(c)) + "," +
         std::to_string(BlueOf(c));
}

void PrintParams(const std::vector<TOperationParam>& params) {
  for (const TOperationParam& p : params) {
    std::cout << "    " << p.Name;
    if (p.IsColour)
      std::cout << "  r,g,b  default " << ColourText(p.DefaultColour);
    else if (!p.Allowed.empty())
      std::cout << "  one of " << AllowedText(p) << "  default " << p.Decl.Default;
    else if (p.PictureDefault)
      std::cout << "  " << p.Decl.Min << " to " << p.Decl.Max;
    else
      std::cout << "  " << p.Decl.Min << " to " << p.Decl.Max << "  default " << p.Decl.Default;
    if (!p.Meaning.empty()) std::cout << "  (" << p.Meaning << ")";
    std::cout << "\n";
  }
}

void PrintOperation(const TOperation& op) {
  std::cout << op.Name << "  [" << op.Tool << "]\n";
  PrintParams(op.Params);
}

int List(const std::vector<std::string>& names) {
  // With no name, all operations are listed; one name lists just that operation.
  if (names.size() > 1) return Usage("list takes at most one operation");
  if (names.size() == 1) {
    std::string error;
    bool unreadable = false;
    const auto op = FindOperation(names[0], &error, &unreadable);
    if (!op) {
      // A user-filter file that could not be read exits with 1, while an unknown name is a usage
      // error that exits with 2.
      if (!unreadable) return Usage(error);
      std::cerr << "korvane-cli: " << error << "\n";
      return kFileError;
    }
    PrintOperation(*op);
  } else {
    for (const TOperation& op : Operations()) PrintOperation(op);
    std::cout << "User files by path: .F33 (3x3 filter), .F77 (7x7 convolution), .LUT (the "
                 "histogram's user curve)\n";
  }
  // Printed after either listing: these parameters apply to every operation.
  std::cout << "Every operation also takes:\n";
  PrintParams(WriteBackParams());
  return kOk;
}

// "Name=Value" split, or nothing.
std::optional<std::pair<std::string, std::string>> NameValue(const std::string& pair) {
  const std::size_t eq = pair.find('=');
  // "=5" has no name and is refused, whereas "Name=" is accepted with an empty value.
  if (eq == std::string::npos || eq == 0) return std::nullopt;
  return std::pair{pair.substr(0, eq), pair.substr(eq + 1)};
}

// The arguments after the command: files, --set, and for apply the operations with their
// parameters, -o and --format.
struct TCommandLine {
  std::vector<std::string> Files;
  TJob Job;
  std::optional<std::string> OutputDir;
  std::string Format;
  bool FileProblem = false;  // the error is a user file that cannot be read, not the usage
};

std::string ParseCommand(const std::vector<std::string>& args, bool operations, TCommandLine& line) {
  // Gives the error when the option is the last argument; for example, a trailing "--set" gives
  // "--set needs Name=Value".
  const auto needs = [&](std::size_t i, const char* what) -> std::string {
    return i + 1 < args.size() ? "" : args[i] + " needs " + what;
  };
  const auto startOp = [&](const std::string& name) -> std::string {
    std::string error;
    auto op = FindOperation(name, &error, &line.FileProblem);
    if (!op) return error;
    // The step starts with no values; the --param options that follow fill them in.
    line.Job.Steps.push_back({std::move(*op), {}});
    return "";
  };
  // Starts at 1 to skip the command word.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string problem;
    if (a == "--set") {
      // ++i consumes the value, so the loop moves past it.
      if (problem = needs(i, "Name=Value"); problem.empty()) {
        const auto nv = NameValue(args[++i]);
        if (!nv) return "--set needs Name=Value, not \"" + args[i] + "\"";
        line.Job.Settings.push_back(*nv);
      }
    } else if (operations && a == "--op") {
      if (problem = needs(i, "an operation"); problem.empty()) problem = startOp(args[++i]);
    } else if (operations && a == "--param") {
      if (problem = needs(i, "Name=Value"); problem.empty()) {
        const auto nv = NameValue(args[++i]);
        if (!nv) return "--param needs Name=Value, not \"" + args[i] + "\"";
        // --param always sets a parameter of the most recent operation.
        if (line.Job.Steps.empty()) return "--param " + args[i] + " comes before any operation";
        TOperationStep& step = line.Job.Steps.back();
        if (TStatus s = SetOperationParam(step.Op, step.Values, nv->first, nv->second); !s)
          return s.message();
      }
    } else if (operations && a == "-o") {
      // A later -o replaces an earlier one.
      if (problem = needs(i, "a folder"); problem.empty()) line.OutputDir = args[++i];
    } else if (a == "--format") {
      if (problem = needs(i, "an extension"); problem.empty()) {
        line.Format = args[++i];
        // "png" becomes ".png", as replace_extension and the output's format expect; an empty
        // value stays empty.
        if (!line.Format.empty() && line.Format[0] != '.') line.Format.insert(0, ".");
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option " + a;
    } else if (operations && !line.OutputDir && line.Job.Steps.empty() && line.Files.size() == 2) {
      // `apply IN OUT OPERATION`: the third name is the operation.
      problem = startOp(a);
    } else if (operations && !line.Job.Steps.empty()) {
      // For example, `apply in out Sharpen extra` is refused here instead of "extra" being taken
      // as a third file.
      return "\"" + a + "\" after an operation: files come first";
    } else {
      line.Files.push_back(a);
    }
    if (!problem.empty()) return problem;
  }
  // Whole operations are checked only after all of their --param values are in.
  for (const TOperationStep& step : line.Job.Steps)
    if (TStatus s = CheckOperation(step); !s) return s.message();
  const bool toStandardOutput = line.Files.size() == 2 && line.Files[1] == kStandardOutput;
  // --format is used only by a batch, to rename outputs, or by "-", to choose the written format;
  // anywhere else it is refused.
  if (!line.Format.empty() && !line.OutputDir && !toStandardOutput)
    return "--format goes with -o DIR or with \"-\" as OUT";
  if (toStandardOutput && line.Format.empty())
    return "writing to standard output (\"-\") needs --format, e.g. --format png";
  return "";
}

// A whole number from `min` to `max` and nothing else.
template <class Number>
std::optional<Number> ParseWhole(const std::string& text, Number min, Number max) {
  Number value{};
  // from_chars refuses a sign on unsigned types, leading spaces and "+". The end check refuses
  // trailing text such as "8x".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
    return std::nullopt;
  return value;
}

// Takes the options that every command shares out of `args`; a usage error's message, or "".
std::string TakeCommonOptions(std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size();) {
    // The common options may appear anywhere, even before the command.
    if (args[i] != "--threads" && args[i] != "--seed") {
      ++i;
      continue;
    }
    const bool threads = args[i] == "--threads";
    // The error is returned here when the option is the last argument.
    if (i + 1 == args.size()) return args[i] + " needs a number";
    const std::string& value = args[i + 1];
    if (threads) {
      const auto n = ParseWhole(value, 1, kMaxThreads);
      if (!n)
        return "--threads takes a number from 1 to " + std::to_string(kMaxThreads) + ", not \"" +
               value + "\"";
      // Applied while parsing, before any command runs.
      SetThreadCount(*n);
    } else {
      // Accepts the full unsigned 64-bit range; "-1" is refused, not wrapped.
      const auto n = ParseWhole(value, std::uint64_t{0}, ~std::uint64_t{0});
      if (!n) return "--seed takes a number from 0 to 18446744073709551615, not \"" + value + "\"";
      gSeed = *n;
    }
    // Removes the option and its value together; i stays the same, so the element that moves into
    // place is checked next.
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
               args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
  }
  return "";
}

int Run(std::vector<std::string> args) {
  // The common options are removed first, so "--seed 7 apply ..." finds "apply" at args[0].
  if (const std::string problem = TakeCommonOptions(args); !problem.empty()) return Usage(problem);
  if (args.empty()) return Usage("no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kHelp;
    return kOk;
  }
  // list uses its own argument rules and does not go through ParseCommand.
  if (command == "list") return List({args.begin() + 1, args.end()});
  if (command != "info" && command != "convert" && command != "apply")
    return Usage("unknown command " + command + "; the commands are info, convert, apply, list");
  TCommandLine line;
  // Only apply accepts --op, --param, -o and positional operations.
  if (const std::string problem = ParseCommand(args, command == "apply", line); !problem.empty())
    return line.FileProblem ? Report({problem}) : Usage(problem);
  if (command == "info") {
    if (line.Files.size() != 1) return Usage("info takes one file");
    return Info(line.Files[0], line.Job.Settings);
  }
  if (command == "convert") {
    if (line.Files.size() != 2) return Usage("convert takes an input and an output file");
    return Convert(line.Files[0], {line.Files[1], line.Format}, line.Job);
  }
  // Reached only for apply, since info and convert have returned by this point.
  if (line.Job.Steps.empty()) return Usage("apply needs an operation; see 'korvane-cli list'");
  // -o selects the batch; otherwise exactly IN and OUT are required.
  if (line.OutputDir) {
    if (line.Files.empty()) return Usage("apply -o DIR needs input files");
    return Batch(line.Files, *line.OutputDir, line.Format, line.Job);
  }
  if (line.Files.size() != 2) return Usage("apply takes an input and an output file, or -o DIR");
  return Convert(line.Files[0], {line.Files[1], line.Format}, line.Job);
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program name in argv[0].
  std::vector<std::string> args(argv + 1, argv + argc);
  // An exception that escapes Run is reported as a file error and exits with 1.
  try {
    return Run(std::move(args));
  } catch (const std::exception& e) {
    std::cerr << "korvane-cli: " << e.what() << "\n";
    return kFileError;
  }
}
