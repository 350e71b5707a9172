// An add as the user goes through it before the click: the add dialog's fields read as the attach
// takes them, what "Добавить" refuses before any click, and the words for the point a click would
// attach at. Standard C++ only.
#pragma once

#include "core/Geometry.h"
#include "core/editing.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

/// Why a field's text gives no number.
enum class TextFault { none, empty, not_whole, above_range, below_range };

/// What a field's text reads as: its whole number, else 0 (the fields' minimum) and why not.
struct WholeNumber {
    std::int32_t value = 0;
    TextFault fault = TextFault::none;
    friend bool operator==(const WholeNumber&, const WholeNumber&) = default;
};

/// The whole number text holds: blanks around it, an optional sign, decimal digits, within the
/// 32-bit range (-2,147,483,648 to 2,147,483,647).
WholeNumber whole_number(std::string_view text);

/// The number fields of the add dialog, in the order they are checked.
enum class FormField { r1, r2, h };

/// The add dialog as the user left it: the kind, the three fields' texts as typed, the sliders.
struct AddForm {
    ElementKind kind = kind_hemisphere;
    std::string r1, r2, h;
    std::int32_t red = 0, green = 0, blue = 0;  ///< slider positions, 0 to 100
};

/// The form read: the request (a text that gives no number reads as 0), and why "Добавить"
/// refuses it, if it does: the first field whose text gives no number, else what any click
/// would refuse (request_refusal).
struct FormReading {
    AddRequest request;
    TextFault fault = TextFault::none;  ///< of field
    FormField field = FormField::r1;    ///< the field at fault, when fault is not none
    std::string text;                   ///< that field's text
    Refusal refusal = Refusal::none;    ///< what the click would refuse, when no field is at fault
    bool accepted() const { return fault == TextFault::none && refusal == Refusal::none; }
};
FormReading read_form(const AddForm& form);

/// The status line's words for the point a click would attach the new element at (its start, in
/// scene coordinates): "Точка прикрепления: x 12,5; y -3; z 40", lengths as length_words gives them.
std::string attach_point_words(const TVec3d& at);

}  // namespace core
