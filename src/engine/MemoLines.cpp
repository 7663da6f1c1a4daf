#include "MemoLines.h"

namespace vm::engine {

void AppendMemoLine(std::optional<std::string>& memo, std::string_view line) {
    std::string text = memo.value_or(std::string());
    if (!text.empty())
        text += text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    text += line;
    memo = std::move(text);
}

} // namespace vm::engine
