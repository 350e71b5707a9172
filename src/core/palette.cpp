/*
 * Lays colour channels out as packed bit fields, then decodes every possible pixel value through
 * those shifts and widths to build a colour table.
 */
#include "core/palette.h"

namespace core {

namespace {

std::uint8_t channel(unsigned i, int bits, int shift)
{
    if (bits <= 0)
        return 0;  // no bits for this channel: nothing to spread, and no zero divisor
    const unsigned max = (1u << bits) - 1;
    // Full scale maps to exactly 255 and the rest truncate: with 3 bits, 5 gives 5 * 255 / 7 =
    // 182.
    return static_cast<std::uint8_t>(((i >> shift) & max) * 255 / max);
}

}  // namespace

PixelFormatInfo given_pixel_format(int red_bits, int green_bits, int blue_bits)
{
    PixelFormatInfo f;
    f.red_bits = red_bits;
    f.green_bits = green_bits;
    f.blue_bits = blue_bits;
    f.color_bits = red_bits + green_bits + blue_bits;
    // Widths 3, 3, 2 give shifts 5, 2, 0.
    f.red_shift = green_bits + blue_bits;
    f.green_shift = blue_bits;
    f.blue_shift = 0;
    f.need_palette = f.color_bits > 0 && f.color_bits <= 8;
    return f;
}

std::vector<PaletteEntry> palette_entries(const PixelFormatInfo& f)
{
    std::vector<PaletteEntry> entries;
    // The width is checked again because callers can fill the struct themselves; it bounds the
    // table at 256 entries.
    if (!f.need_palette || f.color_bits <= 0 || f.color_bits > 8)
        return entries;
    const unsigned n = 1u << f.color_bits;
    entries.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        entries.push_back({channel(i, f.red_bits, f.red_shift), channel(i, f.green_bits, f.green_shift),
                           channel(i, f.blue_bits, f.blue_shift), 0});
    return entries;
}

}  // namespace core
