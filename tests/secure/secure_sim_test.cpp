// SPDX-License-Identifier: MIT
// The secure open against the simulated PIN pad, with a key whose public exponent is one byte:
// the simulator enciphers the session key under it, and the session's packets decipher.
#include <gtest/gtest.h>

#include <string>

#include "bravik.h"
#include "secure_peer.h"
#include "simulator.h"

namespace {

using namespace bravik_test;

const char kMessage[] = "     SECURE         SESSION     ";

TEST(SecureOpenWithTheSimulator, AKeyWithAOneByteExponentOpensASecureSession) {
  Simulator sim;
  SettingsFile settings("[Ports]\nCOM7=" + sim.where() + "\n");
  HostKeyPair pair(2048, 3);
  ASSERT_EQ(pair.keyText().size(), 519u);
  char output = '?';
  ASSERT_EQ(PP_OpenSec("07", pair.keyText().c_str(), pair.privateExponent().c_str(), &output),
            PP_OK);
  EXPECT_EQ(output, '1');
  char info[100];
  ASSERT_EQ(PP_GetInfo("00", info), PP_OK);
  EXPECT_EQ(std::string(info + 80, 12), "SIM200000001");
  EXPECT_EQ(PP_Close(kMessage), PP_OK);
}

}  // namespace
