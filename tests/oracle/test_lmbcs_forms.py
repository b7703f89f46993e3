#!/usr/bin/env python3
"""Holds LMBCS-2 .. LMBCS-19 against ICU's converters of those names, with
test_lmbcs.py's sweep in its lighter form: every byte, every group byte
before every byte, the form's own pairs, every character of the BMP from
the initial state and after characters of four groups, random texts and
bytes both ways."""
import test_lmbcs

FORMS = ["LMBCS-2", "LMBCS-3", "LMBCS-4", "LMBCS-5", "LMBCS-6", "LMBCS-8", "LMBCS-11",
         "LMBCS-16", "LMBCS-17", "LMBCS-18", "LMBCS-19"]

if __name__ == "__main__":
    test_lmbcs.main(FORMS, False)
