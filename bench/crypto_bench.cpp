// SPDX-License-Identifier: MIT
// The cryptography of one packet and of one secure open, beside OpenSSL in the same run:
//  - AES-128-CBC of a 2048-byte packet including the key setup, as the link layer does it
//    per packet, against OpenSSL EVP with AES-NI and with AES-NI masked off;
//  - the RSA private operation of a secure open (2048-bit modulus and private exponent,
//    no CRT) against OpenSSL's constant-time BN_mod_exp_mont_consttime, the like of ours,
//    and its faster variable-time BN_mod_exp.
// OpenSSL reads OPENSSL_ia32cap once at start-up, so the masked measurements run in child
// processes of this program (the same binary, with the mask in their environment and
// BRAVIK_BENCH_CHILD naming what to measure). Run: crypto_bench [benchmark flags].
// Unless the flags say otherwise, every benchmark runs five times, the repetitions of all of
// them in random order, and the summary compares medians of processor time: other programs
// on the machine then slow BRAVIK and OpenSSL alike, and the ratios hold on a busy machine.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "crypto/aes.h"
#include "crypto/rsa.h"
#include "ratio_reporter.h"

namespace {

constexpr int kPacketBytes = 2048;
constexpr int kRsaBytes = 256;

const char kAesBravik[] = "AesCbc128Packet/Bravik";
const char kAesOpenSsl[] = "AesCbc128Packet/OpenSsl";
const char kRsaBravik[] = "RsaPrivate2048/Bravik";
const char kRsaOpenSsl[] = "RsaPrivate2048/OpenSslBnModExp";
const char kRsaOpenSslConstTime[] = "RsaPrivate2048/OpenSslBnModExpMontConstTime";

// OpenSSL capability masks (see OPENSSL_ia32cap(3)): AES-NI and PCLMULQDQ off, which
// leaves OpenSSL its SSSE3 vector-permute AES; and SSSE3 off as well, which leaves its
// plain table-driven assembler.
const char kMaskAesNi[] = "~0x200000200000000";
const char kMaskAesNiSsse3[] = "~0x200000200000000:~0x200";

struct Packet {
  uint8_t key[16];
  uint8_t iv[16] = {};
  uint8_t plain[kPacketBytes];
  uint8_t cipher[kPacketBytes];
  Packet() {
    for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(0x3C * i + 7);
    for (int i = 0; i < kPacketBytes; ++i) plain[i] = static_cast<uint8_t>(i * 131 + 17);
  }
};

void AesBravik(benchmark::State& state) {
  Packet packet;
  for (auto _ : state) {
    bravik::AesContext context;
    bravik::AesSetKey(&context, packet.key, 128);
    bravik::AesCbcEncrypt(&context, packet.iv, packet.plain, packet.cipher, kPacketBytes);
    benchmark::DoNotOptimize(packet.cipher);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPacketBytes);
}

void AesOpenSsl(benchmark::State& state) {
  Packet packet;
  // The cipher is fetched once; every packet sets the key up again.
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int length = 0;
    EVP_EncryptInit_ex2(ctx, cipher, packet.key, packet.iv, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, packet.cipher, &length, packet.plain, kPacketBytes);
    benchmark::DoNotOptimize(packet.cipher);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPacketBytes);
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
}

// A real 2048-bit key pair, made once per process, and the enciphered block of a secure
// open: 00 02, padding, 00, a 16-byte session key, raised to the public exponent.
struct RsaFixture {
  uint8_t modulus[kRsaBytes];
  uint8_t privateExponent[kRsaBytes];
  uint8_t enciphered[kRsaBytes];
  int privateExponentBits = 0;
  bool ready = false;

  RsaFixture() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    BIGNUM *n = nullptr, *e = nullptr, *d = nullptr;
    if (key && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) == 1 &&
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &d) == 1) {
      BN_bn2binpad(n, modulus, kRsaBytes);
      BN_bn2binpad(d, privateExponent, kRsaBytes);
      privateExponentBits = BN_num_bits(d);
      uint8_t block[kRsaBytes];
      block[0] = 0x00;
      block[1] = 0x02;
      for (int i = 2; i < kRsaBytes - 17; ++i) block[i] = static_cast<uint8_t>(1 + i % 251);
      block[kRsaBytes - 17] = 0x00;
      for (int i = kRsaBytes - 16; i < kRsaBytes; ++i) block[i] = static_cast<uint8_t>(i);
      BN_CTX* ctx = BN_CTX_new();
      BIGNUM* m = BN_bin2bn(block, kRsaBytes, nullptr);
      BIGNUM* c = BN_new();
      ready = BN_mod_exp(c, m, e, n, ctx) == 1 && BN_bn2binpad(c, enciphered, kRsaBytes) > 0;
      BN_free(c);
      BN_free(m);
      BN_CTX_free(ctx);
    }
    BN_free(n);
    BN_free(e);
    BN_clear_free(d);
    EVP_PKEY_free(key);
  }
};

