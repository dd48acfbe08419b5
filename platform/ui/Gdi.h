#pragma once
// Internal to the window layer: how a device context's font height becomes
// the size Qt draws letters at. Never included by the system's code.
#include <QFont>

// The em size in pixels (Qt's pixel size) of `font` selected with `height`
// as the design gives it, in pixels (the only mapping mode of our device
// contexts): a positive height is the cell, ascent plus descent with the
// internal leading, and gives the largest em size whose cell is not higher;
// a negative height is the character height, the em size itself; zero gives
// the default size (12 pixels).
int FontPixelSize(const QFont& font, int height);
