#include "TableImpl.h"

#include "EngineError.h"
#include "StorageLibrary.h"
#include "TableCopy.h"
#include "TableSql.h"
#include "TableWorkingCopy.h"
#include "TextFieldSize.h"
#include "Transaction.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vm::engine {

SecretBuffer Table::Create(const std::filesystem::path& file, std::optional<std::string_view> password,
                   KdfCost cost, int textSize) {
    StartStorageLibrary();
    CheckTextFieldSize(textSize);
    const std::filesystem::path target = std::filesystem::absolute(file);
    if (password)
        CheckedCost(cost);
    const auto exists = [&] {
        return EngineError(ErrorCode::TableExists,
                           "The table " + target.string() + " already exists; it is never overwritten.");
    };
    struct stat there {};
    if (::lstat(target.c_str(), &there) == 0)
        throw exists();
    // Built whole under a name of its own and only then linked in under the table's name (never over
    // a file that appeared meanwhile): a crash or a power cut leaves either no table or a whole one,
    // never an empty file that would pass for a damaged table and block the next try.
    TableWorkingCopy table(target, ".new-");
    SecretBuffer keyText;
    try {
        Connection db(table.Path(), Connection::Access::ReadWrite, "");
        if (password) {
            keyText = DeriveKeyText(*password, MakeSalt(cost));
            db.Key(keyText);
        }
        db.Exec("PRAGMA journal_mode=DELETE");
        db.Exec("PRAGMA synchronous=EXTRA");
        {
            Transaction transaction(db);
            db.Exec(std::string(sql::kCreateTable) + "; " + std::string(sql::kCreateIndex) + "; " +
                    std::string(sql::kCreateStampTables));
            WriteTextFieldSize(db, textSize);
            transaction.Commit();
        }
        db.Close();
        table.Commit(ExistingTarget::Refuse);
    } catch (const EngineError& error) {
        if (error.Code() == ErrorCode::TableExists)
            throw exists();
        throw;
    }
    return keyText;
}

} // namespace vm::engine
