#pragma once
// The password table every program of Velmoran works on: the alias that names its folder and the
// table's file name in that folder, declared once, and the one way to create it with its alias that
// `velmoran-db init` and the launcher's first-use window share.

#include "SecretBuffer.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace vm::engine {

class Session;
struct KdfCost;

inline constexpr const char* kTavikAlias = "Tavik";
inline constexpr const char* kTavikTableFile = "Tavik.DB";

// The table file of the alias; ErrorCode::UnknownAlias when the alias is not defined.
std::filesystem::path TavikTablePath(const Session& session);

// Creates `dir` and any missing parent durably, an empty table in it whose text fields hold
// `textSize` characters, and then points the alias at it. A folder name the aliases file could not
// give back is refused; an existing table is never overwritten (ErrorCode::TableExists). Returns the
// table's key, as Table::Create does.
SecretBuffer CreateTavikTable(Session& session, const std::filesystem::path& dir, std::optional<std::string_view> password,
                      KdfCost cost, int textSize);

} // namespace vm::engine
