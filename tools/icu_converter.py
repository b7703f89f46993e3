"""ICU's converters through its C API (libicuuc, with ctypes), as a reference
for the table generators and the sweeps under tests/oracle; offline only."""
import ctypes


class Icu:
    """One ICU converter that stops at the first unmappable or invalid unit."""

    lib = None

    def __init__(self, name):
        if Icu.lib is None:
            Icu.lib = ctypes.CDLL("libicuuc.so.72")
        lib, v = Icu.lib, "_72"
        self.f = lambda n: getattr(lib, n + v)
        err = ctypes.c_int(0)
        op = self.f("ucnv_open")
        op.restype = ctypes.c_void_p
        op.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
        self.c = op(name.encode(), ctypes.byref(err))
        if err.value > 0:
            raise RuntimeError(f"ICU has no converter {name}")
        for setter, cb in (("ucnv_setToUCallBack", "UCNV_TO_U_CALLBACK_STOP"),
                           ("ucnv_setFromUCallBack", "UCNV_FROM_U_CALLBACK_STOP")):
            s = self.f(setter)
            s.argtypes = [ctypes.c_void_p] * 5 + [ctypes.POINTER(ctypes.c_int)]
            err = ctypes.c_int(0)
            s(self.c, ctypes.cast(getattr(lib, cb + v), ctypes.c_void_p), None, None, None,
              ctypes.byref(err))
        self.to_u = self.f("ucnv_toUChars")
        self.to_u.restype = ctypes.c_int32
        self.to_u.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, ctypes.c_char_p,
                              ctypes.c_int32, ctypes.POINTER(ctypes.c_int)]
        self.from_u = self.f("ucnv_fromUChars")
        self.from_u.restype = ctypes.c_int32
        self.from_u.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int32, ctypes.c_void_p,
                                ctypes.c_int32, ctypes.POINTER(ctypes.c_int)]
        self.buf = ctypes.create_string_buffer(64)

    def decode(self, b):
        err = ctypes.c_int(0)
        n = self.to_u(self.c, self.buf, 32, b, len(b), ctypes.byref(err))
        if err.value > 0:
            return None
        return self.buf.raw[:2 * n].decode("utf-16-le", "surrogatepass")

    def encode(self, s):
        u = s.encode("utf-16-le")
        err = ctypes.c_int(0)
        n = self.from_u(self.c, self.buf, 64, u, len(u) // 2, ctypes.byref(err))
        if err.value > 0:
            return None
        return self.buf.raw[:n]  # empty for a character the converter drops
