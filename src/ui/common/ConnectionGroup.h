#pragma once

#include <QList>
#include <QObject>

namespace quorvel {

// The connections a view model makes to the objects it is handed, so that
// handing it others first cuts every one of them.
class ConnectionGroup {
public:
    ConnectionGroup& operator<<(QMetaObject::Connection connection) {
        connections_ << std::move(connection);
        return *this;
    }
    void disconnectAll() {
        for (const QMetaObject::Connection& connection : connections_) QObject::disconnect(connection);
        connections_.clear();
    }

private:
    QList<QMetaObject::Connection> connections_;
};

}  // namespace quorvel
