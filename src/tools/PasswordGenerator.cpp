/*
 * Builds random passwords from up to four character sets. ChosenSets lists the sets a
 * CharacterClasses selects. GeneratePassword draws every character uniformly from their union
 * through libsodium, and draws the whole password again until each selected set appears at least
 * once.
 */
#include "PasswordGenerator.h"

#include <sodium.h>

#include <stdexcept>
#include <string>

namespace vm::tools {

namespace {

constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kDigits = "0123456789";
// Symbols that survive being typed, pasted into a web form or quoted in a shell script.
constexpr std::string_view kSymbols = "!#$%&()*+,-./:;<=>?@[]^_{|}~";

} // namespace

std::vector<std::string_view> ChosenSets(const CharacterClasses& classes) {
    std::vector<std::string_view> sets;
    if (classes.Lower)
        sets.push_back(kLower);
    if (classes.Upper)
        sets.push_back(kUpper);
    if (classes.Digits)
        sets.push_back(kDigits);
    if (classes.Symbols)
        sets.push_back(kSymbols);
    return sets;
}

engine::SecretBuffer GeneratePassword(std::size_t length, const CharacterClasses& classes) {
    const std::vector<std::string_view> sets = ChosenSets(classes);
    if (sets.empty() || length < sets.size())
        throw std::invalid_argument("too short for the chosen kinds of character");
    // sodium_init returns 1 when libsodium is already initialised, so only a negative result is a
    // failure.
    if (sodium_init() < 0)
        throw std::runtime_error("The system's random source could not be started.");
    std::string alphabet;
    for (const std::string_view set : sets)
        alphabet += set;
    // Each rejected attempt's buffer is destroyed at the end of its iteration; with all four
    // classes the alphabet has 90 characters.
    for (;;) {
        engine::SecretBuffer password(length);
        for (std::size_t i = 0; i < length; ++i)
            password.Data()[i] = alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
        bool complete = true;
        for (const std::string_view set : sets)
            complete = complete && password.View().find_first_of(set) != std::string_view::npos;
        if (complete)
            return password;
    }
}

} // namespace vm::tools
