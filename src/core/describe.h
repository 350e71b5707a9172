// What the status line says of the selected element, in Russian. Standard C++ only.
#pragma once

#include "core/scene.h"

#include <string>

namespace core {

/// A length as the status line shows it: at most two decimals, trailing zeros dropped, a decimal comma.
std::string length_words(double v);

/// An element in words: its kind, its radii, its height ("усечённый конус, радиусы 10 и 6, высота 25").
std::string element_words(const ElementModel& e);

/// "Элемент 5 из 13: " and the selected element in words; empty when nothing is selected.
std::string selection_words(const Scene& scene);

}  // namespace core