const RsaFixture& Rsa() {
  static const RsaFixture fixture;
  return fixture;
}

void RsaBravik(benchmark::State& state) {
  const RsaFixture& rsa = Rsa();
  if (!rsa.ready) {
    state.SkipWithError("OpenSSL could not make the key pair");
    return;
  }
  uint8_t block[kRsaBytes];
  for (auto _ : state) {
    int result = bravik::RsaTransform(rsa.enciphered, rsa.modulus, kRsaBytes, rsa.privateExponent,
                                      kRsaBytes, block);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(block);
  }
  state.counters["exponent_bits"] = rsa.privateExponentBits;
}

// ModExp is BN_mod_exp or BN_mod_exp_mont_consttime (the latter without a Montgomery
// context made beforehand, so each call builds its own, as ours does).
template <int (*ModExp)(BIGNUM*, const BIGNUM*, const BIGNUM*, const BIGNUM*, BN_CTX*)>
void RsaOpenSsl(benchmark::State& state) {
  const RsaFixture& rsa = Rsa();
  if (!rsa.ready) {
    state.SkipWithError("OpenSSL could not make the key pair");
    return;
  }
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* n = BN_bin2bn(rsa.modulus, kRsaBytes, nullptr);
  BIGNUM* d = BN_bin2bn(rsa.privateExponent, kRsaBytes, nullptr);
  BIGNUM* c = BN_bin2bn(rsa.enciphered, kRsaBytes, nullptr);
  BIGNUM* m = BN_new();
  for (auto _ : state) {
    int result = ModExp(m, c, d, n, ctx);
    benchmark::DoNotOptimize(result);
  }
  state.counters["exponent_bits"] = rsa.privateExponentBits;
  BN_free(m);
  BN_free(c);
  BN_clear_free(d);
  BN_free(n);
  BN_CTX_free(ctx);
}

int ModExpConstTime(BIGNUM* r, const BIGNUM* a, const BIGNUM* p, const BIGNUM* m, BN_CTX* ctx) {
  return BN_mod_exp_mont_consttime(r, a, p, m, ctx, nullptr);
}

// Keeps each benchmark's processor time per iteration in ns: the median when repetitions
// were asked for, else the single run.
class TimeRecord {
 public:
  void Record(const std::vector<benchmark::BenchmarkReporter::Run>& runs) {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      const double ns = run.GetAdjustedCPUTime() * Nanoseconds(run.time_unit);
      if (run.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration)
        single_[run.run_name.str()] = ns;
      else if (run.aggregate_name == "median")
        median_[run.run_name.str()] = ns;
    }
  }
  double Nanoseconds(const std::string& name) const {
    auto found = median_.find(name);
    if (found != median_.end()) return found->second;
    found = single_.find(name);
    return found == single_.end() ? 0 : found->second;
  }

 private:
  static double Nanoseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      default:
        return 1;
    }
  }
  std::map<std::string, double> single_;
  std::map<std::string, double> median_;
};

// The console with the in-process ratios, keeping the times for the ratios computed later.
class CryptoReporter : public bravik_bench::RatioReporter {
 public:
  CryptoReporter()
      : RatioReporter({{kAesBravik, kAesOpenSsl},
                       {kRsaBravik, kRsaOpenSslConstTime},
                       {kRsaBravik, kRsaOpenSsl}}) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    times.Record(runs);
    RatioReporter::ReportRuns(runs);
  }
  TimeRecord times;
};

// Prints nothing; a child run only hands its time back.
class QuietReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override { times.Record(runs); }
  TimeRecord times;
};

// Runs this program again with OPENSSL_ia32cap = mask to measure OpenSSL's AES alone;
// returns its ns per packet, or 0 when the child failed.
double MeasureOpenSslAesWithMask(const char* mask, const std::vector<std::string>& flags) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 0;
  self[length] = '\0';
  std::string command =
      std::string("OPENSSL_ia32cap='") + mask + "' BRAVIK_BENCH_CHILD=aes '" + self + "'";
  for (const std::string& flag : flags) command += " '" + flag + "'";
  FILE* child = popen(command.c_str(), "r");
  if (!child) return 0;
  double ns = 0;
  char line[256];
  while (std::fgets(line, sizeof line, child))
    if (std::sscanf(line, "openssl-aes-ns %lf", &ns) == 1) break;
  if (pclose(child) != 0) return 0;
  return ns;
}

