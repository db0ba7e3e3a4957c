#pragma once
// Whether the searches use their SSE2 paths: on every x86-64 build but one
// made to test the scalar code (TOWNSCOPE_SCALAR).
#if defined(__SSE2__) && !defined(TOWNSCOPE_SCALAR)
#define TOWNSCOPE_SSE2 1
#include <emmintrin.h>
#else
#define TOWNSCOPE_SSE2 0
#endif
