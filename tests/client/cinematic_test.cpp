// RoQ decoding against ffmpeg's own decoder, and the cinematic player's handles, flags and clock.
#include "client/cinematic.h"
#include "client/client.h"
#include "client/renderer.h"
#include "client/roq_decoder.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "platform/sys.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"
#include "sound/sound_mixer.h"
#include "sound/sound_state.h"
#include "support/core_environment.h"
#include "support/table_guard.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, so a failure shows up in the callers' later
// size checks.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The command goes through the shell with its output discarded, and only exit status 0 counts as
// success. A machine without ffmpeg therefore fails the assertion around the call.
bool RunTool(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The colour conversion written out independently of the decoder, as floating-point arithmetic.
std::uint32_t ReferencePixel(int y, int u, int v) {
    // 2 * i - 255 is odd for every byte, so no chroma value is exactly neutral: 128 gives 1 and
    // 127 gives -1. The cast cuts towards zero in each term separately. For y, u and v all 128,
    // luma is 8224, the red term is 77 and (8224 + 77) >> 6 is 129, while green comes out as 128.
    const auto term = [](double factor, int i, double bias) { return static_cast<int>(factor * (2 * i - 255) + bias); };
    // Luma carries six fraction bits. The y >> 2 fills them, so that 255 becomes 16383 and still
    // shifts back to 255.
    const int luma = (y << 6) | (y >> 2);
    const auto clamp = [](int value) { return static_cast<std::uint32_t>(std::min(255, std::max(0, value >> 6))); };
    const std::uint32_t r = clamp(luma + term(45.364, v, 32));
    const std::uint32_t g = clamp(luma + term(-11.51248, u, 0) + term(-23.35248, v, 32));
    const std::uint32_t b = clamp(luma + term(57.204, u, 32));
    // Red lies in the lowest byte and alpha is always full, the pixel layout the decoder's frames
    // are compared in.
    return r | (g << 8) | (b << 16) | 0xff000000u;
}

// Samples are interleaved left and right values even for a mono stream, so their count is twice
// the number of pairs.
struct DecodedStream {
    std::vector<std::vector<std::uint32_t>> frames;
    std::vector<std::int16_t> samples;
    int width = 0;
    int height = 0;
};

// Walks the chunks of a RoQ file through the decoder.
DecodedStream DecodeFile(const std::vector<std::uint8_t>& file) {
    DecodedStream out;
    // One decoder serves the whole walk, because a codebook and the frame that draws from it
    // arrive in separate calls, and frames build on earlier ones.
    auto decoder = std::make_unique<roqDecoder_t>();
    std::vector<std::int16_t> sound(ROQ_MAX_SOUND_PAIRS * 2);
    std::size_t at = ROQ_FILE_HEADER;
    while (at + ROQ_CHUNK_HEADER <= file.size()) {
        const int type = file[at] | (file[at + 1] << 8);
        // The size is a 24-bit value, low byte first, and counts the body without its header. The
        // byte at offset 5 is not read.
        const std::size_t size = file[at + 2] | (file[at + 3] << 8) | (file[at + 4] << 16);
        const std::uint16_t argument = static_cast<std::uint16_t>(file[at + 6] | (file[at + 7] << 8));
        at += ROQ_CHUNK_HEADER;
        // A chunk cut off by the end of the file ends the walk and keeps what was decoded before
        // it.
        if (at + size > file.size()) {
            break;
        }
        const std::span<const std::uint8_t> body(file.data() + at, size);
        if (type == ROQ_STREAM_INFO) {
            out.width = body[0] | (body[1] << 8);
            out.height = body[2] | (body[3] << 8);
            // EXPECT is used throughout because gtest's ASSERT macros can only return from a
            // function without a result.
            EXPECT_TRUE(RoQ_SetPictureSize(decoder.get(), out.width, out.height));
        } else if (type == ROQ_CODEBOOK) {
            EXPECT_TRUE(RoQ_DecodeCodebook(decoder.get(), argument, body));
        } else if (type == ROQ_QUAD_FRAME) {
            EXPECT_TRUE(RoQ_DecodeFrame(decoder.get(), argument, body));
            const std::uint32_t* frame = RoQ_LatestFrame(*decoder);
            // The picture is copied out so that it outlives the decoder. Its length comes from the
            // stream info chunk, which must come first: before it, width and height are 0 and the
            // copy would be empty.
            out.frames.emplace_back(frame, frame + out.width * out.height);
        } else if (type == ROQ_SOUND_MONO || type == ROQ_SOUND_STEREO) {
            // The decoder answers in pairs, hence the doubled count in the insert. The sound
            // buffer is reused for each chunk and has room for ROQ_MAX_SOUND_PAIRS pairs.
            const int pairs = RoQ_DecodeSound(static_cast<std::uint16_t>(type), argument, body, sound.data());
            out.samples.insert(out.samples.end(), sound.begin(), sound.begin() + pairs * 2);
        }
        at += size;
    }
    return out;
}

class FfmpegOracle : public ::testing::TestWithParam<int> {};

// Moving pictures (motion vectors, kept blocks, both codebook sizes) and each channel count of sound.
TEST_P(FfmpegOracle, RoQDecodesToFfmpegsPictureAndSound) {
    const int channels = GetParam();
    const ::TempFolder folder;
    const std::string roq = folder.path() + "/clip.roq";
    // At 30 frames a second, 1.5 seconds give about 45 frames, which is why at least 40 are
    // demanded below. The parameter sets the number of sound channels.
    ASSERT_TRUE(RunTool("ffmpeg -y -f lavfi -i testsrc=size=128x64:rate=30 -f lavfi -i "
                        "\"sine=frequency=330:sample_rate=22050\" -t 1.5 -ac " +
                        std::to_string(channels) + " -c:v roqvideo -c:a roq_dpcm " + roq));
    // In yuvj444p all three planes have the full picture size, so each pixel has its own chroma
    // and no upsampling filter enters the comparison. A frame is then plane * 3 bytes: all y, then
    // all u, then all v.
    ASSERT_TRUE(RunTool("ffmpeg -y -i " + roq + " -f rawvideo -pix_fmt yuvj444p " + folder.path() + "/clip.yuv"));
    ASSERT_TRUE(RunTool("ffmpeg -y -i " + roq + " -f s16le " + folder.path() + "/clip.pcm"));

    const DecodedStream decoded = DecodeFile(ReadAll(roq));
    const std::vector<std::uint8_t> yuv = ReadAll(folder.path() + "/clip.yuv");
    const std::size_t plane = static_cast<std::size_t>(decoded.width) * decoded.height;
    // This must come before the division below, since a stream without a stream info chunk leaves
    // plane at 0.
    ASSERT_EQ(decoded.width, 128);
    ASSERT_EQ(decoded.frames.size(), yuv.size() / (plane * 3));
    ASSERT_GE(decoded.frames.size(), 40u);
    for (std::size_t f = 0; f < decoded.frames.size(); ++f) {
        const std::uint8_t* y = yuv.data() + f * plane * 3;
        std::size_t wrong = 0;
        for (std::size_t p = 0; p < plane; ++p) {
            const std::uint32_t want = ReferencePixel(y[p], y[plane + p], y[plane * 2 + p]);
            // At most eight mismatches of a frame are printed, while the count beneath goes on
            // over the whole picture.
            if (decoded.frames[f][p] != want && wrong < 8) {
                std::printf("f%zu p%zu x%zu y%zu got %08x want %08x yuv %d %d %d\n", f, p, p % 128, p / 128,
                            decoded.frames[f][p], want, y[p], y[plane + p], y[plane * 2 + p]);
            }
            wrong += decoded.frames[f][p] != want ? 1 : 0;
        }
        // The first bad frame stops the test, because later frames copy blocks from earlier ones
        // and would repeat the same error.
        ASSERT_EQ(wrong, 0u) << "frame " << f;
    }

    const std::vector<std::uint8_t> pcm = ReadAll(folder.path() + "/clip.pcm");
    // A mono stream is handed on as pairs of equal samples; ffmpeg gives it as one channel.
    std::vector<std::int16_t> expected(pcm.size() / 2);
    // The bytes are taken over as they lie, which matches the s16le output on a little-endian
    // machine.
    std::memcpy(expected.data(), pcm.data(), expected.size() * 2);
    if (channels == 1) {
        std::vector<std::int16_t> pairs;
        for (const std::int16_t sample : expected) {
            pairs.insert(pairs.end(), {sample, sample});
        }
        expected = pairs;
    }
    // A lower bound keeps an empty soundtrack on both sides from passing as equal. At 22050 pairs
    // a second, 1.5 seconds give around 66000 values.
    ASSERT_GT(expected.size(), 22050u);
    EXPECT_EQ(decoded.samples, expected);
}

INSTANTIATE_TEST_SUITE_P(Channels, FfmpegOracle, ::testing::Values(1, 2));

TEST(RoQDecoder, RefusesPicturesOutsideTheLimits) {
    auto decoder = std::make_unique<roqDecoder_t>();
    EXPECT_FALSE(RoQ_SetPictureSize(decoder.get(), 513, 64));
    EXPECT_FALSE(RoQ_SetPictureSize(decoder.get(), 64, 0));
    // This success also leaves the decoder with a 512 by 512 picture for the short bodies that
    // follow.
    EXPECT_TRUE(RoQ_SetPictureSize(decoder.get(), 512, 512));
    // A codebook that announces more cells than the chunk holds, and codes that run out mid-frame.
    const std::uint8_t shortBody[10] = {};
    // The argument's high byte announces two cells of six bytes each, 12 bytes where the body has
    // 10.
    EXPECT_FALSE(RoQ_DecodeCodebook(decoder.get(), 0x0200, shortBody));
    // Ten zero bytes hold 40 two-bit codes, while a 512 by 512 picture has 4096 blocks of 8 by 8
    // that each need one.
    EXPECT_FALSE(RoQ_DecodeFrame(decoder.get(), 0, shortBody));
    // A motion vector that points outside the picture is refused rather than read.
    const std::uint8_t moveOut[4] = {0x00, 0x40, 0xff, 0xff}; // first code 1 (move), displacement (+7,+7)
    ASSERT_TRUE(RoQ_SetPictureSize(decoder.get(), 16, 16));
    // The argument adds a mean displacement of 127 on both axes, far beyond the 16 pixels of this
    // picture.
    EXPECT_FALSE(RoQ_DecodeFrame(decoder.get(), 0x7f7f, moveOut));
}

// ---- The player ----

std::uint32_t fakeClock = 1000;
// Time moves only when a test adds to fakeClock, so the frames that are due do not depend on the
// machine's speed.
std::uint32_t FakeClock() {
    return fakeClock;
}

// Holds the picture of the latest draw and the number of draws since the last reset. Tests reset
// it to count only the draws that come after.
struct Drawn {
    int columns = 0;
    int rows = 0;
    std::vector<std::uint32_t> pixels;
    int calls = 0;
};
// It is global because the renderer table takes a plain function, which cannot carry a pointer to
// the fixture.
Drawn drawn;

void RecordRawImage(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t columns, std::int32_t rows,
                    const std::uint8_t* data, std::int32_t, std::int32_t) {
    drawn.columns = columns;
    drawn.rows = rows;
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(data);
    // Four-byte pixels are copied during the call, so the test can compare them after the player
    // has decoded further frames.
    drawn.pixels.assign(pixels, pixels + columns * rows);
    ++drawn.calls;
}

class CinematicPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        Cvar_Get("timescale", "1", 0);
        Cvar_Get("r_inGameVideo", "1", 0);
        Cvar_Get("nextmap", "", 0);
        Cvar_Get("s_volume", "0.8", 0);
        cls = {};
        cls.state = CP_DISCONNECTED;
        cls.videoConfig.maxTextureSize = 2048;
        Sys_SetTimeSource(&FakeClock);
        fakeClock = 1000;
        Sys_TimeMsec(0);
        // The table is reset first and the recorder put in afterwards, so that the recorder is
        // what remains.
        CL_ResetRendererTable();
        re.drawRawImage = &RecordRawImage;
        drawn = {};
    }
    void TearDown() override {
        // Clips are closed while the fake clock and the recording table are still in place.
        trFMV::stopAll();
        Sys_SetTimeSource(nullptr);
        CL_ResetRendererTable();
    }
    // Encodes a clip without sound in a temporary folder and copies its bytes into the game
    // folder, where the player looks for it. A failed assertion only leaves this helper, so the
    // caller goes on and fails at its own handle check.
    void writeClip(const char* name, const char* size, double seconds) {
        const ::TempFolder folder;
        const std::string roq = folder.path() + "/c.roq";
        ASSERT_TRUE(RunTool(std::string("ffmpeg -y -f lavfi -i testsrc=size=") + size + ":rate=30 -t " +
                            std::to_string(seconds) + " -c:v roqvideo " + roq));
        const std::vector<std::uint8_t> bytes = ReadAll(roq);
        environment.writeGameFile(name, std::string(bytes.begin(), bytes.end()));
    }

    TableGuard tables;
    testsupport::CoreEnvironment environment;
};

