// The port's calls into parts that are not built yet, each at its place in
// the frame driver: netplay.
// Each is replaced by the real one when its part lands.
#include "port/native_port.h"

namespace port {

bool Port::InitNetplay(std::string& error) {
    if (options.netHost.empty() && options.netJoin.empty()) return true;
    error = "netplay is not available in this build";
    return false;
}

bool Port::NetTick() { return false; }

bool Port::EndNetplay() { return netError.empty(); }

}  // namespace port
