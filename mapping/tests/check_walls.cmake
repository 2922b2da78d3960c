# The walls between the rooms of mapping/, checked on the sources:
# - only mapping/gdal includes GDAL's headers (gdal*.h, ogr*.h, cpl_*.h);
# - only mapping/render includes cairo, pango, fontconfig and GLib (its own
#   tests too: they read the pages back with cairo);
# - only mapping/app includes mapping/app (the command line).
# Tests are exempt from the first: they read the outputs with GDAL's readers.
# Run as: cmake -DMAPPING_DIR=<repo>/mapping -P check_walls.cmake
file(GLOB_RECURSE sources RELATIVE ${MAPPING_DIR} ${MAPPING_DIR}/*.h ${MAPPING_DIR}/*.cpp)
set(breaches "")
foreach(source IN LISTS sources)
  file(STRINGS ${MAPPING_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "[<\"](gdal|ogr|cpl_)[A-Za-z0-9_]*\\.h[>\"]"
       AND NOT source MATCHES "^gdal/" AND NOT source MATCHES "(^|/)tests/")
      list(APPEND breaches "mapping/${source}: ${line} (GDAL outside mapping/gdal)")
    endif()
    if(line MATCHES "[<\"](cairo|pango|fontconfig|glib|harfbuzz)[-/A-Za-z0-9_]*\\.h[>\"]"
       AND NOT source MATCHES "^render/")
      list(APPEND breaches "mapping/${source}: ${line} (cairo or pango outside mapping/render)")
    endif()
    if(line MATCHES "\"mapping/app/" AND NOT source MATCHES "^app/")
      list(APPEND breaches "mapping/${source}: ${line} (the command line outside mapping/app)")
    endif()
  endforeach()
endforeach()
list(LENGTH sources count)
if(breaches)
  list(JOIN breaches "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "${count} sources of mapping/ keep to their rooms")