TEST_F(CinematicPlayer, HandlesPathsAndBadFiles) {
    environment.writeGameFile("video/bad.roq", std::string(64, 'x'));
    EXPECT_EQ(trFMV::play("missing", 0, 0, 64, 64, 0), -1);
    EXPECT_EQ(trFMV::play("bad", 0, 0, 64, 64, 0), -1); // no RoQ signature: the record is free again
    // Neither failed play left a record behind, so each handle asked here, -1 and 0 included,
    // answers FMV_EOF.
    EXPECT_EQ(CIN_AdvanceVideo(16), FMV_EOF);
    EXPECT_EQ(CIN_AdvanceVideo(-1), FMV_EOF);
    EXPECT_EQ(trFMV::stop(0), FMV_EOF);
}

// The same clip through the player: the clock, the rate, one handle a path, the end of the stream.
class FfmpegPlayer : public CinematicPlayer {};

TEST_F(FfmpegPlayer, FollowsTheClockAndEndsOrHolds) {
    writeClip("video/clip.roq", "64x32", 1.0);
    const std::int32_t handle = trFMV::play("clip", 0, 0, 320, 240, 0);
    ASSERT_GE(handle, 0);
    // The short name and the full path lead to the same file, so the second play returns the open
    // handle instead of starting another record.
    EXPECT_EQ(trFMV::play("video/clip.roq", 0, 0, 10, 10, 0), handle);
    EXPECT_EQ(CIN_AdvanceVideo(handle), FMV_PLAY);
    CIN_DrawCinematic(handle);
    EXPECT_EQ(drawn.calls, 0); // nothing is due at the start

    fakeClock += 100; // three frames at 30 a second
    EXPECT_EQ(CIN_AdvanceVideo(handle), FMV_PLAY);
    CIN_DrawCinematic(handle);
    // Three frames were decoded to catch up, but a draw hands over just the latest one.
    ASSERT_EQ(drawn.calls, 1);
    EXPECT_EQ(drawn.columns, 64);
    EXPECT_EQ(drawn.rows, 32);

    // A clock that falls back (timescale lowered) decodes nothing and returns.
    Cvar_Assign("timescale", "0.1");
    EXPECT_EQ(CIN_AdvanceVideo(handle), FMV_PLAY);
    Cvar_Assign("timescale", "1");

    fakeClock += 5000;
    // One call decodes everything that is overdue. The clip lasts one second, so five more seconds
    // carry it through the end and free its record.
    EXPECT_EQ(CIN_AdvanceVideo(handle), FMV_EOF);
    EXPECT_EQ(CIN_AdvanceVideo(handle), FMV_EOF); // the record is gone
    // The freed record is taken again, which is why the handle has the same value as before.
    EXPECT_EQ(trFMV::play("clip", 0, 0, 64, 32, CIN_HOLD), handle);
    EXPECT_EQ(CIN_AdvanceVideo(handle), FMV_PLAY); // the stream info starts the clock
    fakeClock += 5000;
    // With CIN_HOLD the end gives FMV_IDLE and keeps the record, so the draw below still has a
    // picture. The clip then stays open until it is stopped.
    EXPECT_EQ(CIN_AdvanceVideo(handle), FMV_IDLE);
    drawn = {};
    CIN_DrawCinematic(handle);
    EXPECT_EQ(drawn.calls, 1); // the last frame stays
    EXPECT_EQ(trFMV::stop(handle), FMV_EOF);
}

