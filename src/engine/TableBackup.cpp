#include "TableImpl.h"

#include "TableCopy.h"
#include "WholeFile.h"

#include <unistd.h>

namespace vm::engine {

void Table::Backup(const std::filesystem::path& target, bool replace) {
    Impl& d = *FImpl;
    d.RequireOpen();
    WholeFile copy = WholeFile::NamedBeside(target, ".backup-", 0600);
    const RemovedOnSignal journal(JournalOf(copy.TemporaryPath()));
    try {
        CopyTableInto(d.FDb, copy.TemporaryPath(), std::nullopt);
        copy.Commit(replace ? ExistingTarget::Replace : ExistingTarget::Refuse);
    } catch (...) {
        ::unlink(JournalOf(copy.TemporaryPath()).c_str());
        throw;
    }
}

} // namespace vm::engine
