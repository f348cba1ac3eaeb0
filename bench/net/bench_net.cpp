// Speed of the message coder and the entity delta, each beside its yardstick in the same run:
//   static Huffman coding: table-driven against the bit-by-bit tree walk, and against zlib's Huffman-only mode;
//   an unchanged entity against a memcmp of its 216 bytes.
#include "core/net/bitmsg.h"
#include "core/net/delta.h"
#include "core/net/huffman.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int SAMPLE_BYTES = 64 * 1024;

// Bytes drawn by the message tree's own weights, as game traffic is.
const std::vector<std::uint8_t>& sample() {
    // Built on first use and kept, so all the coders work on the same bytes. Callers that use it
    // inside a timed loop pay only for the check that it exists.
    static const std::vector<std::uint8_t> bytes = [] {
        const hufftree_t& tree = MSG_HuffmanCodec().compressor;
        std::vector<double> weights;
        for (int s = 0; s < 256; ++s) {
            // The loc table leads from a byte value to its node in the tree, whose weight serves
            // as the relative frequency. The distribution normalises the weights, so they need not
            // add up to anything in particular.
            weights.push_back(tree.nodes[tree.loc[s]].weight);
        }
        std::discrete_distribution<int> pick(weights.begin(), weights.end());
        std::mt19937 random(1);
        std::vector<std::uint8_t> out(SAMPLE_BYTES);
        for (auto& b : out) {
            b = static_cast<std::uint8_t>(pick(random));
        }
        return out;
    }();
    return bytes;
}

// Input for the two decoders. The buffer comes back at its full 131,072 bytes, not cut to the
// coded length, so decoders have to stop by counting SAMPLE_BYTES symbols and not by reaching the
// end of the input.
std::vector<std::uint8_t> coded() {
    std::vector<std::uint8_t> out(SAMPLE_BYTES * 2);
    int cursor = 0;
    Huff_StaticEncode(sample().data(), SAMPLE_BYTES, out.data(), &cursor);
    return out;
}

void EncodeTable(benchmark::State& state) {
    std::vector<std::uint8_t> out(SAMPLE_BYTES * 2);
    for (auto _ : state) {
        // The cursor carries the position in the output and starts over each time, so every
        // iteration overwrites the same buffer.
        int cursor = 0;
        Huff_StaticEncode(sample().data(), SAMPLE_BYTES, out.data(), &cursor);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * SAMPLE_BYTES);
}

