// make_sample OUT - draws the bundled sample: a 6912-byte screen image of a frame,
// circles, a checkerboard, dithered shading and coloured attribute bands.
//
// Real screens mix large empty areas, repeated patterns and detail; this one does too,
// so that packing it exercises fills, near and far copies and literal runs alike.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int WIDTH = 256;
constexpr int HEIGHT = 192;

struct Screen {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(6912, 0);

    void plot(int x, int y) {
        if (x < 0 || x >= WIDTH || y < 0 || y >= HEIGHT) return;
        const int offset = ((y & 0xC0) << 5) | ((y & 0x07) << 8) | ((y & 0x38) << 2) | (x >> 3);
        bytes[offset] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    void attr(int column, int row, int ink, int paper, bool bright) {
        bytes[6144 + row * 32 + column] =
            static_cast<std::uint8_t>((bright ? 0x40 : 0) | (paper << 3) | ink);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUT\n");
        return 2;
    }
    Screen s;
    for (int x = 0; x < WIDTH; ++x) s.plot(x, 0), s.plot(x, 1), s.plot(x, 190), s.plot(x, 191);
    for (int y = 0; y < HEIGHT; ++y) s.plot(0, y), s.plot(1, y), s.plot(254, y), s.plot(255, y);
    for (int r = 10; r <= 60; r += 10) {  // concentric circles
        for (int a = 0; a < 720; ++a) {
            const double t = a * 3.14159265358979 / 360.0;
            s.plot(80 + static_cast<int>(std::lround(r * std::cos(t))),
                   96 + static_cast<int>(std::lround(r * std::sin(t))));
        }
    }
    for (int y = 24; y < 88; ++y)  // checkerboard of 8x8 cells
        for (int x = 160; x < 240; ++x)
            if (((x >> 3) + (y >> 3)) & 1) s.plot(x, y);
    for (int y = 104; y < 168; ++y)  // ordered-dither shading from left to right
        for (int x = 160; x < 240; ++x) {
            static const int bayer[4][4] = {
                {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
            if ((x - 160) * 16 / 80 > bayer[y & 3][x & 3]) s.plot(x, y);
        }
    for (int row = 0; row < 24; ++row)
        for (int column = 0; column < 32; ++column)
            s.attr(column, row, column < 18 ? 7 : (row / 3) % 7 + 1, column < 18 ? 1 : 0,
                   row >= 12);

    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) != s.bytes.size() ||
        std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
