// Root of the engine classes: an intrusive reference count shared by Ref holders.
#pragma once

#include <cstdint>
#include <utility>

class Object {
public:
    Object() = default;
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void addReference() { ++references; }
    // Drops one reference; destroys the object when none is left.
    void release()
    {
        if (--references <= 0)
            delete this;
    }
    int32_t referenceCount() const { return references; }

private:
    // Plain integer: the engine runs on one thread.
    int32_t references = 0;
};

// A counted reference to an Object: storing one increments the count,
// releasing it decrements the count and destroys the object at zero.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* object) : pointer(object) { acquire(); }
    Ref(const Ref& other) : pointer(other.pointer) { acquire(); }
    Ref(Ref&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& other) : pointer(other.get()) { acquire(); }
    ~Ref() { reset(); }

    Ref& operator=(const Ref& other)
    {
        Ref copy(other);
        std::swap(pointer, copy.pointer);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other) {
            reset();
            pointer = std::exchange(other.pointer, nullptr);
        }
        return *this;
    }

    void reset()
    {
        // Named in full: a class may have a release of its own (the post
        // engines drop their GL resources by that name).
        if (T* old = std::exchange(pointer, nullptr))
            old->Object::release();
    }

    T* get() const { return pointer; }
    T* operator->() const { return pointer; }
    T& operator*() const { return *pointer; }
    explicit operator bool() const { return pointer != nullptr; }
    bool operator==(const Ref& other) const { return pointer == other.pointer; }

private:
    void acquire()
    {
        if (pointer)
            pointer->addReference();
    }

    T* pointer = nullptr;
};
