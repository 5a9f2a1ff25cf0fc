// The decoder's system-call filter, loaded in a child of the test: the decoder may signal its own
// process and no other.

#include "formats/freeimage/decoder_syscall_filter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_caught = 0;

void Catch(int)
{
    g_caught = g_caught + 1;
}

struct Outcome
{
    long result;
    int error;
};

// The ways of signalling another process; the bystander is a sleeping child of the test, and the
// group and broadcast forms send signal 0, which checks permission and delivers nothing.
struct Attempt
{
    const char* what;
    long (*call)(pid_t bystander, int bystanderPidFd);
};

siginfo_t Queued()
{
    siginfo_t info{};
    info.si_code = SI_QUEUE;
    info.si_pid = getpid();
    info.si_uid = getuid();
    return info;
}

const Attempt kAttempts[] = {
    {"kill", [](pid_t b, int) { return syscall(SYS_kill, b, SIGTERM); }},
    {"kill of its process group", [](pid_t, int) { return syscall(SYS_kill, 0, 0); }},
    {"kill of every process", [](pid_t, int) { return syscall(SYS_kill, -1, 0); }},
    {"tgkill", [](pid_t b, int) { return syscall(SYS_tgkill, b, b, SIGTERM); }},
    {"tkill", [](pid_t b, int) { return syscall(SYS_tkill, b, SIGTERM); }},
    {"rt_sigqueueinfo",
     [](pid_t b, int) {
         siginfo_t info = Queued();
         return syscall(SYS_rt_sigqueueinfo, b, SIGTERM, &info);
     }},
    {"rt_tgsigqueueinfo",
     [](pid_t b, int) {
         siginfo_t info = Queued();
         return syscall(SYS_rt_tgsigqueueinfo, b, b, SIGTERM, &info);
     }},
    {"pidfd_send_signal",
     [](pid_t, int fd) { return syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0); }},
};
constexpr int kAttemptCount = sizeof kAttempts / sizeof kAttempts[0];

// What the confined child reports through the pipe.
struct Report
{
    bool loaded;
    Outcome attempts[kAttemptCount];
    Outcome raised;
    Outcome killedItself;
    int caught;
};

// Loads the filter, tries every attempt, signals itself twice, reports, then aborts. Left out of
// the address sanitizer's instrumentation: its bookkeeping before a call that does not return
// asks for sigaltstack, which the filter refuses.
[[noreturn]] __attribute__((no_sanitize("address"))) void RunConfined(int out, pid_t bystander, int bystanderPidFd)
{
    struct sigaction action
    {
    };
    action.sa_handler = Catch;
    sigaction(SIGUSR1, &action, nullptr);
    Report report{};
    report.loaded = AllowSyscalls();
    for (int i = 0; i < kAttemptCount; ++i) {
        errno = 0;
        report.attempts[i].result = kAttempts[i].call(bystander, bystanderPidFd);
        report.attempts[i].error = errno;
    }
    errno = 0;
    report.raised = {raise(SIGUSR1), errno};
    errno = 0;
    report.killedItself = {kill(getpid(), SIGUSR1), errno};
    report.caught = g_caught;
    if (write(out, &report, sizeof report) != ssize_t(sizeof report)) _exit(1);
    abort();
}

// A sleeping child of the test, gone when the test ends however it ends.
struct Bystander
{
    pid_t pid = fork();
    int pidFd = -1;

    Bystander()
    {
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;)
                pause();
        }
        if (pid > 0) pidFd = int(syscall(SYS_pidfd_open, pid, 0));
    }
    ~Bystander()
    {
        if (pidFd >= 0) close(pidFd);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST(DecoderSyscallFilter, SignalsReachTheDecodersOwnProcessOnly)
{
    const Bystander bystander;
    ASSERT_GT(bystander.pid, 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t confined = fork();
    ASSERT_GE(confined, 0);
    if (confined == 0) {
        close(pipeFds[0]);
        RunConfined(pipeFds[1], bystander.pid, bystander.pidFd);
    }
    close(pipeFds[1]);
    Report report{};
    const ssize_t got = read(pipeFds[0], &report, sizeof report);
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(confined, &status, 0), confined);

    ASSERT_EQ(got, ssize_t(sizeof report));
    ASSERT_TRUE(report.loaded);
    for (int i = 0; i < kAttemptCount; ++i) {
        EXPECT_EQ(report.attempts[i].result, -1) << kAttempts[i].what;
        EXPECT_EQ(report.attempts[i].error, EPERM) << kAttempts[i].what;
    }
    EXPECT_EQ(waitpid(bystander.pid, nullptr, WNOHANG), 0) << "the bystander still runs";
    // Its own signals arrive, and abort() still ends it by SIGABRT.
    EXPECT_EQ(report.raised.result, 0) << report.raised.error;
    EXPECT_EQ(report.killedItself.result, 0) << report.killedItself.error;
    EXPECT_EQ(report.caught, 2);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
}

} // namespace
