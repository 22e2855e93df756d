// A list whose room is taken once, for at most as many items as the
// command line has words: inside the list itself for the few that a
// command line almost always has, so that nothing is allocated then, and
// from the heap beyond that.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <utility>

template <typename T, std::size_t room_inside = 16> class bounded_list {
  public:
    // Room for `most` items; has_room() tells whether it could be had.
    // The room comes from malloc, which says so when there is none: a
    // nothrow new throws and catches inside, and with no memory left for
    // the exception either, it ends the program.
    explicit bounded_list(std::size_t most)
    {
        if (most > room_inside) {
            if (void *room = std::malloc(sizeof(T) * most)) {
                T *items = static_cast<T *>(room);
                std::uninitialized_value_construct_n(items, most);
                heap_.reset(items);
                heap_.get_deleter().count = most;
            }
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
    // Adds `item`, where there is room for it: a list that got none
    // stays empty.
    void push_back(T item)
    {
        if (items_)
            items_[size_++] = std::move(item);
    }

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
    struct freed {
        std::size_t count = 0;
        void operator()(T *items) const
        {
            std::destroy_n(items, count);
            std::free(items);
        }
    };
    T inside_[room_inside]{};
    std::unique_ptr<T[], freed> heap_;
    T *items_ = inside_;
    std::size_t size_ = 0;
};
