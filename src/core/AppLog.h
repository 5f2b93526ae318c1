#pragma once

#include <QLoggingCategory>
#include <QString>

namespace quorvel {

// One logging category per area of the system, named "app.quorvel.<area>".
// Qt creates each category once, on first use, thread-safely.
namespace AppLog {

// The application's identifier, shared by every category.
QString subsystem();

const QLoggingCategory& job();
const QLoggingCategory& engine();
const QLoggingCategory& updater();
const QLoggingCategory& coordinator();
const QLoggingCategory& channels();
const QLoggingCategory& store();

// A link a user entered, reduced to what may be logged: scheme and host.
QString redactedLink(const QString& link);

}  // namespace AppLog
}  // namespace quorvel
