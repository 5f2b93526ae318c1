#pragma once

#include <QObject>

namespace quorvel {

// Every window's controls work from the keyboard and through assistive
// technology alike: controls are reached through ControlAccessible, and Return
// and Enter click the focused button as Space does. A switch, a check box and
// a button that sets `leavesReturn` (a choice, a toggle or a step rather than
// an action) keep Space alone and leave Return to the items around them: a
// form's default action.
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
