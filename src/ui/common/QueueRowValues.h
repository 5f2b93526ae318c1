#pragma once

#include "QueueCaveats.h"
#include "QueueRowActions.h"
#include "QueueRowPresenter.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The queue row's rules as QML reads them: typed values made from the
// presenter's, caveats' and actions' results, with the theme's colours
// resolved when they are made. They carry no rule of their own.

class QueueStatusPartValue {
    Q_GADGET
    QML_VALUE_TYPE(queueStatusPart)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(bool small MEMBER small CONSTANT)
    Q_PROPERTY(QString help MEMBER help CONSTANT)
public:
    QString text;
    QColor color;
    bool small = false;  // the smaller caption size
    QString help;
    friend bool operator==(const QueueStatusPartValue&, const QueueStatusPartValue&) = default;
};

// What a status line looks like. Its leading text and its bar's value change
// with every progress report, so the rows carry them as roles of their own and
// this look stays the same while a download runs.
class QueueStatusValue {
    Q_GADGET
    QML_VALUE_TYPE(queueStatus)
    // The bar stands above the text; otherwise a spinner or symbol stands before it.
    Q_PROPERTY(bool stacked READ stacked CONSTANT)
    Q_PROPERTY(bool showsBar READ showsBar CONSTANT)
    Q_PROPERTY(bool indeterminate READ indeterminate CONSTANT)
    Q_PROPERTY(bool spinning READ spinning CONSTANT)
    Q_PROPERTY(QColor indicatorColor READ indicatorColor CONSTANT)
    Q_PROPERTY(QString symbol READ symbol CONSTANT)
    Q_PROPERTY(QColor symbolColor READ symbolColor CONSTANT)
    Q_PROPERTY(int partCount READ partCount CONSTANT)
    Q_PROPERTY(QString help READ help CONSTANT)
    // The finished status: its label enters with a scale.
    Q_PROPERTY(bool done READ done CONSTANT)
public:
    QueueStatusValue() = default;
    // The look of `line`: its parts but the leading text, and no bar value.
    QueueStatusValue(const QueueRowPresenter::StatusLine& line, bool done);
    static QueueRowPresenter::StatusLine lookOf(QueueRowPresenter::StatusLine line);

    bool stacked() const { return line_.layout == QueueRowPresenter::Layout::column; }
    bool showsBar() const;
    bool indeterminate() const { return line_.indicator == QueueRowPresenter::Indicator::indeterminateBar; }
    bool spinning() const { return line_.indicator == QueueRowPresenter::Indicator::spinner; }
    QColor indicatorColor() const { return indicatorColor_; }
    QString symbol() const { return line_.symbol; }
    QColor symbolColor() const { return symbolColor_; }
    int partCount() const { return int(parts_.size()); }
    // The leading part's text is empty: it is the row's statusText.
    Q_INVOKABLE quorvel::QueueStatusPartValue part(int index) const;
    QString help() const { return line_.help; }
    bool done() const { return done_; }

    // Colours count: a new palette makes a new value, so views repaint.
    friend bool operator==(const QueueStatusValue&, const QueueStatusValue&) = default;

private:
    QueueRowPresenter::StatusLine line_;
    bool done_ = false;
    QColor indicatorColor_;
    QColor symbolColor_;
    QList<QueueStatusPartValue> parts_;
};

// The look of a tray row's status line; its text and the bar's value change
// with every progress report and are roles of their own.
class QueueCompactValue {
    Q_GADGET
    QML_VALUE_TYPE(queueCompact)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(bool showsBar MEMBER showsBar CONSTANT)
    Q_PROPERTY(QColor barColor MEMBER barColor CONSTANT)
public:
    QueueCompactValue() = default;
    explicit QueueCompactValue(const QueueRowPresenter::CompactStatus& status);
    QColor color;
    bool showsBar = false;
    QColor barColor;
    friend bool operator==(const QueueCompactValue&, const QueueCompactValue&) = default;
};

