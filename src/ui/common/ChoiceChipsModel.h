#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace quorvel {

// One row of single-choice chips (the qualities, the audio formats): each
// chip's label, whether it is the chosen one and its hover help.
class ChoiceChipsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen's model.")

public:
    enum Role { LabelRole = Qt::UserRole + 1, SelectedRole, HelpRole };
    Q_ENUM(Role)

    struct Chip {
        QString key;  // what the chip stands for; the same key is the same chip
        QString label;
        bool selected = false;
        QString help;
        bool operator==(const Chip&) const = default;
    };

    explicit ChoiceChipsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Chip>& chips() const { return chips_; }
    // New chips are laid out anew; the same chips repaint only what changed.
    void setChips(const QList<Chip>& chips);

    // A click on the chip of `row`.
    Q_INVOKABLE void choose(int row);

signals:
    void chosen(int row);

private:
    QList<Chip> chips_;
};

}  // namespace quorvel
