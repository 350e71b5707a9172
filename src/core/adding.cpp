/*
 * Reads the add form's texts into a request and words the attach point. read_form passes each
 * number field through whole_number, keeps the first fault, and asks request_refusal only when all
 * the fields hold numbers. A text at fault still leaves 0 in the request, so callers must check
 * the reading before using it.
 */
#include "core/adding.h"

#include "core/describe.h"

#include <cstdint>
#include <limits>

namespace core {

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

WholeNumber whole_number(std::string_view text)
{
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // Text of blanks alone ends here as empty; a lone sign is not_whole.
    if (text.empty())
        return {0, TextFault::empty};
    const bool negative = text.front() == '-';
    if (text.front() == '-' || text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return {0, TextFault::not_whole};
    // The magnitude up to one past the range's end; any longer run of digits is past it too.
    const std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    // Once past is set the magnitude stops growing, so it can't overflow, but the loop goes on: a
    // letter after twenty digits still gives not_whole.
    bool past = false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return {0, TextFault::not_whole};
        if (!past) {
            magnitude = magnitude * 10 + (c - '0');
            past = magnitude > limit;
        }
    }
    if (negative)
        return past ? WholeNumber{0, TextFault::below_range} : WholeNumber{static_cast<std::int32_t>(-magnitude)};
    // 2147483648 equals limit: it fits only with a minus sign.
    if (past || magnitude == limit)
        return {0, TextFault::above_range};
    return {static_cast<std::int32_t>(magnitude)};
}

FormReading read_form(const AddForm& form)
{
    FormReading out;
    out.request.kind = form.kind;
    out.request.red = form.red;
    out.request.green = form.green;
    out.request.blue = form.blue;
    const struct {
        FormField field;
        const std::string& text;
        std::int32_t AddRequest::*value;
    } fields[] = {{FormField::r1, form.r1, &AddRequest::r1},
                  {FormField::r2, form.r2, &AddRequest::r2},
                  {FormField::h, form.h, &AddRequest::h}};
    // No early exit: with r1 "5", r2 empty and h "x", the fault is r2's, yet h is still stored as
    // 0.
    for (const auto& f : fields) {
        const WholeNumber n = whole_number(f.text);
        out.request.*f.value = n.value;
        if (n.fault != TextFault::none && out.fault == TextFault::none)
            out.fault = n.fault, out.field = f.field, out.text = f.text;
    }
    // Skipped after a fault, since the zeros standing in for unread fields would be judged as
    // input.
    if (out.fault == TextFault::none)
        out.refusal = request_refusal(out.request);
    return out;
}

std::string attach_point_words(const TVec3d& at)
{
    return "Точка прикрепления: x " + length_words(at.x) + "; y " + length_words(at.y) + "; z " + length_words(at.z);
}

}  // namespace core
