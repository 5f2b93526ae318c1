#pragma once

#include "QueueRowActions.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>

namespace quorvel {

// The context menu of the queue row it was last filled for, top to bottom. A
// divider is drawn above the entry it precedes (a menu never begins or ends
// with one).
class QueueMenuModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Queue screen's model fills its menu.")

public:
    enum Role { ActionRole = Qt::UserRole + 1, TextRole, SymbolRole, DividerAboveRole, DestructiveRole };
    Q_ENUM(Role)

    explicit QueueMenuModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setEntries(const QList<QueueMenuEntry>& entries);
    // The entries' texts, top to bottom, for tests and assistive checks.
    QStringList texts() const;

private:
    struct Line {
        QueueActionDescriptor entry;
        bool dividerAbove = false;
        friend bool operator==(const Line&, const Line&) = default;
    };
    QList<Line> lines_;
};

}  // namespace quorvel
