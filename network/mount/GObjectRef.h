#pragma once

#include <glib-object.h>

#include <utility>

// Owns one reference to a GObject (a GFile, GMount, GMountOperation, the volume monitor) and
// drops it on destruction. `adopt` takes over a reference the caller owns; `share` adds one.
// Move-only.
template <typename T> class GObjectRef {
public:
    GObjectRef() = default;
    static GObjectRef adopt(T* object) {
        GObjectRef ref;
        ref.m_object = object;
        return ref;
    }
    static GObjectRef share(T* object) {
        GObjectRef ref;
        ref.m_object = object ? static_cast<T*>(g_object_ref(object)) : nullptr;
        return ref;
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    GObjectRef(GObjectRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)) {}
    GObjectRef& operator=(GObjectRef&& other) noexcept {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    ~GObjectRef() { reset(); }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void reset() {
        if (m_object)
            g_object_unref(m_object);
        m_object = nullptr;
    }

private:
    T* m_object = nullptr;
};
