// Array<T>: the growable array used throughout the framework.
//
// Rule: an empty array gets room for 8 elements on the first insertion and
// doubles its capacity whenever it is full; it never shrinks until reset().
// Elements are moved with realloc, so T must be trivially copyable (plain
// structures, numbers and pointers; owners delete pointed-to objects).
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

template <typename T>
class Array {
    static_assert(std::is_trivially_copyable<T>::value, "Array holds trivially copyable elements");

public:
    Array() = default;
    ~Array() { std::free(list); }

    Array(const Array &other) { *this = other; }
    Array &operator=(const Array &other) {
        if (this != &other) {
            reset();
            if (other.count > 0) {
                reserveExactly(other.capacity);
                std::memcpy(static_cast<void *>(list), other.list, other.count * sizeof(T));
                count = other.count;
            }
        }
        return *this;
    }

    unsigned int getCount() const { return count; }
    unsigned int getCapacity() const { return capacity; }
    T *getArray() { return list; }
    const T *getArray() const { return list; }

    T &operator[](unsigned int index) { return list[index]; }
    const T &operator[](unsigned int index) const { return list[index]; }

    // Appends an element and returns its index.
    unsigned int add(const T &value) {
        if (count == capacity) grow();
        list[count] = value;
        return count++;
    }

    // Inserts before index (index == count appends); later elements move up.
    void insert(unsigned int index, const T &value) {
        if (index > count) index = count;
        if (count == capacity) grow();
        std::memmove(static_cast<void *>(list + index + 1), list + index, (count - index) * sizeof(T));
        list[index] = value;
        count++;
    }

    // Removes an element keeping the order of the others.
    void remove(unsigned int index) {
        if (index >= count) return;
        count--;
        std::memmove(static_cast<void *>(list + index), list + index + 1, (count - index) * sizeof(T));
    }

    // Removes an element by moving the last one into its place.
    void fastRemove(unsigned int index) {
        if (index >= count) return;
        list[index] = list[--count];
    }

    // Forgets the elements but keeps the buffer.
    void clear() { count = 0; }

    // Frees the buffer: the array is as new (capacity 0).
    void reset() {
        std::free(list);
        list = nullptr;
        count = capacity = 0;
    }

private:
    void grow() { reserveExactly(capacity == 0 ? 8 : capacity * 2); }

    void reserveExactly(unsigned int newCapacity) {
        void *p = std::realloc(static_cast<void *>(list), static_cast<size_t>(newCapacity) * sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        list = static_cast<T *>(p);
        capacity = newCapacity;
    }

    unsigned int capacity = 0;
    unsigned int count = 0;
    T *list = nullptr;
};
