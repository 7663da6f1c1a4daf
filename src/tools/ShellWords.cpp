#include "ShellWords.h"

#include "CommandTable.h"

#include <optional>

namespace vm::tools {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<std::string> SplitShellWords(std::string_view line) {
    std::vector<std::string> words;
    // Empty until a word starts: a pair of quotes alone is a word, an empty one.
    std::optional<std::string> word;
    const auto current = [&word]() -> std::string& { return word ? *word : word.emplace(); };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (IsBlank(c)) {
            if (word)
                words.push_back(std::move(*word));
            word.reset();
        } else if (c == '#' && !word) {
            break;
        } else if (c == '\\') {
            if (++i == line.size())
                throw UsageError{"the line ends in a backslash."};
            current().push_back(line[i]);
        } else if (c == '\'') {
            const std::size_t close = line.find('\'', i + 1);
            if (close == std::string_view::npos)
                throw UsageError{"a quote ' is not closed."};
            current().append(line.substr(i + 1, close - i - 1));
            i = close;
        } else if (c == '"') {
            std::string quoted;
            for (++i;; ++i) {
                if (i == line.size())
                    throw UsageError{"a quote \" is not closed."};
                if (line[i] == '"')
                    break;
                if (line[i] == '\\' && i + 1 < line.size() &&
                    std::string_view("\"\\$`").find(line[i + 1]) != std::string_view::npos)
                    ++i;
                quoted.push_back(line[i]);
            }
            current().append(quoted);
        } else {
            current().push_back(c);
        }
    }
    if (word)
        words.push_back(std::move(*word));
    return words;
}

} // namespace vm::tools
