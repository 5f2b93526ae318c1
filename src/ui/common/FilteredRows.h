#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

namespace quorvel {

// The ids of the rows a model lists, and the row-level announcements that keep
// its views in step as they change: a row that goes is removed where it is,
// newcomers are inserted where they belong, and a new search or sort is one
// change of layout. The owning model keeps what each row shows, by id, and
// names this class its friend so that it may announce the changes.
template <typename Model>
class FilteredRows {
public:
    explicit FilteredRows(Model* model) : model_(model) {}

    const QList<QUuid>& ids() const { return ids_; }
    qsizetype size() const { return ids_.size(); }
    bool isEmpty() const { return ids_.isEmpty(); }
    const QUuid& at(qsizetype row) const { return ids_.at(row); }
    int rowOf(const QUuid& id) const { return int(ids_.indexOf(id)); }

    // Brings the rows in line with `wanted`, listed in its source's order: the
    // rows that go leave one run of neighbours at a time, and what stays keeps
    // its order, so newcomers merge in between. Should the source have
    // reordered what stays, every row leaves and the wanted ones come anew;
    // returns whether that happened.
    bool sync(const QList<QUuid>& wanted) {
        removeIds(QSet<QUuid>(ids_.cbegin(), ids_.cend()) - QSet<QUuid>(wanted.cbegin(), wanted.cend()));
        const QSet<QUuid> staying(ids_.cbegin(), ids_.cend());
        qsizetype at = 0;
        qsizetype next = 0;
        while (next < wanted.size()) {
            if (at < ids_.size() && ids_[at] == wanted[next]) {
                ++at;
                ++next;
                continue;
            }
            if (staying.contains(wanted[next])) {
                clear();
                sync(wanted);
                return true;
            }
            qsizetype end = next;
            while (end < wanted.size() && !staying.contains(wanted[end])) ++end;
            model_->beginInsertRows({}, int(at), int(at + (end - next) - 1));
            for (qsizetype i = next; i < end; ++i) ids_.insert(at + (i - next), wanted[i]);
            model_->endInsertRows();
            at += end - next;
            next = end;
        }
        return false;
    }

    void clear() {
        if (ids_.isEmpty()) return;
        model_->beginRemoveRows({}, 0, int(ids_.size()) - 1);
        ids_.clear();
        model_->endRemoveRows();
    }

    // From the back, so that the rows before keep their numbers.
    void removeIds(const QSet<QUuid>& gone) {
        qsizetype row = ids_.size();
        while (row > 0) {
            --row;
            if (!gone.contains(ids_[row])) continue;
            qsizetype first = row;
            while (first > 0 && gone.contains(ids_[first - 1])) --first;
            model_->beginRemoveRows({}, int(first), int(row));
            ids_.remove(first, row - first + 1);
            model_->endRemoveRows();
            row = first;
        }
    }

    void insertAt(int row, const QUuid& id) {
        model_->beginInsertRows({}, row, row);
        ids_.insert(row, id);
        model_->endInsertRows();
    }

    void removeAt(int row) {
        model_->beginRemoveRows({}, row, row);
        ids_.remove(row);
        model_->endRemoveRows();
    }

    // Other rows, or the same in another order, as one change of layout: a view
    // keeps the delegates it has and refills them. A change of layout keeps the
    // number of rows (views take it for the same rows moved about, and keep
    // their length), so rows first leave at the end or come there.
    void relayout(QList<QUuid> ids) {
        if (ids.size() < ids_.size()) {
            model_->beginRemoveRows({}, int(ids.size()), int(ids_.size()) - 1);
            ids_.resize(ids.size());
            model_->endRemoveRows();
        } else if (ids.size() > ids_.size()) {
            const qsizetype from = ids_.size();
            model_->beginInsertRows({}, int(from), int(ids.size()) - 1);
            ids_.append(ids.mid(from));
            model_->endInsertRows();
        }
        emit model_->layoutAboutToBeChanged();
        QHash<QUuid, int> newRow;
        newRow.reserve(ids.size());
        for (int row = 0; row < ids.size(); ++row) newRow.insert(ids[row], row);
        const QModelIndexList before = model_->persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before) {
            const int row = newRow.value(ids_.value(index.row()), -1);
            after.append(row < 0 ? QModelIndex() : model_->index(row, index.column()));
        }
        ids_ = std::move(ids);
        model_->changePersistentIndexList(before, after);
        emit model_->layoutChanged();
    }

    // Within a reset the owning model has begun.
    void replace(QList<QUuid> ids) { ids_ = std::move(ids); }

private:
    Model* model_;
    QList<QUuid> ids_;
};

}  // namespace quorvel
