import QtQuick
import QtQuick.Controls
import Quorvel

// The application's on/off switch, ringed like the buttons while the keyboard is
// on it. Off, its track is outlined and its knob drawn in the secondary label's
// colour, which reads on every background the screens draw (the style's own
// groove fades into a dark card); on, the track is the accent, outlined in the
// accent's legible shade, with a knob in the accent's label colour.
Switch {
    id: control

    indicator: Rectangle {
        objectName: "switchTrack"
        implicitWidth: 36
        implicitHeight: 20
        x: Math.round(control.text ? (control.mirrored ? control.width - width - control.rightPadding
                                                       : control.leftPadding)
                                   : control.leftPadding + (control.availableWidth - width) / 2)
        y: Math.round(control.topPadding + (control.availableHeight - height) / 2)
        radius: height / 2
        color: control.checked ? AppTheme.accent : "transparent"
        border.width: 2
        border.color: control.checked ? AppTheme.accentText : AppTheme.secondary
        opacity: control.enabled ? 1 : 0.45

        Rectangle {
            objectName: "switchKnob"
            readonly property real inset: control.checked ? 4 : 5
            width: parent.height - 2 * inset
            height: width
            radius: width / 2
            x: control.visualPosition > 0.5 ? parent.width - width - inset : inset
            y: inset
            color: control.checked ? AppTheme.accentContrastingText : AppTheme.secondary
        }
    }

    Rectangle {
        objectName: "focusRing"
        readonly property Item around: control.indicator ?? control
        x: around === control ? -3 : around.x - 3
        y: around === control ? -3 : around.y - 3
        width: around.width + 6
        height: around.height + 6
        radius: height / 2
        color: "transparent"
        border.width: 2
        border.color: AppTheme.accent
        visible: control.visualFocus
    }
}
