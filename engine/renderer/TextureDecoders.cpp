/*
 * Expands block-compressed texture data into RGBA8 pixels on the CPU. The S3TC, ATC and ETC2
 * decoders walk 4 x 4 blocks row by row: a block is unpacked into a 64-byte scratch buffer, its
 * alpha half first where it has one, and texStoreBlock copies the part inside the image. PVRTC
 * blends colours across four neighbouring blocks, so decodePvrtc first gathers modulation weights
 * for the whole block area, then shades pixel by pixel. The decoders take no source length, so
 * callers must size the source beforehand with the two byte-count functions. No state is kept
 * between calls.
 */
#include "engine/renderer/TextureDecoders.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ax
{

namespace
{

// Assembled byte by byte, so the source needs no alignment and the result does not depend on the
// host's byte order.
uint16_t texLittle16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t texLittle32(const uint8_t* p)
{
    // Each byte is widened before its shift. A plain uint8_t promotes to int, where a top byte of
    // 128 or more shifted by 24 would not fit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The ETC2 and EAC code adds signed modifiers in int and relies on this clamp: a bare cast would
// wrap, turning 260 into 4 instead of 255.
uint8_t texClamp255(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Copies a decoded 4 x 4 block (RGBA8, rows of 16 bytes) to its place, clipped to the image.
void texStoreBlock(const uint8_t block[64], uint8_t* destination, int width, int height, int blockX,
                   int blockY)
{
    const int x0 = blockX * 4;
    const int y0 = blockY * 4;
    // For width 10, block 2 starts at x0 = 8 and has 2 columns left. Copying full rows there would
    // spill into the next row, or past the end of the image on the last one.
    const int columns = std::min(4, width - x0);
    const int rows = std::min(4, height - y0);
    for (int y = 0; y < rows; ++y)
        std::memcpy(destination + (int64_t(y0 + y) * width + x0) * 4, block + y * 16, size_t(columns) * 4);
}

// Alpha values of the sixteen pixels: 4 bits each, times 17.
void texExplicitAlpha(const uint8_t* source, uint8_t block[64])
{
    for (int i = 0; i < 16; ++i)
    {
        // Even pixels take the low half of a byte, odd ones the high half: 0xF2 gives pixel 0 the
        // alpha 2 * 17 = 34 and pixel 1 the alpha 255.
        const int nibble = (source[i / 2] >> ((i & 1) * 4)) & 0xF;
        block[i * 4 + 3] = static_cast<uint8_t>(nibble * 17);
    }
}

// Two endpoints and 3-bit indices, integer division as the format's rules give it.
void texInterpolatedAlpha(const uint8_t* source, uint8_t block[64])
{
    const int a0 = source[0];
    const int a1 = source[1];
    int values[8] = {a0, a1};
    // The order of the endpoints picks the palette. 255 then 0 gives six blends, the first being 6
    // * 255 / 7 = 218. 0 then 255, or two equal values, gives four blends, the first being 255 / 5
    // = 51, and leaves entries 6 and 7 for exact 0 and 255.
    if (a0 > a1)
    {
        for (int i = 1; i < 7; ++i)
            values[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    }
    else
    {
        for (int i = 1; i < 5; ++i)
            values[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    // The six index bytes are joined into one little-endian 48-bit number because 3-bit indices
    // cross byte borders: pixel 5 uses bits 15 to 17, which lie in two bytes.
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= uint64_t(source[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        block[i * 4 + 3] = static_cast<uint8_t>(values[(indices >> (3 * i)) & 7]);
}

// Blends two colours with weights that add up to 3, using 21 / 64 in place of a third. 248 and 0
// with weights 2 and 1 give 496 * 21 >> 6 = 162. The largest result is 765 * 21 >> 6 = 251, so the
// cast cannot wrap.
void texMix(const uint8_t* c0, const uint8_t* c1, uint8_t* out, int w0, int w1)
{
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>(((w0 * c0[c] + w1 * c1[c]) * 21) >> 6);
    out[3] = 255;
}

// Looks up a 2-bit index per pixel, lowest bits first, row by row. With keepAlpha the alpha
// already in the block survives; without it the palette's own alpha is written, which is how a
// transparent entry reaches the output.
void texPaintIndices(const uint8_t colours[4][4], uint32_t indices, uint8_t block[64], bool keepAlpha)
{
    for (int i = 0; i < 16; ++i)
    {
        const uint8_t* colour = colours[(indices >> (2 * i)) & 3];
        block[i * 4] = colour[0];
        block[i * 4 + 1] = colour[1];
        block[i * 4 + 2] = colour[2];
        if (!keepAlpha)
            block[i * 4 + 3] = colour[3];
    }
}

// Reads two 5-6-5 endpoints and then 32 bits of indices. The dxt1 flag does two jobs: it permits
// the three-colour palette, and it lets the palette supply the alpha. Without it the alpha decoded
// earlier is kept.
void texS3tcColour(const uint8_t* source, uint8_t block[64], bool dxt1)
{
    const uint16_t c0 = texLittle16(source);
    const uint16_t c1 = texLittle16(source + 2);
    uint8_t colours[4][4] = {};
    const uint16_t ends[2] = {c0, c1};
    for (int e = 0; e < 2; ++e)
    {
        const int g = (ends[e] >> 5) & 0x3F;
        colours[e][0] = static_cast<uint8_t>(((ends[e] >> 11) & 0x1F) << 3);
        colours[e][1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        colours[e][2] = static_cast<uint8_t>((ends[e] & 0x1F) << 3);
        colours[e][3] = 255;
    }
    // For DXT1 the numeric order of the raw endpoints is the mode switch, so they are compared as
    // stored, before expansion. Equal endpoints take the three-colour branch. With a separate
    // alpha block the order carries no meaning and the four-colour palette is used.
    if (!dxt1 || c0 > c1)
    {
        texMix(colours[0], colours[1], colours[2], 2, 1);
        texMix(colours[0], colours[1], colours[3], 1, 2);
    }
    else
    {
        for (int c = 0; c < 3; ++c)
            colours[2][c] = static_cast<uint8_t>((colours[0][c] + colours[1][c]) >> 1);
        colours[2][3] = 255;
        // colours[3] stays transparent black.
    }
    texPaintIndices(colours, texLittle32(source + 4), block, !dxt1);
}

// Has the same 8-byte layout as the S3TC colour block, but the palette mode comes from a flag bit
// instead of the endpoint order, so it applies with or without a separate alpha block.
void texAtcColour(const uint8_t* source, uint8_t block[64], bool keepAlpha)
{
    const uint16_t c0 = texLittle16(source);
    const uint16_t c1 = texLittle16(source + 2);
    uint8_t colours[4][4] = {};
    uint8_t first[4] = {static_cast<uint8_t>((c0 & 0x1F) << 3),
                        static_cast<uint8_t>((((c0 >> 4) & 0x3F) << 2) | ((c0 >> 8) & 3)),
                        static_cast<uint8_t>(((c0 >> 10) & 0x1F) << 3), 255};
    uint8_t second[4] = {static_cast<uint8_t>((c1 & 0x1F) << 3),
                         static_cast<uint8_t>((((c1 >> 5) & 0x3F) << 2) | ((c1 >> 9) & 3)),
                         static_cast<uint8_t>(((c1 >> 11) & 0x1F) << 3), 255};
    // The top bit of the first endpoint selects the mode. When set, entry 1 is the first colour
    // minus a quarter of the second, floored at 0: channels of 200 and 80 give 200 - 20 = 180.
    if (c0 & 0x8000)
    {
        // colours[0] stays transparent black.
        for (int c = 0; c < 3; ++c)
            colours[1][c] = static_cast<uint8_t>(std::max(0, first[c] - second[c] / 4));
        colours[1][3] = 255;
        std::memcpy(colours[2], first, 4);
        std::memcpy(colours[3], second, 4);
    }
    else
    {
        // The endpoints sit at entries 0 and 3 with the blends between them, unlike S3TC, which
        // puts its endpoints at 0 and 1. The index order therefore runs evenly from first to
        // second.
        std::memcpy(colours[0], first, 4);
        texMix(first, second, colours[1], 2, 1);
        texMix(first, second, colours[2], 1, 2);
        std::memcpy(colours[3], second, 4);
    }
    texPaintIndices(colours, texLittle32(source + 4), block, keepAlpha);
}

// ETC2 colour block (64 bits, big-endian) into RGB of a 4 x 4 block; alpha is left alone.
void texEtcColour(const uint8_t* b, uint8_t block[64])
{
    static const int kModifiers[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                         {18, 60}, {24, 80}, {33, 106}, {47, 183}};
    static const int kDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
    // ETC2 words are big-endian, so the little-endian helpers above cannot be used here.
    const uint32_t indices = (uint32_t(b[4]) << 24) | (uint32_t(b[5]) << 16) | (uint32_t(b[6]) << 8) | b[7];
    auto indexAt = [&](int x, int y)
    {
        // Pixels are numbered down the columns, and the two bits of an index lie 16 apart. Pixel
        // (1, 2) has i = 6 and takes its high bit from bit 22 and its low bit from bit 6.
        const int i = x * 4 + y;
        return int(((indices >> (i + 16)) & 1) << 1 | ((indices >> i) & 1));
    };
    auto put = [&](int x, int y, int r, int g, int bl)
    {
        uint8_t* p = block + (y * 4 + x) * 4;
        p[0] = texClamp255(r);
        p[1] = texClamp255(g);
        p[2] = texClamp255(bl);
    };
    // Both expansions repeat the top bits in the low ones, so the largest input reaches full
    // scale: 15 * 17 = 255, and 31 gives 248 | 7 = 255.
    auto ext4 = [](int v) { return v * 17; };
    auto ext5 = [](int v) { return (v << 3) | (v >> 2); };

    const bool differential = (b[3] & 2) != 0;
    const bool flip = (b[3] & 1) != 0;
    int base[2][3];
    if (differential)
    {
        const int r = b[0] >> 3;
        const int g = b[1] >> 3;
        const int bl = b[2] >> 3;
        // The low three bits are a two's complement offset from -4 to 3: a stored 5 becomes 5 - 8
        // = -3.
        const int dr = (b[0] & 7) - ((b[0] & 4) << 1);
        const int dg = (b[1] & 7) - ((b[1] & 4) << 1);
        const int db = (b[2] & 7) - ((b[2] & 4) << 1);
        // A sum outside 0 ... 31 is not a colour but a mode signal: red 30 with offset 3 makes 33
        // and selects T mode. Red is tested before green and green before blue, and this order
        // must stay, because the later sums carry no meaning once an earlier one has overflowed.
        if (r + dr < 0 || r + dr > 31)
        {
            // T mode.
            const int r1 = ((b[0] >> 1) & 0xC) | (b[0] & 3);
            const int c1[3] = {ext4(r1), ext4(b[1] >> 4), ext4(b[1] & 0xF)};
            const int c2[3] = {ext4(b[2] >> 4), ext4(b[2] & 0xF), ext4(b[3] >> 4)};
            // The distance index joins bits 3, 2 and 0 of the byte. Bit 1 is skipped because it is
            // the differential flag, which is set whenever this branch runs.
            const int d = kDistances[((b[3] >> 1) & 6) | (b[3] & 1)];
            // The first colour is used as it is; the second appears plain and shifted up and down
            // by the distance. Sums may leave 0 ... 255 here, as put clamps them.
            const int paint[4][3] = {{c1[0], c1[1], c1[2]},
                                     {c2[0] + d, c2[1] + d, c2[2] + d},
                                     {c2[0], c2[1], c2[2]},
                                     {c2[0] - d, c2[1] - d, c2[2] - d}};
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y)
                {
                    const int* c = paint[indexAt(x, y)];
                    put(x, y, c[0], c[1], c[2]);
                }
            return;
        }
        if (g + dg < 0 || g + dg > 31)
        {
            // H mode.
            const int r1 = (b[0] >> 3) & 0xF;
            const int g1 = ((b[0] & 7) << 1) | ((b[1] >> 4) & 1);
            const int b1 = (b[1] & 8) | ((b[1] & 3) << 1) | (b[2] >> 7);
            const int r2 = (b[2] >> 3) & 0xF;
            const int g2 = ((b[2] & 7) << 1) | (b[3] >> 7);
            const int b2 = (b[3] >> 3) & 0xF;
            // The lowest bit of the distance index is not stored but implied by which packed 4-4-4
            // colour is larger, with equality counting as 1. The comparison must use the 4-bit
            // values in red, green, blue order.
            const int order = ((r1 << 8) | (g1 << 4) | b1) >= ((r2 << 8) | (g2 << 4) | b2) ? 1 : 0;
            const int d = kDistances[(b[3] & 4) | ((b[3] & 1) << 1) | order];
            const int c1[3] = {ext4(r1), ext4(g1), ext4(b1)};
            const int c2[3] = {ext4(r2), ext4(g2), ext4(b2)};
            const int paint[4][3] = {{c1[0] + d, c1[1] + d, c1[2] + d},
                                     {c1[0] - d, c1[1] - d, c1[2] - d},
                                     {c2[0] + d, c2[1] + d, c2[2] + d},
                                     {c2[0] - d, c2[1] - d, c2[2] - d}};
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y)
                {
                    const int* c = paint[indexAt(x, y)];
                    put(x, y, c[0], c[1], c[2]);
                }
            return;
        }
        if (bl + db < 0 || bl + db > 31)
        {
            // Planar mode.
            auto ext6 = [](int v) { return (v << 2) | (v >> 4); };
            // Planar blocks hold three colours with 6-bit red and blue and 7-bit green: the
            // origin, one for the horizontal direction and one for the vertical. They fill the
            // last four bytes too, so indexAt has no meaning in this mode.
            auto ext7 = [](int v) { return (v << 1) | (v >> 6); };
            const int ro = ext6((b[0] >> 1) & 0x3F);
            const int go = ext7(((b[0] & 1) << 6) | ((b[1] >> 1) & 0x3F));
            const int bo = ext6(((b[1] & 1) << 5) | (b[2] & 0x18) | ((b[2] & 3) << 1) | (b[3] >> 7));
            const int rh = ext6((((b[3] >> 2) & 0x1F) << 1) | (b[3] & 1));
            const int gh = ext7(b[4] >> 1);
            const int bh = ext6(((b[4] & 1) << 5) | (b[5] >> 3));
            const int rv = ext6(((b[5] & 7) << 3) | (b[6] >> 5));
            const int gv = ext7(((b[6] & 0x1F) << 2) | (b[7] >> 6));
            const int bv = ext6(b[7] & 0x3F);
            // Each channel is a plane through the three colours, with 2 added to round the
            // division by 4. From origin 0 to horizontal 255, the pixel at x = 2, y = 0 gets (510
            // + 2) >> 2 = 128.
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y)
                    put(x, y, (x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2,
                        (x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2,
                        (x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2);
            return;
        }
        // Reached only when the three sums are in range, so the second base colour still fits in 5
        // bits.
        base[0][0] = ext5(r);
        base[0][1] = ext5(g);
        base[0][2] = ext5(bl);
        base[1][0] = ext5(r + dr);
        base[1][1] = ext5(g + dg);
        base[1][2] = ext5(bl + db);
    }
    else
    {
        // Without the differential flag both halves store full 4-bit colours, the first in the
        // high half of each byte, and no sum can signal another mode.
        base[0][0] = ext4(b[0] >> 4);
        base[1][0] = ext4(b[0] & 0xF);
        base[0][1] = ext4(b[1] >> 4);
        base[1][1] = ext4(b[1] & 0xF);
        base[0][2] = ext4(b[2] >> 4);
        base[1][2] = ext4(b[2] & 0xF);
    }
    const int tables[2] = {b[3] >> 5, (b[3] >> 2) & 7};
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            // The flip bit splits the block into top and bottom halves; otherwise the halves are
            // left and right. Each half has its own base colour and modifier table.
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int index = indexAt(x, y);
            // The low index bit chooses the small or large modifier and the high bit its sign.
            // With table 0, indices 0 to 3 mean +2, +8, -2 and -8, added equally to red, green and
            // blue.
            const int magnitude = kModifiers[tables[sub]][index & 1];
            const int modifier = (index & 2) ? -magnitude : magnitude;
            put(x, y, base[sub][0] + modifier, base[sub][1] + modifier, base[sub][2] + modifier);
        }
}

// Writes only the alpha bytes, each being base + table entry * multiplier, clamped. With base 128,
// multiplier 2 and table row 0, index 7 gives 128 + 28 = 156 and index 3 gives 128 - 30 = 98.
void texEacAlpha(const uint8_t* b, uint8_t block[64])
{
    static const int kEac[16][8] = {
        {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
        {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
        {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
        {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
        {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
        {-3, -5, -7, -9, 2, 4, 6, 8}};
    const int base = b[0];
    const int multiplier = b[1] >> 4;
    const int* table = kEac[b[1] & 0xF];
    // The indices form a big-endian 48-bit number, so the first pixel sits in the top three bits,
    // at shift 45. Pixels run down the columns, as in the colour block.
    uint64_t indices = 0;
    for (int i = 2; i < 8; ++i)
        indices = (indices << 8) | b[i];
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            const int i = x * 4 + y;
            const int index = int((indices >> (45 - 3 * i)) & 7);
            block[(y * 4 + x) * 4 + 3] = texClamp255(base + table[index] * multiplier);
        }
}

// PVRTC colour A (low half of the colour word) and B (high half) as 5-bit RGB, 4-bit alpha.
void texPvrtcColourA(uint32_t word, int out[4])
{
    // The top bit of each half marks an opaque colour. Otherwise three bits go to alpha and the
    // colour channels are shorter; they are widened to 5 bits by repeating their top bits, so both
    // kinds can be blended together.
    if (word & 0x8000)
    {
        out[0] = (word >> 10) & 0x1F;
        out[1] = (word >> 5) & 0x1F;
        // Bit 0 of the word is the modulation flag, not colour, so this channel has four bits
        // here. Its top bit is repeated in the free place: 0x1E becomes 31.
        out[2] = (word & 0x1E) | ((word & 0x1E) >> 4);
        out[3] = 0xF;
    }
    else
    {
        out[0] = ((word & 0xF00) >> 7) | ((word & 0xF00) >> 11);
        out[1] = ((word & 0xF0) >> 3) | ((word & 0xF0) >> 7);
        out[2] = ((word & 0xE) << 1) | ((word & 0xE) >> 2);
        // Three alpha bits are doubled to 0 ... 14, so a translucent colour never equals the
        // opaque value 15.
        out[3] = (word & 0x7000) >> 11;
    }
}

void texPvrtcColourB(uint32_t word, int out[4])
{
    // The same layout as colour A, 16 bits higher, except that the opaque form has a full five
    // bits in its last channel, as no flag shares them.
    if (word & 0x80000000u)
    {
        out[0] = (word >> 26) & 0x1F;
        out[1] = (word >> 21) & 0x1F;
        out[2] = (word >> 16) & 0x1F;
        out[3] = 0xF;
    }
    else
    {
        out[0] = ((word & 0xF000000) >> 23) | ((word & 0xF000000) >> 27);
        out[1] = ((word & 0xF00000) >> 19) | ((word & 0xF00000) >> 23);
        out[2] = ((word & 0xF0000) >> 15) | ((word & 0xF0000) >> 19);
        out[3] = (word & 0x70000000) >> 27;
    }
}

// Morton order of block coordinates: the shorter side's bits interleaved (y lower), the
// longer side's remaining bits above them.
// The order grows with each coordinate, so the last block read is the one at the far corner;
// when a side is not a power of two its index lies past the block count.
uint64_t texPvrtcTwiddle(uint64_t x, uint64_t y, uint64_t blocksX, uint64_t blocksY)
{
    // With 8 x 4 blocks, x = 5 and y = 2: the two interleaved bit pairs give 2 + 4 = 6, and the
    // remaining x bit, 5 >> 2 = 1, is placed above them at shift 4, for an index of 22.
    const uint64_t shorter = std::min(blocksX, blocksY);
    uint64_t result = 0;
    int shift = 0;
    for (uint64_t bit = 1; bit < shorter; bit <<= 1, shift += 2)
    {
        if (y & bit)
            result |= uint64_t{1} << shift;
        if (x & bit)
            result |= uint64_t{2} << shift;
    }
    // On a square grid this picks y, but nothing is left of it, since the loop has already covered
    // the bits of each in-range coordinate.
    const uint64_t rest = (blocksX > blocksY ? x : y) >> (shift / 2);
    return result | (rest << shift);
}

uint64_t texPvrtcBlocksX(uint64_t width, bool twoBit)
{
    const uint64_t blockWidth = twoBit ? 8 : 4;
    // Rounds partial blocks up and keeps the format's minimum of two. pvrtcImageBytes and
    // decodePvrtc share these helpers, so the size that is checked and the blocks that are read
    // cannot drift apart.
    return std::max<uint64_t>((width + blockWidth - 1) / blockWidth, 2);
}

uint64_t texPvrtcBlocksY(uint64_t height)
{
    return std::max<uint64_t>((height + 3) / 4, 2);
}

} // namespace

// Partial blocks count as whole ones: a 10 x 10 image in 4 x 4 blocks of 8 bytes takes 3 * 3 * 8 =
// 72 bytes. A side of zero still counts minBlocks. The block sizes must not be zero, as they are
// divisors.
uint64_t blockImageBytes(uint64_t width, uint64_t height, unsigned blockWidth, unsigned blockHeight,
                         unsigned bytesPerBlock, unsigned minBlocks)
{
    const uint64_t across = std::max<uint64_t>((width + blockWidth - 1) / blockWidth, minBlocks);
    const uint64_t down = std::max<uint64_t>((height + blockHeight - 1) / blockHeight, minBlocks);
    return across * down * bytesPerBlock;
}

namespace
{

// The 4x4 block walk S3TC and ATC share: an 8-byte colour block alone (kind 1), or an explicit
// (kind 3) or interpolated alpha block followed by the colour block. `colour` is told whether
// the colour block stands alone.
template <typename ColourBlock>
void decodeColourAlphaBlocks(const uint8_t* source, uint8_t* destination, int width, int height, int kind,
                             ColourBlock colour)
{
    const int across = (width + 3) / 4;
    const int down = (height + 3) / 4;
    const int blockBytes = kind == 1 ? 8 : 16;
    uint8_t block[64];
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx)
        {
            // The block number is widened before the multiplication, so that offsets in large
            // images do not overflow an int.
            const uint8_t* s = source + (int64_t(by) * across + bx) * blockBytes;
            std::memset(block, 255, sizeof(block));
            if (kind == 1)
            {
                colour(s, block, true);
            }
            else
            {
                // Alpha goes in before colour. The colour callback, told that the block does not
                // stand alone, leaves those alpha bytes in place.
                if (kind == 3)
                    texExplicitAlpha(s, block);
                else
                    texInterpolatedAlpha(s, block);
                colour(s + 8, block, false);
            }
            texStoreBlock(block, destination, width, height, bx, by);
        }
}

} // namespace

void decodeS3tcBlocks(const uint8_t* source, uint8_t* destination, int width, int height, int kind)
{
    // A colour block that stands alone is DXT1, so the flag is passed on unchanged and allows the
    // three-colour palette.
    decodeColourAlphaBlocks(source, destination, width, height, kind,
                            [](const uint8_t* s, uint8_t* block, bool alone)
                            { texS3tcColour(s, block, alone); });
}

void decodeAtcBlocks(const uint8_t* source, uint8_t* destination, int width, int height, int kind)
{
    // The flag is inverted here because the last parameter of texAtcColour means the opposite:
    // keep the alpha that is already there.
    decodeColourAlphaBlocks(source, destination, width, height, kind,
                            [](const uint8_t* s, uint8_t* block, bool alone)
                            { texAtcColour(s, block, !alone); });
}

int decodeEtcImage(int kind, const uint8_t* source, uint8_t* destination, int width, int height)
{
    // An unknown kind is refused before the destination is touched.
    if (kind != 1 && kind != 3)
        return -1;
    const int across = (width + 3) / 4;
    const int down = (height + 3) / 4;
    const int blockBytes = kind == 1 ? 8 : 16;
    uint8_t block[64];
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx)
        {
            const uint8_t* s = source + (int64_t(by) * across + bx) * blockBytes;
            // Sets the alpha for kind 1: texEtcColour writes only red, green and blue, so without
            // this fill the alpha bytes would be undefined.
            std::memset(block, 255, sizeof(block));
            if (kind == 3)
            {
                texEacAlpha(s, block);
                // The alpha half comes first in a 16-byte block; the colour half follows it.
                s += 8;
            }
            texEtcColour(s, block);
            texStoreBlock(block, destination, width, height, bx, by);
        }
    return 0;
}

// Takes the index of the far corner block plus one, not the product of the sides, because the
// Morton order leaves gaps. A 12 x 12 image in 4-bit mode has 3 x 3 blocks, whose last index is
// 12, so it spans 13 * 8 = 104 bytes rather than 72.
uint64_t pvrtcImageBytes(uint64_t width, uint64_t height, bool twoBit)
{
    const uint64_t blocksX = texPvrtcBlocksX(width, twoBit);
    const uint64_t blocksY = texPvrtcBlocksY(height);
    return (texPvrtcTwiddle(blocksX - 1, blocksY - 1, blocksX, blocksY) + 1) * 8;
}

// Works in two passes. The weights of the whole area must be complete before any pixel is shaded,
// because an interpolated pixel averages neighbours that may belong to a block further on.
void decodePvrtc(const uint8_t* source, int width, int height, uint8_t* destination, bool twoBit)
{
    const int blockWidth = twoBit ? 8 : 4;
    const int blocksX = static_cast<int>(texPvrtcBlocksX(uint64_t(width), twoBit));
    const int blocksY = static_cast<int>(texPvrtcBlocksY(uint64_t(height)));
    // The area covers whole blocks, so it can be larger than the image: a width of 5 in 4-bit mode
    // gives an area width of 8. The weight, mode and punch arrays use this stride; the destination
    // uses the image width.
    const int areaWidth = blocksX * blockWidth;
    const int areaHeight = blocksY * 4;
    auto blockAt = [&](int bx, int by)
    {
        // Coordinates wrap round, since pixels near an edge blend with the blocks on the opposite
        // side. Adding the count once is enough because callers pass nothing below -1.
        bx = (bx + blocksX) % blocksX;
        by = (by + blocksY) % blocksY;
        return source + texPvrtcTwiddle(uint64_t(bx), uint64_t(by), uint64_t(blocksX), uint64_t(blocksY)) * 8;
    };

    // Modulation weight (0 ... 8) of every pixel of the block area; -1 asks for the average
    // of the neighbours named by the mode (2-bit interpolated blocks), punch marks
    // punch-through pixels whose alpha is 0.
    std::vector<int8_t> weight(size_t(areaWidth) * areaHeight);
    std::vector<uint8_t> mode(size_t(areaWidth) * areaHeight, 0);
    std::vector<uint8_t> punch(size_t(areaWidth) * areaHeight, 0);
    static const int8_t kWeights[4] = {0, 3, 5, 8};
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            const uint8_t* block = blockAt(bx, by);
            uint32_t bits = texLittle32(block);
            const bool flag = (texLittle32(block + 4) & 1) != 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < blockWidth; ++x)
                {
                    const size_t at = size_t(by * 4 + y) * areaWidth + size_t(bx * blockWidth + x);
                    if (!twoBit)
                    {
                        const int index = (bits >> (2 * (y * 4 + x))) & 3;
                        if (flag)
                        {
                            // With the flag set, indices 0 to 3 weigh 0, 4, 4 and 8. Indices 1 and
                            // 2 blend alike, and only the punch mark, set for 2, tells them apart.
                            weight[at] = index == 0 ? 0 : index == 3 ? 8 : 4;
                            punch[at] = index == 2;
                        }
                        else
                        {
                            weight[at] = kWeights[index];
                        }
                    }
                    else if (!flag)
                    {
                        // Plain 2-bit blocks have one bit per pixel, which picks colour A or
                        // colour B outright.
                        weight[at] = ((bits >> (y * 8 + x)) & 1) ? 8 : 0;
                    }
                    else
                    {
                        weight[at] = -1;
                    }
                }
            if (twoBit && flag)
            {
                // Sixteen 2-bit values on the pixels where x + y is even; the low bits of the
                // word choose how the others are filled in.
                int fill = 1;
                // Bit 0 must be read before it is overwritten below. When set, bit 20 chooses
                // vertical (3) or horizontal (2) averaging; it then takes a copy of bit 21, so the
                // stored value it was borrowed from becomes 0 or 3.
                if (bits & 1)
                {
                    fill = (bits & (1u << 20)) ? 3 : 2;
                    if (bits & (1u << 21))
                        bits |= 1u << 20;
                    else
                        bits &= ~(1u << 20);
                }
                // Bit 0 served as a flag, so the first stored value keeps only its high bit,
                // repeated: it becomes 0 or 3, that is weight 0 or 8.
                if (bits & 2)
                    bits |= 1;
                else
                    bits &= ~1u;
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 8; ++x)
                    {
                        const size_t at = size_t(by * 4 + y) * areaWidth + size_t(bx * 8 + x);
                        // Block sides are even, so this checkerboard continues across block
                        // borders. The direct neighbours of an unfilled pixel thus have a real
                        // weight, and the averages below never read a -1.
                        if (((x ^ y) & 1) == 0)
                        {
                            weight[at] = kWeights[bits & 3];
                            bits >>= 2;
                        }
                        else
                        {
                            mode[at] = static_cast<uint8_t>(fill);
                        }
                    }
            }
        }

    auto weightAt = [&](int x, int y)
    {
        x = (x + areaWidth) % areaWidth;
        y = (y + areaHeight) % areaHeight;
        return int(weight[size_t(y) * areaWidth + x]);
    };

    const int halfWidth = blockWidth / 2;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
        {
            // The colours are anchored at the block centres.
            const int u = px - halfWidth + areaWidth;
            const int v = py - 2 + areaHeight;
            const int bx = u / blockWidth - blocksX;
            const int by = v / 4 - blocksY;
            const int fx = u % blockWidth;
            const int fy = v % 4;
            // Bilinear weights for the top left, top right, bottom left and bottom right blocks,
            // the order in which the corner loop counts. They add up to blockWidth * 4.
            const int weights[4] = {(blockWidth - fx) * (4 - fy), fx * (4 - fy), (blockWidth - fx) * fy,
                                    fx * fy};
            int a[4] = {};
            int b[4] = {};
            for (int corner = 0; corner < 4; ++corner)
            {
                const uint32_t word = texLittle32(blockAt(bx + (corner & 1), by + (corner >> 1)) + 4);
                int ca[4];
                int cb[4];
                texPvrtcColourA(word, ca);
                texPvrtcColourB(word, cb);
                for (int c = 0; c < 4; ++c)
                {
                    a[c] += ca[c] * weights[corner];
                    b[c] += cb[c] * weights[corner];
                }
            }
            // a and b hold 16 (4-bit) or 32 (2-bit) times the interpolated channel values.
            int colourA[4];
            int colourB[4];
            const int shift = twoBit ? 1 : 0;
            for (int c = 0; c < 3; ++c)
            {
                // Removes the weight total and widens 5 bits to 8 in one step, by adding a value's
                // top bits to its shifted self. Full scale in 4-bit mode is 31 * 16 = 496, which
                // gives 248 + 7 = 255.
                colourA[c] = (a[c] >> (1 + shift)) + (a[c] >> (6 + shift));
                colourB[c] = (b[c] >> (1 + shift)) + (b[c] >> (6 + shift));
            }
            // Alpha has 4 bits, hence the other shifts: 15 * 16 = 240 gives 240 + 15 = 255.
            colourA[3] = (a[3] >> shift) + (a[3] >> (4 + shift));
            colourB[3] = (b[3] >> shift) + (b[3] >> (4 + shift));

            const size_t at = size_t(py) * areaWidth + px;
            int w = weight[at];
            if (w < 0)
            {
                // Mode 2 averages left and right, mode 3 above and below, and mode 1 all four. The
                // added 1 or 2 rounds to nearest, and weightAt wraps at the edges of the area.
                switch (mode[at])
                {
                case 2:
                    w = (weightAt(px - 1, py) + weightAt(px + 1, py) + 1) / 2;
                    break;
                case 3:
                    w = (weightAt(px, py - 1) + weightAt(px, py + 1) + 1) / 2;
                    break;
                default:
                    w = (weightAt(px - 1, py) + weightAt(px + 1, py) + weightAt(px, py - 1) +
                         weightAt(px, py + 1) + 2) /
                        4;
                    break;
                }
            }
            uint8_t* out = destination + (int64_t(py) * width + px) * 4;
            for (int c = 0; c < 4; ++c)
                out[c] = texClamp255((colourA[c] * (8 - w) + colourB[c] * w) / 8);
            // Comes after the blend, which has just written an alpha of its own; the blended
            // colour stays.
            if (punch[at])
                out[3] = 0;
        }
}

} // namespace ax
