# check_walls.cmake on sources that breach each wall, and on sources that
# keep to their rooms although they look alike: the breaches, and only they,
# are reported, each naming its file.
# Run as: cmake -DCHECK=<repo>/mapping/tests/check_walls.cmake -DWORK=<folder> -P check_walls_test.cmake
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/core/Opens.cpp [=[
int a() { return ::open("x", O_RDONLY); }
int b() { return open("x", O_RDONLY); }
void c() { std::ofstream out("x"); }
FILE* d() { return fopen("x", "w"); }
int e() { return mkostemp(name, 0); }
]=])
file(WRITE ${WORK}/core/Keeps.cpp [=[
#include "mapping/core/OutputFile.h"
std::ifstream in("x");  // reading is no writing
// ::open( and std::ofstream in a comment
void f() { file.open("x"); FileDescriptor::OpenFolder("x"); reopen(x); }
]=])
file(WRITE ${WORK}/layers/Includes.cpp [=[
#include <gdal_priv.h>
#include "mapping/app/CommandLine.h"
#include "mapping/input/private/DocumentSection.h"
]=])
file(WRITE ${WORK}/input/Reader.cpp [=[
#include "mapping/input/private/DocumentSection.h"
]=])
file(WRITE ${WORK}/layers/tests/Fixture_test.cpp [=[
#include <gdal_priv.h>
void g() { std::ofstream("fixture.xml") << "x"; }
]=])
execute_process(COMMAND ${CMAKE_COMMAND} -DMAPPING_DIR=${WORK} -P ${CHECK}
                RESULT_VARIABLE status ERROR_VARIABLE reported)
string(REGEX REPLACE "[ \t\r\n]+" " " reported "${reported}")
set(expected
    "mapping/core/Opens.cpp: ::open("
    "mapping/core/Opens.cpp: open("
    "mapping/core/Opens.cpp: std::ofstream"
    "mapping/core/Opens.cpp: fopen("
    "mapping/core/Opens.cpp: mkostemp("
    "mapping/layers/Includes.cpp: #include <gdal_priv.h> (GDAL outside mapping/gdal)"
    "mapping/layers/Includes.cpp: #include \"mapping/app/CommandLine.h\""
    "mapping/layers/Includes.cpp: #include \"mapping/input/private/DocumentSection.h\"")
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed sources that breach the walls")
endif()
foreach(breach IN LISTS expected)
  string(FIND "${reported}" "${breach}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not reported: ${breach}\nreported: ${reported}")
  endif()
endforeach()
foreach(kept "Keeps.cpp" "input/Reader.cpp" "Fixture_test.cpp")
  string(FIND "${reported}" "${kept}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "reported, though it keeps to its room: ${kept}\nreported: ${reported}")
  endif()
endforeach()
string(REGEX MATCHALL "\\(a file opened outside common/\\)" opened "${reported}")
list(LENGTH opened count)
if(NOT count EQUAL 5)
  message(FATAL_ERROR "${count} files opened reported, not 5: ${reported}")
endif()
message(STATUS "every breach reported, nothing else")
