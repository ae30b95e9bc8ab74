#pragma once
// Where a display's finished pictures live. Ordinary memory, unless the
// front end gives the display a source of its own, such as memory it shares
// with its display server, so that a picture reaches the screen without
// being copied once more. The pixels of a frame carry their source with
// them (a frame's pixels are handed between the renderer and the front end
// by swapping), and a source outlives every frame made from it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace zr {

class FramePixelMemory {
  public:
    virtual ~FramePixelMemory() = default;
    // At least `bytes`, aligned to a page, or null: ordinary memory then.
    virtual void* Allocate(size_t bytes) = 0;
    // Gives back what Allocate gave; false when `p` did not come from here.
    virtual bool Free(void* p, size_t bytes) = 0;
};

// A vector's allocator drawing from a FramePixelMemory (null: ordinary
// memory). The source moves with the pixels when frames swap them.
template <typename T>
class FramePixelAllocator {
  public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    FramePixelAllocator() = default;
    explicit FramePixelAllocator(FramePixelMemory* source) : m_source(source) {}
    template <typename U>
    FramePixelAllocator(const FramePixelAllocator<U>& other) : m_source(other.Source()) {}

    T* allocate(size_t n) {
        if (m_source)
            if (void* p = m_source->Allocate(n * sizeof(T))) return static_cast<T*>(p);
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) {
        if (m_source && m_source->Free(p, n * sizeof(T))) return;
        std::allocator<T>().deallocate(p, n);
    }
    FramePixelMemory* Source() const { return m_source; }

    template <typename U>
    bool operator==(const FramePixelAllocator<U>& other) const {
        return m_source == other.Source();
    }

  private:
    FramePixelMemory* m_source = nullptr;
};

// The BGRA pixels of a display frame.
using FramePixels = std::vector<uint32_t, FramePixelAllocator<uint32_t>>;

}  // namespace zr
