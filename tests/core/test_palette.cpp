/*
 * Checks how a pixel layout becomes a 256-entry colour palette, and how a layout is derived from
 * channel widths alone. One hand-written 3-3-2 layout with red in the lowest bits is the base, and
 * tests change single fields of a copy to reach the cases with no palette or an empty channel. The
 * last test builds layouts with given_pixel_format, which puts red highest, and passes one on to
 * palette_entries to show that the two agree.
 */
#include "core/palette.h"

#include <gtest/gtest.h>

using namespace core;

namespace {

PixelFormatInfo three_three_two()
{
    PixelFormatInfo f;
    f.color_bits = 8;
    f.red_bits = 3, f.red_shift = 0;
    f.green_bits = 3, f.green_shift = 3;
    f.blue_bits = 2, f.blue_shift = 6;
    f.need_palette = true;
    return f;
}

}  // namespace

TEST(Palette, SpreadsEachChannelsBitsOverTheFullRange)
{
    const auto entries = palette_entries(three_three_two());
    ASSERT_EQ(entries.size(), 256u);
    struct Case {
        unsigned index;
        PaletteEntry entry;
    };
    // Each field is scaled by 255 over its largest value and the fraction dropped: red 2 of 7 is
    // 72.86 and gives 72, blue 1 of 3 gives 85. Index 56 is 7 << 3, full green alone.
    const Case cases[] = {
        {0, {0, 0, 0, 0}},    {1, {36, 0, 0, 0}},  {2, {72, 0, 0, 0}},    {7, {255, 0, 0, 0}},       {8, {0, 36, 0, 0}},
        {56, {0, 255, 0, 0}}, {64, {0, 0, 85, 0}}, {192, {0, 0, 255, 0}}, {255, {255, 255, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(entries[c.index], c.entry);
    }
}

TEST(Palette, NoneWithoutAPaletteDisplayOrAboveEightBits)
{
    PixelFormatInfo f = three_three_two();
    f.need_palette = false;
    EXPECT_TRUE(palette_entries(f).empty());
    f = three_three_two();
    // need_palette is still true here, so the depth by itself must be enough to yield no entries.
    f.color_bits = 16;
    EXPECT_TRUE(palette_entries(f).empty());
}

TEST(Palette, AChannelWithoutBitsStaysZero)
{
    PixelFormatInfo f = three_three_two();
    f.blue_bits = 0;
    const auto entries = palette_entries(f);
    ASSERT_EQ(entries.size(), 256u);
    // color_bits stays 8, so there are still 256 entries, but the top two index bits now belong to
    // no channel and index 255 comes out yellow.
    EXPECT_EQ(entries[255], (PaletteEntry{255, 255, 0, 0}));
}

TEST(PixelFormat, GivenChannelsStackRedOverGreenOverBlue)
{
    struct Case {
        int red, green, blue;
        int color_bits, red_shift, green_shift;
        bool need_palette;
    };
    // Each shift is the sum of the widths below it: for 5-6-5 green starts at 5 and red at 6 + 5 =
    // 11.
    const Case cases[] = {
        {8, 8, 8, 24, 16, 8, false},  // the usual true-colour surface
        {5, 6, 5, 16, 11, 5, false},  // 16 bits, green the widest
        {3, 3, 2, 8, 5, 2, true},     // 8 bits: palette-based
        {1, 1, 1, 3, 2, 1, true},
        {0, 0, 0, 0, 0, 0, false},  // a format that reports no colour bits needs no palette
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.red << c.green << c.blue);
        const PixelFormatInfo f = given_pixel_format(c.red, c.green, c.blue);
        EXPECT_EQ(f.red_bits, c.red);
        EXPECT_EQ(f.green_bits, c.green);
        EXPECT_EQ(f.blue_bits, c.blue);
        EXPECT_EQ(f.color_bits, c.color_bits);
        EXPECT_EQ(f.red_shift, c.red_shift);
        EXPECT_EQ(f.green_shift, c.green_shift);
        EXPECT_EQ(f.blue_shift, 0);
        EXPECT_EQ(f.need_palette, c.need_palette);
    }
    // A 3-3-2 surface's palette spreads its own layout: the top pixel value is white, red alone is
    // the top three bits.
    const auto entries = palette_entries(given_pixel_format(3, 3, 2));
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(entries[255], (PaletteEntry{255, 255, 255, 0}));
    EXPECT_EQ(entries[0xE0], (PaletteEntry{255, 0, 0, 0}));
}
