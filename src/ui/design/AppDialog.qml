import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quorvel

// A modal dialog of the application. The keyboard starts on its default
// button, which Return and Enter then click (as every focused button), and
// Escape closes it without acting.
Dialog {
    id: dialog

    // The button the keyboard starts on; none leaves the focus where it is.
    property T.AbstractButton defaultButton

    anchors.centerIn: Overlay.overlay
    modal: true

    onOpened: {
        if (defaultButton)
            defaultButton.forceActiveFocus(Qt.TabFocusReason)
    }
}
