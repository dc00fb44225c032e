/*
 * Decodes a DEFLATE stream given in pieces of any size. Init must succeed before Inflate. Each
 * Inflate call hands its input to Run, a resumable state machine: states 0 to 4 read block headers
 * and stored blocks, 5 and 11 to 14 build the Huffman tables, 10 and 7 to 9 decode literals and
 * matches, and 15 ends the stream. Unread bits and a partly read header or match stay in members,
 * so decoding resumes where the last call stopped. Each call writes only the new bytes to output,
 * starting at 0. UpdateWindow keeps a circular copy of earlier output so that matches can reach
 * back into previous calls.
 */
#include "setup/inflate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Base match lengths for symbols 257 to 285. For example, symbol 266 has index 9, base 13 and 1
// extra bit, so it gives length 13 or 14.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Extra bits read after each length symbol. They are added to kLengthBase.
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Base distances for distance symbols 0 to 29. For example, symbol 4 has base 5 and 1 extra bit,
// so it gives distance 5 or 6.
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Order in which a dynamic header sends the 3-bit lengths of the 19 code-length symbols.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Longest code length allowed. Lookup tables are indexed by up to this many bits, so they hold at
// most 32768 entries.
constexpr int kMaxCodeLength = 15;
// Room the fast loop keeps free in the output: the longest match plus the 8-byte overrun of
// its chunked copies.
constexpr size_t kFastSlack = 258 + 16;
// Input the fast loop needs left for one unchecked 8-byte refill.
constexpr ptrdiff_t kFastInput = 8;

// Frees both the entries and the table, and nulls the caller's pointer so the next build allocates
// afresh. A null table is left alone.
void FreeTable(XInflateHuffmanTable*& table)
{
    if (table) {
        free(table->entries);
        delete table;
        table = nullptr;
    }
}

// Builds the flat table of the canonical code given by lengths[0, n) into *out, reusing the
// entries of a table already there when they are enough (a new allocation holds at least
// `reserve` entries). 0 or an error code (the table is then freed); a code that is empty,
// over-subscribed or does not fill the table is refused.
uint32_t BuildHuffmanTable(const uint8_t* lengths, int n, XInflateHuffmanTable** out, uint32_t reserve = 0)
{
    // Counts the codes of each length. Entry 0 counts unused symbols and is cleared so they take
    // no codes.
    int count[kMaxCodeLength + 1] = {};
    for (int i = 0; i < n; ++i)
        ++count[lengths[i]];
    count[0] = 0;
    int shortest = 0, longest = 0;
    for (int l = 1; l <= kMaxCodeLength; ++l) {
        if (count[l]) {
            if (!shortest)
                shortest = l;
            longest = l;
        }
    }
    // No symbol has a code, so there is nothing to decode with.
    if (!longest) {
        FreeTable(*out);
        return XINFLATE_ERR_BAD_CODE;
    }
    uint32_t next[kMaxCodeLength + 2] = {};
    uint32_t code = 0;
    uint64_t filled = 0;
    // next[l] is the first canonical code of length l. filled adds up the table slots each code
    // covers at the longest width. For lengths {1,2,2}: next[1]=0, next[2]=2, and filled = 2 + 1 +
    // 1 = 4 = size, so the code is complete.
    for (int l = 1; l <= kMaxCodeLength; ++l) {
        code = (code + uint32_t(count[l - 1])) << 1;
        next[l] = code;
        if (l <= longest)
            filled += uint64_t(count[l]) << (longest - l);
    }
    const uint32_t size = 1u << longest;
    // Any total other than exactly the table size is refused, whether too few slots are covered or
    // too many.
    if (filled != size) {   // incomplete (over-subscription is caught below)
        FreeTable(*out);
        return XINFLATE_ERR_BAD_CODE;
    }
    // A table left from an earlier block is reused, and its entries are replaced only when they
    // are too few.
    XInflateHuffmanTable* table = *out;
    if (!table) {
        table = new (std::nothrow) XInflateHuffmanTable;
        if (!table)
            return XINFLATE_ERR_NO_MEMORY;
        *out = table;
    }
    if (table->capacity < size) {
        const uint32_t capacity = std::max(size, reserve);
        free(table->entries);
        table->entries = static_cast<XInflateHuffmanEntry*>(malloc(capacity * sizeof(XInflateHuffmanEntry)));
        // Capacity is zeroed before FreeTable so no size is left claiming freed memory.
        table->capacity = table->entries ? capacity : 0;
        if (!table->entries) {
            FreeTable(*out);
            return XINFLATE_ERR_NO_MEMORY;
        }
    }
    table->shortest = shortest;
    table->longest = longest;
    table->count = size;
    // Lookups mask the low bits of the bit buffer with this value to pick an entry.
    table->mask = size - 1;
    for (int symbol = 0; symbol < n; ++symbol) {
        const int l = lengths[symbol];
        if (!l)
            continue;
        // Assigns codes in symbol order within each length, which makes the code canonical.
        const uint32_t c = next[l]++;
        if (c >= (1u << l)) {
            FreeTable(*out);
            return XINFLATE_ERR_BAD_CODE;
        }
        // Codes are sent most significant bit first, but the buffer is read from bit 0, so the
        // table index is the reversed code. Code 10 (length 2) goes to index 01.
        uint32_t reversed = 0;
        for (int b = 0; b < l; ++b)
            reversed |= ((c >> b) & 1) << (l - 1 - b);
        const XInflateHuffmanEntry entry{int16_t(l), int16_t(symbol)};
        // Every index whose low l bits match the code gets the entry, whatever the unused high
        // bits are. With size 4, index 1 is filled for code 10, and so is index 3.
        for (uint32_t i = reversed; i < size; i += 1u << l)
            table->entries[i] = entry;
    }
    return 0;
}

}  // namespace

