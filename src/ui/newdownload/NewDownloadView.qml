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

    // Return where the focused control has no use for it (a chip, a stepper,
    // a button) downloads, as a dialog's default button does; the link field
    // keeps its own.
    Keys.onReturnPressed: event => event.accepted = summaryModel.downloadOnReturn()
    Keys.onEnterPressed: event => event.accepted = summaryModel.downloadOnReturn()

    // The link field takes the keyboard as the form opens, and each time it
    // is shown again.
    Component.onCompleted: linkCard.focusField()
    onVisibleChanged: if (visible && takesKeysOnShow) linkCard.focusField()

    // Over the whole form: the content keeps its height while the pointer is here.
    HoverHandler {
        id: formHover
    }

    ScrolledContent {
        id: scrolled
        // 20 above the first section; below the last, what with the bar's
        // margin makes the sections' spacing.
        natural: column.implicitHeight + 20 + 6
        pointerInside: formHover.hovered && view.visible
    }

    // Scrolls the form no further than it takes to show `part` whole.
    function bringIntoView(part: Item) {
        // Where a part that has just come is placed is only known once the
        // form is laid out.
        scrolled.layOut(column)
        const top = part.mapToItem(column, 0, 0).y + column.y
        const form = scroller.contentItem as Flickable
        form.contentY = scrolled.contentYShowing(top - 8, top + part.height + 8, form.contentY,
                                                 scroller.availableHeight)
    }

    ScrollView {
        id: scroller
        objectName: "newDownloadScroller"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.bottomMargin: footer.height
        contentWidth: availableWidth
        contentHeight: scrolled.height
        // Drawn while there is more of the form to scroll to, as AppScrollBar is.
        ScrollBar.vertical.policy: scroller.ScrollBar.vertical.size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        // The form never scrolls sideways: no bar lies over its lower edge to
        // take the clicks meant for what is drawn there.
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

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
                onTrimEditorOpened: editor => Qt.callLater(view.bringIntoView, editor)
            }

            NewDownloadAdvisories {
                Layout.fillWidth: true
                advisories: advisoriesModel
            }
        }
    }

    // The summary bar with the Download button stays in view however far the
    // form is scrolled and however small the window: it follows the last
    // section where the window has room for the whole form, and keeps to the
    // window's foot where it has not.
    Item {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        y: Math.min(scrolled.height, view.height - footer.height)
        height: summaryBar.implicitHeight + 12 + 20

        DownloadSummaryBar {
            id: summaryBar
            x: column.x
            y: 12
            width: column.width
            summary: summaryModel
        }
    }

    // Shown while the form's playlist is being curated.
    PlaylistCurationSheet {
        vm: view.vm
    }
}
