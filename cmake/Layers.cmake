# The layers of src/, bottom to top. The rooms of one entry (separated by
# commas) sit side by side. A room includes only itself and the rooms of the
# entries below it: never a room above, never a room beside it. Each room
# builds as one library that links the rooms of the entry right below, and
# every build first runs cmake/CheckLayers.cmake, which fails on an include
# that breaks this order. The chessboard helper program (tools) sits on top.
set(QUARV_LAYERS
    utils
    shapes
    foam
    cam
    "config,tutorials,vision,dxf,svg,assets"
    document
    contour_bank
    ui
    page
    "app,tools")
