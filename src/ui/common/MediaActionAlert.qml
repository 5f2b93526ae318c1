import QtQuick
import Quorvel

// The notice of opening or showing a file that failed, while its presenter
// holds one.
AlertDialog {
    id: alert

    required property MediaActionPresenter presenter

    title: presenter.alertTitle
    text: presenter.notice.message
    actionTitle: presenter.notice.actionTitle
    dismissTitle: presenter.notice.dismissTitle
    visible: presenter.hasNotice
    onActionChosen: alert.presenter.performFollowUp(alert.presenter.notice.id)
    onClosed: alert.presenter.dismiss()
}
