import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The Settings screen: the download defaults and the other preferences, the
// extraction engine's version and check, the browser companions and the
// bookmarklet, and application updates. Every control writes the app-wide
// settings at once; they are saved shortly after the last change. What each
// control shows and decides comes from the SettingsScreenModel or one of its
// parts (engine, updates, browsers).
Item {
    id: view
    objectName: "settingsScreen"

    property alias vm: screenModel.vm
    readonly property SettingsScreenModel model: screenModel

    SettingsScreenModel {
        id: screenModel
        objectName: "settingsModel"
        active: view.visible
    }

    FolderChooser {
        id: folderDialog
        objectName: "downloadFolderDialog"
        title: qsTr("Choose Download Folder")
        onFolderChosen: folder => screenModel.chooseDownloadFolder(folder)
    }

    // Keyboard focus moving through the form brings its control into view.
    Connections {
        target: view.Window.window
        enabled: view.visible

        function onActiveFocusItemChanged() {
            const focused = view.Window.activeFocusItem
            let above = focused
            while (above && above !== form)
                above = above.parent
            // Before the form is laid out there is no view to bring it into.
            if (!above || scroller.height <= 0)
                return
            const top = focused.mapToItem(form, 0, 0).y + form.y
            const bottom = top + focused.height
            if (top < scroller.contentY)
                scroller.contentY = Math.max(0, top - AppTheme.spacingXXLarge)
            else if (bottom > scroller.contentY + scroller.height)
                scroller.contentY = Math.min(scroller.contentHeight - scroller.height, bottom - scroller.height + AppTheme.spacingXXLarge)
        }
    }

    Flickable {
        id: scroller
        objectName: "settingsScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: form.implicitHeight + 2 * AppTheme.spacingXLarge
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: AppScrollBar {}

        ColumnLayout {
            id: form
            x: Math.round(Math.max(AppTheme.spacingXLarge, (scroller.width - width) / 2))
            y: AppTheme.spacingXLarge
            width: Math.min(scroller.width - 2 * AppTheme.spacingXLarge, 640)
            spacing: AppTheme.spacingXLarge

            SettingsSection {
                title: qsTr("Downloads")
                enabled: screenModel.settingsReady

                RowLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingMedium

                    Text {
                        text: qsTr("Location")
                        textFormat: Text.PlainText
                        font.pointSize: AppTheme.bodySize
                        color: AppTheme.primaryText
                    }

                    PlainLabel {
                        objectName: "downloadFolderPath"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignRight
                        text: screenModel.downloadDirectory
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font.pointSize: AppTheme.captionSize
                        color: AppTheme.secondary
                    }

                    IconButton {
                        id: revealFolder
                        objectName: "revealDownloadFolder"
                        symbol: "folder"
                        size: 28
                        tint: AppTheme.secondary
                        text: qsTr("Show download folder in the file manager")
                        onClicked: screenModel.revealDownloadFolder()

                        PlainToolTip {
                            visible: revealFolder.hovered
                            text: revealFolder.text
                        }
                    }

                    SecondaryButton {
                        objectName: "chooseDownloadFolder"
                        tint: AppTheme.accent
                        text: qsTr("Choose…")
                        Accessible.name: qsTr("Choose download folder")
                        onClicked: folderDialog.openAt(screenModel.downloadFolder)
                    }
                }

                OutputPatternEditor {
                    model: screenModel.outputPattern
                }

                SettingsRow {
                    label: qsTr("Default quality")

                    SettingsPicker {
                        objectName: "defaultQualityPicker"
                        model: screenModel.qualityLabels
                        currentIndex: screenModel.qualityIndex
                        Accessible.name: qsTr("Default quality")
                        onChosen: index => screenModel.qualityIndex = index
                    }
                }

                SettingsToggle {
                    objectName: "editorCompatibleVideo"
                    vm: screenModel.vm
                    setting: "editorCompatibleVideo"
                    label: qsTr("Editor-compatible video")
                }

                SettingsCaption {
                    text: qsTr("Some videos, including YouTube above 1080p, come in a format that many video editors can't open. When this is on, Quorvel converts those files on this computer after downloading. Converting takes extra time and makes files larger, and a few videos download at a lower resolution so they can be converted.")
                }

                SettingsRow {
                    label: qsTr("Simultaneous downloads")

                    SettingsPicker {
                        id: concurrencyPicker
                        objectName: "concurrencyPicker"
                        model: screenModel.concurrencyLabels
                        currentIndex: screenModel.concurrencyIndex
                        Accessible.name: qsTr("Simultaneous downloads")
                        Accessible.description: qsTr("Maximum number of downloads allowed to run simultaneously")
                        onChosen: index => screenModel.concurrencyIndex = index

                        PlainToolTip {
                            visible: concurrencyPicker.hovered
                            text: concurrencyPicker.Accessible.description
                        }
                    }
                }
            }

            SettingsSection {
                title: qsTr("Audio Studio")
                enabled: screenModel.settingsReady

                SettingsRow {
                    label: qsTr("Default audio format")

                    SettingsPicker {
                        id: audioPicker
                        objectName: "audioFormatPicker"
                        model: screenModel.audioFormatLabels
                        currentIndex: screenModel.audioFormatIndex
                        Accessible.name: qsTr("Default audio format")
                        Accessible.description: qsTr("Default format when downloading in Audio-only mode")
                        onChosen: index => screenModel.audioFormatIndex = index

                        PlainToolTip {
                            visible: audioPicker.hovered
                            text: audioPicker.Accessible.description
                        }
                    }
                }

                SettingsCaption {
                    objectName: "audioFormatCaption"
                    text: screenModel.audioFormatCaption
                }
            }

            SettingsSection {
                title: qsTr("SponsorBlock")
                enabled: screenModel.settingsReady

                SettingsToggle {
                    id: sponsorBlockToggle
                    objectName: "sponsorBlock"
                    vm: screenModel.vm
                    setting: "enableSponsorBlockByDefault"
                    label: qsTr("Auto-skip sponsors & promotions")
                    accessibleName: qsTr("Toggle automatic SponsorBlock skipping")
                }

                SettingsRow {
                    objectName: "sponsorBlockActionRow"
                    visible: sponsorBlockToggle.checked
                    label: qsTr("Action")

                    SettingsPicker {
                        objectName: "sponsorBlockActionPicker"
                        model: screenModel.sponsorBlockActionLabels
                        currentIndex: screenModel.sponsorBlockActionIndex
                        Accessible.name: qsTr("SponsorBlock action")
                        onChosen: index => screenModel.sponsorBlockActionIndex = index
                    }
                }

                SettingsCaption {
                    text: qsTr("Uses community-verified timestamps to automatically remove sponsor spots, intro banter, and promotional segments directly during the download.")
                }
            }

            SettingsSection {
                title: qsTr("Subtitles")
                enabled: screenModel.settingsReady

                SettingsToggle {
                    id: downloadSubtitlesToggle
                    objectName: "downloadSubtitles"
                    vm: screenModel.vm
                    setting: "downloadSubtitlesByDefault"
                    label: qsTr("Download subtitles by default")
                    accessibleName: qsTr("Toggle default subtitle downloading")
                }

                SettingsRow {
                    visible: downloadSubtitlesToggle.checked
                    label: qsTr("Subtitle format")

                    SettingsPicker {
                        objectName: "subtitleModePicker"
                        model: screenModel.subtitleModeLabels
                        currentIndex: screenModel.subtitleModeIndex
                        Accessible.name: qsTr("Subtitle format")
                        onChosen: index => screenModel.subtitleModeIndex = index
                    }
                }

                SettingsRow {
                    objectName: "subtitleLanguageRow"
                    visible: downloadSubtitlesToggle.checked
                    label: qsTr("Language code")

                    InputField {
                        objectName: "subtitleLanguageField"
                        Layout.preferredWidth: 120
                        placeholderText: qsTr("e.g. en")
                        text: screenModel.subtitleLanguage
                        horizontalAlignment: TextInput.AlignLeft
                        selectByMouse: true
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        Accessible.name: qsTr("Default subtitle language code")
                        onTextEdited: screenModel.subtitleLanguage = text
                    }
                }

                SettingsCaption {
                    objectName: "subtitleLanguageWarning"
                    visible: downloadSubtitlesToggle.checked && screenModel.subtitleLanguageWarning.length > 0
                    text: screenModel.subtitleLanguageWarning
                    color: AppTheme.warningText
                }

                SettingsCaption {
                    text: qsTr("Fetches official and auto-generated subtitles. 'Embed in Video' embeds subtitles directly into MP4 containers; 'Save .SRT File' places clean standard subtitle files next to your media.")
                }
            }

            SettingsSection {
                title: qsTr("Extraction engine")

                RowLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingMedium

                    Text {
                        Layout.fillWidth: true
                        text: qsTr("Extraction Engine")
                        textFormat: Text.PlainText
                        font.pointSize: AppTheme.bodySize
                        color: AppTheme.primaryText
                    }

                    PlainLabel {
                        objectName: "engineVersion"
                        text: screenModel.engine.engineVersionText
                        font.pointSize: AppTheme.captionSize
                        color: AppTheme.secondary
                    }

                    SecondaryButton {
                        id: updateApp
                        objectName: "updateAppButton"
                        visible: screenModel.engine.showsUpdateApp
                        tint: AppTheme.accent
                        text: qsTr("Update App…")
                        Accessible.name: qsTr("Check for app update with new engine")
                        onClicked: screenModel.updates.checkForAppUpdate()

                        PlainToolTip {
                            visible: updateApp.hovered
                            text: qsTr("Check for a new Quorvel release containing the updated engine")
                        }
                    }

                    SecondaryButton {
                        id: checkEngine
                        objectName: "checkEngineButton"
                        enabled: !screenModel.engine.checkingEngine
                        tint: AppTheme.accent
                        text: qsTr("Check")
                        Accessible.name: qsTr("Check engine status and updates")
                        onClicked: screenModel.engine.checkEngine()

                        PlainToolTip {
                            visible: checkEngine.hovered
                            text: qsTr("Check engine status and look for updates")
                        }
                    }
                }

                RowLayout {
                    objectName: "engineCheckingRow"
                    visible: screenModel.engine.checkingEngine
                    spacing: AppTheme.spacingSmall
                    Accessible.role: Accessible.StaticText
                    Accessible.name: checkingText.text

                    BusyIndicator {
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        padding: 0
                        running: screenModel.engine.checkingEngine
                        Accessible.ignored: true
                    }

                    Text {
                        id: checkingText
                        text: qsTr("Checking the installed engine and the latest release…")
                        textFormat: Text.PlainText
                        font.pointSize: AppTheme.captionSize
                        color: AppTheme.supportText
                        Accessible.ignored: true
                    }
                }

                SettingsCaption {
                    objectName: "engineLastChecked"
                    visible: screenModel.engine.showsLastChecked
                    text: screenModel.engine.lastCheckedText
                }

                SettingsCaption {
                    objectName: "engineError"
                    visible: screenModel.engine.engineError.length > 0
                    text: screenModel.engine.engineError
                    color: AppTheme.dangerText
                }

                SettingsCaption {
                    text: qsTr("The engine comes inside the app and is checked against its checksums before it runs, so extraction fixes arrive with normal app updates — nothing is downloaded behind your back.")
                }
            }

            SettingsSection {
                title: qsTr("Browser Cookies & Authentication")
                enabled: screenModel.settingsReady

                SettingsRow {
                    label: qsTr("Borrow session from")

                    SettingsPicker {
                        objectName: "cookieSourcePicker"
                        model: screenModel.browsers.cookieSourceLabels
                        currentIndex: screenModel.browsers.cookieSourceIndex
                        Accessible.name: qsTr("Select browser for session cookies")
                        onChosen: index => screenModel.browsers.cookieSourceIndex = index
                    }
                }

                // Said at once: every download would fail without it.
                SettingsCaption {
                    objectName: "cookieSignInWarning"
                    visible: text.length > 0
                    text: screenModel.browsers.cookieSignInWarning
                    color: AppTheme.dangerText
                }

                SettingsCaption {
                    objectName: "cookieExplanation"
                    visible: !screenModel.browsers.showsCookieLockNotice
                    text: qsTr("Select your primary browser to enable 1-click downloads of age-restricted, subscriber-only, or bot-gated videos without saving your password.")
                }

                RowLayout {
                    objectName: "cookieLockNotice"
                    visible: screenModel.browsers.showsCookieLockNotice
                    Layout.fillWidth: true
                    Layout.topMargin: AppTheme.spacingXXSmall
                    Layout.bottomMargin: AppTheme.spacingXXSmall
                    spacing: AppTheme.spacingMedium

                    SymbolIcon {
                        name: "lock.shield"
                        size: 14
                        color: AppTheme.accentText
                    }

                    PlainLabel {
                        Layout.fillWidth: true
                        text: qsTr("Your browser's sign-in is read by the engine on this computer only, to reach videos that need one. Passwords and account details are never stored, sent anywhere, or uploaded.")
                        wrapMode: Text.Wrap
                        font.pointSize: AppTheme.captionSize * 0.92
                        color: AppTheme.secondary
                    }
                }
            }

            SettingsSection {
                title: qsTr("Browser Integration & Extensions")

                SettingsCaption {
                    objectName: "browserIntegrationCaption"
                    text: screenModel.browsers.browserIntegrationCaption
                    color: AppTheme.secondary
                }

                FlowLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingLarge
                    lineSpacing: AppTheme.spacingMedium

                    SecondaryButton {
                        objectName: "chromeExtensionButton"
                        visible: screenModel.browsers.showsChromeExtension
                        tint: AppTheme.accent
                        text: qsTr("Get Chrome Extension")
                        Accessible.name: qsTr("Open the Quorvel Chrome Web Store page in your browser")
                        onClicked: screenModel.browsers.openChromeExtension()
                    }

                    SecondaryButton {
                        objectName: "firefoxAddonButton"
                        visible: screenModel.browsers.showsFirefoxAddon
                        tint: AppTheme.accent
                        text: qsTr("Get Firefox Add-on")
                        Accessible.name: qsTr("Open the Quorvel Firefox add-on page in your browser")
                        onClicked: screenModel.browsers.openFirefoxAddon()
                    }

                    SecondaryButton {
                        id: bookmarkletButton
                        objectName: "copyBookmarkletButton"
                        tint: screenModel.browsers.bookmarkletCopied ? AppTheme.successText : AppTheme.secondary
                        text: qsTr("Copy Quick Bookmarklet")
                        Accessible.name: screenModel.browsers.bookmarkletAccessibleName
                        onClicked: screenModel.browsers.copyBookmarklet()

                        contentItem: BookmarkletButtonLabel {
                            copied: screenModel.browsers.bookmarkletCopied
                            text: bookmarkletButton.text
                            look: bookmarkletButton.look
                        }
                    }
                }

                SettingsCaption {
                    text: qsTr("Bookmarklet: Create a browser bookmark with the copied code to send any open page to Quorvel with a single click — no extension install required.")
                }
            }

            SettingsSection {
                title: qsTr("Smart Mode")
                enabled: screenModel.settingsReady

                SettingsToggle {
                    objectName: "smartMode"
                    vm: screenModel.vm
                    setting: "isSmartModeEnabled"
                    label: qsTr("1-Click Smart Mode")
                    accessibleName: qsTr("Toggle 1-Click Smart Mode")
                }

                SettingsCaption {
                    text: qsTr("When enabled, pasting or dropping video links immediately starts downloading using your default quality and format preferences without waiting for format inspection.")
                }
            }

            SettingsSection {
                title: qsTr("Clipboard & Privacy")
                enabled: screenModel.settingsReady

                SettingsToggle {
                    objectName: "autoDetectClipboard"
                    vm: screenModel.vm
                    setting: "autoDetectClipboardURLs"
                    label: qsTr("Auto-detect video links from clipboard")
                    accessibleName: qsTr("Toggle automatic clipboard video URL detection")
                }

                SettingsCaption {
                    text: qsTr("When enabled, Quorvel checks the clipboard for video URLs only when the application is active in the foreground.")
                }

                SettingsCaption {
                    objectName: "privacyCaption"
                    color: AppTheme.secondary
                    text: qsTr("No analytics. No tracking. Quorvel goes online only to check engine status, check for engine updates, skip sponsor segments with SponsorBlock when you turn that on, show thumbnails from the video's own site, and download what you ask for. The extraction engine is never downloaded at runtime — it comes inside the app and is checked against its checksums.")
                }
            }

            SettingsSection {
                title: qsTr("App updates")

                AppUpdateSettingsRow {
                    model: screenModel.updates
                }

                SettingsCaption {
                    objectName: "versionCaption"
                    text: screenModel.updates.versionCaption
                    Accessible.name: screenModel.updates.versionAccessibleName
                }
            }
        }
    }
}
