// A block of address space for an in-process cache: mapped without memory
// (a page takes memory when it is first written) and starting on a
// huge-page boundary. Once its owner uses it beyond its first 2 MiB (a large
// cache of a file this process holds alone), the whole block asks the system
// for huge pages, so that scattered look-ups in it meet few
// address-translation misses; a small cache keeps small pages and takes no
// more memory than it holds. Zero-filled; not copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

class HugeBlock {
public:
    static constexpr size_t HUGE_PAGE = size_t(2) << 20;
    static constexpr int COLLAPSE_ADVICE = 25;  // MADV_COLLAPSE (Linux 6.1)

    HugeBlock() = default;
    HugeBlock(const HugeBlock&) = delete;
    HugeBlock& operator=(const HugeBlock&) = delete;
    ~HugeBlock() { release(); }

    // bytes of zeros at data(); false (and no block) when the address space
    // cannot be had.
    bool reserve(size_t bytes) {
        release();
        if (bytes == 0) return false;
        size_t total = bytes + HUGE_PAGE;
        void* block = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (block == MAP_FAILED) return false;
        uintptr_t start = (reinterpret_cast<uintptr_t>(block) + HUGE_PAGE - 1) & ~uintptr_t(HUGE_PAGE - 1);
        block_ = block;
        total_ = total;
        bytes_ = bytes;
        data_ = reinterpret_cast<uint8_t*>(start);
        return true;
    }
    void release() {
        if (block_ != nullptr) ::munmap(block_, total_);
        block_ = nullptr;
        total_ = 0;
        bytes_ = 0;
        data_ = nullptr;
        whole_ = false;
    }
    // The block is used at offset: once that is past the first huge page,
    // the cache is large, and the block goes to huge pages (its first 2 MiB
    // collapsed from the small pages they have, once).
    void usedAt(size_t offset) {
        if (offset < HUGE_PAGE || whole_ || data_ == nullptr) return;
        whole_ = true;
        ::madvise(data_, bytes_, MADV_HUGEPAGE);
        ::madvise(data_, HUGE_PAGE, COLLAPSE_ADVICE);  // refused by older systems: small pages stay
    }
    uint8_t* data() const { return data_; }
    bool empty() const { return data_ == nullptr; }

private:
    void* block_ = nullptr;
    size_t total_ = 0;
    size_t bytes_ = 0;
    uint8_t* data_ = nullptr;
    bool whole_ = false;  // the first huge page asked for
};
