#include "TableWorkingCopy.h"

#include "TableCopy.h"

#include <unistd.h>

namespace vm::engine {

TableWorkingCopy::TableWorkingCopy(const std::filesystem::path& target, std::string_view infix)
    : FCopy(WholeFile::NamedBeside(target, infix, 0600)), FJournal(JournalOf(FCopy.TemporaryPath())) {}

TableWorkingCopy::~TableWorkingCopy() {
    if (!FCommitted)
        ::unlink(JournalOf(FCopy.TemporaryPath()).c_str());
}

void TableWorkingCopy::Commit(ExistingTarget existing) {
    FCopy.Commit(existing);
    FCommitted = true;
}

} // namespace vm::engine
