#pragma once
// The dummy's game-specific behaviours, shared by its play step and its
// registration.
#include "game/training.h"

namespace arcrun::fight {

// The copy RegisterDummy stores; the defaults until it is called.
DummyOptions& DummyOptionsInUse();

}  // namespace arcrun::fight