// Resets the decoding state for a new stream. The fixed tables and the window buffer stay
// allocated, while the dynamic and code-length tables are freed. Returns false only when the
// window cannot be allocated; Inflate then refuses with XINFLATE_ERR_NOT_READY.
bool XInflate::Init()
{
    FreeDynamicTables();
    FreeTable(codeLengthTable);
    literals = distances = nullptr;
    state = 0;
    storedLength = 0;
    finalBlock = finished = false;
    // No symbol is pending yet.
    currentSymbol = -1;
    matchLength = distanceSymbol = 0;
    bitBuffer = 0;
    bitCount = 0;
    windowPosition = 0;
    history = 0;
    if (!window)
        window = static_cast<uint8_t*>(malloc(XINFLATE_WINDOW_SIZE));
    initialised = window != nullptr;
    return initialised;
}

// Frees only the per-block tables; the active pointers are handled by callers.
void XInflate::FreeDynamicTables()
{
    FreeTable(dynamicLiterals);
    FreeTable(dynamicDistances);
}

// Releases every allocation. The output buffer is freed only when it is not fixed, but the pointer
// is cleared in both cases.
void XInflate::Free()
{
    FreeTable(fixedLiterals);
    FreeTable(fixedDistances);
    FreeDynamicTables();
    FreeTable(codeLengthTable);
    literals = distances = nullptr;
    free(window);
    window = nullptr;
    initialised = false;
    if (!fixedOutput)
        free(output);
    output = nullptr;
    outputCount = 0;
}

