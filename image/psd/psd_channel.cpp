// Channel image data decoding.
#include "image/psd/psd_channel.h"

#include <zlib.h>

#include <cstring>
#include <utility>

#include "image/errors.h"

namespace {

// The inflater of one plane: its state, created on the first deflate row, and its input.
class PlaneInflater {
public:
    // Keeps a reference to the stream, which must outlive the inflater.
    explicit PlaneInflater(XReadStream& s) : stream(s) {}
    ~PlaneInflater()
    {
        // started is set only after inflateInit succeeds, so inflateEnd runs only on initialised
        // state.
        if (started)
            inflateEnd(&z);
    }
    // Copying would duplicate the zlib state that the destructor releases.
    PlaneInflater(const PlaneInflater&) = delete;
    PlaneInflater& operator=(const PlaneInflater&) = delete;

    // Fills row (n bytes); the last row must also end the deflate stream.
    uint32_t Row(uint8_t* row, size_t n, bool last)
    {
        if (!started) {
            // Zeroing leaves zalloc, zfree and opaque null, so zlib uses its default allocator,
            // and starts with no input. A plane that is not deflated never reaches this setup.
            memset(&z, 0, sizeof z);
            if (inflateInit(&z) != Z_OK)
                return XBMP_ERR_CORRUPT;
            started = true;
            input.resize(kPsdInflateBufferSize);
        }
        z.next_out = row;
        z.avail_out = uInt(n);
        while (z.avail_out > 0) {
            if (!Step())
                return XBMP_ERR_CORRUPT;
            // An end of stream is valid only on the last row and only once the row is full.
            if (ended)
                return last && z.avail_out == 0 ? 0 : XBMP_ERR_CORRUPT;
        }
        if (!last)
            return 0;
        // The stream must end here: nothing more may come out of it.
        uint8_t scratch;
        // Asks for one more byte until the stream ends; any byte that comes out means data past
        // the plane, which is an error.
        while (!ended) {
            z.next_out = &scratch;
            z.avail_out = 1;
            if (!Step() || z.avail_out == 0)
                return XBMP_ERR_CORRUPT;
        }
        return 0;
    }

    // Input read but not used, to give back to the stream.
    int64_t Unused() const { return started ? int64_t(z.avail_in) : 0; }

private:
    // One inflate call, reading input first when none is left; false on any problem.
    bool Step()
    {
        if (z.avail_in == 0) {
            DWORD got = 0;
            // Reads a whole buffer and may go past this plane's compressed data; Unused reports
            // the excess.
            if (!stream.Read(input.data(), kPsdInflateBufferSize, &got) || got == 0)
                return false;
            z.next_in = input.data();
            z.avail_in = got;
        }
        const uInt before = z.avail_out;
        const int ret = inflate(&z, Z_NO_FLUSH);
        if (ret == Z_STREAM_END) {
            ended = true;
            return true;
        }
        if (ret == Z_OK)
            return true;
        // A buffer error counts as success only when all input is used and nothing came out, so
        // the next Step reads more.
        return ret == Z_BUF_ERROR && z.avail_in == 0 && z.avail_out == before;
    }

    XReadStream& stream;
    z_stream z;
    std::vector<uint8_t> input;
    bool started = false;
    bool ended = false;
};

}  // namespace

uint32_t PsdUnpackBits(const uint8_t* src, size_t n, uint8_t* dst, size_t rowLength)
{
    // PackBits: header 128 does nothing, a header above 128 repeats the next byte 257 - header
    // times (254 gives 3), and a lower header copies header + 1 literal bytes. Short input is a
    // decode error, and output past the row is corrupt.
    size_t in = 0, out = 0;
    while (in < n) {
        const uint8_t header = src[in++];
        if (header == 128)
            continue;
        if (header > 128) {
            const size_t count = 257 - header;
            if (in >= n)
                return XBMP_ERR_DECODE;
            if (count > rowLength - out)
                return XBMP_ERR_CORRUPT;
            memset(dst + out, src[in++], count);
            out += count;
        } else {
            const size_t count = size_t(header) + 1;
            if (count > n - in)
                return XBMP_ERR_DECODE;
            if (count > rowLength - out)
                return XBMP_ERR_CORRUPT;
            memcpy(dst + out, src + in, count);
            in += count;
            out += count;
        }
    }
    // The row must be filled exactly.
    return out == rowLength ? 0 : XBMP_ERR_CORRUPT;
}

void PsdUndoPrediction(std::vector<uint8_t>& row, std::vector<uint8_t>& scratch, int bytesPerSample)
{
    const size_t n = row.size();
    if (bytesPerSample == 2) {
        // Each big-endian 16-bit sample adds the one before it, modulo 65536; an odd last byte is
        // left alone.
        for (size_t i = 2; i + 1 < n; i += 2) {
            const uint16_t v = uint16_t(PsdLoadU16(&row[i]) + PsdLoadU16(&row[i - 2]));
            row[i] = uint8_t(v >> 8);
            row[i + 1] = uint8_t(v);
        }
        return;
    }
    for (size_t i = 1; i < n; ++i)
        row[i] = uint8_t(row[i] + row[i - 1]);
    if (bytesPerSample != 4)
        return;
    const size_t samples = n / 4;
    scratch.resize(n);
    for (size_t i = 0; i < samples; ++i)
        for (size_t k = 0; k < 4; ++k)
            scratch[i * 4 + k] = row[i + k * samples];
    // The swap gives row the interleaved bytes and leaves the old buffer in scratch for the next
    // row.
    std::swap(row, scratch);
}

