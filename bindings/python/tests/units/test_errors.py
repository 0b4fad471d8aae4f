# SPDX-License-Identifier: MIT
"""Whose value a failed call returned: the rules of bravik.errors, case by case."""

import pytest

import bravik
from bravik.errors import EXCHANGE, LOCAL, error_for


@pytest.mark.parametrize("result, phase, cls, code, name", [
    (1040, EXCHANGE, bravik.PinpadError, 40, "INTERR"),
    (1010, EXCHANGE, bravik.PinpadError, 10, "INVCALL"),
    (13, EXCHANGE, bravik.PinpadError, 13, "CANCEL"),
    (79, EXCHANGE, bravik.PinpadError, 79, "CARDBLOCKED"),
    (10, EXCHANGE, bravik.PinpadError, 10, "INVCALL"),
    (11, EXCHANGE, bravik.PinpadError, 11, "INVPARM"),
    (15, EXCHANGE, bravik.LibraryError, 15, "PP_ERR_NOTOPEN"),
    (35, EXCHANGE, bravik.PinpadError, 35, "STATUS_035"),
    (31, EXCHANGE, bravik.LibraryError, 31, "PP_ERR_COMM"),
    (33, EXCHANGE, bravik.LibraryError, 33, "PP_ERR_RESPONSE"),
    (34, EXCHANGE, bravik.LibraryError, 34, "PP_ERR_TIMEOUT"),
    (30, EXCHANGE, bravik.LibraryError, 30, "PP_ERR_PORTOPEN"),
    (10, LOCAL, bravik.LibraryError, 10, "PP_ERR_INVCALL"),
    (35, LOCAL, bravik.LibraryError, 35, "PP_ERR_NOPARAM"),
    (16, LOCAL, bravik.LibraryError, 16, "PP_ERR_OVERFLOW"),
])
def test_whose_value_it_is(result, phase, cls, code, name):
    error = error_for("PP_X", result, phase)
    assert type(error) is cls
    assert (error.code, error.name, error.result, error.function) == (code, name, result, "PP_X")
    assert error.source == ("pinpad" if cls is bravik.PinpadError else "library")
    assert error.meaning and str(code) in str(error)


def test_an_err_answer_keeps_what_the_function_returned():
    error = error_for("PP_Display", 1009)
    assert (error.err, error.code, error.result, error.name) == (True, 9, 1009,
                                                                 "ERRPKTSEC")
    assert error_for("PP_Display", 9).err is False

