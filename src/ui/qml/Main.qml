import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    id: window
    width: 1040
    height: 680
    minimumWidth: 780
    minimumHeight: 520
    visible: true
    title: qsTr("Quorvel")

    // The app-wide view model: every screen binds through it.
    required property QtObject vm

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ListView {
            id: sidebar
            objectName: "sidebar"
            Layout.preferredWidth: 180
            Layout.fillHeight: true
            model: window.vm.destinations
            currentIndex: window.vm.selection
            delegate: ItemDelegate {
                required property string modelData
                required property int index
                width: ListView.view.width
                text: modelData
                highlighted: ListView.isCurrentItem
                onClicked: window.vm.selection = index
            }
        }

        ToolSeparator { Layout.fillHeight: true }

        StackLayout {
            objectName: "detail"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: window.vm.selection
            Repeater {
                model: window.vm.destinations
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
