/*
 * Maps a file and survives the bus fault raised when its pages vanish underneath the reader.
 * open() enters the mapping's address range in a fixed table of slots, which the process-wide
 * SIGBUS handler searches without locks. A fault inside a range is repaired in place and marked in
 * the slot, where changed() finds it. The destructor frees the slot for the next mapping.
 */
#include "platform/MappedFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace vx {
namespace {

// The mappings being read, for the handler of the fault a page past the end of a file cut short
// raises: it puts a page of zeros there, notes the fault and lets the read go on. Other faults go
// to the handler there was before (by default, the end of the process).
constexpr int kSlots = 32;
struct Slot {
    // Zero means the slot is free; the handler skips it.
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> faulted{false};
};
Slot slots[kSlots];
struct sigaction previousAction;
uintptr_t pageSize = 4096;

void onBusFault(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& s : slots) {
        const uintptr_t begin = s.begin.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= s.end.load(std::memory_order_acquire)) continue;
        // Rounded down to the page: with 4096-byte pages, a fault at 0x7345 replaces the page at
        // 0x7000.
        void* page = reinterpret_cast<void*>(at & ~(pageSize - 1));
        if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            s.faulted.store(true, std::memory_order_release);
            return;
        }
    }
    // SA_SIGINFO tells which of the two handler forms was installed, and so which arguments it
    // takes.
    if ((previousAction.sa_flags & SA_SIGINFO) && previousAction.sa_sigaction) {
        previousAction.sa_sigaction(signal, info, context);
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
    } else {
        ::signal(SIGBUS, SIG_DFL);  // the fault comes again, with the default action
    }
}

bool installGuard() {
    static const bool installed = [] {
        // Set before the handler is installed, since the handler computes page addresses from it.
        pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onBusFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &previousAction) == 0;
    }();
    return installed;
}

int takeSlot(uintptr_t begin, uintptr_t end) {
    for (int i = 0; i < kSlots; ++i) {
        uintptr_t none = 0;
        // The exchange succeeds only on a free slot, so two threads opening files at once can't
        // claim the same one.
        if (slots[i].begin.compare_exchange_strong(none, begin, std::memory_order_acq_rel)) {
            slots[i].faulted.store(false, std::memory_order_relaxed);
            slots[i].end.store(end, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

int64_t nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

}  // namespace

std::unique_ptr<MappedFile> MappedFile::open(const std::string& path) {
    if (!installGuard()) return nullptr;
    // O_NONBLOCK keeps the open of a FIFO with no writer from waiting; fstat() then refuses it by
    // its type.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return nullptr;
    }
    const auto size = static_cast<size_t>(st.st_size);
    // Rounded up to whole pages, so 5000 bytes map as 8192 with 4096-byte pages. The slot covers
    // this whole range, while bytes() ends at the real size.
    const size_t mapped = (size + pageSize - 1) & ~(pageSize - 1);
    void* data = ::mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const int slot = takeSlot(begin, begin + mapped);
    // All slots are taken when 32 mappings are alive; without one, a fault would not be repaired,
    // so the file isn't mapped.
    if (slot < 0) {
        ::munmap(data, mapped);
        ::close(fd);
        return nullptr;
    }
    ::madvise(data, mapped, MADV_SEQUENTIAL);
    std::unique_ptr<MappedFile> f(new MappedFile);
    f->fd_ = fd;
    f->data_ = static_cast<const uint8_t*>(data);
    f->size_ = size;
    f->mapped_ = mapped;
    f->slot_ = slot;
    f->told_ = f->data_;
    f->mtimeNs_ = nanoseconds(st.st_mtim);
    f->ctimeNs_ = nanoseconds(st.st_ctim);
    f->inode_ = st.st_ino;
    return f;
}

MappedFile::~MappedFile() {
    // The slot goes before the mapping: once unmapped, the addresses may be reused, and a fault
    // there must not be answered with zeros.
    slots[slot_].begin.store(0, std::memory_order_release);
    ::munmap(const_cast<uint8_t*>(data_), mapped_);
    ::close(fd_);
}

void MappedFile::readUpTo(const uint8_t* position) noexcept {
    if (position < data_ || position > data_ + size_) return;
    if (position < told_) {
        told_ = position;
        return;
    }
    // The start is rounded up and the end down, so that only pages lying wholly between go. With
    // 4096-byte pages, moving from offset 5000 to 13000 gives back 8192 to 12287.
    const auto from = (reinterpret_cast<uintptr_t>(told_) + pageSize - 1) & ~(pageSize - 1);
    const auto to = reinterpret_cast<uintptr_t>(position) & ~(pageSize - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    told_ = position;
}

bool MappedFile::changed() const noexcept {
    // A repaired fault settles it whatever fstat() says, because the reader may have seen zeros
    // that were never in the file.
    if (slots[slot_].faulted.load(std::memory_order_acquire)) return true;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return true;
    // The change time also moves when a writer sets the modification time back to its old value.
    return static_cast<size_t>(st.st_size) != size_ || nanoseconds(st.st_mtim) != mtimeNs_ ||
           nanoseconds(st.st_ctim) != ctimeNs_ || st.st_ino != inode_;
}

}  // namespace vx