void EncodeTreeWalk(benchmark::State& state) {
    const hufftree_t& tree = MSG_HuffmanCodec().compressor;
    std::vector<std::uint8_t> out(SAMPLE_BYTES * 2);
    for (auto _ : state) {
        int cursor = 0;
        // One call for each byte, with the cursor carried from call to call, where the table coder
        // takes the whole block at once.
        for (std::uint8_t b : sample()) {
            Huff_EncodeAt(&tree, b, out.data(), &cursor);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * SAMPLE_BYTES);
}

void DecodeTable(benchmark::State& state) {
    const std::vector<std::uint8_t> in = coded();
    std::vector<std::uint8_t> out(SAMPLE_BYTES);
    for (auto _ : state) {
        int cursor = 0;
        benchmark::DoNotOptimize(
            Huff_StaticDecodeBlock(in.data(), static_cast<int>(in.size()), &cursor, out.data(), SAMPLE_BYTES));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * SAMPLE_BYTES);
}

void DecodeTreeWalk(benchmark::State& state) {
    // Decoding walks the codec's decompressor tree, while encoding and the sample's weights use
    // its compressor tree.
    const hufftree_t& tree = MSG_HuffmanCodec().decompressor;
    const std::vector<std::uint8_t> in = coded();
    for (auto _ : state) {
        int cursor = 0;
        int sum = 0;
        for (int i = 0; i < SAMPLE_BYTES; ++i) {
            // Adding up the symbols makes each decoded value count, so the walk cannot be dropped
            // as unused work; unlike DecodeTable, no output block is written.
            sum += Huff_DecodeAt(&tree, tree.root, in.data(), &cursor);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * SAMPLE_BYTES);
}

void EncodeZlibHuffmanOnly(benchmark::State& state) {
    std::vector<std::uint8_t> out(SAMPLE_BYTES * 2);
    z_stream stream{};
    // Z_HUFFMAN_ONLY turns off string matching, leaving only entropy coding to compare with. The
    // negative window bits select a raw stream, so no time goes into a header or checksum.
    deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_HUFFMAN_ONLY);
    for (auto _ : state) {
        // Resetting keeps the memory the stream already has, so the loop measures coding rather
        // than setup. The input and output fields must be set again, because deflate advances them
        // as it works.
        deflateReset(&stream);
        stream.next_in = const_cast<Bytef*>(sample().data());
        stream.avail_in = SAMPLE_BYTES;
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        benchmark::DoNotOptimize(out.data());
    }
    deflateEnd(&stream);
    state.SetBytesProcessed(state.iterations() * SAMPLE_BYTES);
}

void DecodeZlibHuffmanOnly(benchmark::State& state) {
    std::vector<std::uint8_t> packed(SAMPLE_BYTES * 2);
    z_stream stream{};
    deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_HUFFMAN_ONLY);
    // Packed once, outside the timed loop. A single Z_FINISH call suffices because the output has
    // twice the input's size.
    stream.next_in = const_cast<Bytef*>(sample().data());
    stream.avail_in = SAMPLE_BYTES;
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    // The true length of the packed data, which inflate gets as its input size in place of the
    // buffer's larger size.
    const uLong packedSize = stream.total_out;
    deflateEnd(&stream);

    std::vector<std::uint8_t> out(SAMPLE_BYTES);
    z_stream in{};
    // The window bits must match the raw format chosen for deflate above, or inflate would look
    // for a zlib header.
    inflateInit2(&in, -15);
    for (auto _ : state) {
        inflateReset(&in);
        in.next_in = packed.data();
        in.avail_in = static_cast<uInt>(packedSize);
        in.next_out = out.data();
        in.avail_out = SAMPLE_BYTES;
        inflate(&in, Z_FINISH);
        benchmark::DoNotOptimize(out.data());
    }
    inflateEnd(&in);
    state.SetBytesProcessed(state.iterations() * SAMPLE_BYTES);
}

// An entity with a few non-zero fields, the rest being zeroed by the braces. Both entity
// benchmarks use it, so they compare the same contents.
entstate_t busyEntity() {
    entstate_t e{};
    e.number = 17;
    e.pos.trBase[0] = 120.5f;
    e.origin[2] = -64.0f;
    e.modelindex = 3;
    e.angles2[2] = 2.0f;
    return e;
}

void UnchangedEntityDelta(benchmark::State& state) {
    const entstate_t from = busyEntity();
    entstate_t to = from;
    std::uint8_t buffer[64];
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    for (auto _ : state) {
        // Passing the address out makes the compiler assume that the entity may have changed, so
        // it cannot work out the comparison once and reuse the answer.
        benchmark::DoNotOptimize(&to);
        MSG_WriteDeltaEntity(&msg, &from, &to, false);
        benchmark::DoNotOptimize(msg.bit);
    }
}

void MemcmpEntity(benchmark::State& state) {
    const entstate_t from = busyEntity();
    entstate_t to = from;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&to);
        // The two states are equal, so memcmp finds no early difference and has to go through the
        // whole entity, which is its slowest case.
        benchmark::DoNotOptimize(std::memcmp(&from, &to, sizeof(entstate_t)));
    }
}

} // namespace

// Benchmarks run in the order registered here, which puts each table coder directly before its two
// yardsticks in the results.
BENCHMARK(EncodeTable);
BENCHMARK(EncodeTreeWalk);
BENCHMARK(EncodeZlibHuffmanOnly);
BENCHMARK(DecodeTable);
BENCHMARK(DecodeTreeWalk);
BENCHMARK(DecodeZlibHuffmanOnly);
BENCHMARK(UnchangedEntityDelta);
BENCHMARK(MemcmpEntity);

BENCHMARK_MAIN();
