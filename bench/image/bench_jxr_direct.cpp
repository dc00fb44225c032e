#include "bench/image/bench_jxr_direct.h"

#include <cstdlib>
#include <cstring>

#include <JXRGlue.h>
#undef min
#undef max

bool JxrDecodeDirect(const uint8_t* data, size_t size, bool half)
{
    PKFactory* f = nullptr;
    PKCodecFactory* cf = nullptr;
    WMPStream* stream = nullptr;
    PKImageDecode* d = nullptr;
    PKFormatConverter* c = nullptr;
    uint8_t* pixels = nullptr;
    const PKPixelFormatGUID target = half ? GUID_PKPixelFormat64bppRGBAHalf : GUID_PKPixelFormat32bppBGRA;
    const int bytes = half ? 8 : 4;
    bool ok = PKCreateFactory(&f, PK_SDK_VERSION) == WMP_errSuccess &&
              PKCreateCodecFactory(&cf, WMP_SDK_VERSION) == WMP_errSuccess &&
              f->CreateStreamFromMemory(&stream, const_cast<uint8_t*>(data), size) == WMP_errSuccess &&
              cf->CreateCodec(&IID_PKImageWmpDecode, reinterpret_cast<void**>(&d)) == WMP_errSuccess &&
              d->Initialize(d, stream) == WMP_errSuccess;
    // The decoder now owns the stream, so stream is nulled to keep it from being closed a second
    // time below.
    if (d && ok) {
        d->fStreamOwner = TRUE;
        stream = nullptr;
        d->WMP.wmiSCP.uAlphaMode = 2;
    }
    I32 w = 0, h = 0;
    ok = ok && d->GetSize(d, &w, &h) == WMP_errSuccess && cf->CreateFormatConverter(&c) == WMP_errSuccess &&
         c->Initialize(c, d, nullptr, target) == WMP_errSuccess;
    if (ok) {
        pixels = static_cast<uint8_t*>(malloc(size_t(w) * size_t(h) * bytes));
        PKRect rect{0, 0, w, h};
        ok = pixels && c->Copy(c, &rect, pixels, U32(w * bytes)) == WMP_errSuccess;
    }
    free(pixels);
    if (c)
        c->Release(&c);
    if (d)
        d->Release(&d);
    if (stream)
        stream->Close(&stream);
    if (cf)
        cf->Release(&cf);
    if (f)
        f->Release(&f);
    return ok;
}
