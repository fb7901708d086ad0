// libFuzzer round trip of libLzmaCodec.so (see codec_round_trip.h).
#include "codec_round_trip.h"
