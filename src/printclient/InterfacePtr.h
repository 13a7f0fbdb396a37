#pragma once
// An owning reference to a reference-counted object (AddRef/Release), as the print interfaces are.
#include <utility>

template <class T>
class TInterfacePtr {
public:
    TInterfacePtr() = default;
    // Takes over a reference the caller already holds (a new object, or one handed out by a factory).
    static TInterfacePtr Adopt(T* p) {
        TInterfacePtr r;
        r.p_ = p;
        return r;
    }
    TInterfacePtr(T* p) : p_(p) {   // adds a reference of its own
        if (p_) p_->AddRef();
    }
    TInterfacePtr(const TInterfacePtr& o) : TInterfacePtr(o.p_) {}
    TInterfacePtr(TInterfacePtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    TInterfacePtr& operator=(TInterfacePtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~TInterfacePtr() { Reset(); }

    void Reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};
