#pragma once
// Lines the engine and the imports add at the end of a memo, so that nothing a user had is lost
// (a text cut to fit a field, the other side of a merge conflict). A memo written with CR LF line
// ends keeps them.

#include <optional>
#include <string>
#include <string_view>

namespace vm::engine {

void AppendMemoLine(std::optional<std::string>& memo, std::string_view line);

} // namespace vm::engine
