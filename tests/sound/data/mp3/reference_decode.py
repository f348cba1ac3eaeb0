#!/usr/bin/env python3
"""Decodes an MPEG audio stream with the system's libmpg123 (its generic decoder, gapless trim off) into native
16-bit PCM: the reference of the decoder tests.

    reference_decode.py STREAM OUT [--half | --quarter] [--mix | --left | --right]
"""
import ctypes
import ctypes.util
import sys

MPG123_ADD_FLAGS = 2  # parameter numbers
MPG123_DOWN_SAMPLE = 4
MPG123_REMOVE_FLAGS = 13
MPG123_QUIET = 0x20
MPG123_GAPLESS = 0x40
MPG123_MONO_LEFT, MPG123_MONO_RIGHT, MPG123_MONO_MIX = 1, 2, 4
MPG123_ENC_SIGNED_16 = 0xD0
MPG123_NEW_FORMAT, MPG123_NEED_MORE, MPG123_OK = -11, -10, 0


def decode(stream, down_sample=0, mono=0):
    lib = ctypes.CDLL(ctypes.util.find_library("mpg123") or "libmpg123.so.0")
    lib.mpg123_new.restype = ctypes.c_void_p
    lib.mpg123_new.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
    lib.mpg123_param.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_long, ctypes.c_double]
    lib.mpg123_format_none.argtypes = [ctypes.c_void_p]
    lib.mpg123_format.argtypes = [ctypes.c_void_p, ctypes.c_long, ctypes.c_int, ctypes.c_int]
    lib.mpg123_open_feed.argtypes = [ctypes.c_void_p]
    lib.mpg123_decode.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p,
                                  ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)]
    lib.mpg123_delete.argtypes = [ctypes.c_void_p]
    lib.mpg123_init()
    error = ctypes.c_int(0)
    handle = lib.mpg123_new(b"generic", ctypes.byref(error))
    if not handle:
        raise SystemExit("libmpg123: no generic decoder")
    lib.mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | mono, 0.0)
    lib.mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0)
    lib.mpg123_param(handle, MPG123_DOWN_SAMPLE, down_sample, 0.0)
    lib.mpg123_format_none(handle)
    for rate in (2000, 2756, 3000, 4000, 5512, 6000, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000):
        lib.mpg123_format(handle, rate, 1 | 2, MPG123_ENC_SIGNED_16)
    lib.mpg123_open_feed(handle)
    pcm = bytearray()
    out = ctypes.create_string_buffer(1 << 16)
    done = ctypes.c_size_t(0)
    data, first = stream, True
    while True:
        result = lib.mpg123_decode(handle, data if first else None, len(data) if first else 0, out, len(out),
                                   ctypes.byref(done))
        first = False
        pcm += out.raw[:done.value]
        if result == MPG123_NEED_MORE and done.value == 0:
            break
        if result not in (MPG123_OK, MPG123_NEW_FORMAT, MPG123_NEED_MORE):
            break
    lib.mpg123_delete(handle)
    return bytes(pcm)


def main():
    args = sys.argv[1:]
    down = 1 if "--half" in args else 2 if "--quarter" in args else 0
    mono = MPG123_MONO_MIX if "--mix" in args else MPG123_MONO_LEFT if "--left" in args else \
        MPG123_MONO_RIGHT if "--right" in args else 0
    paths = [a for a in args if not a.startswith("--")]
    with open(paths[0], "rb") as f:
        pcm = decode(f.read(), down, mono)
    with open(paths[1], "wb") as f:
        f.write(pcm)


if __name__ == "__main__":
    main()