TEST_F(FfmpegPlayer, LoopsAndShrinksForSmallTextures) {
    writeClip("video/wide.roq", "512x256", 0.5);
    cls.videoConfig.maxTextureSize = 256;
    const std::int32_t handle = trFMV::play("wide", 0, 0, 640, 480, CIN_LOOP);
    ASSERT_GE(handle, 0);
    // Forty steps of 50 ms are 2000 ms, four times the length of the clip, so the loop crosses the
    // end several times.
    for (int step = 0; step < 40; ++step) {
        fakeClock += 50;
        ASSERT_EQ(CIN_AdvanceVideo(handle), FMV_PLAY) << step; // past the end it rewinds
    }
    CIN_DrawCinematic(handle);
    // Only the width exceeds the limit of 256 and is halved from 512. The height already fits and
    // stays, so the picture becomes square.
    EXPECT_EQ(drawn.columns, 256);
    EXPECT_EQ(drawn.rows, 256);
}

TEST_F(FfmpegPlayer, TheEndVideoHoldsAndTheFullScreenOneTakesTheScreen) {
    writeClip("video/end.roq", "64x32", 0.3);
    Cmd_AddCommand("cinematic", CL_PlayCinematic_f);
    // The command asks for no hold, yet the clip later answers FMV_IDLE rather than FMV_EOF and
    // keeps the screen.
    Cmd_RunLine("cinematic end.roq");
    ASSERT_GE(CIN_FullScreenHandle(), 0);
    EXPECT_EQ(cls.state, CP_CINEMATIC);
    CIN_DrawCinematic(CIN_FullScreenHandle());
    EXPECT_EQ(drawn.calls, 1); // the command decodes up to the first frame
    fakeClock += 5000;
    SCR_RunCinematic();
    EXPECT_EQ(CIN_AdvanceVideo(CIN_FullScreenHandle()), FMV_IDLE);
    EXPECT_EQ(cls.state, CP_CINEMATIC);
    // Reaching the end did not give the screen back. This call does, by freeing the handle and
    // returning the state to CP_DISCONNECTED.
    SCR_StopCinematic();
    EXPECT_EQ(CIN_FullScreenHandle(), -1);
    EXPECT_EQ(cls.state, CP_DISCONNECTED);
    Cmd_DropCommand("cinematic");
}

