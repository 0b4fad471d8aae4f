// SPDX-License-Identifier: MIT
// Windows error codes as the text the system gives for them.
#pragma once

namespace dravinoscope {

// The system's message for a GetLastError code and the code, "<message> (erro <code>)",
// in out (terminated, cut to size - 1 characters).
void WindowsErrorText(unsigned long error, char* out, int size);

}  // namespace dravinoscope