class QueueExplanationValue {
    Q_GADGET
    QML_VALUE_TYPE(queueExplanation)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QColor titleColor MEMBER titleColor CONSTANT)
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(QString explanation MEMBER explanation CONSTANT)
    Q_PROPERTY(QString help MEMBER help CONSTANT)
    Q_PROPERTY(QString spoken MEMBER spoken CONSTANT)
public:
    QString title;
    QColor titleColor;
    QString symbol;
    QString explanation;
    QString help;
    QString spoken;
    friend bool operator==(const QueueExplanationValue&, const QueueExplanationValue&) = default;
};

// The failure explanation or the caveats under the status line.
class QueueDetailValue {
    Q_GADGET
    QML_VALUE_TYPE(queueDetail)
    Q_PROPERTY(int count READ count CONSTANT)
public:
    QueueDetailValue() = default;
    explicit QueueDetailValue(const QList<QueueCaveats::Explanation>& entries);
    int count() const { return int(entries_.size()); }
    Q_INVOKABLE quorvel::QueueExplanationValue entry(int index) const;
    friend bool operator==(const QueueDetailValue&, const QueueDetailValue&) = default;

private:
    QList<QueueExplanationValue> entries_;
};

class QueueButtonValue {
    Q_GADGET
    QML_VALUE_TYPE(queueButton)
    Q_PROPERTY(int action READ action CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString symbol READ symbol CONSTANT)
    Q_PROPERTY(QColor tint READ tint CONSTANT)
    Q_PROPERTY(QString help READ help CONSTANT)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)
    Q_PROPERTY(QString accessibleHint READ accessibleHint CONSTANT)
    Q_PROPERTY(bool enabled READ enabled CONSTANT)
    Q_PROPERTY(bool destructive READ destructive CONSTANT)
    Q_PROPERTY(bool busy READ busy CONSTANT)
public:
    QueueButtonValue() = default;
    explicit QueueButtonValue(QueueActionDescriptor descriptor);
    int action() const { return int(d_.action); }
    QString text() const { return d_.text; }
    QString symbol() const { return d_.symbol; }
    QColor tint() const { return tint_; }
    QString help() const { return d_.help; }
    QString accessibleName() const { return d_.accessibleName; }
    QString accessibleHint() const { return d_.accessibleHint; }
    bool enabled() const { return d_.enabled; }
    bool destructive() const { return d_.destructive; }
    bool busy() const { return d_.busy; }
    const QueueActionDescriptor& descriptor() const { return d_; }
    friend bool operator==(const QueueButtonValue&, const QueueButtonValue&) = default;

private:
    QueueActionDescriptor d_;
    QColor tint_;
};

// The row's action cluster, left to right: the primary button, the secondary
// ones, the trash button.
class QueueActionsValue {
    Q_GADGET
    QML_VALUE_TYPE(queueActions)
    Q_PROPERTY(bool hasPrimary READ hasPrimary CONSTANT)
    Q_PROPERTY(quorvel::QueueButtonValue primary READ primary CONSTANT)
    Q_PROPERTY(int secondaryCount READ secondaryCount CONSTANT)
    Q_PROPERTY(quorvel::QueueButtonValue remove READ remove CONSTANT)
public:
    QueueActionsValue() = default;
    QueueActionsValue(const std::optional<QueueActionDescriptor>& primary,
                      const QList<QueueActionDescriptor>& secondary, const QueueActionDescriptor& remove);
    bool hasPrimary() const { return hasPrimary_; }
    QueueButtonValue primary() const { return primary_; }
    int secondaryCount() const { return int(secondary_.size()); }
    Q_INVOKABLE quorvel::QueueButtonValue secondary(int index) const;
    QueueButtonValue remove() const { return remove_; }
    friend bool operator==(const QueueActionsValue&, const QueueActionsValue&) = default;

private:
    bool hasPrimary_ = false;
    QueueButtonValue primary_;
    QList<QueueButtonValue> secondary_;
    QueueButtonValue remove_;
};

}  // namespace quorvel
