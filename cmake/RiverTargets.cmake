# Helpers shared by the programs' CMake files.

# river_add_program(NAME <name> SOURCES <file>... LINK <target>... [RUN_PATH]
#                   [COMPONENT <component>])
#
# An executable in the build tree's bin/ folder, installed into the program
# folder with a lower-case link beside it when its name has capitals
# (Vadrel -> vadrel). It links program_info (--help and --version, see
# common/ProgramInfo.h). RUN_PATH keeps the relative run path to the library
# folder, for programs that load a shared library of ours (quillcore); without
# it the program gets none, so the loader never searches a folder in vain on
# every start (in the build tree CMake would pad an empty run path with empty
# entries, which the loader takes as the current folder).
# COMPONENT is the install component and Debian package the program belongs
# to, by default its lower-case name (Vadrel -> vadrel); it is registered in
# the global property RIVER_PACKAGE_COMPONENTS, which packaging/ turns into
# packages.
function(river_add_program)
  cmake_parse_arguments(PARSE_ARGV 0 arg "RUN_PATH" "NAME;COMPONENT" "SOURCES;LINK")
  add_executable(${arg_NAME} ${arg_SOURCES})
  target_link_libraries(${arg_NAME} PRIVATE ${arg_LINK} program_info)
  if(NOT arg_RUN_PATH)
    set_target_properties(${arg_NAME} PROPERTIES INSTALL_RPATH "")
  endif()
  string(TOLOWER ${arg_NAME} link_name)
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT ${link_name})
  endif()
  set_property(GLOBAL APPEND PROPERTY RIVER_PACKAGE_COMPONENTS ${arg_COMPONENT})
  install(TARGETS ${arg_NAME} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${arg_COMPONENT})
  if(NOT link_name STREQUAL arg_NAME)
    install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" -E create_symlink ${arg_NAME} \
\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${link_name}\")"
            COMPONENT ${arg_COMPONENT})
  endif()
endfunction()

# river_add_gui_module(NAME <name> SOURCES <file>... LINK <target>... COMPONENT <component>)
#
# A window module: a shared library that its program opens with dlopen only
# when it shows a window. Only its C entry points are exported: the static
# libraries linked in stay hidden, so they cannot clash with what the host
# process or Qt brings. COMPONENT is a package of its own (vadrel-gui),
# registered in RIVER_PACKAGE_COMPONENTS as a program's is, so the program's
# package does not depend on Qt. Installed into
# the program's own folder of the library folder, named by the module name up
# to its first '_' (vadrel_gui -> lib/x86_64-linux-gnu/vadrel/), where the
# program looks for it (common/GuiModule.h): a module has no soname, so it
# does not belong among the shared libraries. No run path: the libraries of
# ours it needs are loaded by the program before it.
function(river_add_gui_module)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;COMPONENT" "SOURCES;LINK")
  add_library(${arg_NAME} MODULE ${arg_SOURCES})
  target_link_libraries(${arg_NAME} PRIVATE ${arg_LINK})
  target_link_options(${arg_NAME} PRIVATE "LINKER:--exclude-libs,ALL")
  set_target_properties(${arg_NAME} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
  set_target_properties(${arg_NAME} PROPERTIES INSTALL_RPATH "")
  string(REGEX REPLACE "_.*" "" folder ${arg_NAME})
  set_property(GLOBAL APPEND PROPERTY RIVER_PACKAGE_COMPONENTS ${arg_COMPONENT})
  install(TARGETS ${arg_NAME} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${folder}
          COMPONENT ${arg_COMPONENT})
endfunction()