// Ensures n free bytes after outputCount. A fixed buffer cannot grow. Otherwise capacity doubles,
// starting from at least 2, until it fits, but never doubles past half of outputLimit. For
// example, capacity 4096 with 4000 used and n = 258 grows to 8192. Any failure sets outputCount to
// 0, which discards this call's output.
uint32_t XInflate::Reserve(size_t n)
{
    if (outputCapacity - outputCount >= n)
        return 0;
    if (fixedOutput)
        return XINFLATE_ERR_OUTPUT_FULL;
    size_t capacity = std::max<size_t>(outputCapacity, 2);
    while (capacity - outputCount < n) {
        if (capacity > outputLimit / 2) {
            outputCount = 0;
            return XINFLATE_ERR_NO_MEMORY;
        }
        capacity *= 2;
    }
    auto* grown = static_cast<uint8_t*>(realloc(output, capacity));
    if (!grown) {
        outputCount = 0;
        return XINFLATE_ERR_NO_MEMORY;
    }
    output = grown;
    outputCapacity = capacity;
    return 0;
}

uint32_t XInflate::BuildFixedTables()
{
    // Built once and kept across Init, since the fixed code never changes.
    if (fixedLiterals && fixedDistances)
        return 0;
    uint8_t lengths[288];
    // Fixed literal lengths are 8, 9, 7 and 8 bits for 0-143, 144-255, 256-279 and 280-287. The
    // slots add up to 288 + 112 + 96 + 16 = 512 = 2^9, so the code is complete. The 32 distances
    // take 5 bits each.
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    if (uint32_t r = BuildHuffmanTable(lengths, 288, &fixedLiterals))
        return r;
    std::fill(lengths, lengths + 32, 5);
    return BuildHuffmanTable(lengths, 32, &fixedDistances);
}

// codeLengths holds the literal lengths followed directly by the distance lengths. The code-length
// table is freed only after both tables are built.
uint32_t XInflate::BuildDynamicTables()
{
    // Sized for the longest codes at once, so that the blocks of a stream share one allocation.
    constexpr uint32_t kLargest = 1u << kMaxCodeLength;
    if (uint32_t r = BuildHuffmanTable(codeLengths, literalCount, &dynamicLiterals, kLargest))
        return r;
    if (uint32_t r = BuildHuffmanTable(codeLengths + literalCount, distanceCount, &dynamicDistances, kLargest))
        return r;
    FreeTable(codeLengthTable);
    literals = dynamicLiterals;
    distances = dynamicDistances;
    return 0;
}

// Copies a match whose distance was checked against the data produced; room was reserved.
void XInflate::CopyMatch(size_t distance, size_t length)
{
    uint8_t* dst = output + outputCount;
    size_t i = 0;
    if (distance > outputCount) {
        // The first bytes come from earlier calls, kept in the window.
        const size_t back = distance - outputCount;
        const size_t n = std::min(back, length);
        uint32_t from = uint32_t(windowPosition - back) & (XINFLATE_WINDOW_SIZE - 1);
        for (; i < n; ++i) {
            dst[i] = window[from];
            from = (from + 1) & (XINFLATE_WINDOW_SIZE - 1);
        }
    }
    const uint8_t* src = dst - distance;
    // memcpy is used only when source and destination cannot overlap. Otherwise bytes are copied
    // one by one, so a short distance repeats its pattern: distance 1 with length 5 writes the
    // last byte five times.
    if (distance >= length && i == 0) {
        memcpy(dst, src, length);
    } else {
        for (; i < length; ++i)
            dst[i] = src[i];
    }
    outputCount += length;
}

// Runs after each successful call and appends that call's output to the circular window. The masks
// rely on XINFLATE_WINDOW_SIZE being a power of two. history limits how far back later distances
// may reach.
void XInflate::UpdateWindow()
{
    if (!window)
        return;
    const size_t n = outputCount;
    // Output at least a whole window long replaces the window with its own last bytes.
    if (n >= XINFLATE_WINDOW_SIZE) {
        memcpy(window, output + n - XINFLATE_WINDOW_SIZE, XINFLATE_WINDOW_SIZE);
        windowPosition = 0;
    } else if (n > 0) {
        // A shorter output is written in up to two pieces, wrapping at the window's end.
        const size_t first = std::min(n, XINFLATE_WINDOW_SIZE - windowPosition);
        memcpy(window + windowPosition, output, first);
        memcpy(window, output + first, n - first);
        windowPosition = uint32_t(windowPosition + n) & (XINFLATE_WINDOW_SIZE - 1);
    }
    history = std::min(history + n, XINFLATE_WINDOW_SIZE);
}