void Register() {
  benchmark::RegisterBenchmark(kAesBravik, AesBravik)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(kAesOpenSsl, AesOpenSsl)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(kRsaBravik, RsaBravik)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kRsaOpenSslConstTime, RsaOpenSsl<ModExpConstTime>)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kRsaOpenSsl, RsaOpenSsl<BN_mod_exp>)->Unit(benchmark::kMillisecond);
}

void PrintRatio(const char* what, double ours, double theirs, const char* goal) {
  if (ours <= 0 || theirs <= 0) {
    std::printf("  %-44s not measured\n", what);
    return;
  }
  std::printf("  %-44s %8.2f us vs %8.2f us   ratio %5.2fx  %s\n", what, ours / 1e3, theirs / 1e3,
              ours / theirs, goal);
}

}  // namespace

// Given before the caller's flags, which override them.
const char* const kDefaultFlags[] = {"--benchmark_repetitions=5",
                                     "--benchmark_enable_random_interleaving=true",
                                     "--benchmark_report_aggregates_only=true"};

int main(int argc, char** argv) {
  std::vector<char*> args = {argv[0]};
  for (const char* flag : kDefaultFlags) args.push_back(const_cast<char*>(flag));
  args.insert(args.end(), argv + 1, argv + argc);
  // The timing flags, before the library consumes them, for the child runs.
  std::vector<std::string> flags;
  for (size_t i = 1; i < args.size(); ++i)
    if (std::strncmp(args[i], "--benchmark_min_time", 20) == 0 ||
        std::strncmp(args[i], "--benchmark_repetitions", 23) == 0 ||
        std::strncmp(args[i], "--benchmark_enable_random_interleaving", 38) == 0)
      flags.push_back(args[i]);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  const char* child = std::getenv("BRAVIK_BENCH_CHILD");
  benchmark::Initialize(&count, args.data());
  Register();

  if (child && std::strcmp(child, "aes") == 0) {
    QuietReporter quiet;
    benchmark::RunSpecifiedBenchmarks(&quiet, std::string("^") + kAesOpenSsl + "$");
    std::printf("openssl-aes-ns %.3f\n", quiet.times.Nanoseconds(kAesOpenSsl));
    return 0;
  }

  CryptoReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const TimeRecord& times = reporter.times;
  const double aes = times.Nanoseconds(kAesBravik);
  const double rsa = times.Nanoseconds(kRsaBravik);
  std::printf(
      "\nBRAVIK against OpenSSL, same run (processor time per operation, ratio = BRAVIK / "
      "OpenSSL)\n");
  if (aes > 0) {
    std::printf("AES-128-CBC, one %d-byte packet including the key setup:\n", kPacketBytes);
    const double software = MeasureOpenSslAesWithMask(kMaskAesNi, flags);
    PrintRatio("OpenSSL software path (AES-NI masked)", aes, software, "[goal: within 2x]");
    PrintRatio("OpenSSL with AES-NI", aes, times.Nanoseconds(kAesOpenSsl), "");
    PrintRatio("OpenSSL integer tables (AES-NI, SSSE3 masked)", aes,
               MeasureOpenSslAesWithMask(kMaskAesNiSsse3, flags), "");
  }
  if (rsa > 0) {
    const double constTime = times.Nanoseconds(kRsaOpenSslConstTime);
    const double variableTime = times.Nanoseconds(kRsaOpenSsl);
    std::printf("RSA-2048 private operation (%d-bit private exponent, no CRT):\n",
                Rsa().privateExponentBits);
    std::printf(
        "  BRAVIK %.2f ms, OpenSSL BN_mod_exp_mont_consttime %.2f ms   ratio %.2fx  "
        "[goal: within 3x and under 8 ms]\n",
        rsa / 1e6, constTime / 1e6, constTime > 0 ? rsa / constTime : 0.0);
    std::printf("  BRAVIK %.2f ms, OpenSSL BN_mod_exp (variable time) %.2f ms   ratio %.2fx\n",
                rsa / 1e6, variableTime / 1e6, variableTime > 0 ? rsa / variableTime : 0.0);
  }
  return 0;
}
