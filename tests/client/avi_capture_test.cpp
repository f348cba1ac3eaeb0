// The AVI capture read back by ffprobe and ffmpeg: frames, rate and sound exactly as written, across a split.
#include "client/avi_capture.h"
#include "client/client.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "sound/output_path.h"
#include "sound/snd_dma.h"
#include "sound/sound_state.h"
#include "support/core_environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Records small synthetic captures through the client's AVI calls and compares the resulting files
// with what was fed in. The fixture sets the global video, sound and console variable state that a
// capture reads, and capture() runs one whole recording and returns its sound for comparison. Two
// tests decode the files with the external ffmpeg tools; the other two inspect the raw bytes, so
// they need no tools. Frames and sound come from simple formulas, so that expected data can be
// rebuilt at any point.
constexpr int WIDTH = 64;
constexpr int HEIGHT = 48;
// 64 * 48 * 3 = 9216 bytes. A row is 192 bytes, already a multiple of four, so uncompressed rows
// need no padding.
constexpr int FRAME_BYTES = WIDTH * HEIGHT * 3;

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Output(const std::string& command) {
    std::string text;
    // Error output is discarded, and a tool that cannot be run yields an empty string, which then
    // fails the caller's comparisons.
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
            text.append(buffer, got);
        }
        pclose(pipe);
    }
    return text;
}

// A frame as the renderer would hand it: bottom-up B, G, R rows, different in every frame.
std::vector<std::uint8_t> Frame(int number) {
    std::vector<std::uint8_t> frame(FRAME_BYTES);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        // Wraps modulo 256: frame 0 starts 0, 7, 14 and frame 1 starts 31, 38, 45, so a dropped or
        // swapped frame shows up in the comparison.
        frame[i] = static_cast<std::uint8_t>(i * 7 + number * 31);
    }
    return frame;
}

// The rows top-down, as ffmpeg gives them.
std::vector<std::uint8_t> TopDown(const std::vector<std::uint8_t>& frame) {
    std::vector<std::uint8_t> out(frame.size());
    for (int row = 0; row < HEIGHT; ++row) {
        // Output row 0 is taken from stored row 47, and row 47 from stored row 0.
        std::memcpy(out.data() + row * WIDTH * 3, frame.data() + (HEIGHT - 1 - row) * WIDTH * 3, WIDTH * 3);
    }
    return out;
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cvar_Get("cl_aviFrameRate", "25", 0);
        Cvar_Get("cl_aviMotionJpeg", "0", 0);
        Cvar_Get("s_initsound", "1", 0);
        cls = {};
        cls.videoConfig.vidWidth = WIDTH;
        cls.videoConfig.vidHeight = HEIGHT;
        dma = {};
        dma.channels = 2;
        dma.samplebits = 16;
        dma.speed = 22050;
    }
    void TearDown() override {
        // Ends a capture that a failed assertion left open; the split limit is global too and
        // would otherwise carry over into the next test.
        CL_AviClose();
        CL_AviSetSplitLimit(0);
        dma = {};
    }
    std::filesystem::path video(const std::string& name) const { return environment.gameFolder() / "videos" / name; }

    // Captures `frames` frames with a frame's worth of sound after each; returns the sound written.
    std::vector<std::uint8_t> capture(const char* name, int frames) {
        EXPECT_EQ(CL_AviOpen(name), 1);
        std::vector<std::uint8_t> sound;
        for (int f = 0; f < frames; ++f) {
            const std::vector<std::uint8_t> frame = Frame(f);
            CL_AviAddVideoFrame(frame.data(), static_cast<std::int32_t>(frame.size()));
            // One frame of sound: 22050 / 25 = 882 samples, each 4 bytes for two 16-bit channels,
            // or 3528 bytes.
            std::vector<std::uint8_t> block(882 * 4);
            for (std::size_t i = 0; i < block.size(); ++i) {
                block[i] = static_cast<std::uint8_t>(i * 13 + f);
            }
            CL_AviAddAudio(block.data(), static_cast<std::int32_t>(block.size()));
            sound.insert(sound.end(), block.begin(), block.end());
        }
        EXPECT_EQ(CL_AviClose(), 1);
        return sound;
    }

    // Built before SetUp() and destroyed after TearDown(), so it is still there when TearDown()
    // closes the capture.
    testsupport::CoreEnvironment environment;
};