// One call per input piece. The decoded bytes of this call alone are left in output[0,
// outputCount), and inputTaken reports how much input was used. Output from the previous call must
// be taken before calling again.
uint32_t XInflate::Inflate(const uint8_t* input, size_t length)
{
    inputTaken = 0;
    // The owned output buffer is allocated lazily, at least XINFLATE_INITIAL_OUTPUT bytes.
    if (!output && !fixedOutput) {
        outputCapacity = std::max(outputCapacity, XINFLATE_INITIAL_OUTPUT);
        output = static_cast<uint8_t*>(malloc(outputCapacity));
        if (!output) {
            outputCount = 0;
            return XINFLATE_ERR_NO_MEMORY;
        }
    }
    outputCount = 0;
    if (finished)
        return XINFLATE_ERR_FINISHED;
    if (!initialised)
        return XINFLATE_ERR_NOT_READY;
    if (!output || outputCapacity < 2)
        return XINFLATE_ERR_OUTPUT_CAPACITY;
    // Null input is treated as empty, so the call only decodes bits already buffered.
    if (!input)
        length = 0;
    const uint8_t* in = input;
    const uint32_t result = Run(in, input + length);
    inputTaken = size_t(in - input);
    // Run returns 0 only after using up all the input; unread bits stay in bitBuffer. On an error
    // inputTaken shows where decoding stopped, and the window is not updated.
    if (result == 0) {
        inputTaken = length;   // what is left after the final block is taken and ignored
        UpdateWindow();
    }
    return result;
}

// Stops the step for more input: refill when input is left, else end the call.
#define NEED(n)                         \
    if (bitCount < (n)) {               \
        if (in < end)                   \
            continue;                   \
        return 0;                       \
    }

