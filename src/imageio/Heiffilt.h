// HEIF and AVIF reading through libheif (HEVC pictures through libde265, AV1 through dav1d).
#pragma once

namespace korvane {

class TStream;
class TDib;
class TIOParamsVals;
struct TProgressRec;

// Reads the primary picture of a HEIF or AVIF file into a 24-bit bitmap, turned and cropped as
// the file's own transformations say, deeper samples reduced to 8 bits, alpha laid over
// PNG_Background; its ICC profile, Exif and XMP go into params.Metadata. A file libheif rejects
// and one claiming more pixels than its bytes can describe (beyond 16 megapixels, 1024 a byte)
// raise EInvalidGraphic("Unrecognized HEIF - reason"); stream errors pass unchanged, memory
// exhaustion as std::bad_alloc. libheif decodes in one call: an abort is seen after it.
void ReadHeifStream(TStream& stream, TDib& bitmap, TIOParamsVals& params, bool paramsOnly,
                    TProgressRec& progress);

// Whether the stream's next bytes start an ISO media file of a HEIF or AVIF brand; the
// position is put back.
bool IsHeifStream(TStream& stream);

}  // namespace korvane
