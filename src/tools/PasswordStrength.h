#pragma once
// How hard a password is to guess, by the zxcvbn estimator (libzxcvbn): its estimate of the guesses
// an attacker needs and the 0 to 4 score zxcvbn derives from them.

#include <string_view>
#include <vector>

namespace vm::tools {

struct PasswordStrength {
    int Score = 0;      // 0 (guessed at once) to 4 (very hard to guess)
    double Guesses = 0; // zxcvbn's estimate
};

// A score below this is weak: fewer than about 10^8 guesses.
inline constexpr int kWeakBelowScore = 3;

// `related` are words an attacker would try first for this record (its website, its user name).
PasswordStrength EstimateStrength(std::string_view password, const std::vector<std::string_view>& related);

} // namespace vm::tools
