#pragma once
// The program's failures: every one reaches the user through the application's error box.

#include <QString>
#include <stdexcept>

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// A data-access failure; carries the engine's code when the engine raised it (0 otherwise).
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(const QString& message, int engineCode = 0) : Exception(message), FEngineCode(engineCode) {}
    int EngineCode() const { return FEngineCode; }

private:
    int FEngineCode;
};

// A text that cannot be converted to a field's value.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
