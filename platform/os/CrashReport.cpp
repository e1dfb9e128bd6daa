#include "platform/os/CrashReport.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

namespace wq::platform {

namespace {

constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void WriteText(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written <= 0) {
            return;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV (invalid memory access)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic error)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGABRT:
        return "SIGABRT (aborted)";
    default:
        return "a fatal signal";
    }
}

void OnFatalSignal(int signal) {
    WriteText("wqhost: fatal signal ");
    WriteText(SignalName(signal));
    WriteText("; backtrace:\n");
    std::array<void*, 64> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    ::backtrace_symbols_fd(frames.data(), count, STDERR_FILENO);
    WriteText("wqhost: ends with the signal\n");
    // the usual course: SA_RESETHAND has put the default action back, and the signal raised again (pending while
    // the handler runs) takes it when the handler returns
    ::raise(signal);
}

} // namespace

void CrashReport::UseSignalStack() {
    // The thread's signal stack, taken back before its memory goes when the thread ends.
    constexpr std::size_t kSize = 256 * 1024; // backtrace with its symbol look-up needs more than SIGSTKSZ
    struct SignalStack {
        std::unique_ptr<char[]> memory;
        ~SignalStack() {
            if (memory) {
                stack_t off{};
                off.ss_flags = SS_DISABLE;
                ::sigaltstack(&off, nullptr);
            }
        }
    };
    thread_local SignalStack own;
    stack_t current{};
    // one the thread has already (a sanitizer's, or ours) stays
    if (own.memory || (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)) {
        return;
    }
    own.memory = std::make_unique<char[]>(kSize);
    stack_t stack{};
    stack.ss_sp = own.memory.get();
    stack.ss_size = kSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        own.memory.reset();
    }
}

void CrashReport::Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        UseSignalStack();
        std::array<void*, 1> warm{};
        ::backtrace(warm.data(), 1); // loads what backtrace needs now, not inside the handler
        struct sigaction action {};
        action.sa_handler = OnFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_ONSTACK;
        for (const int signal : kFatalSignals) {
            ::sigaction(signal, &action, nullptr);
        }
    });
}

} // namespace wq::platform
