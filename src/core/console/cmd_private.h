// What the command buffer and the built-in commands share.
#pragma once

// The next count runs of the buffer stop at once (the `wait` command).
void Cbuf_SetWait(int count);
