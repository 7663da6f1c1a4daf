#include "TextFieldSize.h"

#include "EngineError.h"
#include "Record.h"
#include "Statement.h"
#include "TableSql.h"

namespace vm::engine {

void CheckTextFieldSize(int size) {
    if (size < 1 || size > kMaxTextFieldSize)
        throw EngineError(ErrorCode::InvalidValue, "A text field holds from 1 to " +
                                                       std::to_string(kMaxTextFieldSize) + " characters, not " +
                                                       std::to_string(size) + ".");
}

int ReadTextFieldSize(Connection& db) {
    {
        Statement has(db.Handle(), std::string(sql::kHasTextSize), db.File());
        StatementUse use(has);
        if (!use.Step() || use.Integer(0) == 0)
            return kClassicTextFieldSize;
    }
    Statement read(db.Handle(), std::string(sql::kReadTextSize), db.File());
    StatementUse use(read);
    const auto damaged = [&] {
        return EngineError(ErrorCode::TableDamaged, "The table " + db.File().string() +
                                                        " is damaged: the size of its text fields is unreadable.");
    };
    if (!use.Step())
        throw damaged();
    const std::int64_t size = use.Integer(0);
    if (size < 1 || size > kMaxTextFieldSize || use.Step())
        throw damaged();
    return static_cast<int>(size);
}

void WriteTextFieldSize(Connection& db, int size) {
    CheckTextFieldSize(size);
    db.Exec(std::string(sql::kCreateTextSize));
    db.Exec(std::string(sql::kClearTextSize));
    Statement insert(db.Handle(), std::string(sql::kInsertTextSize), db.File());
    StatementUse use(insert);
    use.Bind(1, std::int64_t{size});
    use.Step();
}

} // namespace vm::engine