// Adds only a suite name, by which a test filter can select or skip the tests that need ffmpeg and
// ffprobe.
class FfmpegCapture : public CaptureTest {};

TEST_F(FfmpegCapture, FfmpegReadsBackTheFramesRateAndSound) {
    const std::vector<std::uint8_t> sound = capture("videos/a.avi", 10);
    const std::string file = video("a.avi").string();
    const std::string probe = Output("ffprobe -v error -count_frames -show_entries "
                                     "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames,"
                                     "sample_rate,channels -of compact " +
                                     file);
    // The fields stand in the order ffprobe prints them, not the order in which the command asks
    // for them.
    EXPECT_NE(probe.find("codec_name=rawvideo|codec_type=video|width=64|height=48|r_frame_rate=25/1|nb_read_frames=10"),
              std::string::npos)
        << probe;
    EXPECT_NE(probe.find("codec_name=pcm_s16le|codec_type=audio|sample_rate=22050|channels=2"), std::string::npos)
        << probe;

    const std::string frames = Output("ffmpeg -v error -i " + file + " -map 0:v -f rawvideo -pix_fmt bgr24 -");
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(FRAME_BYTES) * 10);
    for (int f = 0; f < 10; ++f) {
        const std::vector<std::uint8_t> expected = TopDown(Frame(f));
        EXPECT_EQ(std::memcmp(frames.data() + f * FRAME_BYTES, expected.data(), FRAME_BYTES), 0) << "frame " << f;
    }
    const std::string pcm = Output("ffmpeg -v error -i " + file + " -map 0:a -f s16le -");
    ASSERT_EQ(pcm.size(), sound.size());
    EXPECT_EQ(std::memcmp(pcm.data(), sound.data(), sound.size()), 0);

    // The file's own counts: 10 video and 10 audio records in the index, 10 frames in the main header.
    const std::vector<std::uint8_t> bytes = ReadAll(video("a.avi"));
    std::uint32_t totalFrames = 0;
    std::memcpy(&totalFrames, bytes.data() + 48, 4); // RIFF(12) + LIST hdrl(12) + avih head(8) + 16
    EXPECT_EQ(totalFrames, 10u);
    // Counts back from the end, so the index must be the last chunk: 20 entries of 16 bytes after
    // an 8-byte chunk header.
    const std::uint8_t* index = bytes.data() + bytes.size() - 20 * 16 - 8;
    EXPECT_EQ(std::memcmp(index, "idx1", 4), 0);
    EXPECT_FALSE(std::filesystem::exists(video("a.avi.index.dat")));
}

TEST_F(FfmpegCapture, ASplitCaptureLosesNoFrameAndNoSound) {
    // The limit is 6 * 9224 + 4096 = 59440 bytes. A frame with its sound takes 9224 + 3536 =
    // 12760, so about four fit in a file and 20 frames need about five files.
    CL_AviSetSplitLimit(6 * (FRAME_BYTES + 8) + 4096); // a few frames a file
    const std::vector<std::uint8_t> sound = capture("videos/split.avi", 20);
    std::string frames;
    std::string pcm;
    std::string name = "split.avi";
    int parts = 0;
    // Each further part has one more underscore at the end of its name: split.avi, split.avi_,
    // split.avi__. The parts are decoded in that order and joined, so a frame lost or repeated at
    // a boundary changes the totals.
    for (; std::filesystem::exists(video(name)); name += '_', ++parts) {
        frames += Output("ffmpeg -v error -i " + video(name).string() + " -map 0:v -f rawvideo -pix_fmt bgr24 -");
        pcm += Output("ffmpeg -v error -i " + video(name).string() + " -map 0:a -f s16le -");
    }
    EXPECT_GE(parts, 3);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(FRAME_BYTES) * 20);
    for (int f = 0; f < 20; ++f) {
        const std::vector<std::uint8_t> expected = TopDown(Frame(f));
        EXPECT_EQ(std::memcmp(frames.data() + f * FRAME_BYTES, expected.data(), FRAME_BYTES), 0) << "frame " << f;
    }
    ASSERT_EQ(pcm.size(), sound.size());
    EXPECT_EQ(std::memcmp(pcm.data(), sound.data(), sound.size()), 0);
}

