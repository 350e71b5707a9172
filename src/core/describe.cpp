/*
 * Builds the Russian status text in layers: the selection's place in the scene, then the element's
 * shape, then its numbers as trimmed text.
 */
#include "core/describe.h"

#include <cmath>
#include <cstdio>

namespace core {

std::string length_words(double v)
{
    // Room for the largest double written out in full.
    char buf[400];
    // Rounded to hundredths first, so that -0.001 reads as 0 and not as "-0".
    double r = std::round(v * 100) / 100;
    // Negative zero compares equal to 0 too, so the assignment drops its sign.
    if (r == 0)
        r = 0;
    std::snprintf(buf, sizeof buf, "%.2f", r);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    // The point stops the trimming: 100.00 is cut to "100." and then "100", while 2.50 ends as
    // "2,5".
    if (s.back() == '.')
        s.pop_back();
    for (char& c : s)
        if (c == '.')
            c = ',';
    return s;
}

std::string element_words(const ElementModel& e)
{
    const std::string height = ", высота " + length_words(length(e.p_end - e.p_start));
    switch (e.kind) {
        case kind_hemisphere: return "полусфера, радиус " + length_words(e.r1);
        case kind_segment: return "отрезок, длина " + length_words(length(e.p_end - e.p_start));
        case kind_cone: break;
    }
    // Compared as shown, not as stored: radii 5.001 and 5.004 both read 5, so the element is
    // called a cylinder.
    if (length_words(e.r1) == length_words(e.r2))
        return "цилиндр, радиус " + length_words(e.r1) + height;
    const char* kind = e.r1 == 0 || e.r2 == 0 ? "конус" : "усечённый конус";
    return std::string(kind) + ", радиусы " + length_words(e.r1) + " и " + length_words(e.r2) + height;
}

std::string selection_words(const Scene& scene)
{
    const std::int32_t i = scene.selected();
    if (i < 0)
        return {};
    return "Элемент " + std::to_string(i + 1) + " из " + std::to_string(scene.size()) + ": " + element_words(scene[i]);
}

}  // namespace core
