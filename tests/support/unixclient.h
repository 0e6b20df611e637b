// A raw client of a Unix stream socket, for tests that speak to the player's socket as no real
// sender would (idle, half a message, hung up).
#pragma once

#include <string>

namespace zek::test {

// A blocking stream socket connected to `path`, or -1 when nobody listens there.
int ConnectUnix(const std::string& path);

}  // namespace zek::test
