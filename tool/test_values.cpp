// SPDX-License-Identifier: MIT
// Test values for PIN pads that carry the test master keys of pinpad-sim's default key table
// (sim/README.md, "Key table"). Each value was computed with the simulator from the tool's
// fixed inputs, PAN 1111111111111111111, test PIN 604917 and data 3030303030303030:
//   PIN rows:  pinpad-sim --calc-pinblock M:SS:WK:1111111111111111111:604917
//   data rows: pinpad-sim --calc-enb M:SS:WK:3030303030303030
// where M is the method (category '0' and '4': 0, '1' and '5': 1), SS the slot and WK the
// working key built from the pattern below (A5 for PIN, 5A for data; for method 0 the
// pattern 8 times then 16 "0", for method 1 the pattern 16 times). The keypad test's PIN
// block is --calc-pinblock 1:12:<kKeypadWorkingKey>:1111111111111111111:4831907265.
// Another key set: run the same commands against a settings file that holds its keys.
#include "test_values.h"

namespace dravinoscope {

const char kPinWorkingKeyPattern[] = "A5";
const char kDataWorkingKeyPattern[] = "5A";

const ExpectedKeyResult kExpectedKeyResults[kExpectedKeyResultCount] = {
    {'0', 3, "39CA55FACD0EA72F"},  {'0', 8, "334A271160D63AC0"},  {'0', 9, "866158BF8617F14C"},
    {'1', 2, "5370E903DBF3CD27"},  {'1', 3, "02B5DB9C2737AC24"},  {'1', 10, "F181E5483C2B3DCB"},
    {'1', 12, "37E248466BBB3125"}, {'1', 14, "082787A455B8155D"}, {'4', 8, "7AED848034C5B026"},
    {'5', 2, "70E19A659E4F10A8"},  {'5', 10, "979D74B2A09E0706"}, {'5', 12, "DCF1D6F739C668ED"},
    {'5', 14, "13CD51BDC8F3F4A6"},
};

const char kKeypadWorkingKey[] = "A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5";
const char kKeypadPinBlock[] = "67500AAA15F43030";

}  // namespace dravinoscope
