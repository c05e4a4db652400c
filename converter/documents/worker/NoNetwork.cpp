/*
 * Builds a classic BPF program and installs it as a seccomp filter on every thread of the process.
 * It first checks the architecture, then the system call number. Other architectures and, on
 * x86-64, x32 numbers get EACCES, and io_uring_setup gets ENOSYS. socket is allowed only with
 * AF_UNIX as its first argument, and every other call is allowed.
 */
#include "NoNetwork.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace NoNetwork {

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this processor"
#endif

// A refusal makes the call fail with this errno rather than killing the process; ENOSYS makes
// io_uring look absent.
constexpr unsigned kRefuse = SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA);
constexpr unsigned kMissing = SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA);

constexpr sock_filter statement(unsigned short code, unsigned k) {
    return sock_filter{code, 0, 0, k};
}
constexpr sock_filter jumpIfEqual(unsigned k, unsigned char equal, unsigned char otherwise) {
    return sock_filter{BPF_JMP | BPF_JEQ | BPF_K, equal, otherwise, k};
}

} // namespace

bool install(std::string* why) {
    // A jump's two counts are instructions to skip: for socket, 0 falls into the argument check,
    // while 3 skips its three instructions and lands on the final allow.
    const sock_filter program[] = {
        // Another architecture's system calls (32-bit ones on a 64-bit kernel) are refused outright.
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        jumpIfEqual(kArch, 1, 0),
        statement(BPF_RET | BPF_K, kRefuse),
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
        // The x32 numbering runs through the same architecture value.
        sock_filter{BPF_JMP | BPF_JGE | BPF_K, 0, 1, 0x40000000u},
        statement(BPF_RET | BPF_K, kRefuse),
#endif
        jumpIfEqual(SYS_io_uring_setup, 0, 1),
        statement(BPF_RET | BPF_K, kMissing),
        jumpIfEqual(SYS_socket, 0, 3),
        // socket(domain, …): only the local family.
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        jumpIfEqual(AF_UNIX, 1, 0),
        statement(BPF_RET | BPF_K, kRefuse),
        statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]),
                            const_cast<sock_filter*>(program)};
    // The kernel requires no_new_privs before an unprivileged process may install a filter. why is
    // dereferenced on failure, so it must not be null.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        *why = std::string("no_new_privs: ") + std::strerror(errno);
        return false;
    }
    // TSYNC applies the filter to threads that already exist; without it, only the calling thread
    // would be filtered.
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) != 0) {
        *why = std::string("seccomp: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace NoNetwork
