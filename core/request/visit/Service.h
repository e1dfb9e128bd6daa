#pragma once
// What the getters of the visit, of IUtility and of the managers hand out: a service of the visit that may be gone.
// After Visit.ShutDown (a failed statement, a refused site, the end of the request) those getters give an empty
// handle, and a caller that goes on and calls a member through it (`->` or `*`) gets wq::Error 91 "Object
// variable not set" naming the service, which the page's handler answers as the error it is, in place of following
// a null pointer. A caller that tests for Nothing tests the handle as a bool (or against nullptr) first, as before.
//
// `Service<T>` holds the std::shared_ptr<T> and converts to it for callers that keep the object (kept that way it is
// unchecked again: keep the handle instead where the next line may meet an ended visit). `ServicePtr<T>` is the same
// for a service held by a plain pointer (the IUtility a manager was configured with), and converts to T*.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace wq {

// Raises error 91 naming the type of the service that is not there.
[[noreturn]] void RaiseServiceNotSet(const std::type_info& service);

template <class T> class Service {
public:
    using element_type = T;

    Service() noexcept = default;
    Service(std::nullptr_t) noexcept {}
    Service(std::shared_ptr<T> object) noexcept : object_(std::move(object)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Service(std::shared_ptr<U> object) noexcept : object_(std::move(object)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Service(Service<U> other) noexcept : object_(std::move(other).shared()) {}

    T* operator->() const { return &Checked(); }
    T& operator*() const { return Checked(); }
    explicit operator bool() const noexcept { return static_cast<bool>(object_); }

    // The raw form, for callers that keep it or test it.
    const std::shared_ptr<T>& shared() const& noexcept { return object_; }
    std::shared_ptr<T> shared() && noexcept { return std::move(object_); }
    T* get() const noexcept { return object_.get(); }
    void reset() noexcept { object_.reset(); }
    template <class U>
        requires std::is_convertible_v<T*, U*>
    operator std::shared_ptr<U>() const& noexcept {
        return object_;
    }
    template <class U>
        requires std::is_convertible_v<T*, U*>
    operator std::shared_ptr<U>() && noexcept {
        return std::move(object_);
    }

    friend bool operator==(const Service& service, std::nullptr_t) noexcept { return !service.object_; }
    template <class U> friend bool operator==(const Service& service, const std::shared_ptr<U>& other) noexcept {
        return service.object_ == other;
    }
    template <class U> friend bool operator==(const Service& service, const Service<U>& other) noexcept {
        return service.object_ == other.shared();
    }

private:
    T& Checked() const {
        if (!object_) {
            RaiseServiceNotSet(typeid(T));
        }
        return *object_;
    }

    std::shared_ptr<T> object_;
};

template <class T> class ServicePtr {
public:
    ServicePtr() noexcept = default;
    ServicePtr(std::nullptr_t) noexcept {}
    ServicePtr(T* object) noexcept : object_(object) {}

    T* operator->() const { return &Checked(); }
    T& operator*() const { return Checked(); }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // The raw form, for callers that pass it on or test it.
    T* get() const noexcept { return object_; }
    operator T*() const noexcept { return object_; }

    friend bool operator==(ServicePtr service, std::nullptr_t) noexcept { return service.object_ == nullptr; }

private:
    T& Checked() const {
        if (!object_) {
            RaiseServiceNotSet(typeid(T));
        }
        return *object_;
    }

    T* object_ = nullptr;
};

} // namespace wq