TEST_F(CaptureTest, RecordsArePaddedAndIndexedWithTheirOwnSize) {
    // 22050 / 24 is 918.75, not a whole number of samples a frame. The next lower rate that
    // divides evenly is 21, with 1050 samples, which is the rate the message must suggest.
    Cvar_Assign("cl_aviFrameRate", "24");
    char buffer[4096];
    std::string printed;
    static std::string* sink = nullptr;
    // The print callback captures nothing and reaches this local string through the static
    // pointer, which has to be set again on every run.
    sink = &printed;
    {
        PrintCaptureScope scope(buffer, sizeof(buffer), [](const char* text) { *sink += text; });
        ASSERT_EQ(CL_AviOpen("videos/odd.avi"), 1);
    }
    EXPECT_NE(printed.find("suggest 21"), std::string::npos) << printed;
    EXPECT_EQ(CL_AviOpen("videos/other.avi"), 0); // one capture at a time
    const std::vector<std::uint8_t> odd(1023, 0x5a);
    CL_AviAddVideoFrame(odd.data(), 1023);
    ASSERT_EQ(CL_AviClose(), 1);
    EXPECT_EQ(CL_AviClose(), 0);

    const std::vector<std::uint8_t> bytes = ReadAll(video("odd.avi"));
    const std::uint8_t record[4] = {'0', '0', 'd', 'c'};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(record), std::end(record));
    ASSERT_NE(at, bytes.end());
    std::uint32_t size = 0;
    std::memcpy(&size, &*(at + 4), 4);
    EXPECT_EQ(size, 1023u);
    // The payload is all 0x5a, so a zero here can only be padding. It fills the record to 1024
    // bytes, while the stored size stays 1023.
    EXPECT_EQ(*(at + 8 + 1023), 0); // the pad byte
    EXPECT_EQ(std::memcmp(&*(at + 8 + 1024), "idx1", 4), 0);
    std::uint32_t indexed = 0;
    // Skips the index's 8-byte header, then the first entry's tag, flags and offset, to reach its
    // size.
    std::memcpy(&indexed, &*(at + 8 + 1024 + 8 + 12), 4);
    EXPECT_EQ(indexed, 1023u);

    Cvar_Assign("cl_aviFrameRate", "0");
    EXPECT_EQ(CL_AviOpen("videos/none.avi"), 0);
}

TEST_F(CaptureTest, TheOpenALPathCapturesPictureOnly) {
    snd.soundStarted = 1;
    S_ChooseOutputPath(true);
    ASSERT_EQ(CL_AviOpen("videos/silent.avi"), 1);
    const std::vector<std::uint8_t> frame = Frame(0);
    CL_AviAddVideoFrame(frame.data(), static_cast<std::int32_t>(frame.size()));
    const std::vector<std::uint8_t> sound(3528, 1);
    CL_AviAddAudio(sound.data(), static_cast<std::int32_t>(sound.size()));
    ASSERT_EQ(CL_AviClose(), 1);
    snd.soundStarted = 0;
    S_ChooseOutputPath(false);
    const std::vector<std::uint8_t> bytes = ReadAll(video("silent.avi"));
    std::uint32_t streams = 0;
    // The main header's data starts at byte 32, and the stream count is its seventh 4-byte field:
    // 32 + 24 = 56.
    std::memcpy(&streams, bytes.data() + 56, 4); // the main header's stream count
    EXPECT_EQ(streams, 1u);
    const std::uint8_t audioRecord[4] = {'0', '1', 'w', 'b'};
    // Searches the whole file, index included. The picture cannot match by chance: its
    // neighbouring bytes differ by 7 modulo 256, while '0' and '1' differ by 1.
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin(audioRecord), std::end(audioRecord)), bytes.end());
}

} // namespace
