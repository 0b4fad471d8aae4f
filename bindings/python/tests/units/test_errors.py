# SPDX-License-Identifier: MIT
"""The binding's exceptions: what they carry, and that they cross from a worker process."""

import concurrent.futures
import pickle
from typing import Type

import pytest

import bravik
from bravik.errors import error_for


def test_an_err_answer_keeps_what_the_function_returned() -> None:
    error = error_for("PP_Display", 1009)
    assert isinstance(error, bravik.PinpadError)
    assert (error.err, error.code, error.result, error.name) == (True, 9, 1009, "ERRPKTSEC")
    refused = error_for("PP_Display", 9)
    assert isinstance(refused, bravik.PinpadError) and refused.err is False


def test_cancelled_is_a_bravik_error_of_the_host() -> None:
    error = bravik.Cancelled("PP_GetKey")
    assert isinstance(error, bravik.BravikError)
    assert (error.code, error.name, error.source, error.function) == (
        -1, "CANCELLED", "host", "PP_GetKey")


def raise_in_worker(kind: str) -> None:
    errors = {"library": bravik.LibraryError(31, "PP_Display"),
              "pinpad": bravik.PinpadError(40, "PP_Display", err=True),
              "busy": bravik.Busy("PP_GetInfo"),
              "cancelled": bravik.Cancelled("PP_GetCard")}
    raise errors[kind]


@pytest.mark.parametrize("kind, cls, code", [
    ("library", bravik.LibraryError, 31), ("pinpad", bravik.PinpadError, 40),
    ("busy", bravik.Busy, 17), ("cancelled", bravik.Cancelled, -1)])
def test_errors_raised_in_a_process_pool_reach_the_caller(
        kind: str, cls: Type[bravik.BravikError], code: int) -> None:
    with concurrent.futures.ProcessPoolExecutor(max_workers=1) as pool:
        with pytest.raises(cls) as raised:
            pool.submit(raise_in_worker, kind).result(timeout=60)
    assert raised.value.code == code
    assert raised.value.function is not None


def test_a_pinpad_error_pickles_with_every_attribute() -> None:
    error = bravik.PinpadError(40, "PP_Display", err=True)
    copy = pickle.loads(pickle.dumps(error))
    assert vars(copy) == vars(error) and copy.args == error.args
