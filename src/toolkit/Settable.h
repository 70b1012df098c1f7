#pragma once
// A settable wraps one animatable property of one target in a Get and a Set,
// so the tween tasks are written once per value type and know nothing of
// what they animate. The engine's nodes get their settables from the app's
// adapters; the toolkit itself offers plain forms over functions and fields.

#include <functional>
#include <memory>
#include <utility>

#include "toolkit/Lifetime.h"

namespace Uif::Settables {

template <class T>
class ISettable {
public:
    virtual ~ISettable() = default;
    virtual T Get() = 0;
    virtual void Set(const T& value) = 0;
    // A settable kept as a component (MultiGraphicColorSettable) may go
    // while tweens still borrow it.
    Lifetime lifetime;
};

// A settable of one property of a borrowed target. A target that carries a
// Lifetime is held weakly: once it is destroyed, Get and Set throw, which ends
// only the animation sequence that used it (the manager logs it). Any other
// target must outlive the settable.
template <class TTarget, class TValue>
class Settable : public ISettable<TValue> {
public:
    explicit Settable(TTarget& settableTarget) : target(settableTarget) {}

    TTarget& Target(const char* what = "the animated object") const {
        if constexpr (Tracked<TTarget>) {
            return target.Checked(what);
        } else {
            return target;
        }
    }

    typename BorrowOf<TTarget>::Reference target;
};

// Get and Set as two functions (a lambda pair over any property).
template <class T>
class FunctionSettable final : public ISettable<T> {
public:
    FunctionSettable(std::function<T()> getter, std::function<void(const T&)> setter)
        : get_(std::move(getter)), set_(std::move(setter)) {}
    T Get() override { return get_(); }
    void Set(const T& value) override { set_(value); }

private:
    std::function<T()> get_;
    std::function<void(const T&)> set_;
};

// A plain variable as a settable.
template <class T>
class FieldSettable final : public Settable<T, T> {
public:
    using Settable<T, T>::Settable;
    T Get() override { return this->target; }
    void Set(const T& value) override { this->target = value; }
};

// Forwards to a settable owned elsewhere (a component such as
// MultiGraphicColorSettable), for tasks that take ownership of their settable;
// throws once that settable is gone.
template <class T>
class BorrowedSettable final : public Settable<ISettable<T>, T> {
public:
    using Settable<ISettable<T>, T>::Settable;
    T Get() override { return this->Target("the borrowed settable").Get(); }
    void Set(const T& value) override { this->Target("the borrowed settable").Set(value); }
};

template <class T>
std::unique_ptr<ISettable<T>> MakeSettable(std::function<T()> getter, std::function<void(const T&)> setter) {
    return std::make_unique<FunctionSettable<T>>(std::move(getter), std::move(setter));
}

template <class T>
std::unique_ptr<ISettable<T>> MakeFieldSettable(T& field) {
    return std::make_unique<FieldSettable<T>>(field);
}

template <class T>
std::unique_ptr<ISettable<T>> Borrow(ISettable<T>& settable) {
    return std::make_unique<BorrowedSettable<T>>(settable);
}

}  // namespace Uif::Settables
