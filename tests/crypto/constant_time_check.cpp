// SPDX-License-Identifier: MIT
// Valgrind's memcheck as a constant-time checker: the private exponent is marked undefined,
// so memcheck reports every branch and every memory address that depends on it, or on any
// value computed from it, during the RSA private operation. Run under
// `valgrind --error-exitcode=1`: a report fails the run. Without valgrind the marks do
// nothing and the program only checks that both runs of each case agree.
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>

#include "crypto/rsa.h"
#include "crypto_test_util.h"

namespace {

using bravik::RsaTransform;
using bravik_test::Bytes;
using bravik_test::Random;

// Odd moduli (every RSA modulus is odd) of a few lengths, the secure open's 256 bytes
// first; lengths that are not a whole number of words leave a part-filled top word.
const int kModulusLengths[] = {256, 128, 67, 8};

// True when the block deciphered with the exponent marked secret is the one deciphered
// with it in the open; the return code must not depend on the exponent either.
bool CheckLength(int length, Random& random) {
  Bytes modulus = random.ByteString(length);
  modulus[0] |= 0x80;
  modulus[length - 1] |= 1;
  Bytes base = random.ByteString(length);
  base[0] &= 0x7F;  // below the modulus
  Bytes exponent = random.ByteString(length);

  Bytes open(length), secret(length);
  if (RsaTransform(base.data(), modulus.data(), length, exponent.data(), length, open.data()) !=
      0) {
    std::printf("%d bytes: the operation was refused\n", length);
    return false;
  }
  VALGRIND_MAKE_MEM_UNDEFINED(exponent.data(), exponent.size());
  const int result =
      RsaTransform(base.data(), modulus.data(), length, exponent.data(), length, secret.data());
  // The block is as secret as the exponent; it is compared here only to check the run.
  VALGRIND_MAKE_MEM_DEFINED(secret.data(), secret.size());
  if (result != 0 || secret != open) {
    std::printf("%d bytes: the run with the secret exponent gave %d and another block\n", length,
                result);
    return false;
  }
  return true;
}

}  // namespace

int main() {
  Random random(0x5EC2E7);
  bool passed = true;
  for (int length : kModulusLengths) passed = CheckLength(length, random) && passed;
  return passed ? 0 : 1;
}
