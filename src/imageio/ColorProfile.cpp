#include "imageio/ColorProfile.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/Dib.h"
#include "base/Parallel.h"
#include "imageio/CHandle.h"

namespace korvane {

namespace {

void Quiet(cmsContext, cmsUInt32Number, const char*) {}

// lcms2 sizes a lookup table from the profile's header fields before it reads the table, so a
// few hundred bytes can ask for hundreds of megabytes. Everything lcms2 allocates for a profile
// from a file goes through a context that refuses to hold more than this at once; real RGB and
// grey profiles need a few megabytes at most.
constexpr std::size_t kLcmsBudget = std::size_t{32} << 20;

// Each block carries its size in front of it, so that a free gives it back to the budget.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

std::atomic<std::size_t>& InUse(cmsContext context) {
  return *static_cast<std::atomic<std::size_t>*>(cmsGetContextUserData(context));
}

void* BudgetMalloc(cmsContext context, cmsUInt32Number size) {
  std::atomic<std::size_t>& inUse = InUse(context);
  const std::size_t total = std::size_t{size} + kBlockHeader;
  if (inUse.fetch_add(total) + total > kLcmsBudget) {
    inUse.fetch_sub(total);
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(total));
  if (!block) {
    inUse.fetch_sub(total);
    return nullptr;
  }
  std::memcpy(block, &total, sizeof total);
  return block + kBlockHeader;
}

void BudgetFree(cmsContext context, void* pointer) {
  if (!pointer) return;
  unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
  std::size_t total = 0;
  std::memcpy(&total, block, sizeof total);
  InUse(context).fetch_sub(total);
  std::free(block);
}

void* BudgetRealloc(cmsContext context, void* pointer, cmsUInt32Number size) {
  void* moved = BudgetMalloc(context, size);
  if (!moved || !pointer) return moved;
  std::size_t total = 0;
  std::memcpy(&total, static_cast<unsigned char*>(pointer) - kBlockHeader, sizeof total);
  std::memcpy(moved, pointer, std::min<std::size_t>(total - kBlockHeader, size));
  BudgetFree(context, pointer);
  return moved;
}

cmsPluginMemHandler kBudgetHandler = {
    {cmsPluginMagicNumber, LCMS_VERSION, cmsPluginMemHandlerSig, nullptr},
    &BudgetMalloc, &BudgetFree, &BudgetRealloc, nullptr, nullptr, nullptr};

// The global context makes only the editor's own sRGB profile; its logger stays silent too.
void Initialize() {
  static std::once_flag once;
  std::call_once(once, [] { cmsSetLogErrorHandler(&Quiet); });
}

using TContext = TCHandle<_cmsContext_struct, cmsDeleteContext>;
using TProfile = TCHandle<void, cmsCloseProfile>;
using TTransform = TCHandle<void, cmsDeleteTransform>;

// A context of its own for each profile read from a file, with its memory budget. lcms2 reports
// every problem of a profile through its logger; the caller hears of it as a refusal, so the
// logger stays silent. Profiles and transforms made in it must go before it does.
class TLcms {
 public:
  TLcms() : context_(cmsCreateContext(&kBudgetHandler, &inUse_)) {
    if (context_) cmsSetLogErrorHandlerTHR(context_.get(), &Quiet);
  }
  cmsContext get() const { return context_.get(); }

  TProfile Open(const std::vector<std::uint8_t>& icc) const {
    if (!context_ || icc.empty()) return nullptr;
    return TProfile(cmsOpenProfileFromMemTHR(context_.get(), icc.data(),
                                             static_cast<cmsUInt32Number>(icc.size())));
  }

