// The stack pages a thread's start touched and its own calls never reach again.
#pragma once

namespace kelvane {

// Under Wine a thread's whole stack is committed and its start runs about 1 MB deep into it: those
// pages stay in the working set for the thread's life, although the program's own calls stay far
// shallower. Gives back (MEM_RESET) the committed stack below the caller's frame, but for a margin
// for the call itself; a page given back that is reached again comes back as a fresh one. Where
// Windows commits a stack only as it grows, there is next to nothing below the frame and nothing is
// given back. Called first thing on each long-lived thread.
void give_back_stack_below_caller();

}  // namespace kelvane
