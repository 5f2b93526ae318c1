pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvel

// One recent download in the tray's window: its title, the quality and a
// short status, a thin bar while bytes arrive, and glyph buttons for what
// its status allows, then Remove. The context menu comes on a right click,
// the Menu key or Shift+F10.
FocusScope {
    id: row

    required property int index
    required property string itemId
    required property string title
    required property string shortQuality
    required property string compactStatus
    required property queueCompact compactLook
    required property real progress
    required property queueActions compactActions
    required property PopoverViewModel popover

    signal menuRequested(real x, real y)

    // A glyph button of the row, as its queueButton describes it; work under
    // way shows a spinner in its place.
    component GlyphButton: Item {
        id: glyph

        property queueButton button

        signal clicked()

        implicitWidth: 26
        implicitHeight: 26

        IconButton {
            id: glyphButton
            anchors.fill: parent
            visible: !glyph.button.busy
            size: 26
            symbol: glyph.button.symbol
            tint: glyph.button.tint
            enabled: glyph.button.enabled
            text: glyph.button.accessibleName
            Accessible.description: glyph.button.help
            onClicked: glyph.clicked()

            PlainToolTip {
                visible: glyphButton.hovered && glyph.button.help.length > 0
                text: glyph.button.help
            }
        }

        QueueSpinner {
            anchors.centerIn: parent
            visible: glyph.button.busy
            tint: AppTheme.secondary
            size: 12
        }

        // The spinner stands for the button to assistive technology.
        Accessible.role: glyph.button.busy ? Accessible.Indicator : Accessible.NoRole
        Accessible.name: glyph.button.busy ? glyph.button.accessibleName : ""
        Accessible.ignored: !glyph.button.busy
    }

    objectName: "recentRow" + index
    implicitHeight: layout.implicitHeight + 12
    activeFocusOnTab: true
    Accessible.role: Accessible.ListItem
    Accessible.name: title
    Accessible.description: compactStatus
    Accessible.focusable: true
    Accessible.focused: activeFocus

    Keys.onMenuPressed: row.menuRequested(0, row.height)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
            row.menuRequested(0, row.height)
            event.accepted = true
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => row.menuRequested(eventPoint.position.x, eventPoint.position.y)
    }

    // Where keyboard focus is.
    Rectangle {
        anchors.fill: parent
        radius: AppTheme.radiusMedium
        color: "transparent"
        border.width: 2
        border.color: AppTheme.accent
        visible: row.activeFocus
    }

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: AppTheme.spacingMedium

        ColumnLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingXXSmall

            Text {
                objectName: "recentTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: AppTheme.captionSize
                font.weight: Font.Medium
                color: AppTheme.primaryText
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXSmall

                Text {
                    objectName: "recentQuality"
                    text: row.shortQuality
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize * 0.92
                    font.bold: true
                    color: AppTheme.secondary
                }

                Text {
                    text: "·"
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize * 0.92
                    color: AppTheme.secondary
                    Accessible.ignored: true
                }

                Text {
                    objectName: "recentStatus"
                    Layout.fillWidth: true
                    text: row.compactStatus
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pointSize: AppTheme.captionSize * 0.92
                    color: row.compactLook.color
                }
            }

            QueueProgressBar {
                objectName: "recentBar"
                Layout.fillWidth: true
                Layout.topMargin: 1
                implicitHeight: 3
                visible: row.compactLook.showsBar
                tint: row.compactLook.barColor
                value: row.progress
            }
        }

        RowLayout {
            objectName: "recentActions"
            spacing: AppTheme.spacingXSmall

            GlyphButton {
                objectName: "recentPrimary"
                visible: row.compactActions.hasPrimary
                button: row.compactActions.primary
                onClicked: row.popover.perform(row.itemId, button.action)
            }

            Repeater {
                model: row.compactActions.secondaryCount

                GlyphButton {
                    required property int index
                    objectName: "recentSecondary" + index
                    button: row.compactActions.secondary(index)
                    onClicked: row.popover.perform(row.itemId, button.action)
                }
            }

            GlyphButton {
                objectName: "recentRemove"
                button: row.compactActions.remove
                onClicked: row.popover.perform(row.itemId, button.action)
            }
        }
    }
}