 private:
  std::atomic<std::size_t> inUse_{0};
  TContext context_;
};

// Grey taken from the first byte of each blue, green, red pixel.
constexpr cmsUInt32Number kGreyOfBgr =
    COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | EXTRA_SH(2) | BYTES_SH(1);

// Whether the transform gives every colour of a grid over the cube back as it was: an sRGB
// profile in other words than the editor's own, which converting would only round.
bool KeepsColours(void* transform) {
  std::vector<std::uint8_t> grid;
  for (int b = 0; b <= 255; b += 15)
    for (int g = 0; g <= 255; g += 15)
      for (int r = 0; r <= 255; r += 15)
        grid.insert(grid.end(), {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                 static_cast<std::uint8_t>(r)});
  std::vector<std::uint8_t> out(grid.size());
  cmsDoTransform(transform, grid.data(), out.data(), static_cast<cmsUInt32Number>(grid.size() / 3));
  return out == grid;
}

bool IsGreyPicture(const TDib& picture) {
  for (int r = 0; r < picture.Height(); ++r) {
    const std::uint8_t* px = picture.Row(r);
    for (int x = 0; x < picture.Width(); ++x, px += 3)
      if (px[0] != px[1] || px[0] != px[2]) return false;
  }
  return true;
}

}  // namespace

const std::vector<std::uint8_t>& SRGBProfileBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    Initialize();
    std::vector<std::uint8_t> out;
    const TProfile profile(cmsCreate_sRGBProfile());
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size < 128) return out;
    out.resize(size);
    if (!cmsSaveProfileToMem(profile.get(), out.data(), &size)) return std::vector<std::uint8_t>{};
    // The header's creation time (bytes 24 to 35) would differ from run to run.
    static constexpr std::uint8_t kDate[12] = {0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::memcpy(out.data() + 24, kDate, sizeof kDate);
    return out;
  }();
  return bytes;
}

TProfileKind ProfileKindOf(const std::vector<std::uint8_t>& icc) {
  const TLcms lcms;
  const TProfile profile = lcms.Open(icc);
  if (!profile) return TProfileKind::Unreadable;
  switch (cmsGetColorSpace(profile.get())) {
    case cmsSigRgbData:
      return TProfileKind::Rgb;
    case cmsSigGrayData:
      return TProfileKind::Grey;
    default:
      return TProfileKind::Other;
  }
}

std::string ProfileDescription(const std::vector<std::uint8_t>& icc) {
  const TLcms lcms;
  const TProfile profile = lcms.Open(icc);
  if (!profile) return "";
  char text[256] = {};
  if (cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", text, sizeof text) == 0)
    return "";
  return text;
}

TStatus ConvertToSRGB(TDib& picture, const std::vector<std::uint8_t>& icc) {
  if (icc == SRGBProfileBytes()) return TStatus::Ok();
  const TLcms lcms;
  const TProfile source = lcms.Open(icc);
  if (!source) return TStatus::Error("The colour profile could not be read.");
  if (picture.Empty() || picture.PixelFormat() != TPixelFormat::pf24bit)
    return TStatus::Error("Only a 24-bit picture can be converted to sRGB.");
  cmsUInt32Number input = TYPE_BGR_8;
  switch (cmsGetColorSpace(source.get())) {
    case cmsSigRgbData:
      break;
    case cmsSigGrayData:
      if (!IsGreyPicture(picture))
        return TStatus::Error("The grey colour profile does not fit a picture in colour.");
      input = kGreyOfBgr;
      break;
    default:
      return TStatus::Error("The colour profile is not one of RGB or grey colours.");
  }
  const TProfile srgb(cmsCreate_sRGBProfileTHR(lcms.get()));
  if (!srgb) return TStatus::Error("The colour profile could not be used.");
  // Without the one-pixel cache a transform can run on many threads at once.
  const TTransform transform(cmsCreateTransformTHR(lcms.get(), source.get(), input, srgb.get(),
                                                   TYPE_BGR_8, INTENT_PERCEPTUAL,
                                                   cmsFLAGS_NOCACHE));
  if (!transform) return TStatus::Error("The colour profile could not be used.");
  if (input == kGreyOfBgr) {
    // Only 256 greys exist: each goes through lcms2 once.
    std::uint8_t greys[256 * 3], table[256 * 3];
    for (int v = 0; v < 256; ++v)
      greys[3 * v] = greys[3 * v + 1] = greys[3 * v + 2] = static_cast<std::uint8_t>(v);
    cmsDoTransform(transform.get(), greys, table, 256);
    ParallelBands(picture.Height(), [&](int from, int to) {
      for (int r = from; r < to; ++r) {
        std::uint8_t* px = picture.Row(r);
        for (int x = 0; x < picture.Width(); ++x, px += 3) std::memcpy(px, table + 3 * px[0], 3);
      }
    });
    return TStatus::Ok();
  }
  if (KeepsColours(transform.get())) return TStatus::Ok();
  const cmsUInt32Number stride = static_cast<cmsUInt32Number>(picture.Stride());
  const cmsUInt32Number width = static_cast<cmsUInt32Number>(picture.Width());
  ParallelBands(picture.Height(), [&](int from, int to) {
    std::uint8_t* rows = picture.Row(from);
    cmsDoTransformLineStride(transform.get(), rows, rows, width,
                             static_cast<cmsUInt32Number>(to - from), stride, stride, 0, 0);
  });
  return TStatus::Ok();
}

}  // namespace korvane
