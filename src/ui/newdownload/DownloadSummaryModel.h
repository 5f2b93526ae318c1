#pragma once

#include "AppViewModel.h"
#include "ConnectionGroup.h"
#include "DownloadPlan.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace quorvel {

class PreviewViewModel;

// The bar at the foot of the New Download form: how far the link is from being
// downloadable, what Download will do (the plan), and the Download button.
class DownloadSummaryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AppViewModel* vm READ vm WRITE setVm NOTIFY vmChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    // Empty without one.
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY changed)
    // Ready, or worth a try: the texts read as active rather than waiting.
    Q_PROPERTY(bool isActionable READ isActionable NOTIFY changed)
    Q_PROPERTY(QString qualityLabel READ qualityLabel NOTIFY changed)
    // The plan's other clauses, in order.
    Q_PROPERTY(QStringList otherClauses READ otherClauses NOTIFY changed)
    // The status block read as one: headline, detail and plan.
    Q_PROPERTY(QString accessibleSummary READ accessibleSummary NOTIFY changed)
    Q_PROPERTY(QString downloadAccessibleName READ downloadAccessibleName NOTIFY changed)

public:
    explicit DownloadSummaryModel(QObject* parent = nullptr);

    // The readiness and the plan of the form as it stands; `convertsForEditing`:
    // the delivered video will be converted for editing applications.
    static DownloadReadiness readiness(const PreviewViewModel& form);
    static DownloadPlan plan(const PreviewViewModel& form, bool convertsForEditing);

    AppViewModel* vm() const { return vm_; }
    void setVm(AppViewModel* vm);

    DownloadReadiness readiness() const;
    DownloadPlan plan() const;
    QString headline() const { return readiness().headline(); }
    QString detail() const { return readiness().detail().value_or(QString()); }
    QString hint() const { return readiness().hint(); }
    bool canDownload() const { return vm_ && readiness().isEnabled(); }
    bool isActionable() const { return canDownload(); }
    QString qualityLabel() const { return plan().qualityLabel(); }
    QStringList otherClauses() const;
    QString accessibleSummary() const;
    QString downloadAccessibleName() const;

    // The Download button.
    Q_INVOKABLE void download();
    // Return pressed in the form where the focused control has no use for it:
    // downloads once the form is ready; whether it did.
    Q_INVOKABLE bool downloadOnReturn();

signals:
    void vmChanged();
    void changed();

private:
    QPointer<AppViewModel> vm_;
    ConnectionGroup connections_;
};

}  // namespace quorvel
