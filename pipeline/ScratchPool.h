/* A pool of scratch sets kept between frames, so that a run of frames of one size allocates once.
 *
 * Set is whatever one frame needs (a few images, a few device buffers), movable and owning what it
 * holds; Key is its size, ordered by operator<. A set of key k fits a request for need when !(k < need). The rules:
 *   - acquire() hands out the smallest idle set that fits, or makes a new one when none does;
 *   - release() puts a set back; at most kMaxIdle sets stay idle, and when there are more the
 *     smallest idle ones are destroyed first (a bigger set still serves every smaller frame).
 * Sets are made and destroyed outside the lock, so a slow allocation holds up no other thread.
 *
 * The pool keeps what a set held: a set comes back with the pixels of whatever frame used it last.
 * Users must write every value they read in a frame before reading it, never rely on zeros.
 */
#ifndef LUMBRA_PIPELINE_SCRATCH_POOL_H
#define LUMBRA_PIPELINE_SCRATCH_POOL_H

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace lumbra::pipeline {

template <class Set, class Key = std::size_t>
class ScratchPool {
public:
    static constexpr std::size_t kMaxIdle = 2;

    ScratchPool() { idle_.reserve(kMaxIdle + 1); }
    ScratchPool(const ScratchPool&) = delete;
    ScratchPool& operator=(const ScratchPool&) = delete;

    // One set out of the pool, with the size it was made for (at least the size asked for).
    struct Item {
        Key key;
        Set set;
    };

    // The smallest idle set whose key fits need; otherwise make(need), which returns a Set made for
    // exactly need (and may throw: nothing in the pool changes then).
    template <class Make>
    Item acquire(const Key& need, Make&& make)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::size_t best = idle_.size();
            for (std::size_t i = 0; i < idle_.size(); ++i) {
                if (idle_[i].key < need)
                    continue;
                if (best == idle_.size() || idle_[i].key < idle_[best].key)
                    best = i;
            }
            if (best != idle_.size()) {
                Item item = std::move(idle_[best]);
                idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(best));
                return item;
            }
        }
        return Item{need, make(need)};
    }

    // Puts item back among the idle sets; when that makes more than kMaxIdle, the smallest idle set
    // (which may be this one) is destroyed.
    void release(Item item)
    {
        std::optional<Item> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            idle_.push_back(std::move(item));  // never reallocates: capacity is kMaxIdle + 1
            if (idle_.size() > kMaxIdle) {
                std::size_t smallest = 0;
                for (std::size_t i = 1; i < idle_.size(); ++i)
                    if (idle_[i].key < idle_[smallest].key)
                        smallest = i;
                dropped.emplace(std::move(idle_[smallest]));
                idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(smallest));
            }
        }
        // The dropped set is destroyed here, after the lock.
    }

    // Destroys every idle set (sets handed out are not affected and may still be released).
    void clear()
    {
        std::vector<Item> dropped;
        dropped.reserve(kMaxIdle + 1);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (Item& item : idle_)
                dropped.push_back(std::move(item));
            idle_.clear();  // keeps the capacity release() counts on
        }
    }

    // The keys of the idle sets, in no particular order (for tests and diagnostics).
    std::vector<Key> idleKeys() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Key> keys;
        keys.reserve(idle_.size());
        for (const Item& item : idle_)
            keys.push_back(item.key);
        return keys;
    }

    // Calls visit(key, set) for every idle set, under the pool's lock (for tests and diagnostics:
    // visit must not call back into the pool).
    template <class Visit>
    void visitIdle(Visit&& visit) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Item& item : idle_)
            visit(item.key, item.set);
    }

    // A set held for one scope: acquired on construction, released when the lease ends.
    class Lease {
    public:
        template <class Make>
        Lease(ScratchPool& pool, const Key& need, Make&& make) : pool_(pool), item_(pool.acquire(need, make))
        {
        }
        ~Lease() { pool_.release(std::move(item_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        Set& set() { return item_.set; }
        const Key& key() const { return item_.key; }

    private:
        ScratchPool& pool_;
        Item item_;
    };

private:
    mutable std::mutex mutex_;
    std::vector<Item> idle_;
};

}  // namespace lumbra::pipeline

#endif
