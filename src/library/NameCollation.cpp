#include "NameCollation.h"

#include <QCollator>
#include <QLocale>

namespace quorvel::NameCollation {

namespace {

// QCollator sets itself up lazily on first use, which is not safe to share
// between threads.
const QCollator& collator() {
    thread_local const QCollator instance = [] {
        // Qt compares code points for the C locale (a bare system or a container),
        // ignoring case and numeric options: use the language-neutral rules instead.
        const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
        QCollator c(locale);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    return instance;
}

std::weak_ordering fromInt(int c) {
    return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

}  // namespace

std::weak_ordering compare(const QString& left, const QString& right) {
    return fromInt(collator().compare(left, right));
}

QCollatorSortKey sortKey(const QString& text) {
    return collator().sortKey(text);
}

}  // namespace quorvel::NameCollation
