// QGIS's table of styles kept in a data source, layer_styles, written into a
// GeoPackage through OGR (a table without geometry, so the GeoPackage stays
// valid): QGIS applies a layer's default style from it when it opens the layer.
#pragma once

#include <string>
#include <vector>

class GDALDataset;

struct LayerStyleRow {
  std::string layer;  // the table the style is for
  std::string qml;    // the style, a QML document
};

// Creates layer_styles in `dataset` with a default style per row. Returns
// false, with what failed in `*failure` ("cannot create the layer_styles
// table", "cannot write the style of layer reaches"), when OGR refuses.
bool WriteLayerStyles(GDALDataset& dataset, const std::vector<LayerStyleRow>& rows,
                      std::string* failure);
