#pragma once

#include <QtQml/qqmlregistration.h>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

class QJSEngine;
class QQmlEngine;

namespace quorvel {

// Texts shortened to fit a box of several lines, where a view's own eliding
// only handles one line.
namespace TextFit {

// The number of lines `text` takes at `width`, broken anywhere.
int lineCount(const QString& text, const QFont& font, qreal width);

// `text` when it fits in `maxLines` lines of `width` (broken anywhere);
// otherwise its start and its end around "…", keeping as much of both as fits.
// Characters are never split.
QString middleElided(const QString& text, const QFont& font, qreal width, int maxLines);

// The width `text` takes on one line, laid out as Qt Quick lays out its texts
// (with the font's design metrics), rounded up to the pixel.
qreal naturalWidth(const QString& text, const QFont& font);

// The width the widest of `texts` takes on one line; 0 without any.
qreal widest(const QStringList& texts, const QFont& font);

}  // namespace TextFit

// TextFit for QML.
class TextFitObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TextFit)
    QML_SINGLETON

public:
    explicit TextFitObject(QObject* parent = nullptr) : QObject(parent) {}
    static TextFitObject* create(QQmlEngine*, QJSEngine*) { return new TextFitObject; }

    Q_INVOKABLE QString middleElided(const QString& text, const QFont& font, qreal width, int maxLines) const {
        return TextFit::middleElided(text, font, width, maxLines);
    }
    Q_INVOKABLE qreal naturalWidth(const QString& text, const QFont& font) const {
        return TextFit::naturalWidth(text, font);
    }
    Q_INVOKABLE qreal widest(const QStringList& texts, const QFont& font) const { return TextFit::widest(texts, font); }
};

}  // namespace quorvel
