/* Exercises token pasting, stringizing, conditionals, evaluation, an include and mutually
   recursive macros. */
#define F(x, y) x ## y # x
#if defined(F) && 1 ? 2 : 3
F(a, b) "s" "t"
#elif 0
#else
#endif
$evalint(1 + 2) $evalfloat(1/0.5)
#define A B
#define B A
A
#include <x.h>
