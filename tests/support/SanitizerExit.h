#pragma once
// Programs the tests start end with their own exit code when a sanitizer reports (a build with
// VELMORAN_SANITIZE), a code no command uses, so a report never passes for a refusal (exit 1).

#include <QProcessEnvironment>
#include <QString>

inline constexpr int kSanitizerExitCode = 86;

inline void SetSanitizerExitCode(QProcessEnvironment& env) {
    const QString option = QStringLiteral("exitcode=%1").arg(kSanitizerExitCode);
    for (const QString& variable : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS")}) {
        const QString before = env.value(variable);
        env.insert(variable, before.isEmpty() ? option : before + QLatin1Char(':') + option);
    }
}
