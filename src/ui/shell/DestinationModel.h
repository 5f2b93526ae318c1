#pragma once

#include "SidebarSelection.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUrl>

namespace quorvel {

// One destination of the main window. Its title is the raw value of `selection`.
struct Destination {
    SidebarSelection selection;
    // The design system's symbol of its sidebar row.
    QString symbol;
    // The sidebar section it is listed under, untranslated.
    const char* section;
    // Its command in the "Navigate" menu.
    QString shortcut;
    // The QML file of its screen, within the module; every screen is made with
    // the app-wide view model as its `vm`.
    QString screen;
};

// The main window's destinations, in order: the rows of the sidebar (the Queue
// row with the number of unfinished downloads as its badge), the commands of
// the "Navigate" menu, and the screen and window title of the selected one.
class DestinationModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int queueCount READ queueCount WRITE setQueueCount NOTIFY queueCountChanged)
    // The app's selection: a SidebarSelection value.
    Q_PROPERTY(int selection READ selection WRITE setSelection NOTIFY selectionChanged)
    // The selected destination's row, its name, symbol and screen, and the window
    // title made of its name; -1 and empty while the selection names none.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY selectionChanged)
    Q_PROPERTY(QString destinationTitle READ destinationTitle NOTIFY selectionChanged)
    Q_PROPERTY(QString destinationSymbol READ destinationSymbol NOTIFY selectionChanged)
    Q_PROPERTY(QUrl screen READ screen NOTIFY selectionChanged)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY selectionChanged)

public:
    enum Role { TitleRole = Qt::UserRole + 1, SymbolRole, SectionRole, BadgeRole, KeysRole, SelectionRole };
    Q_ENUM(Role)

    explicit DestinationModel(QObject* parent = nullptr);

    // The one table of destinations.
    static const QList<Destination>& table();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int queueCount() const { return queueCount_; }
    void setQueueCount(int count);
    int selection() const { return selection_; }
    void setSelection(int selection);
    int currentRow() const;
    QString destinationTitle() const;
    QString destinationSymbol() const;
    QUrl screen() const;
    QString windowTitle() const;

    // "Queue — Quorvel": the destination first, as window lists show it.
    static QString windowTitle(SidebarSelection destination);
    // Where the module's resources put `destination`'s screen.
    static QUrl screenURL(const Destination& destination);

    // The SidebarSelection value of `row`, -1 outside the table.
    Q_INVOKABLE int selectionAt(int row) const;
    // The screen of `row`, empty outside the table.
    Q_INVOKABLE QUrl screenAt(int row) const;
    // The row `step` rows away from the current one (arrow keys), kept within
    // the table.
    Q_INVOKABLE int rowMoved(int step) const;

signals:
    void queueCountChanged();
    void selectionChanged();

private:
    const Destination* current() const;

    int queueCount_ = 0;
    int selection_ = 0;
};

}  // namespace quorvel
