// Codecs not yet in the service: no pair opens through them.
#include "AcmCodec.h"

CAcmCodec* CreateMp3Decoder(const WAVEFORMATEX*, const WAVEFORMATEX*) { return nullptr; }
