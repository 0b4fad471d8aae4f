// SPDX-License-Identifier: MIT
// The settings file: the sample of sim/README.md, copied as it stands, with its comments after
// the values, and what the README says of the default networks.
#include <fstream>
#include <sstream>

#include "sim_fixture.h"

namespace simtest {
namespace {

std::string Readme() {
  std::ifstream in(SIM_README);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The code block that follows "## Settings file" in sim/README.md.
std::string ReadmeSettingsSample() {
  const std::string readme = Readme();
  size_t section = readme.find("## Settings file");
  if (section == std::string::npos) return std::string();
  size_t start = readme.find("```\n", section);
  if (start == std::string::npos) return std::string();
  start += 4;
  size_t end = readme.find("```", start);
  return end == std::string::npos ? std::string() : readme.substr(start, end - start);
}

TEST_F(SimTest, TheReadmesSettingsSampleLoadsAsItStands) {
  const std::string sample = ReadmeSettingsSample();
  ASSERT_NE(sample.find("[device]"), std::string::npos) << sample;
  ASSERT_NE(sample.find("; "), std::string::npos) << "the sample comments its values";
  StartPty({"--config", sim.WriteFile("sample.ini", sample)});
  Open();
  EXPECT_EQ(RecordValue(host.Exchange("GIX"), 0x8021), "00640128");
  Response network = host.Exchange("GIN" + Field("04"));
  ASSERT_EQ(network.status, 0);
  EXPECT_EQ(network.fields.at(0).substr(0, 20), "REDE TESTE          ");
  EXPECT_EQ(host.Exchange("ENB" + Field("008" + std::string(32, '1') + "3030303030303030")).status,
            42)
      << "the sample empties data_des slot 08";
}

TEST_F(SimTest, ACommentNeedsABlankBeforeIt) {
  // "#" inside a value is kept; a quoted value keeps a ";" after a blank.
  std::string settings = sim.WriteFile("c.ini",
                                       "[identity]\n"
                                       "model = SIM#PAD ; the model\n"
                                       "serial = \"SN ;01\"\n");
  StartPty({"--config", settings});
  Open();
  Response gix = host.Exchange("GIX");
  EXPECT_EQ(RecordValue(gix, 0x8003), "SIM#PAD");
  EXPECT_EQ(RecordValue(gix, 0x8001), "SN ;01");
}

// The README names the status GIN answers for the networks after the default ones.
TEST_F(SimTest, TheReadmeSaysWhatGinAnswersForANetworkItDoesNotHave) {
  const std::string readme = Readme();
  const std::string claim = "Indexes 04 to 99 answer ";
  size_t at = readme.find(claim);
  ASSERT_NE(at, std::string::npos);
  int documented = std::stoi(readme.substr(at + claim.size(), 2));
  StartPty();
  Open();
  for (const char* index : {"04", "99"})
    EXPECT_EQ(host.Exchange("GIN" + Field(index)).status, documented) << index;
}

}  // namespace
}  // namespace simtest
