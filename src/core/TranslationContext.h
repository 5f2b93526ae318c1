#pragma once

#include <QString>

namespace quorvel {

// The tr() of code outside any QObject (rules, presenters, value types): one
// per file, named after the context its texts are translated in,
//     constexpr TranslationContext tr{"QueueRowActions"};
// then tr("Retry") as in a QObject.
struct TranslationContext {
    const char* context;

    QString operator()(const char* text) const;
};

}  // namespace quorvel
