// Writes the sample's opening film, a short RoQ video that a start without a map plays before the menus: a
// 64 x 64 picture that brightens from black to the menus' green and fades out again, one second and a half at
// 30 frames a second. Each frame is one codebook of a single colour and every 8 x 8 block drawn from it.
//   vv_make_intro <video/openinglogos.roq>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int EDGE = 64;
constexpr int FRAMES_PER_SECOND = 30;
constexpr int FRAMES = 45;
constexpr std::uint16_t FILE_SIGNATURE = 0x1084;
constexpr std::uint16_t STREAM_INFO = 0x1001;
constexpr std::uint16_t CODEBOOK = 0x1002;
constexpr std::uint16_t QUAD_FRAME = 0x1011;
constexpr std::uint16_t SOLID_BLOCKS = 0xaaaa; // eight 2-bit codes "an 8 x 8 block from a 4 x 4 cell"

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void chunk(std::string& out, std::uint16_t type, std::uint16_t argument, const std::string& body) {
    put16(out, type);
    put16(out, static_cast<std::uint32_t>(body.size()) & 0xffff);
    put16(out, static_cast<std::uint32_t>(body.size()) >> 16);
    put16(out, argument);
    out += body;
}

// One 2 x 2 cell of a single colour (luma and the two chroma bytes), and one 4 x 4 cell made of it.
std::string codebook(std::uint8_t luma) {
    std::string body(4, static_cast<char>(luma));
    body += static_cast<char>(112); // blue difference: a little below neutral
    body += static_cast<char>(96);  // red difference: green rather than grey
    body.append(4, '\0');
    return body;
}

// Every 8 x 8 block of the picture from 4 x 4 cell 0: a code word for eight blocks, then their cell numbers.
std::string solidFrame() {
    std::string body;
    for (int block = 0; block < (EDGE / 8) * (EDGE / 8); block += 8) {
        put16(body, SOLID_BLOCKS);
        body.append(8, '\0');
    }
    return body;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.roq>\n", argv[0]);
        return 2;
    }
    std::string film;
    put16(film, FILE_SIGNATURE);
    put16(film, 0xffff);
    put16(film, 0xffff);
    put16(film, FRAMES_PER_SECOND);
    std::string info;
    put16(info, EDGE);
    put16(info, EDGE);
    put16(info, 8);
    put16(info, 4);
    chunk(film, STREAM_INFO, 0, info);
    for (int frame = 0; frame < FRAMES; ++frame) {
        const int rising = frame < FRAMES / 2 ? frame : FRAMES - 1 - frame;
        const auto luma = static_cast<std::uint8_t>(16 + rising * 150 / (FRAMES / 2));
        chunk(film, CODEBOOK, 0x0101, codebook(luma));
        chunk(film, QUAD_FRAME, 0, solidFrame());
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    const bool written = out != nullptr && std::fwrite(film.data(), 1, film.size(), out) == film.size();
    if (out == nullptr || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
