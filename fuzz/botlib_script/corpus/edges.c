#eval (0 - 2147483647 - 1) / -1
#eval 4 / ~0
#if 1
"open