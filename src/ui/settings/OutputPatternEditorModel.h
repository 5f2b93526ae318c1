#pragma once

#include "OutputPathTemplate.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel {

// The file-organisation rows of Settings: a picker of the five ready-made
// patterns and "Custom…", the pattern field while a pattern of the user's own
// is edited, and an example path. The pattern itself lives elsewhere (the
// settings); the editor reads and writes it through the binding it is given and
// keeps only whether the user chose to edit a pattern of their own.
class OutputPatternEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Settings screen's model")
    Q_PROPERTY(QString pattern READ pattern WRITE setPattern NOTIFY patternChanged)
    // The five preset titles, then "Custom…"; the picker draws a divider above it.
    Q_PROPERTY(QStringList choiceLabels READ choiceLabels CONSTANT)
    Q_PROPERTY(int choiceIndex READ choiceIndex WRITE setChoiceIndex NOTIFY choiceChanged)
    Q_PROPERTY(bool isCustom READ isCustom NOTIFY choiceChanged)
    Q_PROPERTY(QString example READ example NOTIFY patternChanged)
    Q_PROPERTY(QString tokenHelp READ tokenHelp CONSTANT)

public:
    struct Binding {
        std::function<QString()> get;
        std::function<void(const QString&)> set;
    };
    using Clock = std::function<QDateTime()>;

    // `now` dates the example. The custom flag starts from the bound pattern.
    OutputPatternEditorModel(Binding binding, Clock now, QObject* parent = nullptr);

    QString pattern() const { return binding_.get(); }
    // Stored exactly as typed.
    void setPattern(const QString& pattern);

    static QStringList choiceLabels();
    static int customIndex() { return int(OutputPathTemplate::allPresets().size()); }
    // The chosen preset's position, or customIndex.
    int choiceIndex() const;
    // A preset stores its pattern at once; "Custom…" changes nothing stored.
    void setChoiceIndex(int index);
    bool isCustom() const { return isCustom_; }

    QString example() const { return example(pattern(), now_()); }
    static QString tokenHelp();

    // Shown anew: a pattern that equals a preset's shows as that preset again.
    void reset();
    // The bound pattern changed from outside.
    void notifyPatternChanged();

    static QString presetTitle(OutputPathTemplate::Preset preset);
    // The path a download made on `now` would get under `pattern` (trimmed;
    // "{title}" when blank), with sample facts.
    static QString example(const QString& pattern, const QDateTime& now);

signals:
    void patternChanged();
    void choiceChanged();

private:
    void setCustom(bool custom);

    Binding binding_;
    Clock now_;
    bool isCustom_ = false;
};

}  // namespace quorvel
