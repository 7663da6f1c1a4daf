#pragma once
// A whole table as a map from Code to record, read through a separate engine connection, and a
// readable account of how two such maps differ.

#include "engine/Record.h"
#include "engine/Table.h"

#include <QString>
#include <cstdint>
#include <map>

using TableContents = std::map<std::int32_t, vm::engine::Record>;

// Walks the table in index order from First with Next.
TableContents ReadContents(vm::engine::Table& table);

// "code|website|user|password|memo length" with "~" for NULL.
QString DescribeRecord(const vm::engine::Record& record);

// Codes of `contents` whose record lock cannot be taken through `table` (another holder has it),
// with the engine's message; empty when every lock was taken and let go again.
QString UnlockableRecords(vm::engine::Table& table, const TableContents& contents);

// The first few codes where `stored` and `expected` disagree, each with both versions; empty when
// they are equal.
QString DescribeDifference(const TableContents& stored, const TableContents& expected);
