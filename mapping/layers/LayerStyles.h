// Default styles for QGIS: a small QML document per map layer, stored in the
// GeoPackage's layer_styles table so that the map reads well when it is
// opened (water in blue, cut lines and banks in red).
#pragma once

#include <string>

#include "mapping/layers/LayerSchema.h"

// The QML of `layer`'s default style; empty for layers without geometry.
std::string LayerStyleQml(const LayerSpec& layer);
