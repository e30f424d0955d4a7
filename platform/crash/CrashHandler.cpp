#include "CrashHandler.h"

#include "CrashNote.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int maxFrames = 128;
constexpr size_t alternateStackBytes = 1 << 20;

// Written by the crashing thread (in a signal handler, without allocating) and read by the
// thread that runs the handler.
struct PendingCrash {
    int signal = 0;
    void* frames[maxFrames] = {};
    int frameCount = 0;
    bool onMainThread = false;
    CrashEvent* exception = nullptr; // an uncaught exception, built outside signal context
};

CrashHandler::Handler* handler = nullptr;
std::terminate_handler previousTerminate = nullptr;
std::atomic<bool> installed = false;
std::atomic<pid_t> handlingThread = 0;
pid_t mainThread = 0;
int wakeMain[2] = {-1, -1};  // crashing thread → main thread
int mainDone[2] = {-1, -1};  // main thread → crashing thread
PendingCrash pending;

pid_t currentThread()
{
    return pid_t(::syscall(SYS_gettid));
}

void setDefaultAction(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

CrashEvent eventOf(const PendingCrash& crash)
{
    CrashEvent event = crash.exception ? *crash.exception : CrashEvent();
    event.signal = crash.signal;
    event.onMainThread = crash.onMainThread;
    event.returnAddresses.clear();
    for (int i = 0; i < crash.frameCount; ++i)
        event.returnAddresses.push_back(reinterpret_cast<quintptr>(crash.frames[i]));
    return event;
}

void runHandler()
{
    if (handler && *handler)
        (*handler)(eventOf(pending));
}

// Runs the handler on the main thread: here when this is the main thread, else through the main
// thread's event loop while this thread waits (bounded, the main thread may be stuck).
void handOff()
{
    pending.onMainThread = currentThread() == mainThread;
    if (pending.onMainThread || wakeMain[0] < 0) {
        runHandler();
        return;
    }
    const char byte = 1;
    if (::write(wakeMain[0], &byte, 1) != 1)
        return;
    pollfd done{mainDone[0], POLLIN, 0};
    ::poll(&done, 1, CrashHandler::handOffTimeoutMs);
}

// Claims the crash for this thread. Another thread's crash in progress: wait for the process to
// end. A crash of the handling thread itself: not caught again.
bool claimCrash()
{
    const pid_t self = currentThread();
    pid_t expected = 0;
    if (handlingThread.compare_exchange_strong(expected, self)) {
        setDefaultAction(SIGALRM);
        ::alarm(CrashHandler::watchdogSeconds);
        return true;
    }
    if (expected == self)
        return false;
    for (;;)
        ::pause();
}

void onSignal(int signal, siginfo_t*, void*)
{
    if (!claimCrash()) {
        CrashHandler::uninstall();
        ::raise(signal);
        return;
    }
    pending.signal = signal;
    pending.frameCount = ::backtrace(pending.frames, maxFrames);
    // The facts reach the disk before the handler, which may hang or fail in a damaged process.
    CrashNote::write(signal, pending.frames, pending.frameCount, nullptr);
    handOff();
    // Delivered with its default action as soon as this handler returns (the signal is blocked
    // while it runs); a fault would also recur at the faulting instruction.
    CrashHandler::uninstall();
    ::raise(signal);
}

QString demangled(const char* name)
{
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(status == 0 && text ? text : name);
    std::free(text);
    return result;
}

void onTerminate()
{
    const std::terminate_handler next = previousTerminate;
    if (claimCrash()) {
        static CrashEvent exception;
        if (const std::type_info* type = abi::__cxa_current_exception_type())
            exception.exceptionType = demangled(type->name());
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                exception.exceptionReason = QString::fromUtf8(e.what());
            } catch (...) {
            }
        }
        pending.exception = &exception;
        pending.frameCount = ::backtrace(pending.frames, maxFrames);
        CrashNote::write(0, pending.frames, pending.frameCount, exception.exceptionReason.toUtf8().constData());
        handOff();
    }
    CrashHandler::uninstall();
    if (next)
        next();
    std::abort();
}

void installAlternateStack()
{
    void* stack = ::mmap(nullptr, alternateStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED)
        return;
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = alternateStackBytes;
    ::sigaltstack(&alternate, nullptr);
}

void listenOnMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeMain) != 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, mainDone) != 0) {
        ::close(wakeMain[0]);
        ::close(wakeMain[1]);
        wakeMain[0] = wakeMain[1] = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(wakeMain[1], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(wakeMain[1], &byte, 1);
        runHandler();
        [[maybe_unused]] const ssize_t written = ::write(mainDone[1], &byte, 1);
    });
}

} // namespace

const std::vector<int>& CrashHandler::caughtSignals()
{
    static const std::vector<int> caught{SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS};
    return caught;
}

void CrashHandler::install(Handler crashHandler)
{
    if (installed.exchange(true))
        return;
    handler = new Handler(std::move(crashHandler));
    mainThread = currentThread();
    // backtrace() loads its unwinder on first use: do it now, not inside a signal handler.
    void* warmUp[2];
    ::backtrace(warmUp, 2);
    listenOnMainThread();
    installAlternateStack();

    previousTerminate = std::set_terminate(onTerminate);
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int signal : caughtSignals())
        ::sigaction(signal, &action, nullptr);
}

bool CrashHandler::isInstalled()
{
    return installed.load();
}

void CrashHandler::uninstall()
{
    for (int signal : caughtSignals())
        setDefaultAction(signal);
    setDefaultAction(SIGPIPE);
    if (installed.load())
        std::set_terminate(previousTerminate);
}
