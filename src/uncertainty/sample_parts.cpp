/*
 * Writes and reads the part files of a sharded run and merges the parts into the whole. Writer
 * appends fields little-endian to a growing string, and SamplePartBytes seals it with a SHA-256 of
 * everything before the digest. ReadSamplePart checks the magic, version and checksum before it
 * trusts any field. It then reads through Reader, whose over-long reads and counts only set a
 * short flag, and checks the header against the shard arithmetic before it allocates the bulk
 * arrays. MergeSampleParts checks that the parts agree and cover each shard exactly once, then
 * joins them in shard order.
 */
#include "uncertainty/sample_parts.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zarnel {

namespace {

constexpr std::string_view kMagic = "ZRNLPART";
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kDigestSize = SHA256_DIGEST_SIZE;

// One-shot SHA-256 through nettle; the raw 32-byte digest, not hex, is what the file stores and
// compares.
std::string Sha256(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::string digest(kDigestSize, '\0');
  sha256_digest(&context, kDigestSize, reinterpret_cast<std::uint8_t*>(digest.data()));
  return digest;
}

class Writer {
 public:
  void Bytes(std::string_view bytes) { out_ += bytes; }
  void U32(std::uint32_t x) {
    for (int i = 0; i < 4; ++i) out_ += static_cast<char>((x >> (8 * i)) & 0xFF);
  }
  void U64(std::uint64_t x) {
    for (int i = 0; i < 8; ++i) out_ += static_cast<char>((x >> (8 * i)) & 0xFF);
  }
  void F64(double x) { U64(std::bit_cast<std::uint64_t>(x)); }
  // Many doubles at once: as they are in memory where that is
  // little-endian.
  void F64s(const double* x, std::size_t count) {
    // An empty range writes nothing, and returning here keeps a possibly null data pointer out of
    // append.
    if (count == 0) return;
    if constexpr (std::endian::native == std::endian::little) {
      // On a little-endian host the bytes in memory already match the file order, so one append
      // replaces count eight-byte writes.
      out_.append(reinterpret_cast<const char*>(x), count * sizeof(double));
    } else {
      for (std::size_t i = 0; i < count; ++i) F64(x[i]);
    }
  }
  void Text(std::string_view text) {
    // The length comes first, so the reader knows where the text ends; an empty text is just eight
    // zero bytes.
    U64(text.size());
    out_ += text;
  }
  void Texts(const std::vector<std::string>& texts) {
    U64(texts.size());
    for (const std::string& text : texts) Text(text);
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Reads what Writer wrote; a read past the end sets `short_` and gives 0.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Short() const { return short_; }
  bool AtEnd() const { return at_ == bytes_.size(); }
  std::string_view Bytes(std::size_t size) {
    // The test is size > remaining rather than at_ + size > size, so a huge size cannot wrap
    // around. A short read jumps to the end, so every later read is short too and gives zeros.
    if (size > bytes_.size() - at_) {
      short_ = true;
      at_ = bytes_.size();
      return {};
    }
    std::string_view part = bytes_.substr(at_, size);
    at_ += size;
    return part;
  }
  std::uint64_t U64() {
    std::string_view b = Bytes(8);
    std::uint64_t x = 0;
    // Byte i supplies bits 8i to 8i + 7; on a short read b is empty and the result is 0.
    for (std::size_t i = 0; i < b.size(); ++i)
      x |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[i])) << (8 * i);
    return x;
  }
  std::uint32_t U32() {
    std::string_view b = Bytes(4);
    std::uint32_t x = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
      x |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])) << (8 * i);
    return x;
  }
  double F64() { return std::bit_cast<double>(U64()); }
  // A count of items of at least `item_size` bytes each that the rest of
  // the file can hold; more is a damaged file (read as short).
  std::uint64_t Count(std::size_t item_size) {
    const std::uint64_t n = U64();
    // For example, with 100 bytes left and item_size 8 at most 12 items fit, so a claimed 13 or
    // 2^64 - 1 is refused before any vector is sized from it; item_size 0 counts as 1.
    if (n > (bytes_.size() - at_) / std::max<std::size_t>(item_size, 1)) {
      short_ = true;
      at_ = bytes_.size();
      return 0;
    }
    return n;
  }
  std::string Text() {
    const std::uint64_t n = Count(1);
    return std::string(Bytes(static_cast<std::size_t>(n)));
  }
  std::vector<std::string> Texts() {
    // Each text takes at least its 8-byte length, hence the item size of 8.
    std::vector<std::string> texts(static_cast<std::size_t>(Count(8)));
    for (std::string& text : texts) text = Text();
    return texts;
  }
  template <typename Vector>
  void Doubles(Vector& out, std::uint64_t count) {
    // This is the same bound as in Count, applied to counts computed from the header (sets times
    // d) rather than read from the file.
    if (count > (bytes_.size() - at_) / 8) {
      short_ = true;
      at_ = bytes_.size();
      return;
    }
    out.resize(static_cast<std::size_t>(count));
    if (out.empty()) return;
    if constexpr (std::endian::native == std::endian::little) {
      // memcpy copies the bytes where they lie, whatever the alignment of bytes_.data() + at_.
      std::memcpy(out.data(), bytes_.data() + at_, out.size() * sizeof(double));
      at_ += out.size() * sizeof(double);
    } else {
      for (double& x : out) x = F64();
    }
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool short_ = false;
};

