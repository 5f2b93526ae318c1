#pragma once

#include "AppViewModel.h"
#include "ConnectionGroup.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

namespace quorvel {

// One on/off setting as its switch on the Settings screen shows it: the value
// stored under `key` (one of AppSettings::keys() that holds true or false), and
// a change written back as a copy of the settings with that key changed, which
// the settings store saves shortly after.
class SettingSwitch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AppViewModel* vm READ vm WRITE setVm NOTIFY vmChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool checked READ checked WRITE setChecked NOTIFY checkedChanged)

public:
    explicit SettingSwitch(QObject* parent = nullptr);

    AppViewModel* vm() const { return vm_; }
    void setVm(AppViewModel* vm);
    QString key() const { return key_; }
    void setKey(const QString& key);
    // False without settings or a key that holds no true or false.
    bool checked() const;
    // Changes nothing without settings or such a key.
    void setChecked(bool checked);

signals:
    void vmChanged();
    void keyChanged();
    void checkedChanged();

private:
    QPointer<AppViewModel> vm_;
    QString key_;
    ConnectionGroup connections_;
};

}  // namespace quorvel
