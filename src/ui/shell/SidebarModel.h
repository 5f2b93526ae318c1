#pragma once

#include "SidebarSelection.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>

namespace quorvel {

// The main window's sidebar: the five destinations in three sections, each row
// with its text and symbol, the Queue row with the number of unfinished
// downloads as its badge; and the window title of the selected destination.
// Row i is destination i of the view model's `destinations` (its `selection`).
class SidebarModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int queueCount READ queueCount WRITE setQueueCount NOTIFY queueCountChanged)
    Q_PROPERTY(int selection READ selection WRITE setSelection NOTIFY selectionChanged)
    // The selected destination's name, and the window title made of it.
    Q_PROPERTY(QString destinationTitle READ destinationTitle NOTIFY selectionChanged)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY selectionChanged)

public:
    enum Role { TitleRole = Qt::UserRole + 1, SymbolRole, SectionRole, BadgeRole };
    Q_ENUM(Role)

    explicit SidebarModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int queueCount() const { return queueCount_; }
    void setQueueCount(int count);
    int selection() const { return selection_; }
    void setSelection(int selection);
    QString destinationTitle() const;
    QString windowTitle() const;

    static QString symbol(SidebarSelection destination);
    static QString section(SidebarSelection destination);
    // "Queue — Quorvel": the destination first, as window lists show it.
    static QString windowTitle(SidebarSelection destination);

    // The row `step` rows away from `selection` (arrow keys), kept within the list.
    Q_INVOKABLE int moved(int selection, int step) const;

signals:
    void queueCountChanged();
    void selectionChanged();

private:
    int queueCount_ = 0;
    int selection_ = 0;
};

}  // namespace quorvel
