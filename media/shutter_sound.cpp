/*
 * Plays the shutter sound from a sound resource without waiting for it.
 */
#include "media/shutter_sound.h"

#include "platform/system/sound.h"

void PlayShutterSound()
{
    sys::PlayResourceSound("WAVE", 130);
}
