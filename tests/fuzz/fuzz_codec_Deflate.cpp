// libFuzzer round trip of libDeflate.so (see codec_round_trip.h).
#include "codec_round_trip.h"
