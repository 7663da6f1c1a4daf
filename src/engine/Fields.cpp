#include "Fields.h"

#include <algorithm>
#include <cctype>

namespace vm::engine {

bool SameFieldName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

const FieldSpec* FindField(std::string_view name) {
    const auto it = std::find_if(kFields.begin(), kFields.end(),
                                 [&](const FieldSpec& field) { return SameFieldName(field.Name, name); });
    return it == kFields.end() ? nullptr : &*it;
}

} // namespace vm::engine
