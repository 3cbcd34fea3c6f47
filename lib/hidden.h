// The build puts this in front of all 64-bit code. Told that every symbol lies in the same image, the compiler
// reaches each one relative to the instruction pointer, and not through a table that would need relocating.
#pragma once

#pragma GCC visibility push(hidden)
