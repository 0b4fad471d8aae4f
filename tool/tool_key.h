// SPDX-License-Identifier: MIT
// The tool's RSA key pair, as the secure open takes it.
#pragma once

namespace dravinoscope {

// 523 characters: mode digit, 3-digit modulus length, 512 hex digits of modulus, 1-digit
// exponent length, 6 hex digits of exponent.
extern const char kToolPublicKey[];
// 512 upper-case hex digits.
extern const char kToolPrivateExponent[];

}  // namespace dravinoscope
