# Writes the header that holds the programs' version text, run on every build
# (cmake -P) so that a rebuild after a commit picks the new revision up.
#   -DVERSION=1.0.0 -DSOURCE_DIR=<repository> -DOUTPUT=<header>
# The revision is `git describe` of SOURCE_DIR when SOURCE_DIR is the top of a
# git work tree (not merely inside another repository), "-dirty" when it holds
# uncommitted changes; otherwise empty. The header is written only when its
# text changes, so an unchanged build recompiles nothing.
set(revision "")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE top_result
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(top_result EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
    if(top STREQUAL source)
      execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty
                              --abbrev=12
                      OUTPUT_VARIABLE described RESULT_VARIABLE describe_result
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(describe_result EQUAL 0)
        set(revision "${described}")
      endif()
    endif()
  endif()
endif()

set(text "// Written by cmake/ProgramVersion.cmake at build time; do not edit.
#define RIVER_VERSION \"${VERSION}\"
#define RIVER_REVISION \"${revision}\"
")
include("${CMAKE_CURRENT_LIST_DIR}/WriteIfChanged.cmake")
write_if_changed("${OUTPUT}" "${text}")
