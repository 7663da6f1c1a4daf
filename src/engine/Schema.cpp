#include "Fields.h"
#include "Record.h"

#include <algorithm>

namespace vm::engine {

const FieldInfo* Schema::Find(const std::string& name) const {
    const auto it = std::find_if(Fields.begin(), Fields.end(),
                                 [&](const FieldInfo& field) { return SameFieldName(field.Name, name); });
    return it == Fields.end() ? nullptr : &*it;
}

} // namespace vm::engine
