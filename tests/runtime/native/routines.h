#pragma once
// Hand-made native routines for native.s of the test set's 68000 program,
// written to the translated-code contract, and what the tests see of them.
#include <cstdint>

#include "board/m68k/m68k.h"

namespace handmade {

// Called by the routines at every block start where they go on (after a
// budget test that did not stop them), with the block's address; null for
// none. The tests compare these states with the interpreter's.
extern void (*g_blockStart)(arcrun::M68K& m, uint32_t block);

}  // namespace handmade

namespace handmade {

// Budget tests that stopped a routine, and direct calls that the depth
// limit turned into a leave: the tests check that both happen.
extern uint64_t g_budgetStops;
extern uint64_t g_depthLeaves;

}  // namespace handmade

void fn_native_frame(arcrun::M68K& m);
void fn_nt_case0(arcrun::M68K& m);
void fn_nt_case1(arcrun::M68K& m);
void fn_nt_join(arcrun::M68K& m);
void fn_nt_outer(arcrun::M68K& m);
void fn_nt_inner(arcrun::M68K& m);
void fn_nt_deep(arcrun::M68K& m);
void fn_nt_trap(arcrun::M68K& m);
