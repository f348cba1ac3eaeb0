// Four floats in one SSE register, for the filterbanks. Lane-wise arithmetic rounds exactly as scalar SSE code
// does, so vector and scalar paths give the same results in every build.
#pragma once

#include <cstring>

using mp3vec4_t = float __attribute__((vector_size(16)));
using mp3int4_t = int __attribute__((vector_size(16)));

inline mp3vec4_t MP3Dec_Load4(const float* p) {
    mp3vec4_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void MP3Dec_Store4(float* p, mp3vec4_t v) {
    std::memcpy(p, &v, sizeof v);
}

inline mp3vec4_t MP3Dec_Splat4(float x) {
    return mp3vec4_t{x, x, x, x};
}

// The lanes in the opposite order.
inline mp3vec4_t MP3Dec_Reverse4(mp3vec4_t v) {
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

// Rows r0..r3 become columns: lane j of row i moves to lane i of row j.
inline void MP3Dec_Transpose4(mp3vec4_t& r0, mp3vec4_t& r1, mp3vec4_t& r2, mp3vec4_t& r3) {
    const mp3vec4_t t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
    const mp3vec4_t t1 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const mp3vec4_t t2 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
    const mp3vec4_t t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    r0 = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
    r1 = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
    r2 = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
    r3 = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

// Values at .. at + 3 of four rows, transposed: x[i] receives value at + i of row l in lane l.
inline void MP3Dec_LoadColumns4(const float* const* rows, int at, mp3vec4_t* x) {
    x[0] = MP3Dec_Load4(rows[0] + at);
    x[1] = MP3Dec_Load4(rows[1] + at);
    x[2] = MP3Dec_Load4(rows[2] + at);
    x[3] = MP3Dec_Load4(rows[3] + at);
    MP3Dec_Transpose4(x[0], x[1], x[2], x[3]);
}
