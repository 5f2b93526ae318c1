/*
 * Turns the height a row's content asks for into the height the row gets, which stays at its old
 * value while a hold lasts. The setters store an input and mostly finish in update(), the one
 * place that writes height_. A hold begins in contentChanging(), which has to run before the new
 * natural height arrives, because update() then compares that against the old height_.
 */
#include "QueueRowHeight.h"

#include "AppViewModel.h"
#include "DownloadEngine.h"

#include <algorithm>

namespace quorvel {

// With the pointer on row 3, rows 0 to 2 keep their height, row 3 may only grow and row 4 is free.
QueueRowHeight::Hold QueueRowHeight::holdFor(int row, int pointerRow) {
    if (pointerRow < 0 || row < 0 || row > pointerRow) return Hold::none;
    return row < pointerRow ? Hold::keep : Hold::noShrink;
}

QueueRowHeight::QueueRowHeight(QObject* parent) : QObject(parent) {}

void QueueRowHeight::setScreen(QueueScreenModel* screen) {
    if (screen == screen_) return;
    disconnect(changing_);
    screen_ = screen;
    if (screen)
        changing_ = connect(screen, &QueueScreenModel::rowContentChanging, this, [this](const QString& id) {
            if (id == itemId_) contentChanging();
        });
    emit inputsChanged();
}

void QueueRowHeight::setItemId(const QString& id) {
    if (id == itemId_) return;
    // Another item: nothing of the last one's height is held for it.
    itemId_ = id;
    holding_ = false;
    emit inputsChanged();
    update();
}

void QueueRowHeight::setRow(int row) {
    if (row == row_) return;
    row_ = row;
    emit inputsChanged();
    update();
}

void QueueRowHeight::setPointerRow(int row) {
    if (row == pointerRow_) return;
    // The pointer has moved on: nothing it rested on needs holding now.
    holding_ = false;
    pointerRow_ = row;
    emit inputsChanged();
    update();
}

void QueueRowHeight::setNatural(qreal height) {
    if (height == natural_) return;
    natural_ = height;
    emit inputsChanged();
    update();
}

void QueueRowHeight::contentChanging() {
    if (holdFor(row_, pointerRow_) != Hold::none) holding_ = true;
}

void QueueRowHeight::update() {
    const Hold hold = holdFor(row_, pointerRow_);
    if (hold == Hold::none) holding_ = false;
    // At height 80, a natural 120 on a kept row stays 80 and is clipped; on the pointer's row it
    // becomes 120, while a natural 60 there stays 80.
    const qreal next = !holding_ ? natural_ : hold == Hold::keep ? height_ : std::max(height_, natural_);
    const bool clips = next < natural_;
    if (next == height_ && clips == clipped_) return;
    height_ = next;
    clipped_ = clips;
    emit heightChanged();
}

}  // namespace quorvel
