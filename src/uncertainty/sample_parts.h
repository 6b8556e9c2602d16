// The part files of a sharded sampling run (`zarnel sample --shard I/K`),
// and the merge of the parts into the whole run.
//
// A part file holds a SampleSlice, little-endian, in this order:
//   8 bytes  "ZRNLPART"
//   u32      format version (1)
//   text     producer, model digest, title, method name ("lhs", ...)
//   u64      sets N, seed, shard I, shards K, first set, last set
//   u64 d,   then d texts: the parameters' names
//   u64 C,   then C texts: the columns' names
//   u64 T,   then T f64: the output times (days)
//   f64      (last - first) x d parameter values, set by set
//   f64      (last - first) x T x C results, set by set, time by time
//   32 bytes SHA-256 of every byte before it
// where a text is a u64 byte count and the UTF-8 bytes, and f64 an IEEE 754
// double. A reader checks every part of it: a damaged, cut or foreign file
// is refused, never half read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/result.h"
#include "uncertainty/sampling.h"

namespace zarnel {

// The bytes of the part file of `slice`.
std::string SamplePartBytes(const SampleSlice& slice);

// The slice in the part file `bytes`; `file` names it in messages.
Result<SampleSlice> ReadSamplePart(std::string_view bytes, const std::string& file);

// The whole run from its parts, in any order (`files` names them in
// messages, one per part). Refused, with the files named: parts of
// different runs (producer, model, title, method, N, seed, shard count,
// parameters, columns or times), a shard given twice, a shard missing.
Result<SampleSlice> MergeSampleParts(std::vector<SampleSlice> parts,
                                     const std::vector<std::string>& files);

}  // namespace zarnel
