#pragma once
// Pop-up hints: only controls that ask for them show one, after the pointer has rested 500 ms,
// and it goes after 2500 ms or when the pointer leaves.

#include <QObject>

class QApplication;

class HintController : public QObject {
    Q_OBJECT
public:
    static constexpr int kWakeUpDelayMs = 500;
    static constexpr int kShowTimeMs = 2500;
    static void Install(QApplication* app);

private:
    using QObject::QObject; // owned by the application it filters

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