// Each case reads only what its step needs. When the bits run out it either refills (continue) or
// returns 0 with its state kept for the next call.
uint32_t XInflate::Run(const uint8_t*& in, const uint8_t* end)
{
    for (;;) {
        // At most 56 bits, so that the fast loop's 8-byte refill always has room.
        while (bitCount <= 48 && in < end) {
            bitBuffer |= uint64_t(*in++) << bitCount;
            bitCount += 8;
        }
        switch (state) {
        case 0: {
            NEED(3);
            // Block header: bit 0 marks the final block, and bits 1 and 2 give the type.
            finalBlock = bitBuffer & 1;
            const int type = int(bitBuffer >> 1) & 3;
            Drop(3);
            if (type == 3)
                return XINFLATE_ERR_BLOCK_TYPE;
            // Type 0 (stored) goes to 1, type 1 (fixed) to 5, and type 2 (dynamic) to 11.
            state = type == 0 ? 1 : type == 1 ? 5 : 11;
            break;
        }
        case 1:
            // Refills add whole bytes, so bitCount & 7 is what is left of the partly used byte; a
            // stored block starts at the next byte boundary.
            Drop(bitCount & 7);
            state = 2;
            break;
        case 2:
            NEED(16);
            storedLength = uint32_t(bitBuffer & 0xFFFF);
            Drop(16);
            state = 3;
            break;
        case 3: {
            NEED(16);
            const uint32_t nlen = uint32_t(bitBuffer & 0xFFFF);
            Drop(16);
            // The second 16 bits must be the complement of the length. Length 5 needs 0xFFFA.
            if (nlen != (~storedLength & 0xFFFF))
                return XINFLATE_ERR_STORED_LENGTH;
            state = 4;
            break;
        }
        case 4: {
            // The bit buffer holds at most 7 whole bytes, so 8 bytes of room covers draining them.
            if (uint32_t r = Reserve(std::min<size_t>(storedLength, 8)))
                return r;
            while (storedLength > 0 && bitCount >= 8) {
                output[outputCount++] = uint8_t(bitBuffer);
                Drop(8);
                --storedLength;
            }
            if (storedLength > 0) {
                // The rest is copied straight from the input. If the input runs out, the call ends
                // still in state 4 with storedLength left to copy.
                const size_t take = std::min<size_t>(storedLength, size_t(end - in));
                if (uint32_t r = Reserve(take))
                    return r;
                memcpy(output + outputCount, in, take);
                outputCount += take;
                in += take;
                storedLength -= uint32_t(take);
                if (storedLength > 0)
                    return 0;
            }
            state = finalBlock ? 15 : 0;
            break;
        }
        case 5:
            if (uint32_t r = BuildFixedTables())
                return r;
            literals = fixedLiterals;
            distances = fixedDistances;
            state = 10;
            break;
        case 11:
            NEED(14);
            // 5 bits give literal count minus 257, the next 5 give distance count minus 1, and 4
            // give code-length count minus 4. The maxima accepted are 286 and 30.
            literalCount = int(bitBuffer & 31) + 257;
            distanceCount = int(bitBuffer >> 5 & 31) + 1;
            codeLengthCount = int(bitBuffer >> 10 & 15) + 4;
            Drop(14);
            if (literalCount > 286 || distanceCount > 30)
                return XINFLATE_ERR_HEADER_COUNTS;
            // Lengths that are never sent must read as zero, that is, unused.
            memset(codeLengths, 0, sizeof codeLengths);
            memset(codeLengthLengths, 0, sizeof codeLengthLengths);
            lengthsRead = 0;
            state = 12;
            break;
        case 12: {
            bool waiting = false;
            // Reads the 3-bit lengths. lengthsRead lets the loop stop when bits run out and resume
            // in a later call.
            while (lengthsRead < codeLengthCount) {
                if (bitCount < 3) {
                    waiting = true;
                    break;
                }
                codeLengthLengths[kCodeLengthOrder[lengthsRead++]] = uint8_t(bitBuffer & 7);
                Drop(3);
            }
            if (waiting) {
                if (in < end)
                    continue;
                return 0;
            }
            if (uint32_t r = BuildHuffmanTable(codeLengthLengths, 19, &codeLengthTable))
                return r;
            lengthsRead = 0;
            state = 13;
            break;
        }
        case 13: {
            const int total = literalCount + distanceCount;
            bool waiting = false;
            while (lengthsRead < total) {
                // The entry is looked up before checking that its bits are present. It is used
                // only when bitCount covers its length, and otherwise the lookup is repeated after
                // a refill.
                const XInflateHuffmanEntry e =
                    codeLengthTable->entries[bitBuffer & codeLengthTable->mask];
                if (bitCount < e.length) {
                    waiting = true;
                    break;
                }
                Drop(e.length);
                // Symbols 0 to 15 are lengths themselves.
                if (e.symbol < 16) {
                    codeLengths[lengthsRead++] = uint8_t(e.symbol);
                    continue;
                }
                currentSymbol = e.symbol;
                // 16 repeats the previous length 3 to 6 times using 2 extra bits. 17 repeats zero
                // 3 to 10 times using 3 bits, and 18 repeats zero 11 to 138 times using 7 bits.
                // For example, 18 with extra value 127 writes 138 zeros.
                if (e.symbol == 16) {
                    repeatBits = 2;
                    repeatBase = 3;
                    repeatValue = lengthsRead > 0 ? codeLengths[lengthsRead - 1] : 0;
                } else {
                    repeatBits = e.symbol == 17 ? 3 : 7;
                    repeatBase = e.symbol == 17 ? 3 : 11;
                    repeatValue = 0;
                }
                state = 14;
                break;
            }
            // The repeat's extra bits are read in state 14, possibly in a later call.
            if (state == 14)
                break;
            if (waiting) {
                if (in < end)
                    continue;
                return 0;
            }
            if (uint32_t r = BuildDynamicTables())
                return r;
            state = 10;
            break;
        }
        case 14: {
            NEED(repeatBits);
            const int n = repeatBase + int(bitBuffer & ((1u << repeatBits) - 1));
            Drop(repeatBits);
            const int total = literalCount + distanceCount;
            // A repeat running past the last length is cut at total.
            const int stop = std::min(total, lengthsRead + n);
            while (lengthsRead < stop)
                codeLengths[lengthsRead++] = repeatValue;
            state = 13;
            break;
        }
        case 10: {
            // The fast loop needs 8 input bytes for an unchecked refill. A fixed buffer also needs
            // room for a whole match plus the chunk overrun.
            if (end - in >= kFastInput &&
                (!fixedOutput || outputCapacity - outputCount >= kFastSlack)) {
                if (uint32_t r = FastLoop(in, end))
                    return r;
                // The fast loop may have reached the end of the block.
                if (state != 10)
                    break;
            }
            const XInflateHuffmanEntry e = literals->entries[bitBuffer & literals->mask];
            // Waits until every bit of the looked-up code is buffered.
            NEED(std::max<int>(e.length, literals->shortest));
            Drop(e.length);
            if (e.symbol < 256) {
                if (uint32_t r = Reserve(1))
                    return r;
                output[outputCount++] = uint8_t(e.symbol);
            } else if (e.symbol == 256) {
                // Symbol 256 ends the block.
                state = finalBlock ? 15 : 0;
            } else if (e.symbol > 285) {
                return XINFLATE_ERR_LENGTH_SYMBOL;
            } else {
                // The length symbol is kept so its extra bits can be read in a later call.
                currentSymbol = e.symbol;
                state = 7;
            }
            break;
        }
        case 7: {
            // For example, symbol 265 gives index 8, base 11 and 1 extra bit, so length 11 or 12;
            // symbol 285 gives 258 with no extra bits.
            const int index = currentSymbol - 257;
            const int bits = kLengthExtra[index];
            NEED(bits);
            matchLength = kLengthBase[index] + int(bitBuffer & ((1u << bits) - 1));
            Drop(bits);
            state = 8;
            break;
        }
        case 8: {
            const XInflateHuffmanEntry e = distances->entries[bitBuffer & distances->mask];
            NEED(std::max<int>(e.length, distances->shortest));
            Drop(e.length);
            // Distance symbols 30 and 31 never occur in valid data.
            if (e.symbol >= 30)
                return XINFLATE_ERR_DISTANCE_SYMBOL;
            distanceSymbol = e.symbol;
            state = 9;
            break;
        }
        case 9: {
            const int bits = kDistanceExtra[distanceSymbol];
            NEED(bits);
            // For example, symbol 10 has base 33 and 4 extra bits, so it gives distances 33 to 48.
            const size_t distance = kDistanceBase[distanceSymbol] + size_t(bitBuffer & ((1u << bits) - 1));
            Drop(bits);
            // A match may reach into earlier calls through the window, but never before the
            // stream's first byte.
            if (distance > history + outputCount)
                return XINFLATE_ERR_DISTANCE_TOO_FAR;
            // CopyMatch writes without checks, so the whole length is reserved first.
            if (uint32_t r = Reserve(size_t(matchLength)))
                return r;
            CopyMatch(distance, size_t(matchLength));
            matchLength = 0;
            state = 10;
            break;
        }
        case 15:
            // Input after the final block is taken and ignored. Later calls return
            // XINFLATE_ERR_FINISHED.
            finished = true;
            in = end;
            return 0;
        default:
            return XINFLATE_ERR_NOT_READY;
        }
    }
}

