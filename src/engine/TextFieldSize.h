#pragma once
// The size of a table's text fields, which the table carries itself: read with its schema, written
// when it is created and when it is widened.

#include "Connection.h"

namespace vm::engine {

// ErrorCode::InvalidValue unless 1 <= size <= kMaxTextFieldSize.
void CheckTextFieldSize(int size);
// The size the table declares; kClassicTextFieldSize for a table that declares none. A declared size
// out of range, or more than one, is ErrorCode::TableDamaged.
int ReadTextFieldSize(Connection& db);
// Declares `size`, inside the caller's transaction.
void WriteTextFieldSize(Connection& db, int size);

} // namespace vm::engine
