// The start of a new raw stream.
#include "sound/snd_local.h"
#include "sound/sound.h"

void S_AlignRawSamples() {
    snd.rawend = snd.soundtime;
}