#undef NEED

// The bulk of a compressed block: length, distance, copy and literals with the state in
// locals, refilling 8 bytes at a time without per-step checks while 8 input bytes are left.
uint32_t XInflate::FastLoop(const uint8_t*& in, const uint8_t* end)
{
    // The state is copied into locals and written back at the end, so Run can continue from any
    // exit.
    uint64_t bits = bitBuffer;
    int count = bitCount;
    const XInflateHuffmanEntry* lit = literals->entries;
    const uint32_t litMask = literals->mask;
    const XInflateHuffmanEntry* dist = distances->entries;
    const uint32_t distMask = distances->mask;
    uint32_t result = 0;
    // One pass uses at most 15 + 5 + 15 + 13 = 48 bits, and a refill leaves at least 56, so no
    // step inside checks for bits.
    while (end - in >= kFastInput) {
        // Output room is checked on each pass. A fixed buffer that is too full hands the rest to
        // Run's checked steps.
        if (outputCapacity - outputCount < kFastSlack) {
            if (fixedOutput)
                break;
            if ((result = Reserve(kFastSlack)))
                break;
        }
        uint64_t word;
        // Loads 8 bytes but counts only the whole bytes that fit: with count 13, in advances 6
        // bytes and count becomes 13 | 56 = 61. The bits above count belong to the byte in now
        // points to, so the next refill ORs the same values into them.
        memcpy(&word, in, 8);
        bits |= word << count;
        in += (63 - count) >> 3;
        count |= 56;

        XInflateHuffmanEntry e = lit[bits & litMask];
        bits >>= e.length;
        count -= e.length;
        if (e.symbol < 256) {
            output[outputCount++] = uint8_t(e.symbol);
            // A second literal often fits in the bits already there.
            e = lit[bits & litMask];
            // A second literal is taken only when its whole code is already counted. Otherwise the
            // next pass decodes it after a refill.
            if (e.symbol >= 256 || e.length > count)
                continue;
            bits >>= e.length;
            count -= e.length;
            output[outputCount++] = uint8_t(e.symbol);
            continue;
        }
        if (e.symbol == 256) {
            state = finalBlock ? 15 : 0;
            break;
        }
        if (e.symbol > 285) {
            result = XINFLATE_ERR_LENGTH_SYMBOL;
            break;
        }
        const int index = e.symbol - 257;
        const int lengthBits = kLengthExtra[index];
        const size_t length = kLengthBase[index] + size_t(bits & ((1u << lengthBits) - 1));
        bits >>= lengthBits;
        count -= lengthBits;
        e = dist[bits & distMask];
        bits >>= e.length;
        count -= e.length;
        if (e.symbol >= 30) {
            result = XINFLATE_ERR_DISTANCE_SYMBOL;
            break;
        }
        const int distanceBits = kDistanceExtra[e.symbol];
        const size_t distance = kDistanceBase[e.symbol] + size_t(bits & ((1u << distanceBits) - 1));
        bits >>= distanceBits;
        count -= distanceBits;
        if (distance > history + outputCount) {
            result = XINFLATE_ERR_DISTANCE_TOO_FAR;
            break;
        }
        // With distance 8 or more, each 8-byte chunk reads only bytes already written. A distance
        // within this call's output needs no window. For example, distance 8 with length 20 writes
        // 24 bytes, 4 of them inside the slack.
        if (distance >= 8 && distance <= outputCount) {
            // Chunked copy: may write up to 7 bytes past the match, inside the reserved slack.
            uint8_t* dst = output + outputCount;
            const uint8_t* src = dst - distance;
            for (size_t i = 0; i < length; i += 8)
                memcpy(dst + i, src + i, 8);
            outputCount += length;
        } else {
            CopyMatch(distance, length);
        }
    }
    // The 8-byte refill leaves bits of the next input byte above the count: clear them.
    bits &= count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
    // The cleared buffer lets Run's checked steps continue from exactly count bits.
    bitBuffer = bits;
    bitCount = count;
    return result;
}
