// monotone_queue.hpp - MonotoneQueue: the best of a sliding window, in amortised O(1).
//
// A ring of at most N indices, best at the front. Entries enter at the back, and each
// entry removes from the back every one it beats first: what it beats can never again be
// the best of a window that holds it. Entries leave at the front once the window has
// moved past them. So every index enters and leaves once, and the front is always the
// best of the window. The caller keeps the values; the queue holds their indices.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace zxsqz::detail {

template <std::size_t N>
class MonotoneQueue {
  public:
    bool empty() const { return size_ == 0; }
    std::uint32_t front() const {
        assert(size_ > 0);
        return ring_[head_];
    }

    void clear() { head_ = size_ = 0; }

    // Removes from the back every entry e with beaten(e), then appends i. The caller
    // keeps the window narrower than N entries.
    template <class Beaten>
    void push(std::uint32_t i, Beaten beaten) {
        while (size_ > 0 && beaten(ring_[(head_ + size_ - 1) % N])) --size_;
        assert(size_ < N);
        ring_[(head_ + size_) % N] = i;
        ++size_;
    }

    // Removes from the front every entry e with gone(e): those the window has left.
    template <class Gone>
    void drop_front(Gone gone) {
        while (size_ > 0 && gone(ring_[head_])) {
            head_ = (head_ + 1) % N;
            --size_;
        }
    }

  private:
    std::uint32_t ring_[N];
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace zxsqz::detail
