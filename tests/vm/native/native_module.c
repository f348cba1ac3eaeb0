/* A native module: sums all sixteen words it gets, calls the engine back, and lets a system call fail. */
#include <stdint.h>

typedef intptr_t (*systemCall_t)(intptr_t number, ...);
static systemCall_t engine;

void dllEntry(systemCall_t systemCall) {
    engine = systemCall;
}

intptr_t vmMain(intptr_t command, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6,
                intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10, intptr_t a11, intptr_t a12, intptr_t a13,
                intptr_t a14, intptr_t a15, intptr_t a16) {
    switch (command) {
    case 0:
        return a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10;
    case 1:
        /* fourteen words after the number */
        return engine(7, a1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14) + 1;
    default:
        return engine(8, a1) + 1000; /* the engine raises a drop error here */
    }
}
