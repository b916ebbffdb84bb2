// The floor built as C++ and linked to the C++ library as binoct is: what a C++ program pays at
// start before it does anything, for the start-up row of the comparison.
#include "floor.c"
