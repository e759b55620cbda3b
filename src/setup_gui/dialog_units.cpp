/*
 * Turns the dialog's layout measures into pixels that scale with its font. dialog_units_for
 * measures the font once, and the other functions scale by a quarter of the width unit or an
 * eighth of the height unit.
 */
#include "setup_gui/dialog_units.h"

#include <QFontMetrics>

namespace {

// Rounds half away from zero. For 7 × 9 / 4: (63 + 2) / 4 = 16. For -7: (-63 - 2) / 4 = -16.
int scaled_rounded(int value, int numerator, int denominator) {
  long long product = static_cast<long long>(value) * numerator;
  long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

}  // namespace

DialogUnits dialog_units_for(const QFont& font) {
  QFontMetrics metrics(font);
  int letters_width =
      metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // letters_width / 26 is twice the average width over the 52 letters, so adding 1 and halving
  // rounds it. For example, 470 gives 18, then 19 / 2 = 9.
  return {(letters_width / 26 + 1) / 2, metrics.height()};
}

int dialog_x(const DialogUnits& units, int x) {
  return scaled_rounded(x, units.base_width, 4);
}

int dialog_y(const DialogUnits& units, int y) {
  return scaled_rounded(y, units.base_height, 8);
}

QRect dialog_rect(const DialogUnits& units, int x, int y, int width, int height) {
  return QRect(dialog_x(units, x), dialog_y(units, y), dialog_x(units, width),
               dialog_y(units, height));
}
