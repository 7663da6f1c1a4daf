#pragma once
// The one error type the record engine raises: a 16-bit engine code and a message a person can act on.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vm::engine {

enum class ErrorCode : std::uint16_t {
    EngineStart = 0x2109,       // configuration unreadable or the storage library failed to start
    UnknownAlias = 0x2501,      // the alias has no section in the configuration
    TableMissing = 0x2702,      // no table file at the alias path
    TableDamaged = 0x2803,      // not a password table: truncated, random bytes, foreign database
    ParadoxTable = 0x2804,      // an old Paradox table: importable, not openable
    IndexMissing = 0x2805,      // the "WebSite" index is absent
    FieldMissing = 0x2806,      // a field the caller asked for is absent
    TableInUse = 0x2901,        // another program holds the table exclusively
    PasswordCancelled = 0x2A01, // the password prompt was cancelled
    WrongPassword = 0x2A02,     // used by non-interactive callers that give up after one try
    RecordLocked = 0x2904,      // another user holds the record's lock
    KeyViolation = 0x2601,      // a second record with the same Code
    ReadOnly = 0x2A04,          // a write on a table opened read-only
    NoCurrentRecord = 0x2201,   // an operation that needs a current record found none
    Storage = 0x2C01,           // the storage layer failed (disk full, I/O error)
    InvalidValue = 0x2C02,      // a value the table cannot hold (text over 30 characters)
    TableExists = 0x2C03,       // creating a table where a file already is: never overwritten
    TableReplaced = 0x2C04,     // another program put a new file at the table's path while it was open
    UntrustedCopy = 0x2C05,     // a copy to merge breaks a rule of trust (future stamps, clashing identities)
};

class EngineError : public std::runtime_error {
public:
    EngineError(ErrorCode code, const std::string& message) : std::runtime_error(message), FCode(code) {}
    // `subject` names what the error is about where a caller may word it its own way (the field of
    // FieldMissing).
    EngineError(ErrorCode code, const std::string& message, std::string subject)
        : std::runtime_error(message), FCode(code), FSubject(std::move(subject)) {}
    ErrorCode Code() const noexcept { return FCode; }
    const std::string& Subject() const noexcept { return FSubject; }
    std::uint16_t NativeCode() const noexcept { return static_cast<std::uint16_t>(FCode); }

private:
    ErrorCode FCode;
    std::string FSubject;
};

} // namespace vm::engine
