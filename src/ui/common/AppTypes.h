#pragma once

#include "AppCommands.h"
#include "AppSettings.h"
#include "AppViewModel.h"
#include "ChannelMonitorService.h"
#include "DownloadEngine.h"
#include "LibraryService.h"
#include "MediaActionPresenter.h"
#include "PreviewViewModel.h"
#include "UpdateCoordinator.h"
#include "UpdaterBridge.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The objects of the layers below as the QML module names them, so views type
// their properties with them and qmllint checks every binding through them.
// QML never makes one: the application hands them in.

namespace quorvel::qml {

// The QML name is given explicitly, since the struct's own name carries a "Type" suffix that views
// should not see.
struct AppViewModelType {
    // The QML macros record their settings as meta-object class info, so even an empty struct
    // needs this for the registration to find them.
    Q_GADGET
    QML_FOREIGN(quorvel::AppViewModel)
    QML_NAMED_ELEMENT(AppViewModel)
    QML_UNCREATABLE("Handed in by the application.")
};

struct AppCommandsType {
    Q_GADGET
    QML_FOREIGN(quorvel::AppCommands)
    QML_NAMED_ELEMENT(AppCommands)
    QML_UNCREATABLE("Handed in by the application.")
};

struct DownloadEngineType {
    Q_GADGET
    QML_FOREIGN(quorvel::DownloadEngine)
    QML_NAMED_ELEMENT(DownloadEngine)
    QML_UNCREATABLE("Handed in by the application.")
};

struct LibraryServiceType {
    Q_GADGET
    QML_FOREIGN(quorvel::LibraryService)
    QML_NAMED_ELEMENT(LibraryService)
    QML_UNCREATABLE("Handed in by the application.")
};

struct ChannelMonitorServiceType {
    Q_GADGET
    QML_FOREIGN(quorvel::ChannelMonitorService)
    QML_NAMED_ELEMENT(ChannelMonitorService)
    QML_UNCREATABLE("Handed in by the application.")
};

struct PreviewViewModelType {
    Q_GADGET
    QML_FOREIGN(quorvel::PreviewViewModel)
    QML_NAMED_ELEMENT(PreviewViewModel)
    QML_UNCREATABLE("Handed in by the application.")
};

struct UpdateCoordinatorType {
    Q_GADGET
    QML_FOREIGN(quorvel::UpdateCoordinator)
    QML_NAMED_ELEMENT(UpdateCoordinator)
    QML_UNCREATABLE("Handed in by the application.")
};

struct UpdaterBridgeType {
    Q_GADGET
    QML_FOREIGN(quorvel::UpdaterBridge)
    QML_NAMED_ELEMENT(UpdaterBridge)
    QML_UNCREATABLE("Handed in by the application.")
};

struct MediaActionPresenterType {
    Q_GADGET
    QML_FOREIGN(quorvel::MediaActionPresenter)
    QML_NAMED_ELEMENT(MediaActionPresenter)
    QML_UNCREATABLE("Handed in by the application.")
};

// Values read field by field.
struct AppSettingsType {
    // A value type has no identity or change signals of its own. Its name begins with a lowercase
    // letter, as QML demands of value types, where object types begin with an uppercase one.
    Q_GADGET
    QML_FOREIGN(quorvel::AppSettings)
    QML_VALUE_TYPE(appSettings)
};

struct MediaActionNoticeType {
    Q_GADGET
    QML_FOREIGN(quorvel::MediaActionNotice)
    QML_VALUE_TYPE(mediaActionNotice)
};

}  // namespace quorvel::qml
