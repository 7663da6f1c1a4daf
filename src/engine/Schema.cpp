#include "Record.h"

#include <algorithm>
#include <cctype>

namespace vm::engine {

const FieldInfo* Schema::Find(const std::string& name) const {
    const auto sameIgnoringCase = [&](const FieldInfo& f) {
        return f.Name.size() == name.size() &&
               std::equal(f.Name.begin(), f.Name.end(), name.begin(), [](unsigned char a, unsigned char b) {
                   return std::tolower(a) == std::tolower(b);
               });
    };
    const auto it = std::find_if(Fields.begin(), Fields.end(), sameIgnoringCase);
    return it == Fields.end() ? nullptr : &*it;
}

} // namespace vm::engine
