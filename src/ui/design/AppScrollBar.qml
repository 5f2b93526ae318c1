import QtQuick
import QtQuick.Controls

// A scroll bar that stays drawn while there is more to scroll to, so that
// content past the edge of its view is never hidden without a sign.
ScrollBar {
    policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
}
