import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The New Download form: the link card, the video's details once read, the
// options, the notices and the summary bar with the Download button. What each
// part shows and does comes from its model; the link and the options live in
// the preview model and outlive the form.
Item {
    id: view
    objectName: "newDownloadScreen"

    property AppViewModel vm
    // On screen in a shown window: the clipboard is watched only then.
    readonly property bool shown: view.visible && view.Window.visibility !== Window.Hidden

    NewDownloadFormController {
        id: form
        objectName: "formController"
        vm: view.vm
        active: view.shown
    }

    PreviewCardModel {
        id: cardModel
        vm: view.vm
    }

    DownloadOptionsModel {
        id: optionsModel
        objectName: "optionsModel"
        vm: view.vm
        active: view.shown
    }

    AdvisoriesModel {
        id: advisoriesModel
        objectName: "advisoriesModel"
        vm: view.vm
    }

    DownloadSummaryModel {
        id: summaryModel
        objectName: "summaryModel"
        vm: view.vm
    }

    // Whether the link field takes the keyboard as the form is shown.
    property bool takesKeysOnShow: true

    // The link field takes the keyboard as the form opens, and each time it
    // is shown again.
    Component.onCompleted: linkCard.focusField()
    onVisibleChanged: if (visible && takesKeysOnShow) linkCard.focusField()

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: column.implicitHeight + 2 * 20
        // Drawn while there is more of the form to scroll to, as AppScrollBar is.
        ScrollBar.vertical.policy: scroller.ScrollBar.vertical.size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

        ColumnLayout {
            id: column
            // At most 820 wide with its margins, centred.
            width: Math.min(scroller.availableWidth, 820) - 2 * 20
            x: (scroller.availableWidth - width) / 2
            y: 20
            spacing: 18

            LinkCard {
                id: linkCard
                Layout.fillWidth: true
                form: form
            }

            PreviewCard {
                id: previewCard
                Layout.fillWidth: true
                visible: cardModel.hasPreview
                transformOrigin: Item.Top
                card: cardModel
                onVisibleChanged: if (visible) previewArrival.play()

                Arrival {
                    id: previewArrival
                    target: previewCard
                    fromScale: 0.98
                }
            }

            DownloadOptionsSection {
                Layout.fillWidth: true
                options: optionsModel
            }

            NewDownloadAdvisories {
                Layout.fillWidth: true
                advisories: advisoriesModel
            }

            DownloadSummaryBar {
                Layout.fillWidth: true
                summary: summaryModel
            }
        }
    }

    // Shown while the form's playlist is being curated.
    PlaylistCurationSheet {
        vm: view.vm
    }
}
