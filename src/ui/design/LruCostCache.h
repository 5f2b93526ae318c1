#pragma once

#include <QHash>
#include <QtGlobal>

#include <list>
#include <optional>
#include <utility>

namespace quorvel {

// Values under a count and a total cost, least recently used out first; both
// reads and stores count as uses. Not thread-safe: its owner serialises it.
template <class Key, class Value>
class LruCostCache {
public:
    LruCostCache(int countLimit, qint64 costLimit) : countLimit_(countLimit), costLimit_(costLimit) {}

    // The value, now the most recently used.
    std::optional<Value> value(const Key& key) {
        const auto found = entries_.find(key);
        if (found == entries_.end()) return std::nullopt;
        touch(found->position);
        return found->value;
    }

    // Stores the value (replacing one under the same key) unless its cost
    // alone is beyond the cost limit, then evicts from the least recent end
    // until both limits hold again.
    void insert(const Key& key, Value value, qint64 cost) {
        if (cost > costLimit_) return;
        const auto found = entries_.find(key);
        if (found != entries_.end()) {
            totalCost_ -= found->cost;
            found->value = std::move(value);
            found->cost = cost;
            touch(found->position);
        } else {
            order_.push_back(key);
            entries_.insert(key, Entry{std::move(value), cost, std::prev(order_.end())});
        }
        totalCost_ += cost;
        while ((static_cast<qsizetype>(order_.size()) > countLimit_ || totalCost_ > costLimit_) && !order_.empty()) {
            const auto oldest = entries_.find(order_.front());
            totalCost_ -= oldest->cost;
            entries_.erase(oldest);
            order_.pop_front();
        }
    }

    bool contains(const Key& key) const { return entries_.contains(key); }
    int count() const { return static_cast<int>(entries_.size()); }
    qint64 totalCost() const { return totalCost_; }
    // Least recently used first.
    const std::list<Key>& order() const { return order_; }

private:
    struct Entry {
        Value value;
        qint64 cost;
        typename std::list<Key>::iterator position;
    };

    void touch(typename std::list<Key>::iterator position) { order_.splice(order_.end(), order_, position); }

    const int countLimit_;
    const qint64 costLimit_;
    std::list<Key> order_;
    QHash<Key, Entry> entries_;
    qint64 totalCost_ = 0;
};

}  // namespace quorvel
