import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    id: window
    width: 1000
    height: 680
    minimumWidth: 720
    minimumHeight: 480
    visible: true
    title: qsTr("Quorvel")

    readonly property var destinations: ["New Download", "Queue", "Library", "Channels", "Settings"]

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ListView {
            id: sidebar
            objectName: "sidebar"
            Layout.preferredWidth: 180
            Layout.fillHeight: true
            model: window.destinations
            currentIndex: 0
            delegate: ItemDelegate {
                required property string modelData
                required property int index
                width: ListView.view.width
                text: modelData
                highlighted: ListView.isCurrentItem
                onClicked: sidebar.currentIndex = index
            }
        }

        ToolSeparator { Layout.fillHeight: true }

        StackLayout {
            objectName: "detail"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: sidebar.currentIndex
            Repeater {
                model: window.destinations
                Label {
                    required property string modelData
                    text: modelData
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
