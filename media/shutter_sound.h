// The shutter sound that answers every snapshot, of either camera kind.
#pragma once

// Plays resource "WAVE" 130 without waiting.
void PlayShutterSound();
