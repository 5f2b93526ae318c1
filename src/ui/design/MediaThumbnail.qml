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
    // What shows beneath and instead of the picture, when not the symbol of
    // the media kind.
    property Component placeholder: null

    implicitWidth: 80
    implicitHeight: 45
    Accessible.ignored: true

    MediaThumbnailPlaceholder {
        anchors.fill: parent
        visible: root.placeholder === null
        isAudio: root.isAudio
    }

    Loader {
        anchors.fill: parent
        active: root.placeholder !== null
        sourceComponent: root.placeholder
    }

    ThumbnailItem {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        radius: AppTheme.radiusLarge
        opacity: hasImage ? 1 : 0

        MotionBehavior on opacity {
            motion: AppMotion.Fade
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: AppTheme.radiusLarge
        color: "transparent"
        border.width: AppTheme.hairline
        border.color: AppTheme.border
    }
}
