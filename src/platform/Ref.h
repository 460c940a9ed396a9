#pragma once
// Owning pointer for intrusively reference-counted objects.
#include <cstddef>
#include <functional>
#include <utility>

namespace vx {

template <class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    // Taking a raw pointer retains it: the count lives in the object, so any raw link can be promoted.
    Ref(T* p) noexcept : p_(p) { if (p_) p_->retain(); }
    Ref(const Ref& o) noexcept : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) noexcept : Ref(o.get()) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& o) noexcept : p_(o.leak()) {}
    ~Ref() { if (p_) p_->release(); }

    Ref& operator=(Ref o) noexcept { std::swap(p_, o.p_); return *this; }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    operator T*() const noexcept { return p_; }

    // Gives up ownership without releasing.
    T* leak() noexcept { return std::exchange(p_, nullptr); }
    // Wraps a pointer whose +1 count is already owned by the caller.
    static Ref adopt(T* p) noexcept { Ref r; r.p_ = p; return r; }

private:
    T* p_ = nullptr;
};

template <class T, class... A>
Ref<T> make(A&&... a) {
    return Ref<T>(new T(std::forward<A>(a)...));
}

}  // namespace vx

template <class T>
struct std::hash<vx::Ref<T>> {
    size_t operator()(const vx::Ref<T>& r) const noexcept { return std::hash<T*>()(r.get()); }
};