uint32_t PsdReadChannelData(XReadStream& s, bool psb, int bps, const PsdRect& src,
                            const PsdRect& dst, std::vector<uint8_t>& out, int compression)
{
    // -1 means the two-byte compression field is read from the stream first.
    if (compression == -1) {
        uint16_t c;
        if (!PsdReadU16(s, &c))
            return XBMP_ERR_CORRUPT;
        compression = c;
    }
    if (compression < 0 || compression > 3)
        return XBMP_ERR_UNSUPPORTED_FORMAT;
    // dst is the part to copy out and must lie inside src, the rectangle of stored rows.
    if (dst.top < src.top || dst.left < src.left || dst.bottom > src.bottom || dst.right > src.right ||
        dst.Width() < 0 || dst.Height() < 0)
        return XBMP_ERR_CORRUPT;
    int64_t rowSize, planeSize, outSize, outRow;
    const int64_t rows = src.Height();
    if (!PsdMulChecked(bps, src.Width(), &rowSize) || !PsdMulChecked(rowSize, rows, &planeSize) ||
        !PsdMulChecked(bps, dst.Width(), &outRow) || !PsdMulChecked(outRow, dst.Height(), &outSize))
        return XBMP_ERR_TOO_LARGE;
    if (!PsdWithinBudget(outSize) || !PsdWithinBudget(rowSize))
        return XBMP_ERR_TOO_LARGE;

    std::vector<uint32_t> counts;
    size_t largest = 0;
    // Raw data must have the whole plane present, even though unwanted rows are only skipped.
    if (compression == PSD_COMPRESSION_RAW) {
        if (planeSize > PsdBytesLeft(s))
            return XBMP_ERR_CORRUPT;
    } else if (compression == PSD_COMPRESSION_RLE) {
        // RLE rows are preceded by their byte counts, 4 bytes each in PSB and 2 otherwise. The sum
        // must fit in the stream, and the largest count sizes the packed buffer.
        const int entry = psb ? 4 : 2;
        if (rows * entry > PsdBytesLeft(s))
            return XBMP_ERR_CORRUPT;
        counts.resize(size_t(rows));
        int64_t sum = 0;
        for (uint32_t& c : counts) {
            if (psb) {
                if (!PsdReadU32(s, &c))
                    return XBMP_ERR_CORRUPT;
            } else {
                uint16_t c16;
                if (!PsdReadU16(s, &c16))
                    return XBMP_ERR_CORRUPT;
                c = c16;
            }
            sum += c;
            largest = std::max<size_t>(largest, c);
        }
        if (sum > PsdBytesLeft(s))
            return XBMP_ERR_CORRUPT;
    }

    out.resize(size_t(outSize));
    std::vector<uint8_t> row(static_cast<size_t>(rowSize)), packed(largest), scratch;
    PlaneInflater inflater(s);
    // Byte offset of dst.left within a source row.
    const int64_t skipColumns = (int64_t(dst.left) - src.left) * bps;
    for (int64_t y = 0; y < rows; ++y) {
        const int64_t docRow = src.top + y;
        const bool wanted = docRow >= dst.top && docRow < dst.bottom;
        switch (compression) {
        case PSD_COMPRESSION_RAW:
            if (!wanted) {
                if (!PsdSkip(s, rowSize))
                    return XBMP_ERR_CORRUPT;
                continue;
            }
            if (!XReadStream::ReadExact(s, row.data(), rowSize))
                return XBMP_ERR_CORRUPT;
            break;
        case PSD_COMPRESSION_RLE: {
            const uint32_t n = counts[size_t(y)];
            if (!wanted) {
                if (!PsdSkip(s, n))
                    return XBMP_ERR_CORRUPT;
                continue;
            }
            // A zero count is rejected before unpacking.
            if (n == 0 || !XReadStream::ReadExact(s, packed.data(), n))
                return XBMP_ERR_CORRUPT;
            if (const uint32_t code = PsdUnpackBits(packed.data(), n, row.data(), row.size()))
                return code;
            break;
        }
        default:
            // A deflate stream is sequential, so unwanted rows are still inflated; the last row
            // also checks that the stream ends.
            if (const uint32_t code = inflater.Row(row.data(), row.size(), y == rows - 1))
                return code;
            if (!wanted)
                continue;
            // Prediction is undone per row from that row's bytes alone, so skipped rows need none.
            if (compression == PSD_COMPRESSION_ZIP_PREDICTION)
                PsdUndoPrediction(row, scratch, bps);
            break;
        }
        memcpy(out.data() + (docRow - dst.top) * outRow, row.data() + skipColumns, size_t(outRow));
    }
    // Gives back the input the inflater read past the deflate stream, so the stream ends right
    // after this plane.
    if (inflater.Unused() > 0 && !PsdSeekTo(s, s.GetPosition() - inflater.Unused()))
        return XBMP_ERR_CORRUPT;
    return 0;
}