// The chunks of a stream regrouped so that each codebook and the frame after it travel in one packet chunk.
std::vector<std::uint8_t> WrapInPackets(const std::vector<std::uint8_t>& file) {
    std::vector<std::uint8_t> out(file.begin(), file.begin() + ROQ_FILE_HEADER);
    std::size_t at = ROQ_FILE_HEADER;
    // Reads the three size bytes, so the caller must know that a whole chunk header lies at start.
    const auto chunkEnd = [&](std::size_t start) {
        const std::size_t size = file[start + 2] | (file[start + 3] << 8) | (file[start + 4] << 16);
        return start + ROQ_CHUNK_HEADER + size;
    };
    while (at + ROQ_CHUNK_HEADER <= file.size()) {
        const int type = file[at] | (file[at + 1] << 8);
        const std::size_t end = chunkEnd(at);
        // A codebook with no further header behind it cannot be paired and is copied unchanged by
        // the other branch.
        if (type == ROQ_CODEBOOK && end + ROQ_CHUNK_HEADER <= file.size()) {
            // The chunk after a codebook is taken to be its frame without a look at its type,
            // which suits the clips without sound that writeClip makes.
            const std::size_t frameEnd = chunkEnd(end);
            // The packet's size covers both inner chunks with their headers: bodies of 20 and 100
            // bytes give 8 + 20 + 8 + 100 = 136.
            const std::size_t size = frameEnd - at;
            const std::uint8_t header[8] = {0x30,
                                            0x10,
                                            static_cast<std::uint8_t>(size),
                                            static_cast<std::uint8_t>(size >> 8),
                                            static_cast<std::uint8_t>(size >> 16),
                                            0,
                                            1,
                                            0};
            out.insert(out.end(), header, header + 8);
            out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                       file.begin() + static_cast<std::ptrdiff_t>(frameEnd));
            // Continues behind the frame, or it would be copied a second time outside the packet.
            at = frameEnd;
        } else {
            out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                       file.begin() + static_cast<std::ptrdiff_t>(end));
            at = end;
        }
    }
    return out;
}

