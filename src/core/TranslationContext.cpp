/*
 * Looks a text up in Qt's installed translators under the stored context.
 */
#include "TranslationContext.h"

#include <QCoreApplication>

namespace quorvel {

QString TranslationContext::operator()(const char* text) const {
    return QCoreApplication::translate(context, text);
}

}  // namespace quorvel
