#include "TableImpl.h"

#include "EngineError.h"
#include "FileSync.h"
#include "StorageLibrary.h"
#include "TableSql.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vm::engine {

void Table::Create(const std::filesystem::path& file, std::optional<std::string_view> password,
                   KdfCost cost) {
    StartStorageLibrary();
    const std::filesystem::path target = std::filesystem::absolute(file);
    if (password)
        CheckedCost(cost);
    // O_EXCL makes "never overwrite" hold even against another process creating the same file;
    // the mode keeps the records private from other users.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            throw EngineError(ErrorCode::TableExists,
                              "The table " + target.string() + " already exists; it is never overwritten.");
        throw EngineError(ErrorCode::Storage, "Could not create the table " + target.string() + ": " +
                                                  std::strerror(errno) + ".");
    }
    ::close(fd);
    try {
        Connection db(target, false, "");
        if (password)
            db.Key(DeriveKeyText(*password, MakeSalt(cost)));
        db.Exec("PRAGMA journal_mode=DELETE");
        db.Exec("PRAGMA synchronous=FULL");
        db.Exec("BEGIN; " + std::string(sql::kCreateTable) + "; " + std::string(sql::kCreateIndex) +
                "; COMMIT");
        db.Close();
        SyncFolder(target.parent_path());
    } catch (...) {
        std::filesystem::path journal = target;
        journal += "-journal";
        ::unlink(journal.c_str());
        ::unlink(target.c_str());
        throw;
    }
}

} // namespace vm::engine