TEST_F(FfmpegPlayer, PacketChunksDecodeTheChunksTheyHold) {
    writeClip("video/plain.roq", "64x32", 1.0);
    const std::vector<std::uint8_t> plain = ReadAll((environment.gameFolder() / "video" / "plain.roq").string());
    const std::vector<std::uint8_t> packed = WrapInPackets(plain);
    ASSERT_GT(packed.size(), plain.size());
    environment.writeGameFile("video/packed.roq", std::string(packed.begin(), packed.end()));

    // Both clips start from the same clock value and take the same steps, so their pictures can be
    // compared one by one. A step of 40 ms is longer than a frame's 33 ms, so each step brings a
    // new picture, and 20 steps end at 800 ms, before the one-second clip does.
    const auto frames = [&](const char* name) {
        fakeClock = 1000;
        std::vector<std::vector<std::uint32_t>> shown;
        const std::int32_t handle = trFMV::play(name, 0, 0, 64, 32, 0);
        EXPECT_GE(handle, 0);
        // The first advance starts the clip's clock, so the 40 ms steps count from here.
        CIN_AdvanceVideo(handle);
        for (int step = 0; step < 20; ++step) {
            fakeClock += 40;
            if (CIN_AdvanceVideo(handle) != FMV_PLAY) {
                break;
            }
            drawn = {};
            CIN_DrawCinematic(handle);
            shown.push_back(drawn.pixels);
        }
        trFMV::stop(handle);
        return shown;
    };
    const auto expected = frames("plain");
    // Without this check two clips that both failed at once would compare as equal empty lists.
    ASSERT_EQ(expected.size(), 20u);
    EXPECT_EQ(frames("packed"), expected);
}

