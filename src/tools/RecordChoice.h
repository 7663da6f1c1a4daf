#pragma once
// The one record that clip, edit and rm act on, named by the user: never a guess. A whole number
// is a Code; any other text is a website, matched in any letter case.

#include "engine/Record.h"
#include "engine/Table.h"

#include <string>
#include <string_view>

namespace vm::tools {

// The record TEXT names, the cursor on it: the record with that Code when TEXT is a whole number;
// else the record whose website is TEXT in any letter case; else the one record whose website
// contains TEXT in any letter case. A TEXT that names no record, or several, is an EngineError
// that lists the candidates (Code, website, user name; never a password) and ends with
// `nothingDone` ("nothing was copied"). UsageError for an empty TEXT or one that is not UTF-8.
engine::Record ChooseRecord(engine::Table& table, const std::string& text, std::string_view nothingDone);

// The usage line's word for that argument and the lines --help gives about it.
inline constexpr const char* kRecordChoiceHelp =
    "TEXT names the record: a whole number is its Code; any other text is its website, in any\n"
    "letter case, or a part of the website that only one record has. A website that equals TEXT\n"
    "wins over websites that contain it. A TEXT that names no record or several changes nothing;\n"
    "the records it could mean are listed (Code, website, user name).\n";

} // namespace vm::tools
