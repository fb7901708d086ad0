// libFuzzer round trip of libCompressBwt.so (see codec_round_trip.h).
#include "codec_round_trip.h"
