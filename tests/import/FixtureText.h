#pragma once
// Short ways to write the text values of test records.

#include <optional>
#include <string>

namespace fixture {

// A field holding `utf8` (std::nullopt stands for a blank field).
inline std::optional<std::string> Text(const std::string& utf8) {
    return utf8;
}

inline std::string Repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace fixture
