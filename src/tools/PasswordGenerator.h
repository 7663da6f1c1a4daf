#pragma once
// Random passwords from the system's random source, with every chosen kind of character present.

#include "engine/SecretBuffer.h"

#include <string_view>
#include <vector>

namespace vm::tools {

struct CharacterClasses {
    bool Lower = true;
    bool Upper = true;
    bool Digits = true;
    bool Symbols = true;
};

// The characters each chosen class offers, in class order.
std::vector<std::string_view> ChosenSets(const CharacterClasses& classes);

// `length` characters drawn uniformly from the union of the chosen classes, drawn again until
// every chosen class is present (so each password is uniform among those that satisfy the rule).
// `length` must be at least the number of chosen classes, and one class must be chosen.
engine::SecretBuffer GeneratePassword(std::size_t length, const CharacterClasses& classes);

} // namespace vm::tools
