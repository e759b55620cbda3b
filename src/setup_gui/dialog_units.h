// Dialog units: the layout measure of the setup dialog, tied to its font so that the form keeps
// its proportions at every font size and screen resolution.
#pragma once

#include <QFont>
#include <QRect>

struct DialogUnits {
  int base_width;   // the font's average character width in pixels
  int base_height;  // the font's character height in pixels
};

// Measures the font: the average width of the 52 Latin letters, rounded, and the line height.
DialogUnits dialog_units_for(const QFont& font);

// A horizontal measure in dialog units (a quarter of base_width each) in pixels, rounded.
int dialog_x(const DialogUnits& units, int x);

// A vertical measure in dialog units (an eighth of base_height each) in pixels, rounded.
int dialog_y(const DialogUnits& units, int y);

// A rectangle given in dialog units, in pixels.
QRect dialog_rect(const DialogUnits& units, int x, int y, int width, int height);
