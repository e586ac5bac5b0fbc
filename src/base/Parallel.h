// Whole-image work on all cores: rows cut into bands that oneTBB's workers and the calling thread
// share. Band sizes depend on the image alone, never on the thread count, and each band draws its
// random numbers from a stream of its own, so one thread and many give the same picture.
#pragma once

#include <functional>

#include "base/Progress.h"

namespace korvane {

// The threads whole-image work uses: every core unless set (korvane-cli --threads, the tests).
int ThreadCount();
// threads <= 0: every core again.
void SetThreadCount(int threads);

// The rows of one band for an image of `rows` rows.
int BandRows(int rows);

using TBandFn = std::function<void(int rowFrom, int rowTo)>;

// Runs `band` over [0, rows) in bands of `bandRows` (BandRows when 0), in no particular order, and
// returns when all are done. The first exception a band throws reaches the caller once the other
// bands have stopped. For work that reports no progress (the image-processing layer).
void ParallelBands(int rows, const TBandFn& band, int bandRows = 0);

// The row-band routine of whole-image operations. Bands are claimed in order; the calling thread
// computes bands too and, between them, reports the last row of the block finished so far (the
// rows are done from the first on) and polls Escape. When the user stops, no band is claimed any
// more and those in progress finish, so the rows done are always the rows [0, returned value): the
// same block the one-thread loop would keep. The first exception a band throws stops the claiming
// and reaches the caller once the running bands are done. Each band runs with a random stream of
// its own, seeded from the program's generator when the routine starts. The last report (rows,
// rows) comes when every band is done and nobody asked to stop. `bandRows` (BandRows when 0) is for
// work that draws no random numbers and needs taller bands, its cut being the caller's to choose.
int ForEachBand(int rows, IProgress& progress, const TBandFn& band, int bandRows = 0);

}  // namespace korvane
