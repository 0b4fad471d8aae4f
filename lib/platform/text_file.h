// SPDX-License-Identifier: MIT
// fopen mode for appending to a text file: Windows needs "t" to write its line ends.
#pragma once

namespace bravik {
#ifdef _WIN32
constexpr char kAppendTextMode[] = "a+t";
#else
constexpr char kAppendTextMode[] = "a+";
#endif
}  // namespace bravik
