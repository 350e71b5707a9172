// Logical palette for palette-based (8 bits or fewer) displays: one entry per pixel value, each
// channel's bits spread over 0..255.
#pragma once

#include <cstdint>
#include <vector>

namespace core {

struct PixelFormatInfo {
    int color_bits = 24;  ///< spelt as the pixel format's colour-bits field is
    int red_bits = 8, red_shift = 16;
    int green_bits = 8, green_shift = 8;
    int blue_bits = 8, blue_shift = 0;
    bool need_palette = false;  ///< the display is palette-based
};

struct PaletteEntry {
    std::uint8_t red = 0, green = 0, blue = 0, flags = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

/// The format a surface was given, from the bits of each colour channel: red above green above blue,
/// blue in the low bits; a palette is needed at 8 colour bits or fewer.
PixelFormatInfo given_pixel_format(int red_bits, int green_bits, int blue_bits);

/// The 2^color_bits entries; a channel of 0 bits stays 0. Empty when no palette is needed
/// or the format has more than 8 colour bits. The program calls neither function: the toolkit
/// gives no palette to realise on any display it runs on, so nothing would read the format given.
/// They stay, tested, as the decision and the table a palette-based display would be given.
std::vector<PaletteEntry> palette_entries(const PixelFormatInfo& f);

}  // namespace core
