#pragma once
// Weak references to objects of the user interface. An object that others may
// point at for longer than it lives (a node part that a tween animates, a text
// that a late translation fills, a control a binding listens to) carries a
// `Lifetime lifetime;` member; whoever keeps pointing at it holds a WeakRef,
// which reads as gone once the object is destroyed.
//
//   Uif::WeakRef<Engine::Text> label(*node.text);
//   ...
//   if (Engine::Text* t = label.Get()) t->text = answer;  // dropped when gone
//
// Main thread only: the check and the use are not atomic together.

#include <concepts>
#include <memory>
#include <stdexcept>
#include <string>

namespace Uif {

class Lifetime {
public:
    Lifetime() = default;
    // A copy is another object: it is watched on its own, and assigning
    // values leaves an object the same object.
    Lifetime(const Lifetime&) noexcept {}
    Lifetime& operator=(const Lifetime&) noexcept { return *this; }
    ~Lifetime() = default;

    // Made on first use, so objects nobody watches cost no allocation.
    std::weak_ptr<const void> Watch() const {
        if (!token_) token_ = std::make_shared<char>(0);
        return token_;
    }

private:
    mutable std::shared_ptr<const void> token_;
};

template <class T>
concept Tracked = requires(const T& object) {
    { object.lifetime.Watch() } -> std::same_as<std::weak_ptr<const void>>;
};

template <Tracked T>
class WeakRef {
public:
    WeakRef() = default;
    explicit WeakRef(T& object) : object_(&object), alive_(object.lifetime.Watch()) {}
    // From a pointer that may be null (lists of borrowed objects).
    WeakRef(T* object) : object_(object) {
        if (object != nullptr) alive_ = object->lifetime.Watch();
    }

    // The object, or null once it is destroyed.
    T* Get() const { return alive_.expired() ? nullptr : object_; }
    explicit operator bool() const { return Get() != nullptr; }
    // The object, or throws std::runtime_error saying that `what` no longer exists.
    T& Checked(const char* what) const {
        T* object = Get();
        if (object == nullptr) throw std::runtime_error(std::string(what) + " no longer exists");
        return *object;
    }
    // Identity, for handles and comparisons; never dereference it.
    const T* Address() const { return object_; }

private:
    T* object_ = nullptr;
    std::weak_ptr<const void> alive_;
};

// How to keep a borrowed T: weakly when it carries a Lifetime, else as a
// reference (or pointer) that its owner keeps valid.
template <class T>
struct BorrowOf {
    using Reference = T&;
    using Pointer = T*;
};
template <Tracked T>
struct BorrowOf<T> {
    using Reference = WeakRef<T>;
    using Pointer = WeakRef<T>;
};

}  // namespace Uif
