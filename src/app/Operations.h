// The whole-image operations by name, for work without the editor (korvane-cli): one row per
// operation, each made of its tool's own parameter declarations and whole-image function. The
// write-back and restriction settings are parameters of every operation, with the editor's
// defaults.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Color.h"
#include "base/Param.h"
#include "base/Progress.h"
#include "base/Status.h"
#include "engine/ApplyRows.h"
#include "engine/EditorState.h"

namespace korvane {

class TDocument;

// A parameter counted in the picture's columns (X) or rows (Y).
enum class TPictureAxis { None, X, Y };

struct TOperationParam {
  std::string Name;
  TParamDecl Decl{};              // range and default of a number
  bool IsColour = false;          // "r,g,b"; Decl unused
  TColor DefaultColour = clBlack;
  std::string Meaning;            // what `list` says beside it
  std::vector<int> Allowed;       // when not empty, the only values of the range it takes
  TPictureAxis Axis = TPictureAxis::None;
  bool WithinPicture = false;     // with Axis: at most the picture's last column or row
  bool PictureDefault = false;    // with Axis: unset, the picture's width or height
};

// What an operation ended with; a refusal may say why.
struct TOperationResult {
  TOperationResult(TApplyOutcome outcome, std::string message = "", bool badValue = false)
      : Outcome(outcome), Message(std::move(message)), BadValue(badValue) {}
  TApplyOutcome Outcome;
  std::string Message;
  bool BadValue;  // refused before any work: a value does not fit this picture
};

// Values by parameter name, numbers and colours (TColor) alike; a missing name has its default.
using TOperationValues = std::map<std::string, int, std::less<>>;

struct TOperation {
  std::string Name;
  std::string Tool;  // the panel or menu it comes from
  std::vector<TOperationParam> Params;
  // The tool's whole-image function with the values read into its parameter struct; the editor
  // state already carries the write-back and restriction values.
  std::function<TOperationResult(TDocument&, const TEditorState&, const TOperationValues&,
                                 IProgress&)>
      Run;
  // What the values must satisfy together, beyond each one's range; empty when nothing.
  std::function<TStatus(const TOperationValues&)> Check;
};

// Every named operation, in the order `list` prints them.
const std::vector<TOperation>& Operations();
// The write-back and restriction parameters every operation takes.
const std::vector<TOperationParam>& WriteBackParams();

// An operation by name (letter case and runs of spaces ignored), or a user file by path: ".F33"
// (3x3 filter), ".F77" (7x7 convolution), ".LUT" (the histogram's user curve). The error
// suggests the closest names, or says why the file cannot be read (then `fileError` is set).
std::optional<TOperation> FindOperation(std::string_view name, std::string* error,
                                        bool* fileError = nullptr);

// Sets Name=Value for `op`: a number within its range, a colour as "r,g,b" (0..255 each). The
// error names the allowed parameters, the range, or the form a value takes.
TStatus SetOperationParam(const TOperation& op, TOperationValues& values, std::string_view name,
                          std::string_view text);

// The value of a parameter, its default when not set.
int OperationValue(const TOperation& op, const TOperationValues& values, std::string_view name);

// The editor state the operation runs with: the editor's default colours and settings, then the
// write-back and restriction values (the bump multiplier among them).
TEditorState OperationEditor(const TOperationValues& values);

// One operation with its values, run over the document.
struct TOperationStep {
  TOperation Op;
  TOperationValues Values;
};
// The operation's own check of its values together.
TStatus CheckOperation(const TOperationStep& step);
// Values counted on the picture are settled first: a default taken from its size, a value beyond
// it refused (BadValue) before any work.
TOperationResult RunOperation(const TOperationStep& step, TDocument& doc, IProgress& progress);

// A parameter's allowed values, "1, 2, 3"; empty when its whole range is allowed.
std::string AllowedText(const TOperationParam& param);

// "r,g,b" as a colour.
std::optional<TColor> ParseColour(std::string_view text);

}  // namespace korvane
