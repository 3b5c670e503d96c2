// The port's calls into parts that are not built yet, each at its place in
// the frame driver: the custom soundtrack follow-up.
// Each is replaced by the real one when its part lands.
#include "port/native_port.h"

namespace port {

void Port::SoundtrackFollow() {}

}  // namespace port
