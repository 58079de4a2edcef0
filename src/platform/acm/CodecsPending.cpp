// Codecs not yet in the service: no pair opens through them.
#include "AcmCodec.h"

CAcmCodec* CreateResampler(const WAVEFORMATEX*, const WAVEFORMATEX*) { return nullptr; }
CAcmCodec* CreateImaAdpcmCodec(const WAVEFORMATEX*, const WAVEFORMATEX*) { return nullptr; }
CAcmCodec* CreateMsAdpcmCodec(const WAVEFORMATEX*, const WAVEFORMATEX*) { return nullptr; }
CAcmCodec* CreateG711Codec(const WAVEFORMATEX*, const WAVEFORMATEX*) { return nullptr; }
CAcmCodec* CreateGsm610Codec(const WAVEFORMATEX*, const WAVEFORMATEX*) { return nullptr; }
CAcmCodec* CreateMp3Decoder(const WAVEFORMATEX*, const WAVEFORMATEX*) { return nullptr; }
