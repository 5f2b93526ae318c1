#pragma once

#include "AppViewModel.h"
#include "ConnectionGroup.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace quorvel {

// The Settings screen's engine rows: the engine's version, a check of it and of
// the newest release with its progress, when it last ran and what it found.
// Everything comes from the application's update coordinator.
class EngineStatusModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Settings screen's model")
    Q_PROPERTY(QString engineVersionText READ engineVersionText NOTIFY statusChanged)
    Q_PROPERTY(bool showsUpdateApp READ showsUpdateApp NOTIFY statusChanged)
    Q_PROPERTY(bool checkingEngine READ checkingEngine NOTIFY statusChanged)
    Q_PROPERTY(bool showsLastChecked READ showsLastChecked NOTIFY statusChanged)
    Q_PROPERTY(QString lastCheckedText READ lastCheckedText NOTIFY statusChanged)
    Q_PROPERTY(QString engineError READ engineError NOTIFY statusChanged)

public:
    explicit EngineStatusModel(QObject* parent = nullptr);

    void setVm(AppViewModel* vm);

    QString engineVersionText() const;
    bool showsUpdateApp() const;
    bool checkingEngine() const;
    // The progress row takes the caption's place while a check runs.
    bool showsLastChecked() const;
    QString lastCheckedText() const;
    QString engineError() const;
    // The engine's version now and the newest release.
    Q_INVOKABLE void checkEngine();

    // "v" in front of a version that lacks it; "not found" without one.
    static QString engineVersionText(const std::optional<QString>& version);
    static QString lastCheckedText(const QDateTime& checkedAt, const std::optional<QString>& note);

signals:
    void statusChanged();

private:
    QPointer<AppViewModel> vm_;
    ConnectionGroup connections_;
};

}  // namespace quorvel
