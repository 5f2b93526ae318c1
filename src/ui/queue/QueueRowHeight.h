#pragma once

#include "QueueScreenModel.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

namespace quorvel {

// The height of one Queue row while the pointer rests over the list, so that
// a change of what a row shows never moves what lies under the pointer (a
// click meant for one row's button must not land on another's). When what a
// row shows changes, a row above the pointer's row keeps its height (what no
// longer fits is clipped) and the pointer's row keeps at least its height;
// rows below it move nothing under the pointer and take their own height.
// A held height lasts only while the pointer rests on the row it was on when
// the change came: once the pointer moves to another row, past the last one
// or off the list, every row takes its own height again, so no row keeps room
// it no longer needs. The head of a row (title, link, status line) keeps one
// height through every status; only the explanations under it come and go.
class QueueRowHeight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The screen that says when a row's content is about to change.
    Q_PROPERTY(quorvel::QueueScreenModel* screen READ screen WRITE setScreen NOTIFY inputsChanged)
    Q_PROPERTY(QString itemId READ itemId WRITE setItemId NOTIFY inputsChanged)
    Q_PROPERTY(int row READ row WRITE setRow NOTIFY inputsChanged)
    // The row under the pointer; -1 when the pointer is not over the list.
    Q_PROPERTY(int pointerRow READ pointerRow WRITE setPointerRow NOTIFY inputsChanged)
    // What the row's content asks for.
    Q_PROPERTY(qreal natural READ natural WRITE setNatural NOTIFY inputsChanged)
    Q_PROPERTY(qreal height READ height NOTIFY heightChanged)
    // The content is taller than the row is given.
    Q_PROPERTY(bool clipped READ clipped NOTIFY heightChanged)

public:
    enum class Hold { none, keep, noShrink };
    // What a change of the row's content may do to its height.
    static Hold holdFor(int row, int pointerRow);

    explicit QueueRowHeight(QObject* parent = nullptr);

    QueueScreenModel* screen() const { return screen_; }
    void setScreen(QueueScreenModel* screen);
    QString itemId() const { return itemId_; }
    void setItemId(const QString& id);
    int row() const { return row_; }
    void setRow(int row);
    int pointerRow() const { return pointerRow_; }
    void setPointerRow(int row);
    qreal natural() const { return natural_; }
    void setNatural(qreal height);
    qreal height() const { return height_; }
    bool clipped() const { return clipped_; }

    // What the row shows is about to change; called before its content does.
    void contentChanging();

signals:
    void inputsChanged();
    void heightChanged();

private:
    void update();

    QPointer<QueueScreenModel> screen_;
    QMetaObject::Connection changing_;
    QString itemId_;
    int row_ = -1;
    int pointerRow_ = -1;
    qreal natural_ = 0;
    qreal height_ = 0;
    bool clipped_ = false;
    bool holding_ = false;
};

}  // namespace quorvel
