// Throughput of the device-to-host frame parser on amplifier streams: one-sample
// frames of 8 channels, and multi-sample frames of 32 channels in each compression.
#include "simulator/deviceframeencoder.h"
#include "tessarinprotocol.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Builds `frames` encoded frames with two-byte lengths and firmware 1300. Frames are multi-sample
// whenever samplesPerFrame is above 1. The generator has a fixed seed, so every run parses the
// same bytes.
std::vector<uint8_t> makeStream(int channels, int samplesPerFrame, int compression, int frames)
{
    devicesim::DeviceFrameEncoder::Settings s;
    s.multiSample = samplesPerFrame > 1;
    s.compression = compression;
    s.firmwareVersion = 1300;
    s.twoByteLength = true;
    devicesim::DeviceFrameEncoder encoder(s);
    std::mt19937 rng(1);
    std::vector<uint8_t> stream;
    for (int f = 0; f < frames; ++f) {
        devicesim::DeviceFrame frame;
        // The top status bit alternates from frame to frame, so the parser sees both values.
        frame.status = uint8_t((f & 1) << 7 | 4 << 3);
        frame.hasEEGData = true;
        // Shifting 1u by 32 is undefined, so 32 channels take the full mask directly. For 8
        // channels the shift gives 0xFF.
        frame.eegMask = channels == 32 ? 0xFFFFFFFFu : (1u << channels) - 1;
        // The first sample of a frame always gets a full 24-bit value. Later samples are cut to 16
        // bits for compression 1, 12 bits for compression 2, and 24 bits otherwise.
        const uint32_t limit = compression == 1 ? 0xFFFF : compression == 2 ? 0xFFF : 0xFFFFFF;
        for (int k = 0; k < samplesPerFrame; ++k) {
            std::array<uint32_t, 32> v = {};
            for (uint32_t &x : v)
                x = rng() & (k == 0 ? 0xFFFFFF : limit);
            frame.eegSamples.push_back(v);
        }
        frame.eegStamp = uint32_t(f);
        const std::vector<uint8_t> bytes = encoder.encode(frame);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    return stream;
}

// Encodes 200 frames once, outside the timed loop. The parser is set to the encoder's modes, and
// each iteration feeds the whole stream byte by byte.
void parse(benchmark::State &state, int channels, int samplesPerFrame, int compression)
{
    const std::vector<uint8_t> stream = makeStream(channels, samplesPerFrame, compression, 200);
    TessarinProtocol p;
    p.setMultisampleMode(samplesPerFrame > 1);
    p.setCompression(compression);
    p.setFirmwareVersion(1300);
    // A short lead-in frame whose length high byte of 0 switches the parser to two-byte lengths.
    devicesim::DeviceFrameEncoder::Settings s;
    s.twoByteLength = true;
    for (uint8_t b : devicesim::DeviceFrameEncoder(s).encode(devicesim::DeviceFrame()))
        p.parseByte(b);
    int64_t frames = 0;
    for (auto _ : state) {
        for (uint8_t b : stream)
            frames += p.parseByte(b);
    }
    // Every pass must yield exactly 200 frames. A single dropped or merged frame marks the run as
    // an error.
    if (frames != int64_t(state.iterations()) * 200)
        state.SkipWithError("frames lost");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    state.counters["samples/s"] =
        benchmark::Counter(double(frames) * samplesPerFrame, benchmark::Counter::kIsRate);
}

} // namespace

// The arguments are channels, samples per frame and compression; for example, ch32_x10_mode1 is 32
// channels, 10 samples per frame, compression 1.
BENCHMARK_CAPTURE(parse, ch8_single, 8, 1, 0);
BENCHMARK_CAPTURE(parse, ch32_x10_mode0, 32, 10, 0);
BENCHMARK_CAPTURE(parse, ch32_x10_mode1, 32, 10, 1);
BENCHMARK_CAPTURE(parse, ch32_x10_mode2, 32, 10, 2);

BENCHMARK_MAIN();
