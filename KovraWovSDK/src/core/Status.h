#pragma once

// Status codes of the engine's C functions. 0 is success; -1 is an answer, not a failure.
//   0  Ok              success
//  -1  NoData          no new scores (KWoVGetScores); drained (KWoVFlush)
//   1  InvalidArgument null pointer, unknown id, malformed text
//   2  BufferTooSmall  the count or size now holds what is needed
//   3  UnknownSession  handle not (or no longer) known
//   4  BadState        call out of order (enrolment steps, feeding before initialisation, ...)
//   5  InvalidImage    magic, version, size, checksum or contents rejected
//   6  MissingModel    acoustic model, ZNorm population or keyphrase model not set
//   7  TooLarge        package exceeds the firmware constraints
//   8  NoResources     out of memory or session table full
//   9  EnrollmentFailed utterance without speech, no usable take
// 11 is deliberately unused: the adapter's wrapper uses it for its own failures.

#include <cstdint>

namespace Kwov {

enum Status : int32_t {
    Ok = 0,
    NoData = -1,
    InvalidArgument = 1,
    BufferTooSmall = 2,
    UnknownSession = 3,
    BadState = 4,
    InvalidImage = 5,
    MissingModel = 6,
    TooLarge = 7,
    NoResources = 8,
    EnrollmentFailed = 9,
};

}  // namespace Kwov
