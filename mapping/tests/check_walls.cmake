# The walls between the rooms of mapping/, checked on the sources:
# - only mapping/gdal includes GDAL's headers (gdal*.h, ogr*.h, cpl_*.h);
# - only mapping/render includes cairo, pango, fontconfig and GLib (its own
#   tests too: they read the pages back with cairo);
# - only mapping/app includes mapping/app (the command line);
# - only mapping/input includes mapping/input/private (the reader's insides);
# - no source opens or creates a file itself (::open, open, openat, fopen,
#   fdopen, std::ofstream, std::fstream, mkstemp): files are written through
#   common/ (FileDescriptor, ReplacingFile, WriteOutputFile) or GDAL, so that
#   every output is replaced whole and every failure names the output.
# Tests are exempt from the first and the last: they read the outputs with
# GDAL's readers and write their fixtures as they like.
# Run as: cmake -DMAPPING_DIR=<repo>/mapping -P check_walls.cmake
file(GLOB_RECURSE sources RELATIVE ${MAPPING_DIR} ${MAPPING_DIR}/*.h ${MAPPING_DIR}/*.cpp)
set(opening "(::open|(^|[^A-Za-z0-9_.>:])open|openat|fopen|fdopen|mkstemp|mkostemp)[ \t]*\\(|std::o?fstream")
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
    if(line MATCHES "\"mapping/input/private/" AND NOT source MATCHES "^input/")
      list(APPEND breaches "mapping/${source}: ${line} (the reader's insides outside mapping/input)")
    endif()
  endforeach()
  if(NOT source MATCHES "(^|/)tests/")
    file(STRINGS ${MAPPING_DIR}/${source} calls REGEX "${opening}")
    foreach(line IN LISTS calls)
      string(REGEX REPLACE "//.*$" "" code "${line}")
      string(REGEX MATCH "${opening}" call "${code}")
      if(call)
        string(REGEX REPLACE "^[^A-Za-z:]+" "" call "${call}")
        list(APPEND breaches "mapping/${source}: ${call} (a file opened outside common/)")
      endif()
    endforeach()
  endif()
endforeach()
list(LENGTH sources count)
if(breaches)
  list(JOIN breaches "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "${count} sources of mapping/ keep to their rooms")
