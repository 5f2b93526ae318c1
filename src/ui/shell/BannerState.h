#pragma once

#include "MainWindowBanners.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QVariant>

namespace quorvel {

// The main window's banner for QML: bound to the app model's recovery notice,
// backup path, write-failure flag and engine health, it tells which banner
// shows and what it says. Its two actions emit what the shell must do.
class BannerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Absent when undefined or null; any text, even an empty one, is a notice.
    Q_PROPERTY(QVariant dataRecoveryNotice READ dataRecoveryNotice WRITE setDataRecoveryNotice NOTIFY changed)
    Q_PROPERTY(
        QVariant dataRecoveryBackupPath READ dataRecoveryBackupPath WRITE setDataRecoveryBackupPath NOTIFY changed)
    Q_PROPERTY(bool lastWriteFailed READ lastWriteFailed WRITE setLastWriteFailed NOTIFY changed)
    // "healthy", "degraded" or "down" (anything else counts as healthy).
    Q_PROPERTY(QString healthLevel READ healthLevel WRITE setHealthLevel NOTIFY changed)
    Q_PROPERTY(QString healthCopy READ healthCopy WRITE setHealthCopy NOTIFY changed)

    Q_PROPERTY(Kind kind READ kind NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QColor symbolColor READ symbolColor NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString messageHelp READ messageHelp NOTIFY changed)
    Q_PROPERTY(int messageLines READ messageLines NOTIFY changed)
    Q_PROPERTY(QColor messageColor READ messageColor NOTIFY changed)
    Q_PROPERTY(int messageWeight READ messageWeight NOTIFY changed)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY changed)
    // The health strip is centred vertically; the notices align to the top.
    Q_PROPERTY(bool centred READ centred NOTIFY changed)
    Q_PROPERTY(bool showsAction READ showsAction NOTIFY changed)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY changed)
    Q_PROPERTY(QString actionAccessibleName READ actionAccessibleName NOTIFY changed)
    Q_PROPERTY(QColor actionTint READ actionTint NOTIFY changed)
    Q_PROPERTY(bool showsDismiss READ showsDismiss NOTIFY changed)
    Q_PROPERTY(QString dismissAccessibleName READ dismissAccessibleName NOTIFY changed)

public:
    enum Kind { None, DataRecovery, DiskWriteFailure, EngineHealth };
    Q_ENUM(Kind)

    explicit BannerState(QObject* parent = nullptr);

    QVariant dataRecoveryNotice() const { return notice_; }
    void setDataRecoveryNotice(const QVariant& notice);
    QVariant dataRecoveryBackupPath() const { return backupPath_; }
    void setDataRecoveryBackupPath(const QVariant& path);
    bool lastWriteFailed() const { return inputs_.lastWriteFailed; }
    void setLastWriteFailed(bool failed);
    QString healthLevel() const { return healthLevel_; }
    void setHealthLevel(const QString& level);
    QString healthCopy() const { return inputs_.health.copy; }
    void setHealthCopy(const QString& copy);

    Kind kind() const { return static_cast<Kind>(content_.kind); }
    bool shown() const { return content_.kind != BannerKind::none; }
    QString symbol() const { return content_.symbol; }
    QColor symbolColor() const;
    QString title() const { return content_.title; }
    QString message() const { return content_.message; }
    QString messageHelp() const { return content_.messageHelp; }
    int messageLines() const { return content_.messageLines; }
    QColor messageColor() const;
    int messageWeight() const;
    QColor backgroundColor() const;
    bool centred() const { return content_.kind == BannerKind::engineHealth; }
    bool showsAction() const { return !content_.actionTitle.isEmpty(); }
    QString actionTitle() const { return content_.actionTitle; }
    QString actionAccessibleName() const { return content_.actionAccessibleName; }
    QColor actionTint() const;
    bool showsDismiss() const { return !content_.dismissAccessibleName.isEmpty(); }
    QString dismissAccessibleName() const { return content_.dismissAccessibleName; }
    const BannerContent& content() const { return content_; }

    // The banner's button: reveal the backup, or refresh the engine's health.
    Q_INVOKABLE void performAction();
    // The dismiss button of the shown notice.
    Q_INVOKABLE void dismiss();

signals:
    void changed();
    void showBackupRequested(const QString& path);
    void refreshRequested();
    // The shell clears the notice and its backup path.
    void dataRecoveryDismissed();
    // The shell clears the write-failure flag.
    void writeFailureDismissed();

private:
    void refresh();

    QVariant notice_;
    QVariant backupPath_;
    QString healthLevel_;
    BannerInputs inputs_;
    BannerContent content_;
};

}  // namespace quorvel
