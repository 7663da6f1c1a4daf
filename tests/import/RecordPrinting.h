#pragma once
// Readable QCOMPARE failures for record values.

#include "engine/Record.h"

#include <QtTest>

#include <optional>
#include <string>

namespace QTest {

template <> inline char* toString(const std::optional<std::string>& value) {
    return value ? toString(QString::fromStdString("\"" + *value + "\"")) : qstrdup("NULL");
}

template <> inline char* toString(const std::optional<std::int32_t>& value) {
    return value ? qstrdup(std::to_string(*value).c_str()) : qstrdup("NULL");
}

template <> inline char* toString(const vm::engine::Record& record) {
    const auto text = [](const std::optional<std::string>& value) {
        return value ? "\"" + *value + "\"" : std::string("NULL");
    };
    const std::string all = "{" + (record.Code ? std::to_string(*record.Code) : std::string("NULL")) + ", " +
                            text(record.WebSite) + ", " + text(record.UserName) + ", " +
                            text(record.Password) + ", " + text(record.Memo) + "}";
    return toString(QString::fromStdString(all));
}

} // namespace QTest
