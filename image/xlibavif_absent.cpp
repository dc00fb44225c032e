// The AVIF adapter of a build made without libavif: every AVIF load fails as it does when the
// codec module is missing.
#include "image/xlibavif.h"

#include "image/errors.h"

namespace {

class XLibAvifAbsent : public XBitmapDecoder {
public:
    bool Open(XReadStream&, XBitmapLoadInfo&) override { return false; }
    bool Decode(XReadStream&, XBitmapLoadInfo&, uint8_t*, int, int, int) override { return false; }
    void Close() override {}
    XBitmapError* GetError(XBitmapError* out) override
    {
        *out = {XBMP_ERR_NO_MODULE, 0};
        return out;
    }
};

}  // namespace

std::shared_ptr<XBitmapDecoder> CreateAvifDecoder()
{
    return std::make_shared<XLibAvifAbsent>();
}
