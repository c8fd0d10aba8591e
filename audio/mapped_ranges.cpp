#include "audio/mapped_ranges.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace {

struct Slot {
  // 0 when free. A slot is claimed by setting begin, then end; a handler
  // that sees end 0 treats it as free.
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
};
constexpr int kSlots = 64;
Slot g_slots[kSlots];
struct sigaction g_previous;
// Read once before the handler is installed (sysconf is not safe in it).
std::uintptr_t g_pageSize = 4096;

// Hands the signal to the handler that was there before ours.
void ToPrevious(int sig, siginfo_t* info, void* context, bool fault) {
  if (g_previous.sa_flags & SA_SIGINFO) {
    if (g_previous.sa_sigaction) {
      g_previous.sa_sigaction(sig, info, context);
      return;
    }
  } else if (g_previous.sa_handler == SIG_IGN) {
    // Ignored as before; a fault cannot be ignored: it ends the program.
    if (!fault) return;
  } else if (g_previous.sa_handler != SIG_DFL) {
    g_previous.sa_handler(sig);
    return;
  }
  // The default action, which ends the program. A fault raises itself again
  // when the handler returns; a signal sent by another program is raised
  // again here and arrives as soon as the handler returns.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGBUS, &dfl, nullptr);
  if (!fault) ::raise(sig);
}

void OnBusError(int sig, siginfo_t* info, void* context) {
  // Only the system's own report of a fault (si_code above 0) names an
  // address; a signal sent with kill or sigqueue (0 or below) names none
  // and is never ours.
  const bool fault = info != nullptr && info->si_code > 0;
  if (fault) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t page = g_pageSize;
    for (Slot& slot : g_slots) {
      const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
      const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
      if (begin == 0 || end == 0 || at < begin || at >= end) continue;
      // The file no longer holds this page: it and the rest of the range
      // read zero from now on (a page already copied by a write is replaced
      // too, which only happens where the file was cut).
      const std::uintptr_t from = at / page * page;
      void* p = ::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ | PROT_WRITE,
                       MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p != MAP_FAILED) return;
      break;  // no zero pages to be had: as if nobody handled it
    }
  }
  ToPrevious(sig, info, context, fault);
}

bool InstallOnce() noexcept {
  static const bool installed = [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return false;
    g_pageSize = static_cast<std::uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &g_previous) == 0;
  }();
  return installed;
}

}  // namespace

bool RegisterMappedRange(void* begin, std::size_t bytes) noexcept {
  if (!InstallOnce() || begin == nullptr || bytes == 0) return false;
  const auto b = reinterpret_cast<std::uintptr_t>(begin);
  for (Slot& slot : g_slots) {
    std::uintptr_t expected = 0;
    if (slot.begin.compare_exchange_strong(expected, b, std::memory_order_acq_rel)) {
      slot.end.store(b + bytes, std::memory_order_release);
      return true;
    }
  }
  return false;
}

void UnregisterMappedRange(void* begin) noexcept {
  const auto b = reinterpret_cast<std::uintptr_t>(begin);
  for (Slot& slot : g_slots) {
    if (slot.begin.load(std::memory_order_acquire) != b) continue;
    slot.end.store(0, std::memory_order_release);
    slot.begin.store(0, std::memory_order_release);
    return;
  }
}
