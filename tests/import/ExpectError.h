#pragma once
// Checks that an import step stops with an EngineError of a given code whose message names what
// went wrong and where.

#include "engine/EngineError.h"

#include <QStringList>
#include <QtTest>

// Runs `step`; fails the test unless it raises an EngineError with `code` whose message holds every
// one of `parts`. A QTest macro returns from this function only, so callers need no further check.
template <typename Step> void ExpectError(Step step, vm::engine::ErrorCode code, const QStringList& parts) {
    try {
        step();
        QFAIL("no error was raised");
    } catch (const vm::engine::EngineError& error) {
        const QString message = QString::fromUtf8(error.what());
        QCOMPARE(error.Code(), code);
        for (const QString& part : parts)
            QVERIFY2(message.contains(part), qPrintable("\"" + part + "\" missing from: " + message));
    }
}
