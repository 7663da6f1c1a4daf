#include "TableImpl.h"

#include "TableCopy.h"
#include "TableWorkingCopy.h"

namespace vm::engine {

void Table::Backup(const std::filesystem::path& target, bool replace) {
    Impl& d = *FImpl;
    d.RequireOpen();
    TableWorkingCopy copy(target, ".backup-");
    CopyTableInto(d.FDb, copy.Path(), std::nullopt);
    copy.Commit(replace ? ExistingTarget::Replace : ExistingTarget::Refuse);
}

} // namespace vm::engine
