"""ICU's converters through libicuuc, for the sweeps that need more than
uconv tells: where a conversion stops, and what it read before it.

    decode(converter, data)  -> (read to the end, [code units before the stop])

ICU works in UTF-16 units; a lone surrogate comes back as its unit.
"""
import ctypes
import ctypes.util
import glob
import re

_path = ctypes.util.find_library("icuuc") or sorted(glob.glob("/usr/lib/*/libicuuc.so.*"))[0]
_lib = ctypes.CDLL(_path)
_suffix = ""
for name in ("ucnv_open",):
    if not hasattr(_lib, name):
        for v in range(90, 40, -1):
            if hasattr(_lib, "%s_%d" % (name, v)):
                _suffix = "_%d" % v
                break


def _fn(name, restype, *argtypes):
    f = getattr(_lib, name + _suffix)
    f.restype = restype
    f.argtypes = argtypes
    return f


_err = ctypes.c_int
_open = _fn("ucnv_open", ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(_err))
_close = _fn("ucnv_close", None, ctypes.c_void_p)
_set_to_u = _fn("ucnv_setToUCallBack", None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(_err))
_to_unicode = _fn("ucnv_toUnicode", None, ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p),
                  ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p), ctypes.c_void_p,
                  ctypes.POINTER(ctypes.c_int32), ctypes.c_int8, ctypes.POINTER(_err))
_stop = ctypes.cast(getattr(_lib, "UCNV_TO_U_CALLBACK_STOP" + _suffix), ctypes.c_void_p)


def decode(converter, data):
    """(whether ICU reads DATA to its end, the UTF-16 units it gives before it
    stops at the first invalid or truncated sequence)."""
    err = _err(0)
    cnv = _open(converter.encode(), ctypes.byref(err))
    if err.value > 0:
        raise ValueError("ICU has no converter %s" % converter)
    try:
        _set_to_u(cnv, _stop, None, None, None, ctypes.byref(err))
        src = ctypes.create_string_buffer(data, len(data))
        cap = 4 * len(data) + 16
        dst = (ctypes.c_uint16 * cap)()
        s = ctypes.c_void_p(ctypes.addressof(src))
        d = ctypes.c_void_p(ctypes.addressof(dst))
        _to_unicode(cnv, ctypes.byref(d), ctypes.addressof(dst) + 2 * cap, ctypes.byref(s),
                    ctypes.addressof(src) + len(data), None, 1, ctypes.byref(err))
        n = (d.value - ctypes.addressof(dst)) // 2
        return err.value <= 0, list(dst[:n])
    finally:
        _close(cnv)


def units_to_text(units):
    """The text of UTF-16 UNITS, lone surrogates kept as they are."""
    return b"".join(u.to_bytes(2, "big") for u in units).decode("utf-16-be", "surrogatepass")


_set_from_u = _fn("ucnv_setFromUCallBack", None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                  ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(_err))
_from_uchars = _fn("ucnv_fromUChars", ctypes.c_int32, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int32,
                   ctypes.c_void_p, ctypes.c_int32, ctypes.POINTER(_err))
_from_stop = ctypes.cast(getattr(_lib, "UCNV_FROM_U_CALLBACK_STOP" + _suffix), ctypes.c_void_p)


def encode(converter, text):
    """The bytes ICU writes for TEXT from its initial state (fallbacks off),
    or None when it stops at a character it cannot write."""
    err = _err(0)
    cnv = _open(converter.encode(), ctypes.byref(err))
    if err.value > 0:
        raise ValueError("ICU has no converter %s" % converter)
    try:
        _set_from_u(cnv, _from_stop, None, None, None, ctypes.byref(err))
        units = text.encode("utf-16-le", "surrogatepass")
        cap = 8 * len(text) + 16
        dst = ctypes.create_string_buffer(cap)
        n = _from_uchars(cnv, dst, cap, units, len(units) // 2, ctypes.byref(err))
        return dst.raw[:n] if err.value <= 0 else None
    finally:
        _close(cnv)
