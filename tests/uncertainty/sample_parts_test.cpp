/*
 * Tests the part files of a sharded sample run. A SampleSlice written by SamplePartBytes and read
 * back by ReadSamplePart must keep every bit. Damaged or inconsistent bytes must be refused with a
 * message naming the file. MergeSampleParts must join shards given in any order into the whole
 * run, and refuse parts whose run settings or split differ, or that are repeated or missing. Part
 * builds one shard of a fixed ten-set run. Resealed and WithU64 edit bytes and then recompute the
 * trailing SHA-256, so that only the content checks, not the checksum, can reject them.
 */
#include "uncertainty/sample_parts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nettle/sha2.h>

#include <cstring>
#include <string>
#include <tuple>

namespace zarnel {
namespace {

using ::testing::HasSubstr;

// Shard `shard` of 3 of a run of 10 sets with 2 parameters, 2 columns and
// 2 times; the numbers tell set, parameter and result apart.
SampleSlice Part(int shard) {
  SampleSlice s;
  s.run.producer = "zarnel 1.0.0";
  s.run.model_digest = "abc";
  s.run.title = "model";
  s.run.method = SampleMethod::Sobol;
  s.run.sets = 10;
  s.run.seed = 42;
  s.run.parameters = {"A->B", "f"};
  s.run.columns = {"X:A", "X:B"};
  s.run.times_d = {1, 2.5};
  s.shard = shard;
  s.shards = 3;
  // ShardRange(10, shard, 3) gives [0, 3), [3, 6) and [6, 10) for shards 1 to 3, so shard 2 holds
  // sets 3, 4 and 5.
  std::tie(s.first, s.last) = ShardRange(10, shard, 3);
  for (std::uint64_t i = s.first; i < s.last; ++i) {
    // Each set gets two values, i + 0.1 p, and four outputs (2 columns x 2 times), 10 i + k + 0.5;
    // set 4's outputs are 40.5 to 43.5, so no two entries anywhere are equal.
    for (int p = 0; p < 2; ++p) s.values.push_back(static_cast<double>(i) + 0.1 * p);
    for (int k = 0; k < 4; ++k) s.outputs.push_back(static_cast<double>(i) * 10 + k + 0.5);
  }
  return s;
}

// `bytes` with its checksum made again, as a file written wrongly but
// whole would have it.
std::string Resealed(std::string bytes) {
  // The file ends in a SHA-256 digest of everything before it; dropping the old digest and hashing
  // the rest lets an edited header pass the checksum and reach the later checks. The bytes must be
  // at least SHA256_DIGEST_SIZE long.
  bytes.resize(bytes.size() - SHA256_DIGEST_SIZE);
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  return bytes + std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// The little-endian u64 at `at` set to `value`.
std::string WithU64(std::string bytes, std::size_t at, std::uint64_t value) {
  // Writes value low byte first over the 8 bytes at `at`, which must lie before the digest, then
  // reseals.
  for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return Resealed(bytes);
}

TEST(SampleParts, RoundTripKeepsEveryBit) {
  SampleSlice part = Part(2);
  // -0.0 == 0.0 under double comparison, so only the memcmp of the outputs can show a lost sign
  // bit or a flushed subnormal.
  part.outputs[1] = -0.0;
  part.outputs[2] = 1e-310;  // subnormal
  // UTF-8, a newline and quotes in a text must come back unchanged.
  part.run.title = "t\xC3\xA9\n\"x\"";
  Result<SampleSlice> read = ReadSamplePart(SamplePartBytes(part), "p");
  ASSERT_TRUE(read) << read.error().Text();
  EXPECT_EQ(read->run, part.run);
  EXPECT_EQ(read->shard, 2);
  EXPECT_EQ(read->shards, 3);
  EXPECT_EQ(read->first, 3u);
  EXPECT_EQ(read->last, 6u);
  EXPECT_EQ(read->values, part.values);
  ASSERT_EQ(read->outputs.size(), part.outputs.size());
  EXPECT_EQ(std::memcmp(read->outputs.data(), part.outputs.data(), 8 * part.outputs.size()), 0);
}

TEST(SampleParts, DamagedFilesAreRefused) {
  const std::string good = SamplePartBytes(Part(1));
  std::string flipped = good;
  // One bit flipped without resealing must be caught by the digest.
  flipped[good.size() / 2] ^= 1;
  std::string version = good;
  // Byte 8 is the first byte of the 4-byte version after the 8-byte magic; resealed, this is a
  // sound file of format 2.
  version[8] = 2;
  // The header's fields: magic 8, version 4, then the texts; the u64 of
  // the number of sets stands after the four texts.
  std::size_t sets_at = 12;
  // Each text is an 8-byte length and its bytes: 12 + (8 + 12) + (8 + 3) + (8 + 5) + (8 + 5) puts
  // the set count at byte 69.
  for (const std::string text : {"zarnel 1.0.0", "abc", "model", "sobol"})
    sets_at += 8 + text.size();
  // Keeping 60 bytes ends the header early; dropping or adding 8 body bytes breaks the sizes; 20
  // sets disagree with the shard's range; 0 sets, or 4 in the u64 16 bytes past the count, make no
  // valid shard; a first text length of 2^62 is reported as a short header.
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"", "not a part file of zarnel sample --shard"},
      {"time_d,column\n", "not a part file of zarnel sample --shard"},
      {good.substr(0, 20), "the part file is cut short"},
      {good.substr(0, good.size() - 1), "damaged or cut short"},
      {flipped, "damaged or cut short"},
      {Resealed(version), "a part file of format 2"},
      {Resealed(good.substr(0, 60) + good.substr(good.size() - SHA256_DIGEST_SIZE)),
       "header is cut short"},
      {Resealed(good.substr(0, good.size() - SHA256_DIGEST_SIZE - 8) +
                good.substr(good.size() - SHA256_DIGEST_SIZE)),
       "sizes do not match its contents"},
      {Resealed(good + std::string(8, '\0')), "sizes do not match its contents"},
      {WithU64(good, sets_at, 20), "sets do not match its shard"},
      {WithU64(good, sets_at, 0), "impossible shard"},
      {WithU64(good, sets_at + 16, 4), "impossible shard"},
      {WithU64(good, 12, std::uint64_t{1} << 62), "header is cut short"},
  };
  // Every refusal must carry the path given to ReadSamplePart in error().file, and a message
  // holding the case's phrase.
  for (const Case& c : cases) {
    Result<SampleSlice> read = ReadSamplePart(c.bytes, "dir/p1.zpart");
    ASSERT_FALSE(read) << c.message;
    EXPECT_EQ(read.error().file, "dir/p1.zpart");
    EXPECT_THAT(read.error().message, HasSubstr(c.message));
  }
}

TEST(SampleParts, MergeJoinsTheShardsInOrder) {
  // Names pair with parts by position, and the parts come as shards 3, 1, 2, so the merge has to
  // order them by shard.
  Result<SampleSlice> whole = MergeSampleParts({Part(3), Part(1), Part(2)}, {"c", "a", "b"});
  ASSERT_TRUE(whole) << whole.error().Text();
  EXPECT_TRUE(whole->Whole());
  ASSERT_EQ(whole->values.size(), 20u);
  // Set i's first value is i and its last output 10 i + 3.5 only if the shards are laid end to end
  // in set order.
  for (std::uint64_t i = 0; i < 10; ++i) {
    EXPECT_EQ(whole->values[2 * i], static_cast<double>(i));
    EXPECT_EQ(whole->outputs[4 * i + 3], static_cast<double>(i) * 10 + 3.5);
  }
}

TEST(SampleParts, MergeRefusesPartsThatDoNotBelongTogether) {
  // Builds shard 2 with one field altered, so each case differs from shards 1 and 3 in that field
  // alone.
  auto changed = [](auto change) {
    SampleSlice part = Part(2);
    change(part);
    return part;
  };
  struct Case {
    std::vector<SampleSlice> parts;
    const char* message;
  } cases[] = {
      {{}, "no part files to merge"},
      {{Part(1), changed([](SampleSlice& s) { s.run.producer = "zarnel 2.0.0"; }), Part(3)},
       "a and b do not belong together: they are made by zarnel 1.0.0 and by zarnel 2.0.0"},
      {{Part(1), changed([](SampleSlice& s) { s.run.model_digest = "abd"; }), Part(3)},
       "sampled from different models"},
      {{Part(1), changed([](SampleSlice& s) { s.run.method = SampleMethod::Random; }), Part(3)},
       "sampled by different methods (sobol, random)"},
      {{Part(1), changed([](SampleSlice& s) { s.run.sets = 11; }), Part(3)},
       "of runs of different sizes (-n 10, -n 11)"},
      {{Part(1), changed([](SampleSlice& s) { s.run.seed = 43; }), Part(3)},
       "sampled with different seeds (42, 43)"},
      {{Part(1), changed([](SampleSlice& s) { s.shards = 4; }), Part(3)},
       "of different splits (1/3, 2/4)"},
      {{Part(1), changed([](SampleSlice& s) { s.run.parameters[1] = "g"; }), Part(3)},
       "of different uncertain parameters"},
      {{Part(1), changed([](SampleSlice& s) { s.run.columns.pop_back(); }), Part(3)},
       "of different columns"},
      {{Part(1), changed([](SampleSlice& s) { s.run.times_d[1] = 2.6; }), Part(3)},
       "of different output times"},
      {{Part(1), Part(2), Part(2), Part(3)}, "shard 2/3 is given twice (b, c)"},
      {{Part(1), Part(3)}, "the part of shard 2/3 is missing"},
      {{Part(2)}, "the parts of shards 1/3, 3/3 are missing"},
  };
  for (const Case& c : cases) {
    // Names a to d pair with parts by position; in the duplicate case the second and third parts,
    // b and c, are both shard 2.
    Result<SampleSlice> whole = MergeSampleParts(c.parts, {"a", "b", "c", "d"});
    ASSERT_FALSE(whole) << c.message;
    EXPECT_THAT(whole.error().message, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace zarnel
