// The retouch brushes on a 4000 x 3000 document: one 20-pixel move of the 60-pixel airbrush for
// each of the seventeen modes, against the plain write-back's move (the stroke benchmark's) in the
// same run. Push drags the piece it grabbed at the press the whole way.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchStroke.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/Stroke.h"
#include "paint/Retouch.h"

namespace {

using namespace korvane;

constexpr int kSize = 60;

// arg: the retouch mode.
void BM_RetouchMove60(benchmark::State& state) {
  TRetouchParams params;
  params.RetouchMode = static_cast<int>(state.range(0));
  const auto push = std::make_shared<TPushStamp>();
  bench::Moves(
      state, kSize, false,
      [&](TDocument& doc, const TEditorState& editor) {
        return MakeRetouchRoutine(params, editor, doc);
      },
      [&](TStroke& stroke) {
        if (params.RetouchMode == RetouchPush) {
          // Grabbed at the first step of each stroke, where its press was.
          stroke.Stamp = [push](TStroke& s) {
            if (!push->Grabbed()) push->Grab(s);
            push->Step(s);
          };
          stroke.EndActions = [push] { push->Release(); };
        } else if (params.RetouchMode == RetouchSmudge) {
          stroke.Stamp = MakeSmudgeStamp(bench::Airbrush(kSize));
        }
      });
}

void BM_RetouchReferenceWriteBack(benchmark::State& state) {
  bench::Moves(state, kSize, false,
               [](TDocument&, const TEditorState&) { return bench::BareWriteBack(); });
}

BENCHMARK(BM_RetouchReferenceWriteBack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RetouchMove60)
    ->DenseRange(RetouchSoften, RetouchSmudge)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
