#include "OpenOptions.h"

#include <unistd.h>

namespace vm::engine {

bool IsWritableLocation(const std::filesystem::path& table) {
    std::filesystem::path folder = table.parent_path();
    if (folder.empty())
        folder = ".";
    return ::access(table.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0;
}

} // namespace vm::engine
