#pragma once
// What a fatal signal leaves for the operator: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT write a line naming the
// signal and the backtrace of the thread that met it to the error output (standard error), then the signal takes
// its usual course (the process ends with it, and a supervisor such as `./wq serve` starts the program again). The
// handler uses async-signal-safe calls only (write, backtrace, backtrace_symbols_fd, raise) on a signal stack of the
// thread's own where it has one; backtrace is called once at installation, so that the library it loads on first use
// is loaded before any signal.

namespace wq::platform {

class CrashReport {
public:
    // Installs the handler for the process (once; later calls do nothing), with a stack of its own for the calling
    // thread.
    static void Install();
    // Gives the calling thread a signal stack of its own (kept until the thread ends), so that a thread whose stack
    // overflowed still reports it: the threads of a program call it when they start.
    static void UseSignalStack();
};

} // namespace wq::platform
