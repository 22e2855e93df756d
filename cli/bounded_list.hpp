// A list whose room is taken once, for at most as many items as the
// command line has words: inside the list itself for the few that a
// command line almost always has, so that nothing is allocated then, and
// from the heap beyond that.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

template <typename T, std::size_t room_inside = 16> class bounded_list {
  public:
    // Room for `most` items; has_room() tells whether it could be had.
    explicit bounded_list(std::size_t most)
    {
        if (most > room_inside) {
            heap_.reset(new (std::nothrow) T[most]);
            items_ = heap_.get();
        }
    }
    bounded_list(bounded_list &&other) noexcept { *this = std::move(other); }
    bounded_list &operator=(bounded_list &&other) noexcept
    {
        for (std::size_t i = 0; i < room_inside; ++i)
            inside_[i] = std::move(other.inside_[i]);
        heap_ = std::move(other.heap_);
        items_ = heap_ ? heap_.get() : inside_;
        if (!other.items_)
            items_ = nullptr;
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    bool has_room() const { return items_ != nullptr; }
    // Adds `item`; there must be room for it.
    void push_back(T item) { items_[size_++] = std::move(item); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T &operator[](std::size_t i) const { return items_[i]; }
    T &operator[](std::size_t i) { return items_[i]; }
    T &back() { return items_[size_ - 1]; }
    const T *data() const { return items_; }
    T *data() { return items_; }
    const T *begin() const { return items_; }
    const T *end() const { return items_ + size_; }
    T *begin() { return items_; }
    T *end() { return items_ + size_; }

  private:
    T inside_[room_inside]{};
    std::unique_ptr<T[]> heap_;
    T *items_ = inside_;
    std::size_t size_ = 0;
};
