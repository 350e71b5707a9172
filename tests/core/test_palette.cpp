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
    f.color_bits = 16;
    EXPECT_TRUE(palette_entries(f).empty());
}

TEST(Palette, AChannelWithoutBitsStaysZero)
{
    PixelFormatInfo f = three_three_two();
    f.blue_bits = 0;
    const auto entries = palette_entries(f);
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(entries[255], (PaletteEntry{255, 255, 0, 0}));
}
