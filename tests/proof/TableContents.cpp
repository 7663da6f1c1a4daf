#include "TableContents.h"

#include <QStringList>

TableContents ReadContents(vm::engine::Table& table) {
    TableContents contents;
    for (auto record = table.First(); record; record = table.Next())
        contents.emplace(*record->Code, *record);
    return contents;
}

namespace {
QString Text(const std::optional<std::string>& value) {
    return value ? QString::fromStdString(*value) : QStringLiteral("~");
}
} // namespace

QString DescribeRecord(const vm::engine::Record& record) {
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(record.Code ? QString::number(*record.Code) : QStringLiteral("~"), Text(record.WebSite),
             Text(record.UserName), Text(record.Password),
             record.Memo ? QString::number(record.Memo->size()) : QStringLiteral("~"));
}

QString UnlockableRecords(vm::engine::Table& table, const TableContents& contents) {
    QStringList refused;
    for (const auto& entry : contents) {
        try {
            table.Lock(entry.first);
            table.Unlock(entry.first);
        } catch (const std::exception& error) {
            refused << QStringLiteral("%1 (%2)").arg(entry.first).arg(QString::fromUtf8(error.what()));
        }
    }
    return refused.join(QStringLiteral(", "));
}

QString DescribeDifference(const TableContents& stored, const TableContents& expected) {
    constexpr int kShown = 5;
    QStringList lines;
    auto describe = [](const TableContents& contents, std::int32_t code) {
        const auto found = contents.find(code);
        return found == contents.end() ? QStringLiteral("absent") : DescribeRecord(found->second);
    };
    std::map<std::int32_t, bool> codes;
    for (const auto& entry : stored)
        codes[entry.first] = true;
    for (const auto& entry : expected)
        codes[entry.first] = true;
    for (const auto& entry : codes) {
        const std::int32_t code = entry.first;
        const auto a = stored.find(code);
        const auto b = expected.find(code);
        const bool same = a != stored.end() && b != expected.end() && a->second == b->second;
        if (same)
            continue;
        lines << QStringLiteral("code %1: stored %2, expected %3")
                     .arg(code)
                     .arg(describe(stored, code), describe(expected, code));
        if (lines.size() == kShown)
            break;
    }
    return lines.join(QStringLiteral("; "));
}
