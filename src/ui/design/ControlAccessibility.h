#pragma once

#include <QObject>

namespace quorvel {

// Every window's controls work from the keyboard and through assistive
// technology alike: controls are reached through ControlAccessible, and Return
// and Enter click the focused button as Space does (a switch or a check box
// keeps Space alone).
class ControlAccessibility final : public QObject {
public:
    // Once the application object exists, on its thread; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

}  // namespace quorvel
