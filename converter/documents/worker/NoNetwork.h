#pragma once

#include <string>

// Cuts this process off from the network for the rest of its life, threads and children
// included: a seccomp filter that refuses every socket outside the local (Unix) family and the
// kernel's asynchronous I/O rings, which could open sockets past that check. A document then
// never makes a request of anyone, whatever it links to, and a name lookup fails at once instead
// of hanging. It cannot be lifted once set. Call before any other thread starts.
namespace NoNetwork {

// False with `why` when the kernel refused the filter.
bool install(std::string* why);

} // namespace NoNetwork
