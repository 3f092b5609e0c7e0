// Preloaded into both sides of every run of bench_lan_transfer: counts the calls into the kernel that move
// bytes or wait for them (read/write, send/recv and their vector forms, poll, ppoll, epoll_wait, select),
// made through libc by the program and its libraries. Calls glibc makes internally, clock reads (vDSO),
// futexes and memory mapping are not counted. The count is read with dlsym("tovalenBenchSyscalls").

#include <atomic>
#include <dlfcn.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {
std::atomic<long long> g_calls { 0 };

template <typename F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

#define COUNTED(ret, name, params, args)                                                                     \
    extern "C" ret name params                                                                               \
    {                                                                                                        \
        static auto real = next<ret(*) params>(#name);                                                       \
        g_calls.fetch_add(1, std::memory_order_relaxed);                                                     \
        return real args;                                                                                    \
    }

extern "C" long long tovalenBenchSyscalls()
{
    return g_calls.load();
}

COUNTED(ssize_t, read, (int fd, void *buf, size_t n), (fd, buf, n))
COUNTED(ssize_t, write, (int fd, const void *buf, size_t n), (fd, buf, n))
COUNTED(ssize_t, pread64, (int fd, void *buf, size_t n, off_t at), (fd, buf, n, at))
COUNTED(ssize_t, pwrite64, (int fd, const void *buf, size_t n, off_t at), (fd, buf, n, at))
COUNTED(ssize_t, readv, (int fd, const struct iovec *v, int n), (fd, v, n))
COUNTED(ssize_t, writev, (int fd, const struct iovec *v, int n), (fd, v, n))
COUNTED(ssize_t, recv, (int fd, void *buf, size_t n, int flags), (fd, buf, n, flags))
COUNTED(ssize_t, send, (int fd, const void *buf, size_t n, int flags), (fd, buf, n, flags))
COUNTED(ssize_t, recvfrom, (int fd, void *buf, size_t n, int flags, struct sockaddr *a, socklen_t *l),
    (fd, buf, n, flags, a, l))
COUNTED(ssize_t, sendto,
    (int fd, const void *buf, size_t n, int flags, const struct sockaddr *a, socklen_t l),
    (fd, buf, n, flags, a, l))
COUNTED(ssize_t, recvmsg, (int fd, struct msghdr *m, int flags), (fd, m, flags))
COUNTED(ssize_t, sendmsg, (int fd, const struct msghdr *m, int flags), (fd, m, flags))
COUNTED(int, poll, (struct pollfd * f, nfds_t n, int t), (f, n, t))
COUNTED(int, ppoll, (struct pollfd * f, nfds_t n, const struct timespec *t, const sigset_t *s), (f, n, t, s))
COUNTED(int, epoll_wait, (int e, struct epoll_event *ev, int n, int t), (e, ev, n, t))
COUNTED(int, select, (int n, fd_set *r, fd_set *w, fd_set *x, struct timeval *t), (n, r, w, x, t))
