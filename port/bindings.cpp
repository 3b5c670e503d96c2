/*
 * Defines the one bindings object shared by all code that includes the header.
 */
#include "port/bindings.h"

namespace port {

recomp::Bindings g_bindings = recomp::DefaultBindings(BindingTable());

}  // namespace port
