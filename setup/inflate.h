// XInflate: a decoder of raw deflate data (no zlib or gzip wrapper), fed in pieces of any size.
//
// Use: Init before every stream, then Inflate once per piece of input; after each call the
// bytes it produced are output[0, outputCount), to be taken before the next call. The stream
// has ended when `finished` is set. The decoder keeps no pointer into the caller's input.
//
// Limits: one call's output may grow up to outputLimit bytes (XINFLATE_MAX_OUTPUT unless the
// caller lowers it), so callers feed bounded pieces; a distance reaching before the start of
// the stream is refused, so no byte of an earlier stream can leak into this one.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t XINFLATE_ERR_NOT_READY = 0xBAD40000;        // Inflate without Init
constexpr uint32_t XINFLATE_ERR_BLOCK_TYPE = 0xBAD40001;       // block type 3
constexpr uint32_t XINFLATE_ERR_STORED_LENGTH = 0xBAD40002;    // NLEN is not the complement of LEN
constexpr uint32_t XINFLATE_ERR_NO_MEMORY = 0xBAD40003;        // output buffer not obtained or above the limit
constexpr uint32_t XINFLATE_ERR_DISTANCE_SYMBOL = 0xBAD40004;  // distance symbol 30 or 31
constexpr uint32_t XINFLATE_ERR_LENGTH_SYMBOL = 0xBAD40005;    // literal/length symbol 286 or 287
constexpr uint32_t XINFLATE_ERR_FINISHED = 0xBAD40006;         // Inflate after the final block
constexpr uint32_t XINFLATE_ERR_DISTANCE_TOO_FAR = 0xBAD40007; // distance before the stream's start
constexpr uint32_t XINFLATE_ERR_BAD_CODE = 0xBAD40008;         // code lengths give no complete code
constexpr uint32_t XINFLATE_ERR_HEADER_COUNTS = 0xBAD40009;    // HLIT or HDIST out of range
constexpr uint32_t XINFLATE_ERR_OUTPUT_FULL = 0xBAD4000A;      // a caller-owned buffer is full
constexpr uint32_t XINFLATE_ERR_OUTPUT_CAPACITY = 0xBAD400FF;  // output capacity below 2 bytes

constexpr size_t XINFLATE_INITIAL_OUTPUT = 262144;             // first size of the own buffer
constexpr size_t XINFLATE_MAX_OUTPUT = size_t(256) << 20;      // ceiling of one call's output
constexpr size_t XINFLATE_WINDOW_SIZE = 32768;

// One entry of a flat Huffman table: the code's length and its symbol (-1: no code here).
struct XInflateHuffmanEntry {
    int16_t length;
    int16_t symbol;
};

// A flat table indexed by the next `longest` input bits (least significant bit first).
struct XInflateHuffmanTable {
    XInflateHuffmanEntry* entries = nullptr;   // `capacity` entries, malloc'ed; `count` used
    int shortest = 0;
    int longest = 0;
    uint32_t mask = 0;    // count - 1
    uint32_t count = 0;   // 2^longest
    uint32_t capacity = 0;   // entries allocated
};

class XInflate {
public:
    XInflate() noexcept = default;
    ~XInflate() { Free(); }
    XInflate(const XInflate&) = delete;
    XInflate& operator=(const XInflate&) = delete;

    // Prepares a new stream: resets the state and the bit buffer, frees the dynamic tables,
    // allocates the 32 KiB window once. Keeps the fixed tables and the output buffer. False
    // only when the window cannot be allocated (Inflate then refuses with NOT_READY).
    bool Init();
    // Decodes as much of the piece as possible; 0 when all of it was taken (the stream may
    // continue, or `finished` is set), else an XINFLATE_ERR_ code. The stream is to be
    // abandoned after an error.
    uint32_t Inflate(const uint8_t* input, size_t length);
    // Frees tables, window and an own output buffer.
    void Free();

    // Read by the caller after each call.
    uint8_t* output = nullptr;         // bytes of the last call from index 0
    size_t outputCapacity = XINFLATE_INITIAL_OUTPUT;
    size_t outputCount = 0;
    bool fixedOutput = false;          // output belongs to the caller and may not grow
    bool finished = false;             // the final block has ended
    size_t outputLimit = XINFLATE_MAX_OUTPUT;
    size_t inputTaken = 0;             // input bytes taken by the last call

private:
    uint32_t Run(const uint8_t*& in, const uint8_t* end);
    uint32_t FastLoop(const uint8_t*& in, const uint8_t* end);
    uint32_t Reserve(size_t n);
    uint32_t BuildFixedTables();
    uint32_t BuildDynamicTables();
    void CopyMatch(size_t distance, size_t length);
    void FreeDynamicTables();
    void UpdateWindow();
    void Drop(int n) { bitBuffer >>= n; bitCount -= n; }

    int32_t state = 0;
    XInflateHuffmanTable* fixedLiterals = nullptr;
    XInflateHuffmanTable* fixedDistances = nullptr;
    XInflateHuffmanTable* dynamicLiterals = nullptr;
    XInflateHuffmanTable* dynamicDistances = nullptr;
    const XInflateHuffmanTable* literals = nullptr;    // the current pair
    const XInflateHuffmanTable* distances = nullptr;
    int32_t currentSymbol = -1;
    int32_t matchLength = 0;
    int32_t distanceSymbol = 0;
    uint32_t storedLength = 0;
    bool finalBlock = false;
    int32_t literalCount = 0, distanceCount = 0, codeLengthCount = 0;
    uint8_t codeLengths[318] = {};
    uint8_t codeLengthLengths[19] = {};
    int32_t lengthsRead = 0;
    int32_t repeatBits = 0, repeatBase = 0;
    uint8_t repeatValue = 0;
    XInflateHuffmanTable* codeLengthTable = nullptr;
    bool initialised = false;
    uint64_t bitBuffer = 0;   // unread bits, least significant first; nothing above bitCount
    int32_t bitCount = 0;
    uint8_t* window = nullptr;     // ring of the last 32 KiB of output
    uint32_t windowPosition = 0;   // next write index
    size_t history = 0;            // bytes of this stream before this call, at most the window
};
