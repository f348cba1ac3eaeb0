// Which output the sound system took when it started.
#include "sound/snd_local.h"
#include "sound/sound.h"

bool S_OpenALActive() {
    return snd.soundStarted != 0 && snd.openALActive != 0;
}
