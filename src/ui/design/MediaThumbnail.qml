import QtQuick
import Quorvel

// The picture of a row or card: a placeholder beneath, the picture fading in
// over it, clipped to a rounded frame with a hairline border.
Item {
    id: root

    property alias remoteURL: picture.remoteURL
    property alias mediaPath: picture.mediaPath
    property alias duration: picture.duration
    readonly property alias hasImage: picture.hasImage
    property bool isAudio: false
    // What shows beneath and instead of the picture.
    property Component placeholder: MediaThumbnailPlaceholder { isAudio: root.isAudio }

    implicitWidth: 80
    implicitHeight: 45
    Accessible.ignored: true

    Loader {
        anchors.fill: parent
        sourceComponent: root.placeholder
    }

    ThumbnailItem {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        radius: 8
        opacity: hasImage ? 1 : 0
        Behavior on opacity {
            enabled: !AppMotion.reduceMotion
            NumberAnimation {
                duration: 150
                easing: AppMotion.tactileEasing
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.width: 0.5
        border.color: AppTheme.border
    }
}