// Files built by hand that must end the player cleanly: a first chunk larger than the chunk buffer (the
// file as long as the chunk claims), and looping files that never show a frame, which would rewind for ever.
struct HostileClip {
    const char* name;
    const char* mode; // the command's second argument: "" plays once, "2" loops
    std::vector<std::uint8_t> head;
    std::size_t padTo; // zeros after the head
};

// Builds 16 bytes: the eight-byte file header with a rate of 30, then the first chunk's header
// with argument 0. The size is written low byte first over four bytes, so 0x00F00000 becomes 00 00
// F0 00. The body is left to the caller.
std::vector<std::uint8_t> RoqStart(std::uint32_t firstSize, std::uint16_t firstType) {
    return {0x84,
            0x10,
            0xff,
            0xff,
            0xff,
            0xff,
            30,
            0,
            static_cast<std::uint8_t>(firstType),
            static_cast<std::uint8_t>(firstType >> 8),
            static_cast<std::uint8_t>(firstSize),
            static_cast<std::uint8_t>(firstSize >> 8),
            static_cast<std::uint8_t>(firstSize >> 16),
            static_cast<std::uint8_t>(firstSize >> 24),
            0,
            0};
}

std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(CinematicPlayer, HostileFilesEndTheCommandWithoutAFrame) {
    // Width 64 and height 32, low byte first. The eight bytes match the size given to RoqStart for
    // this clip.
    const std::vector<std::uint8_t> infoBody = {64, 0, 32, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> soundChunk = {0x20, 0x10, 4, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    const std::vector<std::uint8_t> badHeader = {0x34, 0x12, 0, 0, 0x10, 0, 0, 0}; // 1 MB chunk
    // The two large clips are padded to 64 bytes more than the chunk claims, which covers the 16
    // bytes of the start. The chunk's size alone must end them, not a short file.
    const HostileClip clips[] = {
        {"huge", "", RoqStart(0x00F00000, ROQ_STREAM_INFO), 0x00F00000 + 64},
        {"hugeloop", "2", RoqStart(0x00F00000, ROQ_STREAM_INFO), 0x00F00000 + 64},
        {"soundloop", "2", Concat(RoqStart(4, ROQ_SOUND_MONO), {1, 2, 3, 4}), 0},
        {"infoloop", "2", Concat(Concat(RoqStart(8, ROQ_STREAM_INFO), infoBody), soundChunk), 0},
        {"badloop", "2", Concat(Concat(RoqStart(4, ROQ_SOUND_MONO), {1, 2, 3, 4}), badHeader), 0},
    };
    Cmd_AddCommand("cinematic", CL_PlayCinematic_f);
    for (const HostileClip& clip : clips) {
        std::string bytes(clip.head.begin(), clip.head.end());
        // The larger of the two lengths is taken, so a padTo of 0 leaves the head whole.
        bytes.resize(std::max(bytes.size(), clip.padTo), '\0');
        environment.writeGameFile(std::string("video/") + clip.name + ".roq", bytes);
        Cmd_RunLine((std::string("cinematic ") + clip.name + " " + clip.mode).c_str());
        EXPECT_EQ(drawn.calls, 0) << clip.name;
        // Whatever is left open still ends within a few frames.
        for (int frame = 0; frame < 10 && CIN_FullScreenHandle() >= 0; ++frame) {
            fakeClock += 100;
            SCR_RunCinematic();
        }
        SCR_StopCinematic();
        EXPECT_EQ(cls.state, CP_DISCONNECTED) << clip.name;
    }
    Cmd_DropCommand("cinematic");
}

// A cinematic's sound reaches the sound system's raw stream exactly as the file holds it, past the point
// where the stream's ring wraps (16384 pairs).
class CinematicSound : public CinematicPlayer {
protected:
    void SetUp() override {
        CinematicPlayer::SetUp();
        // The sound state is global, so it is cleared both before and after each test of this
        // fixture.
        std::memset(static_cast<void*>(&snd), 0, sizeof(snd));
        s_cvars = soundCvars_t{};
        // Sound and picture read the same fake clock and so advance together.
        soundHooks.clock = [] { return static_cast<std::int32_t>(fakeClock); };
        soundHooks.realTime = [] { return static_cast<std::int32_t>(fakeClock); };
        // The output rate is set before the sound system starts. It matches the clip's 22050, so
        // each pair in the file becomes one pair in the ring.
        Cvar_Assign("s_khz", "22");
        S_InitSoundSystem();
        S_ResetSoundRegistry(); // opens the level's sound, which unmutes the output
        // Replaces the 0.8 from the base fixture. At full volume the scale is a whole 256, which
        // allows an exact comparison below.
        Cvar_Assign("s_volume", "1");
    }
    void TearDown() override {
        // The base goes first, so that cinematics are stopped while the sound system still runs.
        CinematicPlayer::TearDown();
        S_ShutdownSoundSystem();
        std::memset(static_cast<void*>(&snd), 0, sizeof(snd));
    }
};

TEST_F(CinematicSound, RawStreamHoldsTheFilesSamples) {
    const ::TempFolder folder;
    const std::string roq = folder.path() + "/talk.roq";
    ASSERT_TRUE(RunTool("ffmpeg -y -f lavfi -i testsrc=size=64x32:rate=30 -f lavfi -i "
                        "\"sine=frequency=330:sample_rate=22050\" -t 2 -ac 2 -c:v roqvideo -c:a roq_dpcm " +
                        roq));
    ASSERT_TRUE(RunTool("ffmpeg -y -i " + roq + " -f s16le " + folder.path() + "/talk.pcm"));
    const std::vector<std::uint8_t> bytes = ReadAll(roq);
    environment.writeGameFile("video/talk.roq", std::string(bytes.begin(), bytes.end()));
    const std::vector<std::uint8_t> pcm = ReadAll(folder.path() + "/talk.pcm");
    std::vector<std::int16_t> source(pcm.size() / 2);
    std::memcpy(source.data(), pcm.data(), source.size() * 2);
    // Two seconds at 22050 are about 44100 pairs, more than two laps of 16384, so the ring
    // certainly wraps.
    ASSERT_GT(source.size() / 2, static_cast<std::size_t>(RAW_RING_SAMPLES) * 2);

    const std::int32_t handle = trFMV::play("talk", 0, 0, 64, 32, 0);
    ASSERT_GE(handle, 0);
    // Taken before the first advance, so it marks the ring position of the file's first pair.
    const std::int32_t first = snd.rawend;
    // The loop ends with the stream. Its first call comes before any time has passed and starts
    // the clock.
    while (CIN_AdvanceVideo(handle) == FMV_PLAY) {
        fakeClock += 50;
    }
    const std::int32_t pairs = snd.rawend - first;
    ASSERT_EQ(static_cast<std::size_t>(pairs), source.size() / 2);
    // The ring holds the last lap of the stream, each sample scaled by the volume's 256.
    std::size_t wrong = 0;
    for (std::int32_t t = snd.rawend - RAW_RING_SAMPLES; t < snd.rawend; ++t) {
        // The mask turns a running position into a ring slot, which works because the ring size is
        // a power of two.
        const samplePair_t& pair = snd.rawRing[t & (RAW_RING_SAMPLES - 1)];
        // Each pair takes two values in the source, left and then right, so the distance from the
        // first pair is doubled.
        const std::size_t at = static_cast<std::size_t>(t - first) * 2;
        wrong += pair.left != source[at] * 256 || pair.right != source[at + 1] * 256 ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
}

} // namespace
