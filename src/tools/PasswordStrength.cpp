#include "PasswordStrength.h"

#include "engine/SecretBuffer.h"

#include <zxcvbn.h>

#include <cmath>
#include <string>

namespace vm::tools {

PasswordStrength EstimateStrength(std::string_view password, const std::vector<std::string_view>& related) {
    // The library wants NUL-terminated text; the copy lives in locked memory and is wiped.
    engine::SecretBuffer terminated(password);
    terminated.Append('\0');
    std::vector<std::string> words;
    for (const std::string_view word : related)
        if (!word.empty())
            words.emplace_back(word);
    std::vector<const char*> dictionary;
    for (const std::string& word : words)
        dictionary.push_back(word.c_str());
    dictionary.push_back(nullptr);

    const double bits = ZxcvbnMatch(terminated.Data(), dictionary.data(), nullptr);
    PasswordStrength strength;
    strength.Guesses = std::pow(2.0, bits);
    // zxcvbn's own score bands, each a little above a power of ten.
    constexpr double kDelta = 5;
    for (const double bound : {1e3, 1e6, 1e8, 1e10})
        if (strength.Guesses >= bound + kDelta)
            ++strength.Score;
    return strength;
}

} // namespace vm::tools
