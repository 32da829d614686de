// Operating-system file layer: file slots over system descriptors.
#pragma once

// The current error as a Lumora number (operating-system codes are mapped).
int getLmError();
