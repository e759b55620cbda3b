/*
 * Defines the single shared RunSettings instance that the header declares.
 */
#include "driver/run_settings.h"

RunSettings run_settings;
