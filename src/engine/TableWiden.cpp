#include "TableImpl.h"

#include "EngineError.h"
#include "TextFieldSize.h"
#include "Transaction.h"

namespace vm::engine {

bool Table::Widen(int textSize) {
    Impl& d = *FImpl;
    d.RequireWritable();
    CheckTextFieldSize(textSize);
    // A window that has the table open keeps the size it read and would go on refusing or cutting
    // at the old one.
    if (d.FMode != OpenMode::Exclusive)
        throw EngineError(ErrorCode::TableInUse, "The text fields of " + d.FPath.string() +
                                                     " can only be widened while no other program has it open.");
    const int current = d.FSchema.TextSize;
    if (textSize < current)
        throw EngineError(ErrorCode::InvalidValue,
                          "The text fields of " + d.FPath.string() + " hold " + std::to_string(current) +
                              " characters; a table is never made narrower, so " + std::to_string(textSize) +
                              " cannot be set.");
    if (textSize == current)
        return false;
    // A file another program puts at the path keeps its own size: the one followed is widened too.
    for (;;) {
        std::optional<Transaction> transaction;
        d.BeginAtPath(*this, transaction);
        if (d.FSchema.TextSize >= textSize)
            return true;
        WriteTextFieldSize(d.FDb, textSize);
        transaction->Commit();
        d.FSchema = ReadTableSchema(d.FDb);
        d.FollowAfterCommit(*this);
    }
}

} // namespace vm::engine