std::string ShardName(const SampleSlice& s) {
  return std::to_string(s.shard) + "/" + std::to_string(s.shards);
}

// What differs between the runs of two parts, or "".
std::string Difference(const SampleSlice& a, const SampleSlice& b) {
  // The checks run from the most basic difference down, and the message names the first one found;
  // shard numbers are not compared, because the parts of one run differ in them.
  if (a.run.producer != b.run.producer)
    return "made by " + a.run.producer + " and by " + b.run.producer;
  if (a.run.model_digest != b.run.model_digest || a.run.title != b.run.title)
    return "sampled from different models";
  if (a.run.method != b.run.method) {
    return "sampled by different methods (" + std::string(MethodName(a.run.method)) + ", " +
           std::string(MethodName(b.run.method)) + ")";
  }
  if (a.run.sets != b.run.sets) {
    return "of runs of different sizes (-n " + std::to_string(a.run.sets) + ", -n " +
           std::to_string(b.run.sets) + ")";
  }
  if (a.run.seed != b.run.seed) {
    return "sampled with different seeds (" + std::to_string(a.run.seed) + ", " +
           std::to_string(b.run.seed) + ")";
  }
  if (a.shards != b.shards) {
    return "of different splits (" + ShardName(a) + ", " + ShardName(b) + ")";
  }
  if (a.run.parameters != b.run.parameters) return "of different uncertain parameters";
  if (a.run.columns != b.run.columns) return "of different columns";
  if (a.run.times_d != b.run.times_d) return "of different output times";
  return "";
}

}  // namespace

// The field order here must match ReadSamplePart's reads one for one.
std::string SamplePartBytes(const SampleSlice& slice) {
  Writer w;
  w.Bytes(kMagic);
  w.U32(kVersion);
  w.Text(slice.run.producer);
  w.Text(slice.run.model_digest);
  w.Text(slice.run.title);
  w.Text(MethodName(slice.run.method));
  w.U64(slice.run.sets);
  w.U64(slice.run.seed);
  w.U64(static_cast<std::uint64_t>(slice.shard));
  w.U64(static_cast<std::uint64_t>(slice.shards));
  w.U64(slice.first);
  w.U64(slice.last);
  w.Texts(slice.run.parameters);
  w.Texts(slice.run.columns);
  // Only the times carry their count; the reader sizes values and outputs from the header (sets,
  // d, C, T).
  w.U64(slice.run.times_d.size());
  w.F64s(slice.run.times_d.data(), slice.run.times_d.size());
  w.F64s(slice.values.data(), slice.values.size());
  w.F64s(slice.outputs.data(), slice.outputs.size());
  std::string bytes = w.Take();
  // The digest covers the magic, the version and every field, and is appended raw after them.
  bytes += Sha256(bytes);
  return bytes;
}

