import QtQuick

// A text a user reads: shown as it is written, and read by assistive
// technology as a label (a bare Text is not read at all).
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
