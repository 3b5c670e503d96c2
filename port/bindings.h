#pragma once
// The bindings the window reads every frame.
#include "shared/bindings.h"

namespace port {

// The defaults of BindingTable() from before the program's entry; the window
// replaces them by the settings file's bindings when it opens with a
// settings path.
extern recomp::Bindings g_bindings;

}  // namespace port