Result<SampleSlice> ReadSamplePart(std::string_view bytes, const std::string& file) {
  auto refuse = [&](const std::string& what) -> Error { return InputProblem(file, 0, what); };
  if (!bytes.starts_with(kMagic)) return refuse("not a part file of zarnel sample --shard");
  // A file holding only the magic, the version and the digest is the smallest accepted, so body
  // below still holds the magic and the version.
  if (bytes.size() < kMagic.size() + 4 + kDigestSize) return refuse("the part file is cut short");
  const std::string_view body = bytes.substr(0, bytes.size() - kDigestSize);
  Reader r(body);
  r.Bytes(kMagic.size());
  const std::uint32_t version = r.U32();
  // The version is checked before the checksum, so a file of another format gets the format
  // message rather than the checksum one.
  if (version != kVersion) {
    return refuse("a part file of format " + std::to_string(version) +
                  "; this zarnel reads format " + std::to_string(kVersion));
  }
  if (Sha256(body) != bytes.substr(body.size())) {
    return refuse("the part file is damaged or cut short (its checksum does not match)");
  }
  SampleSlice s;
  s.run.producer = r.Text();
  s.run.model_digest = r.Text();
  s.run.title = r.Text();
  const std::string method = r.Text();
  s.run.sets = r.U64();
  s.run.seed = r.U64();
  const std::uint64_t shard = r.U64();
  const std::uint64_t shards = r.U64();
  s.first = r.U64();
  s.last = r.U64();
  s.run.parameters = r.Texts();
  s.run.columns = r.Texts();
  r.Doubles(s.run.times_d, r.Count(8));
  if (r.Short()) return refuse("the part file's header is cut short");
  if (!MethodOfName(method, s.run.method)) return refuse("an unknown method " + method);
  // These bounds are checked before the narrowing casts to int below.
  if (shards < 1 || shards > s.run.sets || shard < 1 || shard > shards || s.run.sets > kMaxSets) {
    return refuse("the part file names an impossible shard");
  }
  s.shard = static_cast<int>(shard);
  s.shards = static_cast<int>(shards);
  // first and last must be exactly what ShardRange gives for I/K, so a file cannot claim sets
  // outside its shard.
  if (std::make_pair(s.first, s.last) != ShardRange(s.run.sets, s.shard, s.shards))
    return refuse("the part file's sets do not match its shard");
  const std::uint64_t d = s.run.parameters.size();
  const std::uint64_t width = s.run.columns.size() * s.run.times_d.size();
  const std::uint64_t count = s.Sets();
  // Sizes too large for the file are found by the reads, before any memory
  // is taken for them.
  if (d != 0 && count > std::numeric_limits<std::uint64_t>::max() / 8 / d)
    return refuse("the part file's sizes are impossible");
  r.Doubles(s.values, count * d);
  if (width != 0 && count > std::numeric_limits<std::uint64_t>::max() / 8 / width)
    return refuse("the part file's sizes are impossible");
  r.Doubles(s.outputs, count * width);
  // AtEnd also refuses any bytes left between the outputs and the digest.
  if (r.Short() || !r.AtEnd()) return refuse("the part file's sizes do not match its contents");
  return s;
}

Result<SampleSlice> MergeSampleParts(std::vector<SampleSlice> parts,
                                     const std::vector<std::string>& files) {
  // `files` must have one name per part, because the messages index it by the part's position.
  if (parts.empty()) return InputProblem("", 0, "no part files to merge");
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string difference = Difference(parts[0], parts[i]);
    if (!difference.empty()) {
      return InputProblem(
          "", 0, files[0] + " and " + files[i] + " do not belong together: they are " + difference);
    }
  }
  const int shards = parts[0].shards;
  // at[k] is the position in `parts` of shard k + 1, or -1 until seen; every part has the same
  // shard count and passed ReadSamplePart's range check, so each index lands inside at.
  std::vector<int> at(static_cast<std::size_t>(shards), -1);  // the part of each shard
  for (std::size_t i = 0; i < parts.size(); ++i) {
    int& seen = at[static_cast<std::size_t>(parts[i].shard - 1)];
    if (seen >= 0) {
      return InputProblem("", 0,
                          "shard " + ShardName(parts[i]) + " is given twice (" +
                              files[static_cast<std::size_t>(seen)] + ", " + files[i] + ")");
    }
    seen = static_cast<int>(i);
  }
  std::string missing;
  int missing_count = 0;
  for (int k = 0; k < shards; ++k) {
    if (at[static_cast<std::size_t>(k)] >= 0) continue;
    ++missing_count;
    // For example, with K = 4 and only shards 2 and 4 given, missing reads "1/4, 3/4" and the
    // plural message is used.
    missing += (missing.empty() ? "" : ", ") + std::to_string(k + 1) + "/" + std::to_string(shards);
  }
  if (missing_count == 1)
    return InputProblem("", 0, "the part of shard " + missing + " is missing");
  if (missing_count > 1)
    return InputProblem("", 0, "the parts of shards " + missing + " are missing");
  SampleSlice whole;
  whole.run = parts[0].run;
  whole.first = 0;
  whole.last = whole.run.sets;
  whole.values.reserve(static_cast<std::size_t>(whole.Sets() * whole.run.parameters.size()));
  whole.outputs.reserve(static_cast<std::size_t>(whole.Sets() * whole.Width()));
  // The parts are taken in shard order, whatever order they came in.
  for (int k = 0; k < shards; ++k) {
    SampleSlice& part = parts[static_cast<std::size_t>(at[static_cast<std::size_t>(k)])];
    whole.values.insert(whole.values.end(), part.values.begin(), part.values.end());
    whole.outputs.insert(whole.outputs.end(), part.outputs.begin(), part.outputs.end());
    // Each part's buffers are freed as soon as they are copied, so the parts and the whole are not
    // all held at once.
    part.values = {};
    part.outputs = {};
  }
  return whole;
}

}  // namespace zarnel
