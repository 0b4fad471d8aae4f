# SPDX-License-Identifier: MIT
"""The host's RSA key pair for a secure open: the PIN pad enciphers the session key under
its public half, the library deciphers it with the private exponent."""

import dataclasses
import secrets

from .fields import build

# The modulus the secure open takes: 2048 bits.
MODULUS_BYTES = 256
_SMALL_PRIMES = [p for p in range(3, 2000) if all(p % d for d in range(2, int(p ** 0.5) + 1))]


def _probably_prime(n: int, rounds: int = 40) -> bool:
    for p in _SMALL_PRIMES:
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d, s = d // 2, s + 1
    for _ in range(rounds):
        x = pow(secrets.randbelow(n - 3) + 2, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def _prime(bits: int, public_exponent: int) -> int:
    while True:
        candidate = secrets.randbits(bits) | (3 << (bits - 2)) | 1
        if (candidate - 1) % public_exponent and _probably_prime(candidate):
            return candidate


@dataclasses.dataclass(frozen=True)
class KeyPair:
    """An RSA key pair: modulus, public exponent (1 to 3 bytes) and private exponent."""

    modulus: int
    public_exponent: int
    private_exponent: int = dataclasses.field(repr=False)

    def __post_init__(self) -> None:
        if not MODULUS_BYTES * 8 - 8 < self.modulus.bit_length() <= MODULUS_BYTES * 8:
            raise ValueError("the modulus must have 2048 bits")
        if not 1 < self.public_exponent < 1 << 24:
            raise ValueError("the public exponent must fit in 1 to 3 bytes")
        if not 0 < self.private_exponent < self.modulus:
            raise ValueError("the private exponent must be below the modulus")

    @classmethod
    def generate(cls, public_exponent: int = 65537) -> "KeyPair":
        """A new 2048-bit pair (about half a second)."""
        while True:
            p, q = _prime(1024, public_exponent), _prime(1024, public_exponent)
            if p == q:
                continue
            phi = (p - 1) * (q - 1)
            return cls(p * q, public_exponent, pow(public_exponent, -1, phi))

    def public_key_text(self) -> bytes:
        """The key text PP_OpenSec sends: mode, modulus length, modulus, exponent length,
        exponent, in hexadecimal."""
        exponent = self.public_exponent.to_bytes((self.public_exponent.bit_length() + 7) // 8,
                                                 "big")
        return build("open_sec_key", {
            "mode": "0",
            "modulus": self.modulus.to_bytes(MODULUS_BYTES, "big").hex().upper(),
            "exponent": exponent.hex().upper(),
        })

    def private_exponent_text(self) -> bytes:
        """The private exponent as PP_OpenSec reads it: as many hexadecimal digits as the
        modulus has."""
        return self.private_exponent.to_bytes(MODULUS_BYTES, "big").hex().upper().encode("ascii")
