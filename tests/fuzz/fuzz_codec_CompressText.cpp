// libFuzzer round trip of libCompressText.so (see codec_round_trip.h).
#include "codec_round_trip.h"
