import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// That opening or showing a file is under way: shown at once, while the desktop
// starts an application or a file manager (or finds there is none), and gone
// when it has answered. It takes no focus and closes nothing.
Popup {
    id: progress

    property bool busy
    property string text

    parent: Overlay.overlay
    visible: busy
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height - AppTheme.spacingXLarge : 0
    width: Math.min(implicitWidth, parent ? parent.width - 2 * AppTheme.spacingLarge : implicitWidth)
    topPadding: AppTheme.spacingMedium
    bottomPadding: AppTheme.spacingMedium
    leftPadding: AppTheme.spacingLarge
    rightPadding: AppTheme.spacingLarge

    background: Rectangle {
        radius: AppTheme.radiusLarge
        color: AppTheme.surface
        border.width: AppTheme.hairline
        border.color: AppTheme.border
    }

    contentItem: RowLayout {
        spacing: AppTheme.spacingMedium

        QueueSpinner {
            tint: AppTheme.secondary
            size: 14
        }

        PlainLabel {
            objectName: "mediaActionProgressText"
            Layout.fillWidth: true
            text: progress.text
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.pointSize: AppTheme.bodySize
            color: AppTheme.primaryText
        }
    }
}
