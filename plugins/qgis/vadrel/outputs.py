"""What a run made: its outputs found in the files it wrote, and loaded into a project.

A folder that a command writes holds the files its "products" name (flood.qgz,
floodplain.gpkg, depth_*.tif, ...), listed by the run's manifest. When a run's outputs are to
be loaded, a folder with a QGIS project among its products is loaded as that project's layer
tree, in a group of its own (the layers with the project's styles, groups and visibility);
other folders as their grids and vector layers; a vector file as all its layers (with the
styles it stores); a grid as one layer.
"""

import os
import zipfile

from qgis.core import (
    QgsLayerDefinition,
    QgsPathResolver,
    QgsProviderRegistry,
    QgsReadWriteContext,
    QgsRasterLayer,
    QgsVectorLayer,
    QgsWkbTypes,
)
from qgis.PyQt.QtCore import QByteArray
from qgis.PyQt.QtXml import QDomDocument

MANIFEST = "vadrel-map-manifest.txt"


def read_manifest(folder):
    """The file names that a run's manifest lists, in its order (None without a manifest)."""
    try:
        with open(os.path.join(folder, MANIFEST), encoding="utf-8") as stream:
            lines = stream.read().splitlines()
    except OSError:
        return None
    return [line for line in lines if line.strip() and not line.startswith("#")]


def matches(pattern, name):
    """Whether `name` is one of a product's files: equal, or with a non-empty part for '*'."""
    if "*" not in pattern:
        return name == pattern
    head, _, tail = pattern.partition("*")
    return len(name) > len(head) + len(tail) and name.startswith(head) and name.endswith(tail)


def product_file(product, named):
    """A product's file name: the value of the option that names it, else its own."""
    return named.get(product.get("named_by") or "", "") or product["file"]


def find_products(folder, products, named=None):
    """{product name: path or None, or a list of paths for a product of many files}. The
    files of a product of many are taken in the order of the run's manifest (the profiles'
    order), else by name; a product of one file is there when its file is."""
    named = named or {}
    listed = read_manifest(folder)
    if listed is None:
        try:
            listed = sorted(os.listdir(folder))
        except OSError:
            listed = []
    found = {}
    for product in products:
        pattern = product_file(product, named)
        if "*" in pattern:
            files = [os.path.join(folder, name) for name in listed if matches(pattern, name)]
            found[product["name"]] = [path for path in files if os.path.exists(path)]
        else:
            path = os.path.join(folder, pattern)
            found[product["name"]] = path if os.path.exists(path) else None
    return found


class Load:
    """One output to load: `kind` raster, vector (a file of vector layers), project, or folder
    (with its products found), into `project` under the group `group`."""

    def __init__(self, kind, path, project, group, products=None):
        self.kind = kind
        self.path = path
        self.project = project
        self.group = group
        self.products = products or []


def _stem(path):
    return os.path.splitext(os.path.basename(path.rstrip(os.sep)))[0]


def _add(project, layer, group):
    project.addMapLayer(layer, False)
    return group.addLayer(layer)


def _project_xml(path):
    """The XML of a QGIS project file: a .qgs, or the .qgs inside a .qgz."""
    if zipfile.is_zipfile(path):
        with zipfile.ZipFile(path) as archive:
            names = [name for name in archive.namelist() if name.endswith(".qgs")]
            if not names:
                raise OSError("no .qgs inside this project file")
            return archive.read(names[0])
    with open(path, "rb") as stream:
        return stream.read()


def load_project_tree(path, project, group_name):
    """The layer tree of the QGIS project `path` as a new group at the top of `project`.

    The project's own XML is read as a layer definition (what QGIS's "Add from Layer
    Definition File" reads): its layer tree and its map layers, their paths relative to the
    project file, so each layer comes with exactly the style, and the groups with the order
    and visibility, that opening the project gives."""
    source = QDomDocument()
    parsed = source.setContent(QByteArray(_project_xml(path)))
    if not (parsed[0] if isinstance(parsed, tuple) else parsed):
        raise OSError("not a QGIS project file")
    qgis = source.documentElement()
    definition = QDomDocument("qgis-layer-definition")
    root = definition.createElement("qlr")
    definition.appendChild(root)
    root.appendChild(definition.importNode(qgis.firstChildElement("layer-tree-group"), True))
    layers = definition.createElement("maplayers")
    root.appendChild(layers)
    node = qgis.firstChildElement("projectlayers").firstChildElement("maplayer")
    while not node.isNull():
        layers.appendChild(definition.importNode(node, True))
        node = node.nextSiblingElement("maplayer")
    group = project.layerTreeRoot().insertGroup(0, group_name)
    context = QgsReadWriteContext()
    context.setPathResolver(QgsPathResolver(os.path.abspath(path)))
    done, error = QgsLayerDefinition.loadLayerDefinition(definition, project, group, context)
    if not done:
        raise OSError(error or "QGIS cannot read its layers")
    return group


def _vector_order(sublayer):
    # Top to bottom: points over lines over polygons, tables last.
    order = {
        QgsWkbTypes.PointGeometry: 0,
        QgsWkbTypes.LineGeometry: 1,
        QgsWkbTypes.PolygonGeometry: 2,
    }
    return order.get(QgsWkbTypes.geometryType(sublayer.wkbType()), 3)


def load_vector_file(path, project, group):
    """Every layer of a vector file (or of the files of a folder), with the styles it stores."""
    metadata = QgsProviderRegistry.instance().providerMetadata("ogr")
    files = [path]
    if os.path.isdir(path):
        files = [os.path.join(path, name) for name in sorted(os.listdir(path))]
    sublayers = []
    for name in files:
        sublayers += metadata.querySublayers(name)
    loaded = []
    for sublayer in sorted(sublayers, key=_vector_order):
        layer = QgsVectorLayer(sublayer.uri(), sublayer.name(), "ogr")
        if layer.isValid():
            _add(project, layer, group)
            loaded.append(layer)
    return loaded


def load_raster(path, project, group, name=None):
    layer = QgsRasterLayer(path, name or _stem(path), "gdal")
    if not layer.isValid():
        raise OSError(f"{path}: QGIS cannot read this grid")
    _add(project, layer, group)
    return layer


def load_folder(load):
    """A folder's products: its project's tree when it has one, else its grids and layers."""
    found = {item["name"]: item for item in load.products}
    projects = [item for item in load.products if item["data"] == "project" and item["found"]]
    if projects:
        return load_project_tree(projects[0]["found"], load.project, load.group)
    group = load.project.layerTreeRoot().insertGroup(0, load.group)
    for item in found.values():
        paths = item["found"] if isinstance(item["found"], list) else [item["found"]]
        for path in filter(None, paths):
            if item["data"] == "raster":
                load_raster(path, load.project, group)
            elif item["data"] == "vector":
                load_vector_file(path, load.project, group)
    return group


def load_outputs(loads, feedback):
    """Loads each output; one that cannot be loaded is reported and the others still are."""
    for load in loads:
        try:
            if load.kind == "project":
                load_project_tree(load.path, load.project, load.group)
            elif load.kind == "folder":
                load_folder(load)
            elif load.kind == "vector":
                group = load.project.layerTreeRoot().insertGroup(0, load.group)
                load_vector_file(load.path, load.project, group)
            elif load.kind == "raster":
                layer = QgsRasterLayer(load.path, load.group, "gdal")
                if not layer.isValid():
                    raise OSError("QGIS cannot read this grid")
                load.project.addMapLayer(layer, False)
                load.project.layerTreeRoot().insertLayer(0, layer)
        except OSError as error:
            feedback.reportError(f"cannot load the output {load.path}: {error}", False)
