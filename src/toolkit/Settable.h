#pragma once
// A settable wraps one animatable property of one target in a Get and a Set,
// so the tween tasks are written once per value type and know nothing of
// what they animate. The engine's nodes get their settables from the app's
// adapters; the toolkit itself offers plain forms over functions and fields.

#include <functional>
#include <memory>
#include <utility>

namespace Uif::Settables {

template <class T>
class ISettable {
public:
    virtual ~ISettable() = default;
    virtual T Get() = 0;
    virtual void Set(const T& value) = 0;
};

// A settable of one property of a borrowed target, which must outlive it.
template <class TTarget, class TValue>
class Settable : public ISettable<TValue> {
public:
    explicit Settable(TTarget& settableTarget) : target(settableTarget) {}
    TTarget& target;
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
// MultiGraphicColorSettable), for tasks that take ownership of their settable.
template <class T>
class BorrowedSettable final : public Settable<ISettable<T>, T> {
public:
    using Settable<ISettable<T>, T>::Settable;
    T Get() override { return this->target.Get(); }
    void Set(const T& value) override { this->target.Set(value); }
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
