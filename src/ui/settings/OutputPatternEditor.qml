pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvel

// How finished downloads are organised in the download folder: a ready-made
// pattern or one of the user's own, and the path a download would get.
ColumnLayout {
    id: editor

    required property OutputPatternEditorModel model

    Layout.fillWidth: true
    spacing: AppTheme.spacingMedium

    SettingsRow {
        label: qsTr("Organize files")

        SettingsPicker {
            id: organizeFiles
            objectName: "organizeFilesPicker"
            model: editor.model.choiceLabels
            currentIndex: editor.model.choiceIndex
            Accessible.name: qsTr("File organization")
            onChosen: index => editor.model.choiceIndex = index

            // The presets, then "Custom…" below a divider.
            delegate: PickerEntry {
                picker: organizeFiles
                dividerAbove: index === organizeFiles.count - 1
            }
        }
    }

    SettingsRow {
        visible: editor.model.isCustom
        label: qsTr("Pattern")

        InputField {
            objectName: "patternField"
            Layout.preferredWidth: 300
            placeholderText: "{title}"
            text: editor.model.pattern
            font.family: "monospace"
            font.pointSize: AppTheme.bodySize
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            selectByMouse: true
            Accessible.name: qsTr("File organization pattern")
            onTextEdited: editor.model.pattern = text
        }
    }

    SettingsCaption {
        visible: editor.model.isCustom
        text: editor.model.tokenHelp
    }

    // The label whole; the path takes the rest of the row, up to 560. As tall
    // as a row with a control, the label on the path's first line.
    RowLayout {
        objectName: "patternExampleRow"
        Layout.fillWidth: true
        Layout.minimumHeight: organizeFiles.implicitHeight
        spacing: AppTheme.spacingMedium

        Text {
            objectName: "patternExampleLabel"
            Layout.minimumWidth: implicitWidth
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBaseline
            text: qsTr("Example")
            textFormat: Text.PlainText
            font.pointSize: AppTheme.bodySize
            color: AppTheme.primaryText
        }

        // At most two lines, shortened in the middle; with focus it holds the
        // whole path to select and copy.
        TextEdit {
            id: example
            objectName: "patternExample"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBaseline
            Layout.preferredWidth: 560
            Layout.maximumWidth: 560
            readOnly: true
            selectByMouse: true
            activeFocusOnTab: true
            wrapMode: TextEdit.WrapAnywhere
            textFormat: TextEdit.PlainText
            text: activeFocus ? editor.model.example
                              : TextFit.middleElided(editor.model.example, font, width, 2)
            font.family: "monospace"
            font.pointSize: AppTheme.captionSize
            color: AppTheme.secondary
            selectionColor: AppTheme.accent
            selectedTextColor: AppTheme.accentContrastingText
            horizontalAlignment: TextEdit.AlignRight
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Example path")
            Accessible.description: editor.model.example
        }
    }
}
