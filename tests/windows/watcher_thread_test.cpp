// Windows only: GoogleTest's thread-local values start a watcher thread for each thread that
// first uses one (a SCOPED_TRACE, a failure report). A short test can end the process while
// that thread is still starting, and Wine then kills the process with a segmentation fault after
// the test has passed. So before any test runs, the main thread's watcher is started and the
// program waits until it has finished starting, which the thread-attach callback below sees.
#ifdef _WIN32

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>

#include <gtest/gtest.h>

namespace {

std::atomic<unsigned> gThreadsStarted{0};

// Runs on every new thread once the loader has set it up, before its own code.
void NTAPI CountStartedThread(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) ++gThreadsStarted;
}

// A thread-local-storage callback of the program itself: the C runtime's table collects the
// pointers placed in these sections.
extern "C" __attribute__((section(".CRT$XLW"), used)) const PIMAGE_TLS_CALLBACK kCountStartedThread =
    CountStartedThread;

// The threads of this process.
unsigned CountThreads() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    unsigned count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(snapshot);
    return count;
}

class StartWatcherThread : public ::testing::Environment {
public:
    void SetUp() override {
        const unsigned started = gThreadsStarted;
        const unsigned threads = CountThreads();
        { SCOPED_TRACE("starts the watcher thread of the main thread"); }
        // No new thread when GoogleTest has one for this thread already; else at most 10 s.
        if (CountThreads() <= threads) return;
        for (int waited = 0; gThreadsStarted == started && waited < 10000; ++waited) Sleep(1);
    }
};

const ::testing::Environment* const kStartWatcherThread =
    ::testing::AddGlobalTestEnvironment(new StartWatcherThread);

}  // namespace

#endif  // _WIN32
