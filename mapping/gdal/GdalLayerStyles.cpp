#include "mapping/gdal/GdalLayerStyles.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

bool WriteLayerStyles(GDALDataset& dataset, const std::vector<LayerStyleRow>& rows,
                      std::string* failure) {
  char** options = CSLSetNameValue(nullptr, "FID", "id");
  OGRLayer* styles = dataset.CreateLayer("layer_styles", nullptr, wkbNone, options);
  CSLDestroy(options);
  *failure = "cannot create the layer_styles table";
  if (styles == nullptr) return false;
  const struct {
    const char* name;
    OGRFieldType type;
    int width;
  } fields[] = {
      {"f_table_catalog", OFTString, 256},
      {"f_table_schema", OFTString, 256},
      {"f_table_name", OFTString, 256},
      {"f_geometry_column", OFTString, 256},
      {"styleName", OFTString, 30},
      {"styleQML", OFTString, 0},
      {"styleSLD", OFTString, 0},
      {"useAsDefault", OFTInteger, 0},
      {"description", OFTString, 0},
      {"owner", OFTString, 30},
      {"ui", OFTString, 30},
      {"update_time", OFTDateTime, 0},
  };
  for (const auto& field : fields) {
    OGRFieldDefn definition(field.name, field.type);
    definition.SetWidth(field.width);
    if (std::string(field.name) == "useAsDefault") definition.SetSubType(OFSTBoolean);
    if (std::string(field.name) == "update_time") definition.SetDefault("CURRENT_TIMESTAMP");
    if (styles->CreateField(&definition) != OGRERR_NONE) return false;
  }
  for (const LayerStyleRow& style : rows) {
    OGRFeature* row = OGRFeature::CreateFeature(styles->GetLayerDefn());
    row->SetField("f_table_catalog", "");
    row->SetField("f_table_schema", "");
    row->SetField("f_table_name", style.layer.c_str());
    row->SetField("f_geometry_column", "geom");
    row->SetField("styleName", style.layer.c_str());
    row->SetField("styleQML", style.qml.c_str());
    row->SetField("styleSLD", "");
    row->SetField("useAsDefault", 1);
    row->SetField("description", "vadrel-map default style");
    row->SetField("owner", "");
    const OGRErr result = styles->CreateFeature(row);
    OGRFeature::DestroyFeature(row);
    if (result != OGRERR_NONE) {
      *failure = "cannot write the style of layer " + style.layer;
      return false;
    }
  }
  failure->clear();
  return true;
}
