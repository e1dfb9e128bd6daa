#pragma once
// Whether the process's environment may have changed, for the values drawn from it that a thread keeps (the
// installation root, the settings file and its stand-ins, the cookie key file, the time zone): reading them again
// costs a search of the whole environment per variable on every request.
//
// The C library changes an entry by storing the address of another string in its table (setenv, putenv, unsetenv
// and clearenv never rewrite a string that is in it), so a table holding the same addresses in the same order holds
// the same variables. Only a string handed to putenv and rewritten in place afterwards goes unseen, and this
// system does neither.

#include <cstdint>

namespace wq::platform {

// A number that moves on, on the calling thread, whenever the environment changed since the thread's previous call,
// and stays the same while it holds the same entries (a value stored anew may move it too). Never 0, so that 0 can
// stand for "not yet read". Like getenv, it must not race with a change of the environment.
std::uint64_t EnvironmentVersion() noexcept;

} // namespace wq::platform
